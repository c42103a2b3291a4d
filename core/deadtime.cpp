#include "core/deadtime.h"

#include <algorithm>
#include <cmath>

namespace vantrel::stage {

namespace {

struct Latch {
    signed char code; // as BridgeSolution::latched
    StretchDrive drive;
};

// What a stretch latches from the state x0 at its start.
Latch latch(const SegmentSolver &solver, const Vec &x0, const BridgeSegment &s)
{
    if (s.positive == s.negative)
        return {static_cast<signed char>(x0.i >= 0 ? 1 : -1), {}}; // the sign changes nothing
    const Filter &f = solver.filter();
    const Vec unit = solver.unit();
    const double t = solver.drive().seconds(s);
    // The sign it starts with: at zero, the one whose drive pushes it on, if either does.
    int sign = x0.i > 0 ? 1 : x0.i < 0 ? -1 : 0;
    if (sign == 0)
        sign = s.positive > x0.v ? 1 : s.negative < x0.v ? -1 : 0;
    if (sign == 0)
        return {0, {x0.v}}; // stopped from the start
    const double e = sign > 0 ? s.positive : s.negative;
    const Vec xp = e * unit;
    const auto at = [&](double tau) { return xp + f.phi(tau) * (x0 - xp); };
    // A current at zero that the drive pushes on leaves it with that sign, as one of that
    // sign would go on: it is latched so when it keeps the sign to the stretch's end.
    if ((xp + solver.exponential(s) * (x0 - xp)).i * sign > 0)
        return {static_cast<signed char>(sign), {}};
    // The instant it reaches zero: the current is monotonic over a stretch this short
    // against the filter, so bisection on the exact solution finds it (from zero, the
    // instant it returns there).
    double lo = 0;
    double hi = t;
    for (int k = 0; k < 60 && hi - lo > 0; ++k) {
        const double mid = (lo + hi) / 2;
        (at(mid).i * sign > 0 ? lo : hi) = mid;
    }
    const Vec zero = at(hi);
    // After it: the other sign when its drive pushes the current on, else stopped.
    const double other = sign > 0 ? s.negative : s.positive;
    const bool onward = sign > 0 ? other < zero.v : other > zero.v;
    return {0, {e, onward ? other : zero.v, hi}};
}

// The drive as it acts over a stretch of `seconds`: a split at either end is no split.
StretchDrive acting(StretchDrive d, double seconds)
{
    if (!(d.split > 0))
        d.first = d.second;
    if (!(d.split > 0) || !(d.split < seconds)) {
        d.split = seconds;
        d.second = d.first;
    }
    return d;
}

// Whether the drive moved by more than 1e-9 of the stretch or of V n: a change of sign
// moves it by the whole difference of the drives, an instant that moves in, by its move.
bool moved(const StretchDrive &was, const StretchDrive &now, double seconds, double volts)
{
    const StretchDrive a = acting(was, seconds);
    const StretchDrive b = acting(now, seconds);
    const double tolerance = 1e-9;
    return std::abs(a.first - b.first) > tolerance * volts || std::abs(a.second - b.second) > tolerance * volts
        || std::abs(a.split - b.split) > tolerance * seconds;
}

} // namespace

Result<BridgeSolution> SolveBridge(const SegmentSolver &solver, const BridgeDrive &drive)
{
    BridgeSolution out;
    out.latched.assign(std::size_t(drive.segmentCount()), 1);
    double volts = 0;
    for (const Drive &d : drive.playback().drives)
        volts = std::max(volts, std::abs(d.height));
    const auto ideal = [](std::size_t, const BridgeSegment &s) { return StretchDrive{s.ideal}; };
    const auto latched = [&out](std::size_t index, const BridgeSegment &s) { return out.height(index, s); };
    const auto take = [&out](std::size_t index, const Latch &l) {
        out.latched[index] = l.code;
        if (l.code == 0)
            out.crossing[index] = l.drive;
        else
            out.crossing.erase(index);
    };
    Vec start = solver.periodicStart(ideal);
    out.rounds = 1;
    for (bool first = true;; first = false) {
        // From the start, each stretch latches from the state it begins with and is stepped
        // with what it latched, as the circuit goes: only the start lags by a round.
        long long changed = 0;
        Vec at = start;
        const auto causal = [&](std::size_t index, const BridgeSegment &s) {
            const StretchDrive was = out.height(index, s);
            take(index, latch(solver, at, s));
            const StretchDrive now = out.height(index, s);
            if (s.positive != s.negative && moved(was, now, drive.seconds(s), volts))
                ++changed;
            return now;
        };
        solver.walk(start, causal,
                    [&](std::size_t, const BridgeSegment &, double, double, const Vec &, const Vec &, const Mat &,
                        const Vec &x1) { at = x1; });
        if (!first && changed == 0)
            break;
        if (out.rounds >= kBridgeRounds)
            return Failure{Fault::ValueOutOfRange,
                           QStringLiteral("dead-time: the body diodes' pattern did not settle in %1 rounds (%2 "
                                          "edges still change, the current stays near zero there)")
                               .arg(kBridgeRounds)
                               .arg(changed)};
        // The start that is periodic for the pattern.
        start = solver.periodicStart(latched);
        ++out.rounds;
    }
    out.state = solver.figures(start, latched);
    return out;
}

} // namespace vantrel::stage
