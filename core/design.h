#pragma once
// Registers and count for a target sine frequency: every ATRHL whose PWM frequency lies in
// the band, with the odd counts on either side of the exact one, kept within the tolerance
// and ranked by the output's THD through the filter (core/stage.h), then by the error,
// then by more samples. A pure function: callable from any thread.

#include "core/result.h"
#include "core/stage.h"

#include <functional>
#include <utility>
#include <vector>

namespace vantrel {

struct DesignQuery {
    double targetHz;     // F, above 0
    double counterHz;    // the PWM counter clock
    int hold;            // K, 1..1000
    double pwmMinHz;     // the band's lower end (0: none)
    double pwmMaxHz;     // the band's upper end (infinity: none)
    double tolerancePpm; // |f_sine - F| / F * 1e6 at most this
    int dcrValue;        // the table's peak DCRHL; an ATRHL above it is left out
    double periodLength; // X of the table (the window's 2000)
    bool symmetric;      // the table's symmetry
    int count;           // rows wanted, at least 1
    StageParams stage;   // the filter and source the THD is taken through
};

struct DesignCandidate {
    int atrValue = 0;
    int samples = 0;
    double pwmFrequency = 0;
    double sineFrequency = 0;
    double errorPpm = 0;   // (f_sine - F) / F * 1e6, signed
    double thdPercent = 0; // of the output through the filter
    int tableBytes = 0;    // the table's bytes in the assembler source (DB: 1 a value, DW: 2)
    bool wordRows = false; // DW rows
    bool outside = false;  // beyond the tolerance: shown only as the nearest when none is within
};

struct DesignAnswer {
    std::vector<DesignCandidate> candidates; // ranked, at most query.count; or the one nearest, outside
    int consideredRegisters = 0;             // ATRHL values whose PWM frequency lay in the band
    int withinTolerance = 0;                 // candidates kept before the cut to query.count
};

// A table's bytes in the assembler source and whether they are DW rows. The source's rule
// for that lives with the source (output/): RunDesign in output/stagereport.h passes it.
using TableBytes = std::function<std::pair<int, bool>(const SampleTable &, const TableInputs &)>;

// Refuses a target, counter or tolerance that is not finite and above 0 (tolerance may be
// 0), a band whose lower end lies above its upper, a hold outside 1..1000, a count below 1
// and what StageRefusal refuses. No register in the band: an empty answer.
// Cost: one steady-state simulation (RMS and fundamental only) per kept candidate.
// Without `bytes` every tableBytes is 0.
Result<DesignAnswer> DesignSearch(const DesignQuery &query, const TableBytes &bytes = {});

} // namespace vantrel
