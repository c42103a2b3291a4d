#include "core/periodicsolver.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantrel::stage {

Solver::Solver(const Filter &filter, const Playback &playback) : m_f(filter), m_pb(playback)
{
    m_phiT = m_f.phi(m_pb.period);
    const std::size_t widths = std::size_t(m_pb.periodTicks) + 1;
    m_cache.ready.assign(widths, 0);
    m_cache.on.resize(widths);
    m_cache.off.resize(widths);
    m_cache.gain.resize(widths);
    m_unit = m_f.particular(1.0);
}

void Solver::prepare(int w)
{
    if (m_cache.ready[std::size_t(w)])
        return;
    const double tOn = pulseSeconds(w);
    const double tOff = double(m_pb.periodTicks - w) / m_pb.counterHz;
    Mat on = w == 0 ? Mat{1, 0, 0, 1} : m_f.phi(tOn);
    Mat off = w == m_pb.periodTicks ? Mat{1, 0, 0, 1} : m_f.phi(tOff);
    // x(T) = Phi_T x0 + (Phi_off - Phi_T) x_p: the pulse's share at the period's end.
    const Mat diff{off.a - m_phiT.a, off.b - m_phiT.b, off.c - m_phiT.c, off.d - m_phiT.d};
    m_cache.on[std::size_t(w)] = on;
    m_cache.off[std::size_t(w)] = off;
    m_cache.gain[std::size_t(w)] = diff * m_unit;
    m_cache.ready[std::size_t(w)] = 1;
}

// The periodic state: x(T_sine / 2) = -x(0), as the drive is half-wave antisymmetric.
PeriodicState Solver::solve()
{
    for (const Drive &d : m_pb.drives)
        prepare(d.ticks);
    Vec x;
    for (const Drive &d : m_pb.drives) {
        const Vec g = d.height * m_cache.gain[std::size_t(d.ticks)];
        for (int m = 0; m < m_pb.hold; ++m)
            x = m_phiT * x + g;
    }
    const Mat half = m_f.phi(m_pb.halfSeconds());
    const Mat sum{1 + half.a, half.b, half.c, 1 + half.d};
    const Vec x0 = -1.0 * (inverse(sum) * x);

    PeriodicState st;
    st.start = x0;
    x = x0;
    double squares = 0;
    double size = 0;
    double peak = 0;
    for (const Drive &d : m_pb.drives) {
        const std::size_t w = std::size_t(d.ticks);
        const Vec xp = d.height * m_unit;
        const double tOn = pulseSeconds(d.ticks);
        const double tOff = m_pb.period - tOn;
        for (int m = 0; m < m_pb.hold; ++m) {
            peak = std::max(peak, std::abs(x.v));
            const Vec dOn = x - xp;
            const Vec yOn = m_cache.on[w] * dOn;
            const Vec end = xp + yOn;
            if (d.ticks > 0)
                squares += m_f.squareIntegral(tOn, xp.v, dOn, yOn, size);
            const Vec yOff = m_cache.off[w] * end;
            if (d.ticks < m_pb.periodTicks)
                squares += m_f.squareIntegral(tOff, 0, end, yOff, size);
            peak = std::max(peak, std::abs(end.v));
            x = yOff;
        }
    }
    st.squareIntegral = squares;
    st.peakEndpoints = peak;
    // When the output is many orders of magnitude below the source (a filter far below
    // the sine), the closed form's terms cancel to nothing: v is then integrated from its
    // exact values instead, which carry an error of a few ulps of the source's level only.
    if (squares < 1e7 * std::numeric_limits<double>::epsilon() * size)
        st.squareIntegral = quadratureSquares(st.start);
    return st;
}

double quadratureSquares(const Filter &f, const Vec &x0, const Vec &xp, double t1)
{
    static constexpr double nodes[4] = {0.1834346424956498, 0.5255324099163290, 0.7966664774136267, 0.9602898564975363};
    static constexpr double weights[4] = {0.3626837833783620, 0.3137066458778873, 0.2223810344533745,
                                          0.1012285362903763};
    if (t1 <= 0)
        return 0.0;
    const int pieces = std::max(1, int(std::ceil(t1 * f.fastest() / 0.25)));
    const double h = t1 / pieces;
    double sum = 0;
    for (int p = 0; p < pieces; ++p) {
        const double mid = (p + 0.5) * h;
        for (int k = 0; k < 4; ++k)
            for (const double side : {-1.0, 1.0}) {
                const double v = (xp + f.phi(mid + side * nodes[k] * h / 2) * (x0 - xp)).v;
                sum += weights[k] * h / 2 * v * v;
            }
    }
    return sum;
}

