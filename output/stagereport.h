#pragma once
// The PWM stage's steady state (core/stage.h) and the frequency design (core/design.h) as
// vantrel-gen prints them: a report or a table for people, JSON for scripts (numbers with 12
// significant digits, as the harmonic analysis prints them). Lines end LF, as reports do.

#include "core/design.h"
#include "core/result.h"
#include "core/sampletable.h"
#include "core/stage.h"

#include <QByteArray>
#include <optional>

namespace vantrel {

// The design search with each row's table bytes as the assembler source lays them out
// (DB: one byte a value, DW: two), as --design ranks and prints them.
Result<DesignAnswer> RunDesign(const DesignQuery &query);

// The table "生成数据" makes from `in`, played with `timing` through `params`. With a
// target RMS the duty register of `in` is replaced by the one whose output RMS lies nearest
// (FindDutyForRms), and the report says which.
// correct: the table corrected for this stage (core/correction.h) is simulated, and the
// uncorrected one beside it for comparison.
struct SimulateRequest {
    TableInputs table;
    StageTiming timing;
    StageParams params;
    std::optional<double> targetRms;
    bool json;
    bool correct;
};

// Report: the figures, the largest harmonics and the largest carrier sidebands up to three
// times the PWM frequency, and a line where the output lies below what doubles resolve.
// JSON: {"pwm_frequency", "sine_frequency", "samples", "hold", "fundamental",
// "fundamental_rms", "rms", "thd_percent", "thd50_percent", "peak", "ripple_peak_to_peak",
// "ripple_peak_to_peak_resolved", "phase_degrees",
// "staircase_thd_percent", "resolved", "inductor_current_rms", "inductor_current_peak",
// "capacitor_current_rms", "capacitor_current_resolved", "load_current_rms", "load_power",
// "source_current_mean", "source_current_rms", "harmonics", "sidebands" (the report's
// largest, each {"order": m of m f_pwm, "side": the signed offset in f_sine, "frequency",
// "db"}), "inputs" (atr, dcr, samples, hold, counter and the stage's parameters by their
// names, dead time and drops among them)} and, with a target, "dcr" and "target_rms".
// Corrected: those keys hold the corrected table's figures, "corrected" is true and the
// object "uncorrected" holds the same keys (without "dcr" and "target_rms") for the table
// the correction started from; the report gives the corrected figures, then the
// uncorrected ones beside them.
Result<QByteArray> SimulateOutput(const SimulateRequest &request);

// The ranked rows, or the nearest one marked as outside the tolerance, with what was left
// out and why (output/designreport.cpp). JSON: an array of {"atr", "samples", "dcr",
// "pwm_frequency", "sine_frequency", "error_ppm", "thd_percent", "h3_db",
// "ripple_peak_to_peak", "duty_levels", "validity_percent", "plausible", "update_rate",
// "cpu_share_percent", "table_bytes", "row_kind", "audible"}, the nearest outside one with
// "outside": true. With query.correct those keys hold the corrected table's figures, and each
// row adds "corrected": true and "uncorrected_thd_percent"; the report says so in its header
// and gives the uncorrected THD in a column right of the THD.
Result<QByteArray> DesignOutput(const DesignQuery &query, bool json);

} // namespace vantrel
