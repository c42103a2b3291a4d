#include "core/periodicsolver.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

namespace vantrel::stage {

namespace {

// 1 / (k + 1) for the integrals of sigma^k over 0..1.
constexpr auto kReciprocal = [] {
    std::array<double, 96> r{};
    for (std::size_t k = 0; k < r.size(); ++k)
        r[k] = 1.0 / double(k + 1);
    return r;
}();

} // namespace

namespace {

Mat product(const Mat &x, const Mat &y)
{
    return {x.a * y.a + x.b * y.c, x.a * y.b + x.b * y.d, x.c * y.a + x.d * y.c, x.c * y.b + x.d * y.d};
}
Mat plus(const Mat &x, const Mat &y)
{
    return {x.a + y.a, x.b + y.b, x.c + y.c, x.d + y.d};
}

// n PWM periods of one width at once: Phi_T^n - I (exact, from the filter's own) and the sum
// of Phi_T^m for m < n, which carries a period's constant gain over the n periods.
struct Run {
    long long periods = 0;
    Mat minusI;
    Mat sum;
};

// The runs of 1, 2, 4, ... periods up to `periods`: S_2n = S_n + Phi^n S_n, each
// Phi^n - I taken directly rather than squared up, so that neither drifts over the doublings.
std::vector<Run> doublings(const Filter &f, double T, long long periods)
{
    std::vector<Run> out{{1, f.phiMinusI(T), Mat{1, 0, 0, 1}}};
    while (2 * out.back().periods <= periods) {
        const Run &r = out.back();
        const Run next{2 * r.periods, f.phiMinusI(double(2 * r.periods) * T),
                       plus(r.sum, plus(r.sum, product(r.minusI, r.sum)))};
        out.push_back(next);
    }
    return out;
}

// The run of a + b periods from a's and b's: S_{a+b} = S_a + Phi^a S_b.
Run joined(const Filter &f, double T, const Run &a, const Run &b)
{
    const long long n = a.periods + b.periods;
    return {n, f.phiMinusI(double(n) * T), plus(a.sum, plus(b.sum, product(a.minusI, b.sum)))};
}

// |z| for the rounding bounds, which need no care about overflow: hypot's is costly here.
double magnitude(Complex z)
{
    return std::sqrt(z.real() * z.real() + z.imag() * z.imag());
}

} // namespace

Solver::Solver(const Filter &filter, const Playback &playback, SolverCache *shared)
    : m_f(filter), m_pb(playback), m_own(shared ? nullptr : std::make_unique<SolverCache>()),
      m_shared(shared ? *shared : *m_own), m_cache(m_shared.m_widths)
{
    m_shared.use({.inductance = m_f.inductance(),
                  .capacitance = m_f.capacitance(),
                  .load = m_f.load(),
                  .winding = m_f.winding(),
                  .counterHz = m_pb.counterHz,
                  .period = m_pb.period,
                  .periodTicks = m_pb.periodTicks,
                  .hold = m_pb.hold,
                  .entries = m_pb.entries()});
    m_phiT = m_f.phi(m_pb.period);
    m_unit = m_f.particular(1.0);
    m_w = kTwoPi / (2 * m_pb.halfSeconds());
    // x_1 = 2 Re(X e^{j w t}): v from the transfer function, i = C dv/dt + v / R.
    m_x1v = m_f.transfer(m_w);
    m_x1i = mul(m_x1v, Complex(1 / m_f.load(), m_w * m_f.capacitance()));
    // An entry's K periods as one step.
    const std::vector<Run> runs = doublings(m_f, m_pb.period, std::max(1, m_pb.hold));
    Run hold{0, Mat{}, Mat{}};
    for (const Run &r : runs)
        if (m_pb.hold & r.periods)
            hold = hold.periods == 0 ? r : joined(m_f, m_pb.period, hold, r);
    m_periodMinusI = runs.front().minusI;
    m_holdMinusI = hold.minusI;
    m_holdSum = hold.sum;
}

void Solver::prepare(int w)
{
    if (m_cache.ready[std::size_t(w)])
        return;
    const double tOn = pulseSeconds(w);
    const double tOff = double(m_pb.periodTicks - w) / m_pb.counterHz;
    Mat on = w == 0 ? Mat{1, 0, 0, 1} : m_f.phi(tOn);
    Mat off = w == m_pb.periodTicks ? Mat{1, 0, 0, 1} : m_f.phi(tOff);
    const Mat onE = w == 0 ? Mat{} : m_f.phiMinusI(tOn);
    const Mat offE = w == m_pb.periodTicks ? Mat{} : m_f.phiMinusI(tOff);
    // x(T) = Phi_T x0 - Phi_off (Phi_on - I) x_p: the pulse's share at the period's end,
    // without the difference Phi_off - Phi_T, which cancels for a slow filter.
    m_cache.on[std::size_t(w)] = on;
    m_cache.off[std::size_t(w)] = off;
    m_cache.onMinusI[std::size_t(w)] = onE;
    m_cache.offMinusI[std::size_t(w)] = offE;
    m_cache.gain[std::size_t(w)] = -1.0 * (off * (onE * m_unit));
    m_cache.holdGain[std::size_t(w)] = m_holdSum * m_cache.gain[std::size_t(w)];
    m_cache.ready[std::size_t(w)] = 1;
}

// The periodic state: x(T_sine / 2) = -x(0), as the drive is half-wave antisymmetric.
PeriodicState Solver::solve(bool figures)
{
    for (const Drive &d : m_pb.drives)
        prepare(d.ticks);
    Vec x;
    for (const Drive &d : m_pb.drives)
        x = entryEnd(x, d);
    const Mat half = m_f.phi(m_pb.halfSeconds());
    const Mat sum{1 + half.a, half.b, half.c, 1 + half.d};
    const Vec x0 = -1.0 * (inverse(sum) * x);

    PeriodicState st;
    st.start = x0;
    if (!figures)
        return st;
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
            const Vec end = d.ticks > 0 ? x + m_cache.onMinusI[w] * dOn : x;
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
    // Only where its pieces stay few: the figures take the ripple's energy instead.
    if (squares < 1e7 * std::numeric_limits<double>::epsilon() * size && m_f.fastest() * m_pb.halfSeconds() < 2e4)
        st.squareIntegral = quadratureSquares(st.start);
    return st;
}

double Solver::quadratureSquares(const Vec &start) const
{
    static constexpr double nodes[4] = {0.1834346424956498, 0.5255324099163290, 0.7966664774136267, 0.9602898564975363};
    static constexpr double weights[4] = {0.3626837833783620, 0.3137066458778873, 0.2223810344533745,
                                          0.1012285362903763};
    const auto integrate = [&](const Vec &x0, const Vec &xp, double t1) {
        if (t1 <= 0)
            return 0.0;
        const double wanted = std::ceil(t1 * m_f.fastest() / 0.25);
        const int pieces = wanted >= 1 && wanted <= 1 << 20 ? int(wanted) : wanted > 1 ? 1 << 20 : 1;
        const double h = t1 / pieces;
        double sum = 0;
        for (int p = 0; p < pieces; ++p) {
            const double mid = (p + 0.5) * h;
            for (int k = 0; k < 4; ++k)
                for (const double side : {-1.0, 1.0}) {
                    const double v = (xp + m_f.phi(mid + side * nodes[k] * h / 2) * (x0 - xp)).v;
                    sum += weights[k] * h / 2 * v * v;
                }
        }
        return sum;
    };
    double squares = 0;
    Vec x = start;
    for (const Drive &d : m_pb.drives) {
        const Vec xp = d.height * m_unit;
        const double tOn = pulseSeconds(d.ticks);
        for (int m = 0; m < m_pb.hold; ++m) {
            const Vec end = x + m_cache.onMinusI[std::size_t(d.ticks)] * (x - xp);
            squares += integrate(x, xp, tOn) + integrate(end, Vec{}, m_pb.period - tOn);
            x = m_cache.off[std::size_t(d.ticks)] * end;
        }
    }
    return squares;
}

Vec Solver::heldState(int ticks, Vec &residual) const
{
    const Vec g = m_cache.gain[std::size_t(ticks)];
    const double det = m_periodMinusI.a * m_periodMinusI.d - m_periodMinusI.b * m_periodMinusI.c;
    Vec c = -1.0 * (inverse(m_periodMinusI) * g);
    if (!(det != 0) || !std::isfinite(c.i) || !std::isfinite(c.v))
        c = Vec{};
    residual = m_periodMinusI * c + g;
    return c;
}

double Solver::peak(const PeriodicState &st) const
{
    return std::max(st.peakEndpoints, holdPeak(st, false));
}

double Solver::currentPeak(const PeriodicState &st) const
{
    return holdPeak(st, true);
}

// Within an entry every period plays the same pulse, so for any state c the period from x
// is the period from c plus the free response of x - c: |v| <= top(c) + freeBound(x - c),
// top(c) the largest |v| over the period from c. With c the width's periodic state, x - c
// decays from period to period (the free response's energy never grows) up to what c's own
// rounding r = Phi_T c + g - c adds, at most freeBound(r) a period. So the first period of
// every entry is evaluated, which makes a best close to the largest, and then only the
// periods of the entries whose bound passes it, largest bound first, each until its bound
// falls below the best: the maximum is the same as over every period, to its rounding.
double Solver::holdPeak(const PeriodicState &st, bool current) const
{
    constexpr double eps = std::numeric_limits<double>::epsilon();
    const double L = m_f.inductance();
    const double C = m_f.capacitance();
    // The free response's largest |v| or |i_L|, from its energy L i^2 + C v^2.
    const auto bound = [&](const Vec &e) {
        return current ? std::sqrt(e.i * e.i + e.v * e.v * (C / L)) : m_f.freeBound(e);
    };
    // One period from x: the largest |v| or |i_L| there above `best`, and the next start.
    const auto period = [&](const Vec &x, int ticks, double u, double best, Vec &next) {
        const std::size_t w = std::size_t(ticks);
        const Vec xp = u * m_unit;
        const double tOn = pulseSeconds(ticks);
        Vec end = x;
        best = std::max(best, std::abs(current ? x.i : x.v));
        if (ticks > 0) {
            end = x + m_cache.onMinusI[w] * (x - xp);
            best = std::max(best, std::abs(current ? end.i : end.v));
            best = std::max(
                best, current ? segmentCurrentPeak(x, xp, u, tOn, end, best) : segmentPeak(x, xp, tOn, end, best));
        }
        next = current ? end + m_cache.offMinusI[w] * end : m_cache.off[w] * end;
        if (ticks < m_pb.periodTicks)
            best = std::max(best,
                            current ? segmentCurrentPeak(end, Vec{}, 0, m_pb.period - tOn, next, best)
                                    : segmentPeak(end, Vec{}, m_pb.period - tOn, next, best));
        return best;
    };
    const int K = m_pb.hold;
    double best = 0;
    Vec x = st.start;
    if (K == 1) {
        for (const Drive &d : m_pb.drives)
            best = period(x, d.ticks, d.height, best, x);
        return best;
    }
    // Per width, for a unit height: the periodic state c, the period's largest value from
    // it, and the bound of its rounding's share per period.
    struct Orbit {
        Vec start;
        double top = 0;
        double drift = 0;
    };
    std::vector<Orbit> orbits(std::size_t(m_pb.periodTicks) + 1);
    std::vector<char> ready(orbits.size(), 0);
    const auto orbitOf = [&](int ticks) -> const Orbit & {
        Orbit &o = orbits[std::size_t(ticks)];
        if (ready[std::size_t(ticks)])
            return o;
        ready[std::size_t(ticks)] = 1;
        const Vec g = m_cache.gain[std::size_t(ticks)];
        Vec r;
        const Vec c = heldState(ticks, r);
        o.start = c;
        o.drift = bound(r) + 4 * eps * (bound(c) + bound(g));
        Vec next;
        o.top = period(c, ticks, 1.0, 0, next);
        return o;
    };
    // The first period of every entry; the rest's bound where it passes the best so far.
    struct Candidate {
        double bound;
        std::size_t entry;
        Vec second; // the state at the entry's second period
    };
    std::vector<Candidate> rest;
    const auto entryBound = [&](const Orbit &o, const Drive &d, const Vec &at, int periodsLeft) {
        const double h = std::abs(d.height);
        const double b = h * o.top + bound(at - d.height * o.start) + double(periodsLeft) * h * o.drift;
        return b * (1 + 1e-12) + 8 * eps * bound(at);
    };
    for (std::size_t j = 0; j < m_pb.drives.size(); ++j) {
        const Drive &d = m_pb.drives[j];
        Vec second;
        best = period(x, d.ticks, d.height, best, second);
        const double b = entryBound(orbitOf(d.ticks), d, second, K - 1);
        if (b > best)
            rest.push_back({b, j, second});
        x = entryEnd(x, d);
    }
    std::sort(rest.begin(), rest.end(), [](const Candidate &p, const Candidate &q) { return p.bound > q.bound; });
    for (const Candidate &c : rest) {
        if (c.bound <= best)
            break;
        const Drive &d = m_pb.drives[c.entry];
        const Orbit &o = orbitOf(d.ticks);
        Vec at = c.second;
        for (int m = 1; m < K; ++m) {
            if (entryBound(o, d, at, K - m) <= best)
                break;
            best = period(at, d.ticks, d.height, best, at);
        }
    }
    return best;
}

// |v| at the extremum of v inside the segment (x = xp + Phi(t)(x0 - xp) for t in 0..t1)
// when one could exceed `best`; 0 otherwise.
double Solver::segmentPeak(const Vec &x0, const Vec &xp, double t1, const Vec &x1, double best) const
{
    const Vec d = x0 - xp;
    // The free response's stored energy never grows: nothing in the segment can pass this.
    if (std::abs(xp.v) + m_f.freeBound(d) <= best)
        return 0;
    return stiffPeak(x0, xp, t1, x1);
}

// The extrema located from the modes rather than by slicing the segment.
// v - vp = e^{s t} (d_v C(t) + g S(t)), g the v row of (A - s I) d. Oscillating: that is
// e^{s t} rho cos(mu t - phi), whose extrema lie pi / mu apart with amplitudes shrinking by
// e^{s pi / mu}: the first maximum and the first minimum are the largest. Otherwise v - vp
// is a sum of two decaying exponentials, with one extremum at most.
double Solver::stiffPeak(const Vec &x0, const Vec &xp, double t1, const Vec &x1) const
{
    const Vec d = x0 - xp;
    const Mat &A = m_f.matrix();
    const double g = A.c * d.i + (A.d - m_f.modeReal()) * d.v;
    return modePeak(
        x0, d, t1, x1, g, [](const Vec &x) { return x.v; }, [](double, double share) { return share; },
        [&](const Vec &x) { return m_f.slope(x); });
}

// The extremum of one state variable (part) of x = xp + Phi(t)(x0 - xp), d = x0 - xp, with
// g that variable's row of (A - s I) d; share(lambda, q) turns a mode's v share q into that
// variable's, slope(x) has that variable's slope's sign.
template <class Part, class Share, class Slope>
double Solver::modePeak(const Vec &x0, const Vec &d, double t1, const Vec &x1, double g, Part part, Share share,
                        Slope slope) const
{
    const Mat &A = m_f.matrix();
    const double s = m_f.modeReal();
    const double mu = m_f.modeRoot();
    const auto at = [&](double t) { return part(x0 + m_f.phiMinusI(t) * d); };
    double found = 0;
    if (m_f.modeDelta() < 0 && mu > 0) {
        const double phase = std::atan2(g / mu, part(d));
        const double base = phase + std::atan(s / mu);
        // The first k with base + k pi > 0.
        const double k0 = std::floor(-base / std::numbers::pi) + 1;
        for (int k = 0; k < 2; ++k) {
            const double t = (base + (k0 + k) * std::numbers::pi) / mu;
            if (t > 0 && t < t1)
                found = std::max(found, std::abs(at(t)));
        }
        return found;
    }
    if (m_f.modeDelta() > 0 && mu >= 0.5 * std::abs(s)) {
        // v - vp = alpha e^{fast t} + beta e^{slow t}, alpha and beta the v rows of the
        // spectral projectors applied to d: the slope is 0 where
        // e^{(slow - fast) t} = -alpha fast / (beta slow).
        const double fast = s - mu;
        const double slow = (A.a * A.d - A.b * A.c) / fast;
        const double gap = slow - fast;
        const double beta = share(slow, (A.c * d.i + (A.d - fast) * d.v) / gap);
        const double alpha = share(fast, -(A.c * d.i + (A.d - slow) * d.v) / gap);
        const double ratio = -alpha * fast / (beta * slow);
        if (ratio > 0 && std::isfinite(ratio)) {
            const double t = std::log(ratio) / gap;
            if (t > 0 && t < t1)
                return std::abs(at(t));
        }
        return 0;
    }
    const double ga = slope(x0);
    const double gb = slope(x1);
    if (!((ga > 0 && gb < 0) || (ga < 0 && gb > 0)))
        return 0;
    // One sign change: bisect it.
    double lo = 0;
    double hi = t1;
    for (int it = 0; it < 200 && hi - lo > 0; ++it) {
        const double mid = lo + (hi - lo) / 2;
        if (mid <= lo || mid >= hi)
            break;
        const double gm = slope(x0 + m_f.phiMinusI(mid) * d);
        if ((gm > 0) == (ga > 0))
            lo = mid;
        else
            hi = mid;
    }
    return std::abs(at(lo + (hi - lo) / 2));
}

// As stiffPeak, for i: i - ip = e^{s t} (d_i C(t) + g S(t)) with g the i row of (A - s I) d,
// and L di/dt = u - R_L i - v.
double Solver::segmentCurrentPeak(const Vec &x0, const Vec &xp, double u, double t1, const Vec &x1, double best) const
{
    const Vec d = x0 - xp;
    const double L = m_f.inductance();
    const double C = m_f.capacitance();
    // The free response's stored energy L i^2 + C v^2 never grows.
    if (std::abs(xp.i) + std::sqrt(d.i * d.i + d.v * d.v * (C / L)) <= best)
        return 0;
    const Mat &A = m_f.matrix();
    const double g = (A.a - m_f.modeReal()) * d.i + A.b * d.v;
    const double winding = -A.a * L;
    // The modes' i shares: (lambda - A.d) / A.c times their v shares.
    return modePeak(
        x0, d, t1, x1, g, [](const Vec &x) { return x.i; },
        [&](double lambda, double share) { return share * (lambda - A.d) / A.c; },
        [&](const Vec &x) { return u - winding * x.i - x.v; });
}

// The pulse and the rest of each period, with v_1's phasor at their ends from exact integer
// turns. K 1 steps through every period. Larger K as holdPeak does for v: the period from x
// is the period from the width's periodic state h c plus the free response of x - h c, so
// |r| <= |h v_c - v_1| + freeBound(x - h c) + the drift of c's rounding; v_c stays within
// [lo, hi] over its period (found once per width) and v_1 is a known sinusoid, so a run of
// periods is bounded by the ranges' distance plus the transient. The first period of every
// entry is evaluated; then each entry whose rest's bound passes the best, largest first,
// halved into runs (each run's start reached by the doublings of Phi_T) until a run's bound
// falls below the best or it is one period, which is evaluated.
double Solver::ripplePeak(const PeriodicState &st, Complex fundamental, bool *cut) const
{
    constexpr double eps = std::numeric_limits<double>::epsilon();
    const long long MK = 2LL * m_pb.entries() * m_pb.hold;
    const long long P = m_pb.periodTicks;
    const int K = m_pb.hold;
    const Complex z = 2.0 * fundamental;
    const int budget = rippleBudget(2 * m_pb.halfPeriods());
    bool shortened = false;
    // e^{j w m T} within an entry's periods, from exact integer turns.
    std::vector<Complex> within(std::size_t(K) + 1);
    for (int m = 0; m <= K; ++m)
        within[std::size_t(m)] = std::conj(turn(m, MK));
    // One period from x with v_1's phasor z0 at its start and z2 at the next's.
    const auto period = [&](const Vec &x, const Drive &d, Complex z0, Complex z2, double best, Vec &next) {
        const std::size_t w = std::size_t(d.ticks);
        const Vec xp = d.height * m_unit;
        const double tOn = pulseSeconds(d.ticks);
        const Complex z1 = mul(z0, std::conj(turn(d.ticks, MK * P))); // e^{j w tOn}
        Vec end = x;
        if (d.ticks > 0) {
            end = x + m_cache.onMinusI[w] * (x - xp);
            best = segmentRipplePeak(x, xp, tOn, end, z0, z1, best, budget, &shortened);
        }
        next = d.ticks < P ? end + m_cache.offMinusI[w] * end : end;
        if (d.ticks < P)
            best = segmentRipplePeak(end, Vec{}, m_pb.period - tOn, next, z1, z2, best, budget, &shortened);
        return best;
    };
    double best = std::abs(st.start.v - z.real());
    Vec x = st.start;
    if (K == 1) {
        long long k = 0;
        for (const Drive &d : m_pb.drives) {
            const Complex entry = mul(z, std::conj(turn(k % MK, MK)));
            const Complex following = mul(z, std::conj(turn((k + 1) % MK, MK)));
            best = period(x, d, entry, following, best, x);
            ++k;
        }
        if (cut)
            *cut = shortened;
        return best;
    }

    // Per width, for a unit height: the periodic state c, the range of v over its period,
    // and the bound of its rounding's share per period.
    struct Orbit {
        Vec start;
        Vec gain;
        double lo = 0;
        double hi = 0;
        double drift = 0;
    };
    std::vector<Orbit> orbits(std::size_t(P) + 1);
    std::vector<char> ready(orbits.size(), 0);
    const auto orbitOf = [&](int ticks) -> const Orbit & {
        Orbit &o = orbits[std::size_t(ticks)];
        if (ready[std::size_t(ticks)])
            return o;
        ready[std::size_t(ticks)] = 1;
        const Vec g = m_cache.gain[std::size_t(ticks)];
        Vec r;
        const Vec c = heldState(ticks, r);
        o.start = c;
        o.gain = g;
        o.drift = m_f.freeBound(r) + 4 * eps * (m_f.freeBound(c) + m_f.freeBound(g));
        // The period's pieces from c: x0, the state they tend to, their length, x1.
        struct Piece {
            Vec x0, xp;
            double t;
            Vec x1;
        };
        std::vector<Piece> pieces;
        const double tOn = pulseSeconds(ticks);
        Vec end = c;
        if (ticks > 0) {
            end = c + m_cache.onMinusI[std::size_t(ticks)] * (c - m_unit);
            pieces.push_back({c, m_unit, tOn, end});
        }
        if (ticks < P)
            pieces.push_back({end, Vec{}, m_pb.period - tOn, end + m_cache.offMinusI[std::size_t(ticks)] * end});
        // Each piece's v is its xp.v plus a free response below freeBound(x0 - xp): the range's
        // outer bounds, and from them the inner ones as the largest |v - M| for M below all
        // of v (M + that is the largest v) and above (M less it is the smallest).
        double below = std::numeric_limits<double>::infinity();
        double above = -below;
        double size = 0;
        for (const Piece &p : pieces) {
            const double f = m_f.freeBound(p.x0 - p.xp);
            below = std::min(below, p.xp.v - f);
            above = std::max(above, p.xp.v + f);
            size = std::max(size, std::abs(p.xp.v) + f);
        }
        if (pieces.empty() || !std::isfinite(below) || !std::isfinite(above)) {
            o.lo = o.hi = 0;
            return o;
        }
        const double margin = 64 * eps * (std::abs(below) + std::abs(above) + size);
        below -= margin;
        above += margin;
        bool loose = false;
        double top = 0;
        double bottom = 0;
        for (const Piece &p : pieces) {
            for (const double M : {below, above}) {
                const Vec s{0, -M};
                const double far =
                    segmentRipplePeak(p.x0 + s, p.xp + s, p.t, p.x1 + s, Complex{}, Complex{}, 0, 1 << 14, &loose);
                (M == below ? top : bottom) = std::max(M == below ? top : bottom, far);
            }
        }
        o.hi = loose ? above : std::min(above, below + top + margin);
        o.lo = loose ? below : std::max(below, above - bottom - margin);
        return o;
    };
    // The runs of 1, 2, 4, ... periods for reaching a run's start.
    const std::vector<Run> runs = doublings(m_f, m_pb.period, K);
    const auto jump = [&](const Vec &at, const Orbit &o, double h, long long periods) {
        std::size_t j = 0;
        while (runs[j].periods != periods)
            ++j;
        return at + runs[j].minusI * at + h * (runs[j].sum * o.gain);
    };
    // The bound of |r| over `periods` periods from the state `at`, z0 v_1's phasor there.
    const double wT = m_w * m_pb.period;
    const auto runBound = [&](const Orbit &o, double h, const Vec &at, Complex z0, long long periods) {
        const double ohi = std::max(h * o.hi, h * o.lo);
        const double olo = std::min(h * o.hi, h * o.lo);
        // v_1 = Re(z0 e^{j w s}) over s in 0 .. periods T: its ends, and its extremes
        // where the phase passes 0 or pi.
        const double size = std::abs(z0);
        const double theta = wT * double(periods);
        const double a0 = z0.real();
        const double a1 = theta >= kTwoPi ? a0 : mul(z0, std::polar(1.0, theta)).real();
        double v1hi = std::max(a0, a1);
        double v1lo = std::min(a0, a1);
        const double phase = std::arg(z0);
        const auto reaches = [&](double target) {
            double gap = std::fmod(target - phase, kTwoPi);
            if (gap < 0)
                gap += kTwoPi;
            return gap <= theta * (1 + 1e-12) + 1e-12 || kTwoPi - gap <= 1e-12;
        };
        if (theta >= kTwoPi || reaches(0))
            v1hi = size;
        if (theta >= kTwoPi || reaches(std::numbers::pi))
            v1lo = -size;
        const double orbit = std::max(ohi - v1lo, v1hi - olo);
        const double transient = m_f.freeBound(at - h * o.start) + double(periods) * std::abs(h) * o.drift;
        return (orbit + transient) * (1 + 1e-12) + 16 * eps * (m_f.freeBound(at) + size + std::abs(h) * o.hi);
    };
    struct Candidate {
        double bound;
        std::size_t entry;
        long long k; // the entry's first period
        Vec second;  // the state at its second period
    };
    std::vector<Candidate> rest;
    long long k = 0;
    for (std::size_t j = 0; j < m_pb.drives.size(); ++j) {
        const Drive &d = m_pb.drives[j];
        const Complex entry = mul(z, std::conj(turn(k % MK, MK)));
        Vec second;
        best = period(x, d, entry, mul(entry, within[1]), best, second);
        const double b = runBound(orbitOf(d.ticks), d.height, second, mul(entry, within[1]), K - 1);
        if (b > best)
            rest.push_back({b, j, k, second});
        x = entryEnd(x, d);
        k += K;
    }
    std::sort(rest.begin(), rest.end(), [](const Candidate &p, const Candidate &q) { return p.bound > q.bound; });
    for (const Candidate &c : rest) {
        if (c.bound <= best)
            break;
        const Drive &d = m_pb.drives[c.entry];
        const Orbit &o = orbitOf(d.ticks);
        const Complex entry = mul(z, std::conj(turn(c.k % MK, MK)));
        const Complex following = mul(z, std::conj(turn((c.k + K) % MK, MK)));
        const auto phasor = [&](long long m) { return m < K ? mul(entry, within[std::size_t(m)]) : following; };
        // Periods first .. first + periods - 1 from `at`: halved at the largest power of two
        // below, so that every run's start is one doubling from its predecessor's.
        const auto visit = [&](auto &&self, long long first, long long periods, const Vec &at) -> void {
            if (periods <= 0 || runBound(o, d.height, at, phasor(first), periods) <= best)
                return;
            if (periods == 1) {
                Vec next;
                best = period(at, d, phasor(first), phasor(first + 1), best, next);
                return;
            }
            long long half = 1;
            while (2 * half < periods)
                half *= 2;
            self(self, first, half, at);
            self(self, first + half, periods - half, jump(at, o, d.height, half));
        };
        visit(visit, 1, K - 1, c.second);
    }
    if (cut)
        *cut = shortened;
    return best;
}

namespace {

// The ripple and its first two derivatives at tau into a segment, and the bounds of |r''|
// and |r'''| from there on.
struct RipplePoint {
    double t = 0;
    double r = 0;
    double r1 = 0;
    double r2 = 0;
    double m2 = 0;
    double m3 = 0;
};

// An upper bound of |r| over [p, q] from the ends' values and slopes and |r''| <= p.m2: for
// sigma r (sigma = +-1) both Taylor parabolas from the ends bound it, their difference is
// linear, and the smaller of the two is largest at an end or where they cross.
double rippleBound(const RipplePoint &p, const RipplePoint &q)
{
    const double h = q.t - p.t;
    const double m2 = p.m2;
    double bound = std::max(std::abs(p.r), std::abs(q.r));
    for (const double sigma : {1.0, -1.0}) {
        const double c0 = sigma * (p.r - q.r) + sigma * q.r1 * h - m2 * h * h / 2;
        const double c1 = sigma * (p.r1 - q.r1) + m2 * h;
        if (!(c1 > 0))
            continue;
        const double s = -c0 / c1;
        if (s > 0 && s < h)
            bound = std::max(bound, sigma * p.r + sigma * p.r1 * s + m2 * s * s / 2);
    }
    return bound;
}

} // namespace

double Solver::segmentRipplePeak(const Vec &x0, const Vec &xp, double t1, const Vec &x1, Complex z0, Complex z1,
                                 double best, int budget, bool *cut) const
{
    constexpr double eps = std::numeric_limits<double>::epsilon();
    const Mat &A = m_f.matrix();
    const double w = m_w;
    const Vec d = x0 - xp;
    const double size = std::abs(z0);
    // r = v - Re(e), e = z0 e^{j w tau}; x' = A (x - xp), so r' = (A (x - xp)).v + w Im(e)
    // and r'' = (A^2 (x - xp)).v + w^2 Re(e). The free response's energy never grows, so
    // from tau on |(A^k (x - xp)).v| stays below freeBound(A^k (x(tau) - xp)): the bounds of
    // r'' and r''' over the rest of the segment. A stiff overdamped filter's fast mode would
    // bring its rounding into those, times its rate: there v - vp = alpha e^{fast tau} +
    // beta e^{slow tau} (as modePeak has it) gives the slopes and their bounds, each mode's
    // share decaying on its own.
    const double s = m_f.modeReal();
    const double mu = m_f.modeRoot();
    const bool modal = m_f.modeDelta() > 0 && mu >= 0.5 * std::abs(s);
    double fast = 0;
    double slow = 0;
    double alpha = 0;
    double beta = 0;
    if (modal) {
        fast = s - mu;
        slow = (A.a * A.d - A.b * A.c) / fast;
        const double gap = slow - fast;
        beta = (A.c * d.i + (A.d - fast) * d.v) / gap;
        alpha = -(A.c * d.i + (A.d - slow) * d.v) / gap;
    }
    const auto point = [&](double tau, const Vec &x, Complex e) {
        if (modal) {
            const double af = alpha * std::exp(fast * tau);
            const double bs = beta * std::exp(slow * tau);
            return RipplePoint{tau,
                               x.v - e.real(),
                               af * fast + bs * slow + w * e.imag(),
                               af * fast * fast + bs * slow * slow + w * w * e.real(),
                               std::abs(af) * fast * fast + std::abs(bs) * slow * slow + w * w * size,
                               std::abs(af * fast) * fast * fast + std::abs(bs * slow) * slow * slow
                                   + w * w * w * size};
        }
        const Vec s1 = A * (x - xp);
        const Vec s2 = A * s1;
        const Vec s3 = A * s2;
        return RipplePoint{tau,
                           x.v - e.real(),
                           s1.v + w * e.imag(),
                           s2.v + w * w * e.real(),
                           m_f.freeBound(s2) + w * w * size,
                           m_f.freeBound(s3) + w * w * w * size};
    };
    int evaluations = 0;
    const auto at = [&](double tau) {
        ++evaluations;
        return point(tau, x0 + m_f.phiMinusI(tau) * d, mul(z0, std::polar(1.0, w * tau)));
    };
    // The ends' values and slopes and the bound of r'' first: most segments stop there.
    const auto ends = [&](double tau, const Vec &x, Complex e) {
        RipplePoint p{tau, x.v - e.real(), 0, 0, 0, 0};
        if (modal) {
            const double af = alpha * std::exp(fast * tau);
            const double bs = beta * std::exp(slow * tau);
            p.r1 = af * fast + bs * slow + w * e.imag();
            p.m2 = std::abs(af) * fast * fast + std::abs(bs) * slow * slow + w * w * size;
        } else {
            const Vec s1 = A * (x - xp);
            p.r1 = s1.v + w * e.imag();
            p.m2 = m_f.freeBound(A * s1) + w * w * size;
        }
        return p;
    };
    best = std::max({best, std::abs(x0.v - z0.real()), std::abs(x1.v - z1.real())});
    if (!(t1 > 0))
        return best;
    // The rounding of r's evaluations: a sub-piece is not searched for less.
    const double slack = 16 * eps * (std::abs(xp.v) + m_f.freeBound(d) + size);
    if (rippleBound(ends(0, x0, z0), ends(t1, x1, z1)) <= best + slack)
        return best;
    const RipplePoint first = point(0, x0, z0);
    const RipplePoint last = point(t1, x1, z1);

    // r' has one root at most in [lo, hi] with a sign change: safeguarded Newton on it.
    const auto root = [&](RipplePoint lo, RipplePoint hi) {
        double t = lo.t - lo.r1 * (hi.t - lo.t) / (hi.r1 - lo.r1);
        for (int it = 0; it < 100; ++it) {
            if (!(t > lo.t && t < hi.t))
                t = lo.t + (hi.t - lo.t) / 2;
            if (!(t > lo.t && t < hi.t))
                break;
            const RipplePoint p = at(t);
            best = std::max(best, std::abs(p.r));
            if (p.r1 == 0)
                break;
            ((p.r1 > 0) == (lo.r1 > 0) ? lo : hi) = p;
            const double step = p.r2 != 0 ? p.r1 / p.r2 : 0;
            // r within the step of its extremum: r1^2 / r2 at most, far below its rounding.
            if (std::abs(p.r1 * step) <= slack / 16)
                break;
            t = p.t - step;
        }
    };
    const auto search = [&](auto &&self, const RipplePoint &p, const RipplePoint &q) -> void {
        if (rippleBound(p, q) <= best + slack)
            return;
        if (evaluations >= budget) {
            if (cut)
                *cut = true;
            return;
        }
        const double h = q.t - p.t;
        const bool rising = p.r1 > 0 && q.r1 > 0;
        const bool falling = p.r1 < 0 && q.r1 < 0;
        // A root of r' inside would take |r'| from both ends to 0 at a slope of p.m2 at most.
        if ((rising || falling) && std::abs(p.r1) + std::abs(q.r1) > p.m2 * h)
            return;
        if (std::abs(p.r2) > p.m3 * h) {
            // r'' keeps its sign: r' is monotone, so one extremum at most.
            if (!rising && !falling && p.r1 != 0 && q.r1 != 0)
                root(p, q);
            return;
        }
        const double mid = p.t + h / 2;
        if (!(mid > p.t && mid < q.t))
            return;
        const RipplePoint m = at(mid);
        best = std::max(best, std::abs(m.r));
        self(self, p, m);
        self(self, m, q);
    };
    // Sub-pieces short against the sine's rate to start from; the filter's own are found by
    // halving, where the bounds ask for it.
    const double wanted = std::ceil(t1 * w);
    const int pieces = wanted >= 1 && wanted <= 64 ? int(wanted) : wanted > 1 ? 64 : 1;
    RipplePoint p = first;
    for (int n = 1; n <= pieces; ++n) {
        const RipplePoint q = n == pieces ? last : at(t1 * n / pieces);
        best = std::max(best, std::abs(q.r));
        search(search, p, q);
        p = q;
    }
    return best;
}

// One whole PWM period's ripple integrals as quadratic forms in y = (d0_i, d0_v, u, Re z0,
// Im z0), the deviation from the fundamental's state at the period's start, the pulse's
// height and the source fundamental's phasor there: every one is the integral of the square
// of a linear function of y (the integral of i over the pulse a linear function), so 25
// evaluations of the segments' own integrals fix them. Each coordinate is scaled so that the
// output's form has a unit diagonal: polarization then rounds each entry to a few ulps of
// the terms it stands for.
struct PeriodForm {
    double scale[5] = {};      // y_k = scale_k yhat_k; 0 for a coordinate that changes nothing
    double form[4][5][5] = {}; // v, i_L, i_C and the pulse's i^2, in yhat
    double charge[5] = {};     // the pulse's integral of i, in yhat
    double error[2] = {};      // per (sum |yhat_k|)^2: the output's and the capacitor's rounding
    // A form summed over an entry's periods: each period's polarization rounding, error[]
    // per (sum |yhat_k|)^2 <= 5 |yhat|^2 of that period's coordinates, whose sum over the
    // periods is the form `sizes` (sum of (M^m)^T M^m); and the doublings', `summing` per
    // sum |form_kl yhat_k yhat_l|.
    bool summed = false;
    double sizes[5][5] = {};
    double summing = 0;
    // Made for the RMS alone: scale and the output's form only, to be added with all false.
    bool squaresOnly = false;

