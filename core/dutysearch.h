#pragma once
// The duty register for an output RMS: a search over the registers, each tried through the
// stage's steady state (core/stage.h), as the frequency design (core/design.h) searches the
// frequency registers. A pure function: callable from any thread.

#include "core/result.h"
#include "core/sampletable.h"
#include "core/stageparameters.h"

namespace vantrel {

// The DCRHL (ATRHL to 4095) whose table, built from `base` with the duty register replaced,
// gives the output RMS nearest to targetRms, and that RMS.
struct RmsTarget {
    int dcrValue = 0;
    double rms = 0;
};
// Refuses a target that is not finite and 0 or above, a timing whose ATRHL is not the
// table's, and what SimulateStage refuses. Cost: about 30 steady states (RMS only).
Result<RmsTarget> FindDutyForRms(const TableInputs &base, const StageTiming &timing, const StageParams &params,
                                 double targetRms);

} // namespace vantrel
