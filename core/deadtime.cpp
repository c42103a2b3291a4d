#include "core/deadtime.h"

namespace vantrel::stage {

namespace {

// The sign a stretch latches from the state at its start: at a current of exactly 0, the
// one its drive would start (positive when the drive for i > 0 exceeds v_C).
bool latch(const Vec &x, const BridgeSegment &s)
{
    if (x.i != 0)
        return x.i > 0;
    return s.positive > x.v;
}

} // namespace

Result<BridgeSolution> SolveBridge(const SegmentSolver &solver, const BridgeDrive &drive)
{
    BridgeSolution out;
    out.positive.assign(std::size_t(drive.segmentCount()), true);
    std::vector<bool> &positive = out.positive;

    const auto ideal = [](std::size_t, const BridgeSegment &s) { return s.ideal; };
    const auto latched = [&positive](std::size_t index, const BridgeSegment &s) {
        return latchedHeight(positive, index, s);
    };
    Vec start = solver.periodicStart(ideal);
    out.rounds = 1;
    solver.walk(start, ideal,
                [&](std::size_t index, const BridgeSegment &s, const Vec &x0, const Vec &, const Mat &, const Vec &) {
                    positive[index] = latch(x0, s);
                });
    for (;;) {
        start = solver.periodicStart(latched);
        ++out.rounds;
        // Each stretch is stepped with its old sign and then given the one its start has: a
        // stretch's start depends on the earlier stretches only.
        long long changed = 0;
        solver.walk(
            start, latched,
            [&](std::size_t index, const BridgeSegment &s, const Vec &x0, const Vec &, const Mat &, const Vec &) {
                const bool now = latch(x0, s);
                if (now != positive[index] && s.positive != s.negative)
                    ++changed;
                positive[index] = now;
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
