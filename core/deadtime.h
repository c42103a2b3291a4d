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
// state is. Each stretch of constant devices (core/stagesource.h's BridgeDrive) latches at
// its start what the current does over it: it keeps its sign, or it reaches zero at some
// instant within the stretch (found on the exact solution), after which it goes on with
// the other sign when that one's drive pushes it on, or else stops: neither diode can
// carry it (the drive for i > 0 lies below v_C, the one for i < 0 above it), the leg floats
// and the stretch goes on driven by v_C at that instant, which holds the current at zero.
// For a given pattern (the signs, the instants, the floating drives) the drive is a fixed
// piecewise constant source, whose periodic state is solved exactly
// (core/periodicsolver.h). The pattern is iterated to a fixed point: from what the ideal
// source's state gives, each round solves the state for the pattern and latches again from
// it, until the signs repeat and the instants and drives move by less than 1e-9 of the
// stretch and of V n. The second half wave's pattern is the first's mirror, so
// x(T_sine / 2) = -x(0) holds throughout. A pattern that does not settle within
// kBridgeRounds rounds is refused, never looped on.

#include "core/periodicsolver.h"
#include "core/result.h"

#include <unordered_map>
#include <vector>

namespace vantrel::stage {

inline constexpr int kBridgeRounds = 200;

struct BridgeSolution {
    PeriodicState state;
    // What each stretch of the first half wave latched: +1 for i > 0 throughout (out of the
    // switched leg), -1 for i < 0, 0 for a current that reaches zero within it, whose drive
    // is in `crossing`.
    std::vector<signed char> latched;
    std::unordered_map<std::size_t, StretchDrive> crossing;
    int rounds = 0; // solutions computed, the ideal one included

    // The drive of stretch `index` for the pattern.
    StretchDrive height(std::size_t index, const BridgeSegment &s) const
    {
        const signed char l = latched[index];
        return l > 0 ? StretchDrive{s.positive} : l < 0 ? StretchDrive{s.negative} : crossing.at(index);
    }
};

// The periodic steady state of the bridge. Refuses a pattern that does not settle within
// kBridgeRounds rounds. Cost: a few rounds of one step per stretch.
Result<BridgeSolution> SolveBridge(const SegmentSolver &solver, const BridgeDrive &drive);

} // namespace vantrel::stage
