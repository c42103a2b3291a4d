#pragma once
// The carrier's ripple at the load: what is left of each PWM pulse after the filter. With a
// constant duty the stage settles into a steady state one PWM period long; its output's
// peak to peak over that period is the ripple a designer budgets for (the sine's own slope
// across a period is no part of it). A table plays many duties: its ripple is the largest of
// theirs. Pure functions: callable from any thread.

#include "core/sampletable.h"
#include "core/stage.h"

namespace vantrel {

// Peak to peak of v_out in the steady state of pulses of `height` volts from each period's
// start, `pulseSeconds` long, every `periodSeconds`, through the filter of `params`. 0 for a
// pulse of width 0 or of the whole period.
double ConstantDutyRipple(const StageParams &params, double periodSeconds, double pulseSeconds, double height);

// The largest ConstantDutyRipple over the pulse widths entries 0 .. N - 2 of the table play
// (the source's height V n). Up to 64 widths are tried spread over those the table plays,
// then every played width between the neighbours of the largest: about a millisecond.
double TableRipple(const SampleTable &table, const StageTiming &timing, const StageParams &params);

} // namespace vantrel
