#pragma once
// The duty register for an output RMS: a search over the registers, each tried through the
// stage's steady state (core/stage.h), as the frequency design (core/design.h) searches the
// frequency registers. A pure function: callable from any thread.

#include "core/result.h"
#include "core/sampletable.h"
#include "core/stageparameters.h"

namespace vantrel {

class StageCache; // core/stage.h

// The DCRHL (ATRHL to 4095) whose table, built from `base` with the duty register replaced,
// gives the output RMS nearest to targetRms, and that RMS.
struct RmsTarget {
    int dcrValue = 0;
    double rms = 0;
};
// Refuses a target that is not finite and 0 or above, a timing whose ATRHL is not the
// table's, and what SimulateStage refuses. Cost: some 26 steady states (each register tried
// once), the RMS alone, sharing each pulse width's forms: at K 25 and more the forms of the
// widths tried once and then a few microseconds an entry (N 32767: some 45 ms).
// cache: kept for the caller's next steady state of the same count and timing (the chosen
// table's, say); null: the search's own.
Result<RmsTarget> FindDutyForRms(const TableInputs &base, const StageTiming &timing, const StageParams &params,
                                 double targetRms, StageCache *cache = nullptr);

} // namespace vantrel