    // all: every sum and bound; else sums[0] alone, the same to the last bit.
    void add(const double y[5], double sums[4], double &charges, double errors[2], bool all = true) const
    {
        if (!all) {
            // The output's sum as below, unrolled.
            const double h0 = scale[0] == 0 ? 0 : y[0] / scale[0];
            const double h1 = scale[1] == 0 ? 0 : y[1] / scale[1];
            const double h2 = scale[2] == 0 ? 0 : y[2] / scale[2];
            const double h3 = scale[3] == 0 ? 0 : y[3] / scale[3];
            const double h4 = scale[4] == 0 ? 0 : y[4] / scale[4];
            const auto &F = form[0];
            double sum =
                h0 * (F[0][0] * h0 + 2 * F[0][1] * h1 + 2 * F[0][2] * h2 + 2 * F[0][3] * h3 + 2 * F[0][4] * h4);
            sum += h1 * (F[1][1] * h1 + 2 * F[1][2] * h2 + 2 * F[1][3] * h3 + 2 * F[1][4] * h4);
            sum += h2 * (F[2][2] * h2 + 2 * F[2][3] * h3 + 2 * F[2][4] * h4);
            sum += h3 * (F[3][3] * h3 + 2 * F[3][4] * h4);
            sum += h4 * (F[4][4] * h4);
            sums[0] += sum;
            return;
        }
        double h[5];
        double size = 0;
        for (int k = 0; k < 5; ++k) {
            h[k] = scale[k] == 0 ? 0 : y[k] / scale[k];
            size += std::abs(h[k]);
        }
        for (int f = 0; f < (all ? 4 : 1); ++f) {
            double sum = 0;
            for (int k = 0; k < 5; ++k) {
                double row = form[f][k][k] * h[k];
                for (int l = k + 1; l < 5; ++l)
                    row += 2 * form[f][k][l] * h[l];
                sum += h[k] * row;
            }
            sums[f] += sum;
        }
        if (!all)
            return;
        for (int k = 0; k < 5; ++k)
            charges += charge[k] * h[k];
        if (!summed) {
            errors[0] += error[0] * size * size;
            errors[1] += error[1] * size * size;
            return;
        }
        double squares = 0;
        for (int k = 0; k < 5; ++k)
            for (int l = 0; l < 5; ++l)
                squares += sizes[k][l] * h[k] * h[l];
        for (int e = 0; e < 2; ++e) {
            double sum = 0;
            for (int k = 0; k < 5; ++k)
                for (int l = 0; l < 5; ++l)
                    sum += std::abs(form[e == 0 ? 0 : 2][std::min(k, l)][std::max(k, l)] * h[k] * h[l]);
            errors[e] += 5 * error[e] * std::max(0.0, squares) + summing * sum;
        }
    }
};

SolverCache::SolverCache() = default;
SolverCache::~SolverCache() = default;

void SolverCache::use(const Key &key)
{
    if (key == m_key)
        return;
    m_key = key;
    const std::size_t widths = std::size_t(key.periodTicks) + 1;
    m_widths.ready.assign(widths, 0);
    m_widths.on.assign(widths, Mat{});
    m_widths.off.assign(widths, Mat{});
    m_widths.gain.assign(widths, Vec{});
    m_widths.onMinusI.assign(widths, Mat{});
    m_widths.offMinusI.assign(widths, Mat{});
    m_widths.holdGain.assign(widths, Vec{});
    m_forms.clear();
    m_forms.resize(widths);
    m_holds.clear();
    m_holds.resize(widths);
    m_squareForms.clear();
    m_squareForms.resize(widths);
    m_squareHolds.clear();
    m_squareHolds.resize(widths);
    m_entryTurns.clear();
    m_pulseTurns.assign(widths, Complex{});
    m_pulseTurnReady.assign(widths, 0);
}

namespace {

// A width's periods fewer than this are integrated one by one: the form takes 25 periods'
// work to make.
constexpr long long kFormPeriods = 25;

} // namespace

RippleSquares Solver::rippleSquares(const PeriodicState &st, Complex c1, bool squaresOnly) const
{
    constexpr double eps = std::numeric_limits<double>::epsilon();
    RippleSquares out;
    double currents[5] = {0, 0, 0, 0, 0}; // inductor, capacitor, its rounding, pulses' i and i^2
    const long long MK = 2LL * m_pb.entries() * m_pb.hold;
    const long long P = m_pb.periodTicks;
    // The periods each width plays, and the forms of those that play many.
    std::vector<long long> count(std::size_t(P) + 1, 0);
    for (const Drive &d : m_pb.drives)
        count[std::size_t(d.ticks)] += m_pb.hold;
    std::vector<std::unique_ptr<PeriodForm>> &forms = m_shared.m_forms;
    // Where the segments are Taylor polynomials (each within twice the filter's fastest time
    // and the sine's) or in closed form, the period's integral is a quadratic form to the
    // last digits; a stiff overdamped filter's mode-by-mode pieces are not taken so, nor a
    // closed-form pulse over the whole period (the staircase's: its small ripple is the
    // difference of much larger closed-form terms).
    const double rate = std::max(m_f.rateBound(), m_w);
    const bool modal = m_f.modeDelta() > 0 && m_f.modeRoot() >= 0.5 * std::abs(m_f.modeReal());
    // e^{-j w tau} over a pulse of `ticks`, from integer turns, kept per width.
    const auto pulseTurn = [&](int ticks) {
        const std::size_t w = std::size_t(ticks);
        if (!m_shared.m_pulseTurnReady[w]) {
            m_shared.m_pulseTurns[w] = std::conj(turn(ticks, MK * P));
            m_shared.m_pulseTurnReady[w] = 1;
        }
        return m_shared.m_pulseTurns[w];
    };
    // One period from the deviation form of its start: the segments' integrals directly.
    const auto period = [&](int ticks, double u, const Vec &x, Complex z0, double &error, double cur[5]) {
        const std::size_t w = std::size_t(ticks);
        const Vec xp = u * m_unit;
        double squares = 0;
        Vec end = x;
        if (ticks > 0) {
            squares += segmentRipple(pulseSeconds(ticks), u, x, z0, m_cache.on[w], error, cur, u != 0 && !squaresOnly,
                                     nullptr, nullptr, squaresOnly);
            end = x + m_cache.onMinusI[w] * (x - xp);
        }
        if (ticks < P) {
            const Complex z1 = mul(z0, pulseTurn(ticks));
            squares += segmentRipple(m_pb.period - pulseSeconds(ticks), 0, end, z1, m_cache.off[w], error, cur, false,
                                     nullptr, nullptr, squaresOnly);
        }
        return squares;
    };
    // squares: the output's form alone (form[0], scale), the same bits as in the whole.
    const auto build = [&](int ticks, bool squares) {
        auto f = std::make_unique<PeriodForm>();
        f->squaresOnly = squares;
        const Complex widthTurn = pulseTurn(ticks);
        // The period's integrals at y, every one of them; pulseOnly: the pulse's alone.
        const auto at = [&](const double y[5], double res[5], bool pulseOnly = false) {
            const Complex z0(y[3], y[4]);
            const double u = y[2] + 2 * y[3];
            double cur[5] = {0, 0, 0, 0, 0};
            double error = 0;
            // The deviation handed over exactly, not as a state less the fundamental's; the
            // pulse's i and i^2 with u = 0 too: the form holds them for any height.
            const Vec d0{y[0], y[1]};
            const Vec x{y[0] + 2 * mul(m_x1i, z0).real(), y[1] + 2 * mul(m_x1v, z0).real()};
            const std::size_t w = std::size_t(ticks);
            const Vec end = ticks > 0 ? x + m_cache.onMinusI[w] * (x - u * m_unit) : x;
            const Complex z1 = mul(z0, widthTurn);
            // A Taylor segment hands its end's deviation over exactly.
            Vec d1 = ticks > 0 ? end - 2.0 * Vec{mul(m_x1i, z1).real(), mul(m_x1v, z1).real()} : d0;
            double squares = 0;
            if (ticks > 0)
                squares += segmentRipple(pulseSeconds(ticks), u, x, z0, m_cache.on[w], error, cur, !f->squaresOnly, &d0,
                                         &d1, f->squaresOnly);
            if (ticks < P && !pulseOnly)
                squares += segmentRipple(m_pb.period - pulseSeconds(ticks), 0, end, z1, m_cache.off[w], error, cur,
                                         false, &d1, nullptr, f->squaresOnly);
            res[0] = squares;
            res[1] = cur[0];
            res[2] = cur[1];
            res[3] = cur[4];
            res[4] = cur[3];
        };
        double res[5];
        double own[5]; // the pulse's i^2 form's own scale
        for (int k = 0; k < 5; ++k) {
            double y[5] = {0, 0, 0, 0, 0};
            y[k] = 1;
            at(y, res);
            f->scale[k] = res[0] > 0 ? 1 / std::sqrt(res[0]) : 0;
            own[k] = res[3] > 0 ? 1 / std::sqrt(res[3]) : 0;
        }
        for (int k = 0; k < 5; ++k) {
            if (f->scale[k] == 0)
                continue;
            double y[5] = {0, 0, 0, 0, 0};
            y[k] = f->scale[k];
            at(y, res);
            for (int g = 0; g < 4; ++g)
                f->form[g][k][k] = res[g];
            f->charge[k] = res[4];
        }
        for (int k = 0; k < 5; ++k)
            for (int l = k + 1; l < 5; ++l) {
                if (f->scale[k] == 0 || f->scale[l] == 0)
                    continue;
                double y[5] = {0, 0, 0, 0, 0};
                double plus[5];
                double minus[5];
                y[k] = f->scale[k];
                y[l] = f->scale[l];
                at(y, plus);
                y[l] = -f->scale[l];
                at(y, minus);
                for (int g = 0; g < 3; ++g)
                    f->form[g][k][l] = (plus[g] - minus[g]) / 4;
            }
        // The pulse's i^2 polarized in its own unit-diagonal coordinates, then rescaled: in
        // the output's, its diagonal can span many orders (a coordinate that moves v's ripple
        // little but i a lot), and the difference of two such values keeps few digits of the
        // cross term between them.
        for (int k = 0; k < 5 && !squares; ++k)
            for (int l = k + 1; l < 5; ++l) {
                f->form[3][k][l] = 0;
                if (f->scale[k] == 0 || f->scale[l] == 0 || own[k] == 0 || own[l] == 0)
                    continue;
                double y[5] = {0, 0, 0, 0, 0};
                double plus[5];
                double minus[5];
                y[k] = own[k];
                y[l] = own[l];
                at(y, plus, true);
                y[l] = -own[l];
                at(y, minus, true);
                f->form[3][k][l] = (plus[3] - minus[3]) / 4 * (f->scale[k] / own[k]) * (f->scale[l] / own[l]);
            }
        double largest[2] = {0, 0};
        for (int k = 0; k < 5; ++k)
            for (int l = k; l < 5; ++l) {
                largest[0] = std::max(largest[0], std::abs(f->form[0][k][l]));
                largest[1] = std::max(largest[1], std::abs(f->form[2][k][l]));
            }
        // The polarization's rounding; the deviation's own, carried in, is added period by period.
        f->error[0] = 64 * eps * largest[0];
        f->error[1] = 64 * eps * largest[1];
        return f;
    };
    // An entry's K periods of one width as one form: y_{m+1} = M y_m is linear (the
    // deviation's step, the height kept, the fundamental's phasor turned by w T), so the sum
    // over m < K of y_m^T F y_m is y_0^T F_K y_0 with F_2n = F_n + (M^n)^T F_n M^n, M^n
    // written from Phi_T^n - I, sum Phi_T^m and e^{j w n T} directly rather than squared up:
    // its entries carry the rounding of one period's, not of log K products. The same for
    // the pulse's charge, a row c_2n = c_n + c_n M^n.
    const int K = m_pb.hold;
    const std::vector<Run> runs = K > 1 ? doublings(m_f, m_pb.period, K) : std::vector<Run>{};
    // The bits of K: the run of the periods before each one's block.
    std::vector<std::pair<std::size_t, Run>> blocks;
    {
        Run before{0, Mat{}, Mat{}};
        for (std::size_t j = 0; j < runs.size(); ++j)
            if (K & runs[j].periods) {
                blocks.emplace_back(j, before);
                before = before.periods == 0 ? runs[j] : joined(m_f, m_pb.period, before, runs[j]);
            }
    }
    using Square = std::array<std::array<double, 5>, 5>;
    const Vec xr{m_x1i.real(), m_x1v.real()};
    const Vec xm{m_x1i.imag(), m_x1v.imag()};
    // M^n in the form's scaled coordinates.
    const auto stepOf = [&](const Run &run, const PeriodForm &one, int ticks) {
        const Vec G = run.sum * m_cache.gain[std::size_t(ticks)];
        const double theta = kTwoPi * double(run.periods % MK) / double(MK);
        const double sh = std::sin(theta / 2);
        const Complex q(-2 * sh * sh, std::sin(theta)); // e^{j w n T} - 1
        const Mat &E = run.minusI;
        const Vec er = E * xr;
        const Vec em = E * xm;
        const Complex qi = mul(m_x1i, q);
        const Complex qv = mul(m_x1v, q);
        // d_n = Phi^n d_0 + (Phi^n x_1(t_0) - x_1(t_n)) + S_n g h, h = y_2 + 2 y_3.
        const double M[5][5] = {
            {1 + E.a, E.b, G.i, 2 * (er.i - qi.real() + G.i), -2 * (em.i - qi.imag())},
            {E.c, 1 + E.d, G.v, 2 * (er.v - qv.real() + G.v), -2 * (em.v - qv.imag())},
            {0, 0, 1, -2 * q.real(), 2 * q.imag()},
            {0, 0, 0, 1 + q.real(), -q.imag()},
            {0, 0, 0, q.imag(), 1 + q.real()},
        };
        Square out{};
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 5; ++c)
                out[std::size_t(r)][std::size_t(c)] =
                    one.scale[r] == 0 || one.scale[c] == 0 ? 0 : M[r][c] * one.scale[c] / one.scale[r];
        return out;
    };
    struct Sums {
        Square form[5]; // the period's four, and the identity: the sum of |yhat_m|^2
        std::array<double, 5> charge;
    };
    // s += M^T t M, c_s += c_t M; squares: the output's form alone.
    const auto addMoved = [](Sums &s, const Sums &t, const Square &M, bool squares) {
        for (int f = 0; f < (squares ? 1 : 5); ++f) {
            Square tm{}; // t M
            for (std::size_t a = 0; a < 5; ++a)
                for (std::size_t l = 0; l < 5; ++l) {
                    double sum = 0;
                    for (std::size_t b = 0; b < 5; ++b)
                        sum += t.form[f][a][b] * M[b][l];
                    tm[a][l] = sum;
                }
            for (std::size_t k = 0; k < 5; ++k)
                for (std::size_t l = 0; l < 5; ++l) {
                    double sum = 0;
                    for (std::size_t a = 0; a < 5; ++a)
                        sum += M[a][k] * tm[a][l];
                    s.form[f][k][l] += sum;
                }
        }
        for (std::size_t l = 0; l < 5 && !squares; ++l) {
            double sum = 0;
            for (std::size_t a = 0; a < 5; ++a)
                sum += t.charge[a] * M[a][l];
            s.charge[l] += sum;
        }
    };
    const auto holdOf = [&](const PeriodForm &one, int ticks) {
        const bool squares = one.squaresOnly;
        std::vector<Sums> level(runs.size());
        for (int f = 0; f < (squares ? 1 : 4); ++f)
            for (std::size_t k = 0; k < 5; ++k)
                for (std::size_t l = 0; l < 5; ++l)
                    level[0].form[f][k][l] = one.form[f][std::min(k, l)][std::max(k, l)];
        for (std::size_t k = 0; k < 5; ++k) {
            level[0].charge[k] = one.charge[k];
            level[0].form[4][k][k] = one.scale[k] == 0 ? 0 : 1;
        }
        for (std::size_t j = 1; j < runs.size(); ++j) {
            level[j] = level[j - 1];
            addMoved(level[j], level[j - 1], stepOf(runs[j - 1], one, ticks), squares);
        }
        Sums total{};
        for (const auto &[j, before] : blocks) {
            if (before.periods == 0) {
                total = level[j];
                continue;
            }
            addMoved(total, level[j], stepOf(before, one, ticks), squares);
        }
        auto f = std::make_unique<PeriodForm>();
        f->squaresOnly = squares;
        for (std::size_t k = 0; k < 5; ++k) {
            f->scale[k] = one.scale[k];
            f->charge[k] = total.charge[k];
            for (std::size_t l = 0; l < 5; ++l) {
                for (int g = 0; g < 4; ++g)
                    f->form[g][k][l] = total.form[g][k][l];
                f->sizes[k][l] = total.form[4][k][l];
            }
        }
        // Each period's polarization rounding as one's, and a few ulps a doubling of the
        // terms the summed form holds.
        f->summed = true;
        f->error[0] = one.error[0];
        f->error[1] = one.error[1];
        f->summing = 16 * double(runs.size()) * eps;
        return f;
    };
    std::vector<std::unique_ptr<PeriodForm>> &holds = m_shared.m_holds;
    std::vector<std::unique_ptr<PeriodForm>> &squareForms = m_shared.m_squareForms;
    std::vector<std::unique_ptr<PeriodForm>> &squareHolds = m_shared.m_squareHolds;
    // e^{j w m T} within an entry's periods, from exact integer turns.
    std::vector<Complex> within(std::size_t(m_pb.hold));
    for (int m = 0; m < m_pb.hold; ++m)
        within[std::size_t(m)] = std::conj(turn(m, MK));
    // Entry j starts at period j K: its turn is the same for every table of a shared cache's.
    std::vector<Complex> &entryTurns = m_shared.m_entryTurns;
    if (!m_own && entryTurns.empty()) {
        entryTurns.resize(m_pb.drives.size());
        for (std::size_t j = 0; j < entryTurns.size(); ++j)
            entryTurns[j] = std::conj(turn(((long long)j * K) % MK, MK));
    }
    double sums[4] = {0, 0, 0, 0};
    double charge = 0;
    double errors[2] = {0, 0};
    Vec x = st.start;
    long long k = 0; // the PWM period within the sine period
    const Mat holdPhi{1 + m_holdMinusI.a, m_holdMinusI.b, m_holdMinusI.c, 1 + m_holdMinusI.d};
    for (const Drive &d : m_pb.drives) {
        const std::size_t w = std::size_t(d.ticks);
        const Vec xp = d.height * m_unit;
        const double longer = std::max(pulseSeconds(d.ticks), m_pb.period - pulseSeconds(d.ticks));
        const bool byForm = (rate * longer <= 2 || (!modal && d.ticks < P)) && count[w] >= kFormPeriods;
        // The whole form where one is made; for the RMS alone, the output's share of one.
        const PeriodForm *form = nullptr;
        if (byForm) {
            const bool squares = squaresOnly && !forms[w];
            auto &one = squares ? squareForms[w] : forms[w];
            auto &held = squares ? squareHolds[w] : holds[w];
            if (!one) {
                one = build(d.ticks, squares);
                if (K > 1)
                    held = holdOf(*one, d.ticks);
                if (!squares) {
                    // The whole form serves the RMS from now on.
                    squareForms[w].reset();
                    squareHolds[w].reset();
                }
            }
            form = K > 1 ? held.get() : one.get();
        }
        const Complex entry = mul(c1, m_own ? std::conj(turn(k % MK, MK)) : entryTurns[std::size_t(k / K)]);
        if (byForm) {
            const Complex pv = mul(m_x1v, entry);
            const Complex pi = mul(m_x1i, entry);
            const double y[5] = {x.i - 2 * pi.real(), x.v - 2 * pv.real(), d.height - 2 * entry.real(), entry.real(),
                                 entry.imag()};
            double pulse[4] = {0, 0, 0, 0};
            double q = 0;
            form->add(y, pulse, q, errors, !squaresOnly);
            sums[0] += pulse[0];
            const Vec last = entryEnd(x, d);
            if (squaresOnly) {
                x = last;
                k += K;
                continue;
            }
            sums[1] += pulse[1];
            sums[2] += pulse[2];
            // Each period's d0 is x - x_1(t0), each to an ulp or so of its size, as
            // segmentRipple counts it; the periods' sum of sqrt(T e_m) is at most
            // sqrt(K T sum e_m), and the state's size over the entry at most that of its ends
            // twice (its free response's energy never grows).
            const double levelV =
                2 * (std::abs(x.v) + std::abs(last.v)) + 2 * std::abs(pv) + std::abs(d.height * m_unit.v);
            const double levelI =
                2 * (std::abs(x.i) + std::abs(last.i)) + 2 * std::abs(pi) + std::abs(d.height * m_unit.i);
            errors[0] += 8 * eps * levelV * std::sqrt(K * m_pb.period * std::max(0.0, pulse[0]));
            errors[1] += 16 * eps * levelI * std::sqrt(K * m_pb.period * std::max(0.0, pulse[2]));
            if (d.height != 0) {
                sums[3] += pulse[3];
                charge += q;
            }
            x = last;
            k += K;
            continue;
        }
        // A constant input over the whole entry (a pulse of the whole period, the
        // staircase's, or none) is one segment of K T, where one period would already be in
        // closed form or mode by mode.
        if (K > 1 && (d.ticks == 0 || d.ticks == P) && rate * m_pb.period > 2) {
            const double u = d.ticks == P ? d.height : 0;
            out.squares += segmentRipple(K * m_pb.period, u, x, entry, holdPhi, out.error, currents,
                                         u != 0 && !squaresOnly, nullptr, nullptr, squaresOnly);
            x = entryEnd(x, d);
            k += K;
            continue;
        }
        for (int m = 0; m < m_pb.hold; ++m, ++k) {
            // e^{j w t} at the period's start.
            const Complex z0 = m == 0 ? entry : mul(entry, within[std::size_t(m)]);
            out.squares += period(d.ticks, d.height, x, z0, out.error, currents);
            const Vec end = d.ticks > 0 ? x + m_cache.onMinusI[w] * (x - xp) : x;
            x = d.ticks < P ? end + m_cache.offMinusI[w] * end : end;
        }
    }
    if (m_own) {
        // Nothing shares the forms: freed before the peaks and the spectrum, not kept to the end.
        for (auto *kept : {&forms, &holds, &squareForms, &squareHolds})
            for (auto &form : *kept)
                form.reset();
    }
    out.squares += sums[0];
    out.error += errors[0];
    out.inductorSquares = currents[0] + sums[1];
    out.capacitorSquares = currents[1] + sums[2];
    out.capacitorError = currents[2] + errors[1];
    out.pulseCharge = currents[3] + charge;
    out.pulseSquares = currents[4] + sums[3];
    return out;
}

