#pragma once
// The unipolar H-bridge with dead time, body diodes and conduction drops, in periodic steady
// state.
//
// In each half wave one leg follows the table (high from the PWM period's start for the
// pulse, low for the rest) and the other is held low; in the second half wave they swap.
// Every turn-on comes t_d after its command: after each change of a leg's command both its
// switches are off for t_d, and a command that lasts t_d or less does not turn its switch
// on. While both are off the leg is clamped by the inductor current: its low-side diode
// (at -V_d) for a current out of the leg, its high-side diode (at V + V_d) for one into it.
// A conducting switch drops V_s against the current.
//
// Which diode conducts depends on the current's sign, so the drive is not known before the
// state is. Each stretch of constant devices (core/stagesource.h's BridgeDrive) takes the sign
// of i_L at its start, latched: for a given pattern of signs the drive is a fixed piecewise
// constant source, whose periodic state is solved exactly (core/periodicsolver.h). The
// pattern is iterated to a fixed point: from the ideal source's signs, each round solves
// the state for the pattern and takes the signs that state has at the stretches' starts,
// until they repeat. The second half wave's pattern is the first's mirror, so x(T_sine / 2)
// = -x(0) holds throughout. A current that stays near zero over an edge can keep two
// patterns alternating: after kBridgeRounds rounds that is refused, never looped on.

#include "core/periodicsolver.h"
#include "core/result.h"

#include <vector>

namespace vantrel::stage {

inline constexpr int kBridgeRounds = 64;

struct BridgeSolution {
    PeriodicState state;
    // The latched sign of each stretch of the first half wave: true for i > 0 (out of the
    // switched leg). Stretches whose drive does not depend on it keep what the state gave.
    std::vector<bool> positive;
    int rounds = 0; // solutions computed, the ideal one included
};

// The height of a stretch for a pattern.
inline double latchedHeight(const std::vector<bool> &positive, std::size_t index, const BridgeSegment &s)
{
    return positive[index] ? s.positive : s.negative;
}

// The periodic steady state of the bridge. Refuses a pattern that does not settle within
// kBridgeRounds rounds. Cost: a few rounds of one step per stretch.
Result<BridgeSolution> SolveBridge(const SegmentSolver &solver, const BridgeDrive &drive);

} // namespace vantrel::stage
