#pragma once
// Registers and count for a target sine frequency: every ATRHL whose PWM frequency lies in
// the band, with the odd counts on either side of the exact one, kept within the tolerance
// and the firmware's budget, each with the DCRHL its duty rule gives, and ranked by the
// output's THD through the filter (core/stage.h), then by fewer table bytes, then by the
// error, then by more samples. Asked to, each candidate's table is first corrected for the
// stage (core/correction.h) and ranked by the corrected table's THD. A pure function:
// callable from any thread; its answer does not depend on the threads it runs on.

#include "core/defaults.h"
#include "core/result.h"
#include "core/stage.h"

#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace vantrel {

// How each candidate's duty register is chosen.
enum class DutyRule {
    FixedRegister, // dcrValue for every candidate
    Percentage,    // DesignDutyRegister(ATRHL, dutyPercent)
    TargetRms,     // the DCRHL whose output RMS lies nearest to targetRms (FindDutyForRms)
};

// The update interrupt's share of the CPU: every PWM period K of which play one entry costs
// isrCycles cycles of a cpuHz clock, so the share is isrCycles f_pwm / (K cpuHz).
struct DesignBudget {
    double cpuHz = 0; // 0: the counter's clock
    double isrCycles = defaults::kIsrCycles;
    double maxSharePercent = defaults::kMaxCpuSharePercent;
};

// The work one search may take at most, in PWM periods simulated: each simulation of a
// candidate costs its 2(N - 1) K periods and kDesignEntryWork more per table entry (the
// table, its widths' matrix exponentials), times the simulations its duty rule needs. The
// limit is about a second and a half on one core of a 2020s desktop.
inline constexpr double kDesignWorkLimit = 3e8;
inline constexpr double kDesignEntryWork = 9;

// Below this the PWM whines within the hearing range.
inline constexpr double kAudibleBelowHz = 20000;

struct DesignQuery {
    double targetHz;     // F, above 0
    double counterHz;    // the PWM counter clock
    int hold;            // K, 1..1000
    double pwmMinHz;     // the band's lower end (0: none)
    double pwmMaxHz;     // the band's upper end (infinity: none)
    double tolerancePpm; // |f_sine - F| / F * 1e6 at most this
    int dcrValue;        // FixedRegister: the table's peak DCRHL; an ATRHL at or above it is left out
    double periodLength; // X of the table (the window's 2000)
    bool symmetric;      // the table's symmetry
    int count;           // rows wanted, at least 1
    StageParams stage;   // the filter and source the THD is taken through
    DutyRule dutyRule = DutyRule::FixedRegister;
    double dutyPercent = 0;                            // Percentage: above 0, at most 100
    double targetRms = 0;                              // TargetRms: volts, 0 or above
    std::optional<DesignBudget> budget = std::nullopt; // none: no candidate is left out for its interrupt rate
    double workLimit = kDesignWorkLimit;
    // Each candidate's table corrected for the stage (CorrectTable, from the table of
    // periodLength and symmetric, as vantrel-gen --simulate --correct corrects one): its THD
    // ranks it and the shown columns are the corrected table's. The corrections count in
    // the work (CorrectionWork) and run on the processors' threads at once.
    bool correct = false;
};

struct DesignCandidate {
    int atrValue = 0;
    int samples = 0;
    double pwmFrequency = 0;
    double sineFrequency = 0;
    double errorPpm = 0;        // (f_sine - F) / F * 1e6, signed
    double thdPercent = 0;      // of the output through the filter (of the corrected table with query.correct)
    int tableBytes = 0;         // the table's bytes in the assembler source (DB: 1 a value, DW: 2)
    bool wordRows = false;      // DW rows
    bool outside = false;       // beyond the tolerance: shown only as the nearest when none is within
    int dcrValue = 0;           // the table's peak DCRHL, from the query's duty rule
    double updateRate = 0;      // update interrupts a second, f_pwm / K
    double cpuSharePercent = 0; // of the budget's CPU (0 without a budget)
    bool audible = false;       // f_pwm below kAudibleBelowHz
    int dutyLevels = 0;         // 4096 - ATRHL, the pulse widths a period can take
    // The rows shown only:
    double h3Db = 0;             // harmonic 3 of the output against its fundamental, dB (-inf: none)
    double ripplePeakToPeak = 0; // volts: TableRipple (core/ripple.h)
    double validityPercent = 0;  // ValidityPercent, as 检验 computes it
    bool plausible = false;      // the plausibility check would raise no warning
    QStringList warnings;        // the ones it would raise
    // With query.correct: the THD of the table before its correction, and the corrected
    // table (N entries, not symmetric) whose figures the row shows.
    double uncorrectedThdPercent = 0;
    SampleTable correctedTable;
};

struct DesignAnswer {
    std::vector<DesignCandidate> candidates; // ranked, at most query.count; or the one nearest, outside
    int consideredRegisters = 0;             // ATRHL values whose PWM frequency lay in the band
    int withinTolerance = 0;                 // candidates kept before the cut to query.count
    int aboveDutyRegister = 0;               // ATRHL values in the band at or above their DCRHL: no table height
    int unsettled = 0;           // candidates whose H-bridge diodes' pattern did not settle (dead time), left out
    int silent = 0;              // candidates with no fundamental at the output that doubles resolve, left out
    int uncorrectable = 0;       // with query.correct: candidates whose table CorrectTable refused, left out
    QString uncorrectableWhy;    // the refusal of the first of them, in the candidates' order
    int overBudget = 0;          // candidates within the tolerance whose update interrupt exceeds the budget, left out
    int overBudgetAll = 0;       // the same, whatever their error
    double budgetCpuHz = 0;      // the budget's CPU clock as taken (the counter's when 0 was given)
    double simulatedPeriods = 0; // the PWM periods the search simulated (its work)
};

// The DCRHL that gives a duty of `percent` (the pulse's share of the PWM period) with this
// ATRHL: ATRHL + round(percent / 100 (4096 - ATRHL)), halves up, at most 4095.
int DesignDutyRegister(int atrValue, double percent);

// The update interrupt's share of the CPU in percent: isrCycles f_pwm / (K cpuHz) 100.
double DesignCpuShare(const DesignBudget &budget, double counterHz, double pwmHz, int hold);

// A table's bytes in the assembler source and whether they are DW rows. The source's rule
// for that lives with the source: AsmTableBytes (output/asmsource.h).
using TableBytes = std::function<std::pair<int, bool>(const SampleTable &, const TableInputs &)>;

// Refuses a target, counter or tolerance that is not finite and above 0 (tolerance may be
// 0), a band whose lower end lies above its upper, a hold outside 1..1000, a count below 1,
// a duty or budget out of range, what StageRefusal refuses, and a search that would simulate
// more than query.workLimit PWM periods (Fault::CountExceedsTable, saying how many and what
// to narrow). No register in the band: an empty answer.
// Cost: candidates are cut by the tolerance and the budget first; then one steady-state
// simulation (RMS and fundamental only) per kept candidate (TargetRms: one per register
// tried; correct: a correction and a simulation more), and the shown rows' columns. Without
// `bytes` every tableBytes is 0 (the bytes of candidates whose THD ties are asked for to
// rank them, the shown rows' for the rows); with correct `bytes` gets the corrected table
// with symmetric false, as the source lays out every entry of it.
Result<DesignAnswer> DesignSearch(const DesignQuery &query, const TableBytes &bytes = {});

} // namespace vantrel