double Solver::segmentRipple(double t, double u, const Vec &x0, Complex z0, const Mat &phiT, double &error,
                             double currents[5], bool pulse, const Vec *deviation, Vec *deviationEnd,
                             bool squaresOnly) const
{
    constexpr double eps = std::numeric_limits<double>::epsilon();
    const Mat &A = m_f.matrix();
    const double invL = 1 / m_f.inductance();
    const double invR = 1 / m_f.load();
    const double sL = std::sqrt(m_f.inductance());
    const double sC = std::sqrt(m_f.capacitance());
    const Complex pv = mul(m_x1v, z0);
    const Complex pi = mul(m_x1i, z0);
    const double span = std::max(m_f.rateBound(), m_w) * t;
    // The rounding carried in: d0 is x0 - x_1(t0), each to an ulp or so of its size.
    const double level = std::abs(x0.v) + 2 * magnitude(pv) + std::abs(u * m_unit.v);
    if (span <= 2) {
        const int pieces = std::max(1, int(std::ceil(span / 0.5)));
        const double h = t / pieces;
        Vec dv = deviation ? *deviation : Vec{x0.i - 2 * pi.real(), x0.v - 2 * pv.real()};
        Complex z = z0;
        const Complex rot = std::polar(1.0, m_w * h);
        double total = 0;
        for (int p = 0; p < pieces; ++p) {
            // d(sigma h) = sum q_k sigma^k, q_{k+1} = h (A q_k + B r_k) / (k + 1), with
            // r(sigma h) = u - u_1 = sum r_k sigma^k.
            double q[26];
            double qi[26];
            int n = 0;
            Vec qk = dv;
            Vec sum = dv;
            qi[n] = qk.i;
            q[n++] = qk.v;
            Complex wk = z;
            const Complex step(0, m_w * h);
            double biggest = sL * std::abs(qk.i) + sC * std::abs(qk.v);
            for (int kk = 0; kk < 25; ++kk) {
                const double rk = (kk == 0 ? u : 0) - 2 * wk.real();
                const double f = h / (kk + 1);
                const Vec next{f * (A.a * qk.i + A.b * qk.v + invL * rk), f * (A.c * qk.i + A.d * qk.v)};
                wk = mul(wk, step) / double(kk + 1);
                qk = next;
                sum = sum + qk;
                qi[n] = qk.i;
                q[n++] = qk.v;
                const double size = sL * std::abs(qk.i) + sC * std::abs(qk.v);
                biggest = std::max(biggest, size);
                if (kk >= 2 && size <= 1e-17 * biggest
                    && (std::abs(wk.real()) + std::abs(wk.imag())) * invL * h * sL <= 1e-17 * biggest)
                    break;
            }
            // The integral over 0..1 of the square: sum q_a q_b / (a + b + 1), the symmetric
            // half doubled.
            // The integrals over 0..1 of the squares: sum c_a c_b / (a + b + 1), the
            // symmetric half doubled, for v, i and i - v / R together.
            double sv = 0, si = 0, sc = 0;
            for (int a = 0; a < n && squaresOnly; ++a) {
                double rv = q[a] * kReciprocal[std::size_t(2 * a)];
                for (int b = a + 1; b < n; ++b)
                    rv += 2 * kReciprocal[std::size_t(a + b)] * q[b];
                sv += q[a] * rv;
            }
            for (int a = 0; a < n && !squaresOnly; ++a) {
                const double qca = qi[a] - q[a] * invR;
                double rv = q[a] * kReciprocal[std::size_t(2 * a)];
                double ri = qi[a] * kReciprocal[std::size_t(2 * a)];
                double rc = qca * kReciprocal[std::size_t(2 * a)];
                for (int b = a + 1; b < n; ++b) {
                    const double f = 2 * kReciprocal[std::size_t(a + b)];
                    rv += f * q[b];
                    ri += f * qi[b];
                    rc += f * (qi[b] - q[b] * invR);
                }
                sv += q[a] * rv;
                si += qi[a] * ri;
                sc += qca * rc;
            }
            const double piece = sv * h;
            currents[0] += si * h;
            if (pulse) {
                // The whole current over the pulse: i_1's Taylor polynomial added to d_i's.
                double full[26] = {};
                for (int a = 0; a < n; ++a)
                    full[a] = qi[a];
                Complex wi = mul(m_x1i, z);
                const double start = std::abs(wi.real()) + std::abs(wi.imag());
                int nf = n;
                for (int a = 0; a < 26; ++a) {
                    full[a] += 2 * wi.real();
                    nf = std::max(nf, a + 1);
                    wi = mul(wi, step) / double(a + 1);
                    if (std::abs(wi.real()) + std::abs(wi.imag()) <= 1e-18 * start)
                        break;
                }
                double charge = 0;
                double square = 0;
                for (int a = 0; a < nf; ++a) {
                    charge += full[a] * kReciprocal[std::size_t(a)];
                    double row = full[a] * kReciprocal[std::size_t(2 * a)];
                    for (int b = a + 1; b < nf; ++b)
                        row += 2 * full[b] * kReciprocal[std::size_t(a + b)];
                    square += full[a] * row;
                }
                currents[3] += charge * h;
                currents[4] += square * h;
            }
            const double cap = sc * h;
            currents[1] += cap;
            // d_i and d_v / R each to a few ulps of the current's level.
            const double levelI = std::abs(x0.i) + 2 * magnitude(pi) + std::abs(u * m_unit.i);
            currents[2] += 16 * eps * levelI * std::sqrt(h * std::max(0.0, cap));
            total += piece;
            dv = sum;
            z = mul(z, rot);
        }
        if (deviationEnd)
            *deviationEnd = dv;
        error += 8 * eps * level * std::sqrt(t * std::max(0.0, total)) + eps * std::abs(total);
        return total;
    }
    if (m_f.modeDelta() > 0 && m_f.modeRoot() >= 0.5 * std::abs(m_f.modeReal()))
        return modalRipple(t, u, x0, z0, pv, pi, level, error, currents, pulse);
    // Stiff and ringing, or both modes fast: the ripple is of the source's size.
    // d = (xp - x_1) + Phi(tau) g with g = x0 - xp, every part in closed form.
    const Vec xp = u * m_unit;
    const double vp = xp.v;
    const Vec g = x0 - xp;
    const Vec y = phiT * g;
    double size = 0;
    const double W = m_f.squareIntegral(t, 0, g, y, size);
    const double I0 = m_f.inverseV(y - g);
    const Complex ew = std::polar(1.0, m_w * t);
    const Complex jw(0, m_w);
    // J = integral of e^{j w tau} (Phi(tau) g)_v = [(A + j w I)^{-1} (e^{j w t} y - g)]_v.
    const Complex Yi = ew * y.i - g.i;
    const Complex Yv = ew * y.v - g.v;
    const Complex a = A.a + jw;
    const Complex det = mul(a, A.d + jw) - A.b * A.c;
    const Complex J = quotient(-A.c * Yi + mul(a, Yv), det);
    const double ones = vp * vp * t - 4 * vp * quotient(mul(pv, ew - 1.0), jw).real() + 2 * std::norm(pv) * t
        + 2 * quotient(mul(mul(pv, pv), mul(ew, ew) - 1.0), 2.0 * jw).real();
    const double cross = 2 * (vp * I0 - 2 * mul(pv, J).real());
    const double total = ones + cross + W;
    error += 16 * eps * (std::abs(ones) + vp * vp * t + 2 * std::norm(pv) * t + std::abs(cross) + size);
    if (squaresOnly)
        return total;
    // The currents the same way, for f = w . d with w = (1, 0) and (1, -1 / R).
    double gram[3];
    m_f.gram(g, y, gram);
    const double detA = A.a * A.d - A.b * A.c;
    const Vec z = y - g;
    const Complex Ji = quotient(mul(A.d + jw, Yi) - A.b * Yv, det);
    const auto weighted = [&](double wi, double wv) {
        const double c0 = wi * xp.i + wv * xp.v;
        const Complex pw = wi * pi + wv * pv;
        const double once = c0 * c0 * t - 4 * c0 * quotient(mul(pw, ew - 1.0), jw).real() + 2 * std::norm(pw) * t
            + 2 * quotient(mul(mul(pw, pw), mul(ew, ew) - 1.0), 2.0 * jw).real();
        const double i0 = (wi * (A.d * z.i - A.b * z.v) + wv * (-A.c * z.i + A.a * z.v)) / detA;
        const Complex jwt = wi * Ji + wv * J;
        const double w2 = wi * wi * gram[0] + 2 * wi * wv * gram[1] + wv * wv * gram[2];
        return once + 2 * (c0 * i0 - 2 * mul(pw, jwt).real()) + w2;
    };
    currents[0] += weighted(1, 0);
    if (pulse) {
        // i = ip + (Phi g)_i, whole-sized: nothing cancels.
        const double integral = (A.d * z.i - A.b * z.v) / detA;
        currents[3] += xp.i * t + integral;
        currents[4] += xp.i * xp.i * t + 2 * xp.i * integral + gram[0];
    }
    const double cap = weighted(1, -1 / m_f.load());
    currents[1] += cap;
    {
        const double c0 = xp.i - xp.v / m_f.load();
        const double levelC = std::abs(x0.i) + 2 * magnitude(pi) + (std::abs(x0.v) + 2 * magnitude(pv)) / m_f.load();
        currents[2] += 16 * eps * levelC * std::sqrt(t * std::max(0.0, cap));
        currents[2] += 16 * eps
            * (c0 * c0 * t + 2 * std::norm(pi - pv / m_f.load()) * t + std::abs(gram[0])
               + std::abs(gram[2]) / (m_f.load() * m_f.load()) + std::abs(cap));
    }
    return total;
}