double Solver::quadratureSquares(const Vec &start) const
{
    double squares = 0;
    Vec x = start;
    for (const Drive &d : m_pb.drives) {
        const Vec xp = d.height * m_unit;
        const double tOn = pulseSeconds(d.ticks);
        for (int m = 0; m < m_pb.hold; ++m) {
            const Vec end = xp + m_cache.on[std::size_t(d.ticks)] * (x - xp);
            squares += stage::quadratureSquares(m_f, x, xp, tOn)
                + stage::quadratureSquares(m_f, end, Vec{}, m_pb.period - tOn);
            x = m_cache.off[std::size_t(d.ticks)] * end;
        }
    }
    return squares;
}

// The period starts are stepped through again rather than kept: a long hold makes
// millions of periods.
double Solver::peak(const PeriodicState &st) const
{
    double best = st.peakEndpoints;
    Vec x = st.start;
    for (const Drive &d : m_pb.drives) {
        const Vec xp = d.height * m_unit;
        const double tOn = pulseSeconds(d.ticks);
        for (int m = 0; m < m_pb.hold; ++m) {
            Vec end = x;
            if (d.ticks > 0) {
                end = xp + m_cache.on[std::size_t(d.ticks)] * (x - xp);
                best = std::max(best, segmentPeak(x, xp, tOn, end, best));
            }
            const Vec next = m_cache.off[std::size_t(d.ticks)] * end;
            if (d.ticks < m_pb.periodTicks)
                best = std::max(best, segmentPeak(end, Vec{}, m_pb.period - tOn, next, best));
            x = next;
        }
    }
    return best;
}

// |v| at the extremum of v inside the segment (x = xp + Phi(t)(x0 - xp) for t in 0..t1)
// when one could exceed `best`; 0 otherwise.
double segmentPeak(const Filter &f, const Vec &x0, const Vec &xp, double t1, const Vec &x1, double best)
{
    // Pieces short against the free response's fastest rate hold one extremum at most.
    const int pieces = std::max(1, int(std::ceil(t1 * f.fastest() / 0.5)));
    const Vec d = x0 - xp;
    const auto at = [&](double t) { return xp + f.phi(t) * d; };
    double found = 0;
    double ta = 0;
    Vec xa = x0;
    for (int p = 1; p <= pieces; ++p) {
        const double tb = t1 * double(p) / double(pieces);
        const Vec xb = p == pieces ? x1 : at(tb);
        const double ga = f.slope(xa);
        const double gb = f.slope(xb);
        if ((ga > 0 && gb < 0) || (ga < 0 && gb > 0)) {
            // The parabola through the slopes estimates the extremum; only one that
            // could reach the best so far is located exactly.
            const double tStar = (tb - ta) * ga / (ga - gb);
            const double estimate = std::abs(xa.v + ga / f.capacitance() * tStar / 2);
            if (estimate >= best * (1 - 1e-3)) {
                double lo = ta;
                double hi = tb;
                for (int it = 0; it < 60 && hi - lo > 0; ++it) {
                    const double mid = (lo + hi) / 2;
                    const double gm = f.slope(at(mid));
                    if ((gm > 0) == (ga > 0))
                        lo = mid;
                    else
                        hi = mid;
                }
                found = std::max(found, std::abs(at((lo + hi) / 2).v));
            }
        }
        ta = tb;
        xa = xb;
    }
    return found;
}

double Solver::segmentPeak(const Vec &x0, const Vec &xp, double t1, const Vec &x1, double best) const
{
    return stage::segmentPeak(m_f, x0, xp, t1, x1, best);
}

SegmentSolver::SegmentSolver(const Filter &filter, const BridgeDrive &drive) : m_f(filter), m_drive(drive)
{
    m_unit = m_f.particular(1.0);
    const Mat half = m_f.phi(drive.playback().halfSeconds());
    m_closing = inverse(Mat{1 + half.a, half.b, half.c, 1 + half.d});
    // A stretch runs between two edges, each a whole tick and -1, 0 or 1 dead times: most
    // are -P to P ticks and -2 to 2 dead times long.
    const std::size_t lengths = std::size_t(2 * drive.playback().periodTicks + 1) * 5;
    m_phi.resize(lengths);
    m_ready.assign(lengths, 0);
}

const Mat &SegmentSolver::exponential(const BridgeSegment &s) const
{
    const int P = m_drive.playback().periodTicks;
    if (s.ticks >= -P && s.ticks <= P && s.dead >= -2 && s.dead <= 2) {
        const std::size_t key = std::size_t(s.ticks + P) * 5 + std::size_t(s.dead + 2);
        if (!m_ready[key]) {
            m_phi[key] = m_f.phi(m_drive.seconds(s));
            m_ready[key] = 1;
        }
        return m_phi[key];
    }
    // A stretch from a dead window run on from the period before: kept apart (a map's
    // entries stay where they are).
    const auto [it, made] = m_otherPhi.try_emplace({s.ticks, s.dead});
    if (made)
        it->second = m_f.phi(m_drive.seconds(s));
    return it->second;
}

} // namespace vantrel::stage
