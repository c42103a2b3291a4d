#include "core/deadtime.h"

#include <algorithm>
#include <cmath>

namespace vantrel::stage {

namespace {

// What a stretch latches from the state x0 at its start; phi its exponential.
signed char latch(const Vec &x0, const BridgeSegment &s, const Mat &phi, const Vec &unit)
{
    if (s.positive == s.negative)
        return x0.i >= 0 ? 1 : -1; // the sign changes nothing
    const Vec up = s.positive * unit;
    const Vec down = s.negative * unit;
    if (x0.i > 0 && (up + phi * (x0 - up)).i > 0)
        return 1;
    if (x0.i < 0 && (down + phi * (x0 - down)).i < 0)
        return -1;
    // The current reaches zero within the stretch (or starts there): a drive that pushes it
    // on takes it, else both diodes block.
    if (s.positive > x0.v)
        return 1;
    if (s.negative < x0.v)
        return -1;
    return 0;
}

} // namespace

Result<BridgeSolution> SolveBridge(const SegmentSolver &solver, const BridgeDrive &drive)
{
    BridgeSolution out;
    out.latched.assign(std::size_t(drive.segmentCount()), 1);
    const Vec unit = solver.unit();
    const auto ideal = [](std::size_t, const BridgeSegment &s) { return s.ideal; };
    const auto latched = [&out](std::size_t index, const BridgeSegment &s) { return out.height(index, s); };
    Vec start = solver.periodicStart(ideal);
    out.rounds = 1;
    solver.walk(
        start, ideal,
        [&](std::size_t index, const BridgeSegment &s, const Vec &x0, const Vec &, const Mat &phi, const Vec &) {
            out.latched[index] = latch(x0, s, phi, unit);
            if (out.latched[index] == 0)
                out.stopped[index] = x0.v;
        });
    const double tolerance = 1e-9;
    double scale = 0;
    for (const Drive &d : drive.playback().drives)
        scale = std::max(scale, std::abs(d.height));
    for (;;) {
        start = solver.periodicStart(latched);
        ++out.rounds;
        // Each stretch is stepped with what it latched before and then latches again from its
        // start: a stretch's start depends on the earlier stretches only.
        long long changed = 0;
        solver.walk(
            start, latched,
            [&](std::size_t index, const BridgeSegment &s, const Vec &x0, const Vec &, const Mat &phi, const Vec &) {
                const signed char now = latch(x0, s, phi, unit);
                const signed char before = out.latched[index];
                if (now != before && s.positive != s.negative)
                    ++changed;
                else if (now == 0 && std::abs(out.stopped.at(index) - x0.v) > tolerance * scale)
                    ++changed;
                out.latched[index] = now;
                if (now == 0)
                    out.stopped[index] = x0.v;
                else if (before == 0)
                    out.stopped.erase(index);
            });
        if (changed == 0)
            break;
        if (out.rounds >= kBridgeRounds)
            return Failure{Fault::ValueOutOfRange,
                           QStringLiteral("dead-time: the body diodes' pattern did not settle in %1 rounds (%2 "
                                          "edges still change, the current stays near zero there)")
                               .arg(kBridgeRounds)
                               .arg(changed)};
    }
    out.state = solver.figures(start, latched);
    return out;
}

} // namespace vantrel::stage