namespace {

// One mode's share of d_v over a piece of length h, in sigma = tau / h from 0 to 1:
// poly(sigma) + kappa e^{lambda h sigma}.
struct ModeShare {
    double poly[44];
    int terms = 0;
    double kappa = 0;
    double rate = 0; // lambda h
    double valueAtEnd() const
    {
        double sum = 0;
        for (int k = terms - 1; k >= 0; --k)
            sum = sum * 1 + poly[k];
        return sum + (kappa == 0 || rate < -700 ? 0 : kappa * std::exp(rate));
    }
};

// The integral over 0..1 of p q for two polynomials.
double polyProduct(const double *p, int np, const double *q, int nq)
{
    double sum = 0;
    for (int a = 0; a < np; ++a) {
        double row = 0;
        for (int b = 0; b < nq; ++b)
            row += q[b] * kReciprocal[std::size_t(a + b)];
        sum += p[a] * row;
    }
    return sum;
}

// The integral over 0..1 of p(sigma) e^{L sigma} for |L| > 4: by parts,
// [e^{L sigma} sum_k (-1)^k p^(k)(sigma) / L^{k+1}] from 0 to 1, the terms shrinking like
// (rate of p / |L|)^k.
double polyExponential(const double *p, int np, double L)
{
    // p^(k)(0) / k! = p_k and p^(k)(1) / k! from the shifted polynomial. The terms k! (...) / L^k
    // shrink geometrically: stop once they no longer count.
    double at0 = 0;
    double scale = 1 / L; // (-1)^k k! / L^{k+1}
    for (int k = 0; k < np; ++k) {
        const double term = scale * p[k];
        at0 += term;
        if (k >= 1 && std::abs(term) <= 1e-18 * std::abs(at0))
            break;
        scale *= -double(k + 1) / L;
    }
    // e^L below 1e-26: the end's share is far below a rounding of the start's, p varying
    // slowly over the piece.
    if (L < -60)
        return -at0;
    const double eL = std::exp(L);
    // The Taylor shift p(1 + x) by synthetic division, pass k leaving c[k] = p^(k)(1) / k!.
    double c[64];
    for (int m = 0; m < np; ++m)
        c[m] = p[m];
    double at1 = 0;
    scale = 1 / L;
    for (int k = 0; k < np; ++k) {
        for (int j = np - 2; j >= k; --j)
            c[j] += c[j + 1];
        const double term = scale * c[k];
        at1 += term;
        // The end's terms count with e^L against the start's.
        if (k >= 1 && eL * std::abs(term) <= 1e-18 * (std::abs(at0) + eL * std::abs(at1)))
            break;
        scale *= -double(k + 1) / L;
    }
    return eL * at1 - at0;
}

double shareProduct(const ModeShare &x, const ModeShare &y)
{
    double sum = polyProduct(x.poly, x.terms, y.poly, y.terms);
    if (y.kappa != 0)
        sum += y.kappa * polyExponential(x.poly, x.terms, y.rate);
    if (x.kappa != 0)
        sum += x.kappa * polyExponential(y.poly, y.terms, x.rate);
    if (x.kappa != 0 && y.kappa != 0) {
        const double r = x.rate + y.rate;
        sum += x.kappa * y.kappa * (r < -700 ? -1 : std::expm1(r)) / r;
    }
    return sum;
}

} // namespace

// A stiff overdamped filter, a fast mode beside a slow one (a tiny load across C, a tiny
// C, ...): d_v = y_slow + y_fast, each mode's share on its own, y' = lambda y + b r(tau).
// A mode slow against the piece is a Taylor polynomial, a fast one its quasi-static
// particular solution (a polynomial here too) plus its decaying transient in closed form:
// the slow share, where the closed form of the whole would cancel, keeps its digits.
double Solver::modalRipple(double t, double u, const Vec &x0, Complex z0, Complex pv, Complex pi, double level,
                           double &error, double currents[5], bool pulse) const
{
    constexpr double eps = std::numeric_limits<double>::epsilon();
    const Mat &A = m_f.matrix();
    const double fast = m_f.modeReal() - m_f.modeRoot();
    const double slow = (A.a * A.d - A.b * A.c) / fast;
    const double gap = slow - fast;
    const double lambda[2] = {slow, fast};
    // The v rows of the projectors P_slow = (A - fast I) / gap, P_fast = -(A - slow I) / gap.
    const double rowI[2] = {A.c / gap, -A.c / gap};
    const double rowV[2] = {(A.d - fast) / gap, -(A.d - slow) / gap};
    const double levelC =
        std::abs(x0.i) + 2 * magnitude(pi) + (std::abs(x0.v) + 2 * magnitude(pv)) / m_f.load() + std::abs(u * m_unit.i);
    const double invL = 1 / m_f.inductance();
    // Pieces short against the sine, and against the slow mode where it is slow enough for
    // its Taylor polynomial; a mode fast against the segment is in closed form, which for
    // |lambda t| >= 2 loses less than a digit to its particular solution.
    const double slowSpan = std::abs(slow) * t;
    const double span = std::max(slowSpan < 2 ? slowSpan : 0, m_w * t);
    const int pieces = span <= 0.5 ? 1 : span <= 8 ? int(std::ceil(span / 0.5)) : 16;
    const double h = t / pieces;
    const Vec d0{x0.i - 2 * pi.real(), x0.v - 2 * pv.real()};
    double y[2];
    for (int k = 0; k < 2; ++k)
        y[k] = rowI[k] * d0.i + rowV[k] * d0.v;
    Complex z = z0;
    const Complex rot = std::polar(1.0, m_w * h);
    const Complex step(0, m_w * h);
    double total = 0;
    for (int p = 0; p < pieces; ++p) {
        ModeShare share[2];
        for (int k = 0; k < 2; ++k) {
            ModeShare &m = share[k];
            const double b = rowI[k] * invL; // the v row of P_k B
            const double L = lambda[k] * h;
            if (std::abs(L) <= 4 && m_w * h <= 4) {
                // q_{k+1} = (L q_k + h b r_k) / (k + 1).
                double q = y[k];
                Complex wk = z;
                m.poly[0] = q;
                m.terms = 1;
                double biggest = std::abs(q);
                for (int n = 0; n < 43; ++n) {
                    const double rk = (n == 0 ? u : 0) - 2 * wk.real();
                    q = (L * q + h * b * rk) / (n + 1);
                    wk = mul(wk, step) / double(n + 1);
                    m.poly[m.terms++] = q;
                    biggest = std::max(biggest, std::abs(q));
                    if (n >= 2 && std::abs(q) <= 1e-17 * biggest
                        && std::abs(h * b) * (std::abs(wk.real()) + std::abs(wk.imag())) <= 1e-17 * biggest)
                        break;
                }
            } else {
                // pi(tau) = -b u / lambda - 2 Re(b z e^{j w tau} / (j w - lambda)).
                const Complex B = quotient(-b * z, Complex(-lambda[k], m_w));
                Complex wk = B;
                m.poly[0] = -b * u / lambda[k] + 2 * B.real();
                m.terms = 1;
                const double start = std::abs(m.poly[0]) + 2 * std::abs(B);
                for (int n = 0; n < 43 && std::abs(wk.real()) + std::abs(wk.imag()) > 1e-17 * start; ++n) {
                    wk = mul(wk, step) / double(n + 1);
                    m.poly[m.terms++] = 2 * wk.real();
                }
                m.kappa = y[k] - (-b * u / lambda[k] + 2 * B.real());
                m.rate = L;
            }
        }
        const double s00 = shareProduct(share[0], share[0]);
        const double s01 = shareProduct(share[0], share[1]);
        const double s11 = shareProduct(share[1], share[1]);
        const double piece = h * (s00 + 2 * s01 + s11);
        // The i share of mode k is (lambda_k - A.d) / A.c times its v share (P_k is of rank 1),
        // the capacitor's i - v / R = lambda_k C times it.
        for (int c = 0; c < 2; ++c) {
            double wk[2];
            for (int k = 0; k < 2; ++k)
                wk[k] = c == 0 ? (lambda[k] - A.d) / A.c : lambda[k] * m_f.capacitance();
            currents[c] += h * (wk[0] * wk[0] * s00 + 2 * wk[0] * wk[1] * s01 + wk[1] * wk[1] * s11);
            // The shares' own rounding, of the larger terms' size where they cancel, and that
            // of d0's i and v / R carried in.
            if (c == 1)
                currents[2] += 16 * eps * levelC
                        * std::sqrt(h
                                    * std::max(
                                        0.0, h * (wk[0] * wk[0] * s00 + 2 * wk[0] * wk[1] * s01 + wk[1] * wk[1] * s11)))
                    + 64 * eps * h
                        * (wk[0] * wk[0] * std::abs(s00) + 2 * std::abs(wk[0] * wk[1] * s01)
                           + wk[1] * wk[1] * std::abs(s11));
        }
        total += piece;
        if (pulse) {
            // The whole current: i_1's polynomial beside the modes' i shares.
            ModeShare fundamental;
            Complex wi = mul(m_x1i, z);
            const double start = std::abs(wi.real()) + std::abs(wi.imag());
            for (int a = 0; a < 44; ++a) {
                fundamental.poly[fundamental.terms++] = 2 * wi.real();
                wi = mul(wi, step) / double(a + 1);
                if (std::abs(wi.real()) + std::abs(wi.imag()) <= 1e-18 * start)
                    break;
            }
            double rho[2];
            for (int k = 0; k < 2; ++k)
                rho[k] = (lambda[k] - A.d) / A.c;
            const auto integral = [](const ModeShare &m) {
                double sum = 0;
                for (int a = 0; a < m.terms; ++a)
                    sum += m.poly[a] * kReciprocal[std::size_t(a)];
                if (m.kappa != 0)
                    sum += m.kappa * (m.rate < -700 ? -1 : std::expm1(m.rate)) / m.rate;
                return sum;
            };
            currents[3] += h * (integral(fundamental) + rho[0] * integral(share[0]) + rho[1] * integral(share[1]));
            currents[4] += h
                * (shareProduct(fundamental, fundamental) + 2 * rho[0] * shareProduct(fundamental, share[0])
                   + 2 * rho[1] * shareProduct(fundamental, share[1]) + rho[0] * rho[0] * s00
                   + 2 * rho[0] * rho[1] * s01 + rho[1] * rho[1] * s11);
        }
        for (int k = 0; k < 2; ++k)
            y[k] = share[k].valueAtEnd();
        z = mul(z, rot);
    }
    error += 8 * eps * level * std::sqrt(t * std::max(0.0, total)) + 16 * eps * std::abs(total);
    return total;
}

SegmentSolver::SegmentSolver(const Filter &filter, const BridgeDrive &drive)
    : m_f(filter), m_drive(drive), m_pieces(filter, drive.playback())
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
