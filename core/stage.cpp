#include "core/stage.h"

#include "core/defaults.h"
#include "core/registers.h"
#include "core/samplecount.h"
#include "core/sampletable.h"
#include "core/timer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace vantrel {

namespace {

using Complex = std::complex<double>;

// Products and quotients written out: the library's operators call libgcc_s helpers for
// their infinity rules, which the finite values here never need (and the package's
// dependencies do not declare).
Complex mul(Complex x, Complex y)
{
    return {x.real() * y.real() - x.imag() * y.imag(), x.real() * y.imag() + x.imag() * y.real()};
}
Complex quotient(Complex x, Complex y)
{
    const double n = y.real() * y.real() + y.imag() * y.imag();
    return {(x.real() * y.real() + x.imag() * y.imag()) / n, (x.imag() * y.real() - x.real() * y.imag()) / n};
}
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The state (i_L, v_C) and 2 x 2 matrices [[a b] [c d]].
struct Vec {
    double i = 0;
    double v = 0;
};
struct Mat {
    double a = 0, b = 0, c = 0, d = 0;
};

Vec operator*(const Mat &m, const Vec &x)
{
    return {m.a * x.i + m.b * x.v, m.c * x.i + m.d * x.v};
}
Vec operator+(const Vec &x, const Vec &y)
{
    return {x.i + y.i, x.v + y.v};
}
Vec operator-(const Vec &x, const Vec &y)
{
    return {x.i - y.i, x.v - y.v};
}
Vec operator*(double s, const Vec &x)
{
    return {s * x.i, s * x.v};
}

// The filter: L di/dt = u - R_L i - v, C dv/dt = i - v / R, that is x' = A x + B u with
// A = [[-R_L/L, -1/L], [1/C, -1/(R C)]] and B = (1/L, 0).
class Filter {
public:
    explicit Filter(const StageParams &p) : m_p(p)
    {
        m_A = {-p.winding / p.inductance, -1.0 / p.inductance, 1.0 / p.capacitance, -1.0 / (p.load * p.capacitance)};
        m_s = (m_A.a + m_A.d) / 2;
        const double h = (m_A.a - m_A.d) / 2;
        m_delta = h * h + m_A.b * m_A.c;
        m_root = std::sqrt(std::abs(m_delta));
        m_det = m_A.a * m_A.d - m_A.b * m_A.c;
        // The Lyapunov equation A W + W A^T = E for a symmetric W = [[p q] [q r]] is three
        // linear equations in (p, q, r); r is the row below times (E11, E12, E22).
        const double a = m_A.a, b = m_A.b, c = m_A.c, d = m_A.d;
        const double m[3][3] = {{2 * a, 2 * b, 0}, {c, a + d, b}, {0, 2 * c, 2 * d}};
        const double det3 = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1])
            - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        // Third row of the inverse: the cofactors of the third column, over the determinant.
        m_lyap[0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det3;
        m_lyap[1] = -(m[0][0] * m[2][1] - m[0][1] * m[2][0]) / det3;
        m_lyap[2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det3;
        m_fastest = std::abs(m_s) + m_root;
    }

    // exp(A t) = e^{s t} (C(t) I + S(t) (A - s I)), with (A - s I)^2 = delta I.
    Mat phi(double t) const
    {
        const double x = m_delta * t * t;
        double C;
        double S;
        double scale = std::exp(m_s * t);
        if (std::abs(x) < 1e-3) {
            // cosh / cos and sinh(mu t) / mu by their series in delta t^2, to t^10.
            C = 1 + x / 2 * (1 + x / 12 * (1 + x / 30 * (1 + x / 56 * (1 + x / 90))));
            S = t * (1 + x / 6 * (1 + x / 20 * (1 + x / 42 * (1 + x / 72 * (1 + x / 110)))));
        } else if (m_delta > 0) {
            // Both exponentials decay (the eigenvalues s +- mu are negative): no overflow.
            const double up = std::exp((m_s + m_root) * t);
            const double down = std::exp((m_s - m_root) * t);
            C = (up + down) / 2;
            S = (up - down) / (2 * m_root);
            scale = 1;
        } else {
            C = std::cos(m_root * t);
            S = std::sin(m_root * t) / m_root;
        }
        C *= scale;
        S *= scale;
        return {C + S * (m_A.a - m_s), S * m_A.b, S * m_A.c, C + S * (m_A.d - m_s)};
    }

    // The state a constant input u holds: x = -A^{-1} B u.
    Vec particular(double u) const
    {
        const double total = m_p.winding + m_p.load;
        return {u / total, u * m_p.load / total};
    }

    // The v component of A^{-1} y: for the integral of v over a segment.
    double inverseV(const Vec &y) const { return (-m_A.c * y.i + m_A.a * y.v) / m_det; }

    // The integral of v^2 over a segment of length t on which x = x_p + Phi(t) d, given
    // y = Phi(t) d at its end, exactly.
    // `size` gathers the magnitude of the terms that cancel: the rounding error of the sum is
    // a few ulps of it, which matters only when v is far smaller than the source's level.
    double squareIntegral(double t, double vp, const Vec &d, const Vec &y, double &size) const
    {
        const double e11 = y.i * y.i - d.i * d.i;
        const double e12 = y.i * y.v - d.i * d.v;
        const double e22 = y.v * y.v - d.v * d.v;
        const double w22 = m_lyap[0] * e11 + m_lyap[1] * e12 + m_lyap[2] * e22;
        const double cross = 2 * vp * inverseV(y - d);
        size += t * vp * vp + std::abs(cross) + std::abs(m_lyap[0]) * (y.i * y.i + d.i * d.i)
            + std::abs(m_lyap[1]) * (std::abs(y.i * y.v) + std::abs(d.i * d.v))
            + std::abs(m_lyap[2]) * (y.v * y.v + d.v * d.v);
        return t * vp * vp + cross + w22;
    }

    // dv/dt times C: i - v / R.
    double slope(const Vec &x) const { return x.i - x.v / m_p.load; }

    // The fastest rate of the free response, 1/s: a segment much shorter than its inverse
    // holds at most one extremum of v.
    double fastest() const { return m_fastest; }
    double capacitance() const { return m_p.capacitance; }

    std::complex<double> transfer(double w) const
    {
        // c^T (j w I - A)^{-1} B: the (2, 1) entry of the inverse times 1/L.
        const Complex j(0, 1);
        const Complex m11 = j * w - m_A.a;
        const Complex m22 = j * w - m_A.d;
        const Complex det = mul(m11, m22) - m_A.b * m_A.c;
        return quotient(Complex(m_A.c / m_p.inductance, 0), det);
    }

private:
    StageParams m_p;
    Mat m_A;
    double m_s = 0;
    double m_delta = 0;
    double m_root = 0;
    double m_det = 0;
    double m_lyap[3] = {0, 0, 0};
    double m_fastest = 0;
};

Mat inverse(const Mat &m)
{
    const double det = m.a * m.d - m.b * m.c;
    return {m.d / det, -m.b / det, -m.c / det, m.a / det};
}

// The first half wave's drive: per table entry, the pulse's counter ticks and its height.
struct Drive {
    int ticks;
    double height;
};

struct Playback {
    int periodTicks = 0; // P = 4096 - ATRHL
    double counterHz = 0;
    int hold = 1;
    double period = 0; // T, seconds
    std::vector<Drive> drives;
    int entries() const { return int(drives.size()); }
    long long halfPeriods() const { return (long long)drives.size() * hold; }
    double halfSeconds() const { return double(halfPeriods()) * period; }
};

// Per pulse width: Phi over the pulse and over the rest of the period, and the state the
// pulse adds at the period's end per volt of height.
struct WidthCache {
    std::vector<char> ready;
    std::vector<Mat> on;
    std::vector<Mat> off;
    std::vector<Vec> gain;
};

struct PeriodicState {
    Vec start; // the state at the sine period's start; x(T_sine / 2) = -start
    double squareIntegral = 0;
    double peakEndpoints = 0;
};

class Solver {
public:
    Solver(const Filter &filter, const Playback &playback) : m_f(filter), m_pb(playback)
    {
        m_phiT = m_f.phi(m_pb.period);
        const std::size_t widths = std::size_t(m_pb.periodTicks) + 1;
        m_cache.ready.assign(widths, 0);
        m_cache.on.resize(widths);
        m_cache.off.resize(widths);
        m_cache.gain.resize(widths);
        m_unit = m_f.particular(1.0);
    }

    double pulseSeconds(int ticks) const { return double(ticks) / m_pb.counterHz; }

    void prepare(int w)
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
    PeriodicState solve()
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

    // The integral of v^2 over the first half wave by 8-point Gauss-Legendre on pieces that
    // are short against the free response (|lambda| t <= 1/4): far below a rounding of the
    // values it sums. About 20 times the work of the closed form.
    double quadratureSquares(const Vec &start) const
    {
        static constexpr double nodes[4] = {0.1834346424956498, 0.5255324099163290, 0.7966664774136267,
                                            0.9602898564975363};
        static constexpr double weights[4] = {0.3626837833783620, 0.3137066458778873, 0.2223810344533745,
                                              0.1012285362903763};
        const auto integrate = [&](const Vec &x0, const Vec &xp, double t1) {
            if (t1 <= 0)
                return 0.0;
            const int pieces = std::max(1, int(std::ceil(t1 * m_f.fastest() / 0.25)));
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
                const Vec end = xp + m_cache.on[std::size_t(d.ticks)] * (x - xp);
                squares += integrate(x, xp, tOn) + integrate(end, Vec{}, m_pb.period - tOn);
                x = m_cache.off[std::size_t(d.ticks)] * end;
            }
        }
        return squares;
    }

    // The largest |v| over the first half wave (the second is its negation), with the
    // extrema inside segments found where dv/dt changes sign.
    // The period starts are stepped through again rather than kept: a long hold makes
    // millions of periods.
    double peak(const PeriodicState &st)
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

    // The state at each PWM period's start over the whole sine period, in order.
    template <typename Visit> void periodStarts(const PeriodicState &st, Visit visit) const
    {
        for (const double sign : {1.0, -1.0}) {
            Vec x = sign * st.start;
            for (const Drive &d : m_pb.drives) {
                const Vec xp = (sign * d.height) * m_unit;
                for (int m = 0; m < m_pb.hold; ++m) {
                    visit(x, d, sign);
                    const Vec end = xp + m_cache.on[std::size_t(d.ticks)] * (x - xp);
                    x = m_cache.off[std::size_t(d.ticks)] * end;
                }
            }
        }
    }

private:
    // |v| at the extremum of v inside the segment (x = xp + Phi(t)(x0 - xp) for t in 0..t1)
    // when one could exceed `best`; 0 otherwise.
    double segmentPeak(const Vec &x0, const Vec &xp, double t1, const Vec &x1, double best) const
    {
        // Pieces short against the free response's fastest rate hold one extremum at most.
        const int pieces = std::max(1, int(std::ceil(t1 * m_f.fastest() / 0.5)));
        const Vec d = x0 - xp;
        const auto at = [&](double t) { return xp + m_f.phi(t) * d; };
        double found = 0;
        double ta = 0;
        Vec xa = x0;
        for (int p = 1; p <= pieces; ++p) {
            const double tb = t1 * double(p) / double(pieces);
            const Vec xb = p == pieces ? x1 : at(tb);
            const double ga = m_f.slope(xa);
            const double gb = m_f.slope(xb);
            if ((ga > 0 && gb < 0) || (ga < 0 && gb > 0)) {
                // The parabola through the slopes estimates the extremum; only one that
                // could reach the best so far is located exactly.
                const double tStar = (tb - ta) * ga / (ga - gb);
                const double estimate = std::abs(xa.v + ga / m_f.capacitance() * tStar / 2);
                if (estimate >= best * (1 - 1e-3)) {
                    double lo = ta;
                    double hi = tb;
                    for (int it = 0; it < 60 && hi - lo > 0; ++it) {
                        const double mid = (lo + hi) / 2;
                        const double gm = m_f.slope(at(mid));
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

    const Filter &m_f;
    const Playback &m_pb;
    Mat m_phiT;
    Vec m_unit;
    WidthCache m_cache;
};

// exp(-2 pi i n / D) for an exactly reduced n.
Complex turn(long long n, long long D)
{
    n %= D;
    return std::polar(1.0, -kTwoPi * double(n) / double(D));
}

std::vector<Complex> twiddlesFor(const Playback &pb)
{
    const long long M = 2LL * pb.entries();
    std::vector<Complex> t(static_cast<std::size_t>(M));
    for (long long n = 0; n < M; ++n)
        t[std::size_t(n)] = std::polar(1.0, -kTwoPi * double(n) / double(M));
    return t;
}

// The first half wave's drive as Fourier sums: for odd orders h, the complex coefficient
// of the source, c_h = (2 / T_s) G_h / (j w_h) sum_j height_j e^{-j w_h t_j}
// (1 - e^{-j w_h tau_j}), where t_j = j K T, tau_j the pulse and G_h = sum_m e^{-j w_h m T}
// the hold. The phases are reduced in integers: w_h t_j = 2 pi h j / M and
// w_h tau_j = 2 pi h w_j / (M K P); within a block of orders each term steps on by exact
// products, anchored to exact phases every kAnchor orders.
class SourceSpectrum {
public:
    // twiddle[n] = exp(-2 pi i n / M) for n = 0 .. M - 1 (twiddlesFor).
    SourceSpectrum(const Playback &pb, const std::vector<Complex> &twiddle) : m_pb(pb), m_twiddle(twiddle)
    {
        m_M = 2LL * pb.entries();
        m_D = m_M * pb.hold * pb.periodTicks;
        m_width.assign(std::size_t(pb.periodTicks) + 1, Complex(0, 0));
        m_widthReady.assign(std::size_t(pb.periodTicks) + 1, 0);
        for (const Drive &d : pb.drives) {
            const std::size_t w = std::size_t(d.ticks);
            if (!m_widthReady[w]) {
                m_width[w] = turn(d.ticks, m_D);
                m_widthReady[w] = 1;
            }
        }
    }

    // c_h for the odd orders h0, h0 + 2, ..., h1.
    std::vector<Complex> coefficients(long long h0, long long h1) const
    {
        const std::size_t count = std::size_t((h1 - h0) / 2 + 1);
        std::vector<double> re(count, 0.0);
        std::vector<double> im(count, 0.0);
        const long long M = m_M;
        // Four entries at a time: four independent chains of products, which the
        // processor overlaps, where one chain would wait for each product in turn.
        constexpr int kLanes = 4;
        const int entries = m_pb.entries();
        for (int j0 = 0; j0 < entries; j0 += kLanes) {
            double height[kLanes];
            double a2r[kLanes], a2i[kLanes], b2r[kLanes], b2i[kLanes];
            double ar[kLanes], ai[kLanes], br[kLanes], bi[kLanes];
            int ticks[kLanes];
            for (int l = 0; l < kLanes; ++l) {
                const int j = j0 + l;
                const bool used = j < entries && m_pb.drives[std::size_t(j)].ticks > 0;
                height[l] = used ? m_pb.drives[std::size_t(j)].height : 0.0;
                ticks[l] = used ? m_pb.drives[std::size_t(j)].ticks : 0;
                const Complex a2 = m_twiddle[std::size_t((2LL * (used ? j : 0)) % M)];
                const Complex b1 = m_width[std::size_t(ticks[l])];
                const Complex b2 = mul(b1, b1);
                a2r[l] = a2.real();
                a2i[l] = a2.imag();
                b2r[l] = b2.real();
                b2i[l] = b2.imag();
                ar[l] = ai[l] = br[l] = bi[l] = 0;
            }
            for (std::size_t k = 0; k < count; ++k) {
                if (k % kAnchor == 0) {
                    const long long h = h0 + 2LL * (long long)k;
                    for (int l = 0; l < kLanes; ++l) {
                        const long long j = j0 + l < entries ? j0 + l : 0;
                        const Complex a = m_twiddle[std::size_t(((h % M) * j) % M)];
                        const Complex b =
                            h == 1 ? m_width[std::size_t(ticks[l])] : turn((h % m_D) * ticks[l] % m_D, m_D);
                        ar[l] = a.real();
                        ai[l] = a.imag();
                        br[l] = b.real();
                        bi[l] = b.imag();
                    }
                }
                double sumRe = 0;
                double sumIm = 0;
                for (int l = 0; l < kLanes; ++l) {
                    const double cr = 1 - br[l];
                    const double ci = -bi[l];
                    sumRe += height[l] * (ar[l] * cr - ai[l] * ci);
                    sumIm += height[l] * (ar[l] * ci + ai[l] * cr);
                    const double nar = ar[l] * a2r[l] - ai[l] * a2i[l];
                    const double nai = ar[l] * a2i[l] + ai[l] * a2r[l];
                    const double nbr = br[l] * b2r[l] - bi[l] * b2i[l];
                    const double nbi = br[l] * b2i[l] + bi[l] * b2r[l];
                    ar[l] = nar;
                    ai[l] = nai;
                    br[l] = nbr;
                    bi[l] = nbi;
                }
                re[k] += sumRe;
                im[k] += sumIm;
            }
        }
        const double Ts = 2 * m_pb.halfSeconds();
        const long long MK = M * m_pb.hold;
        std::vector<Complex> out(count);
        for (std::size_t k = 0; k < count; ++k) {
            const long long h = h0 + 2LL * (long long)k;
            const double w = kTwoPi * double(h) / Ts;
            Complex G(1, 0);
            if (m_pb.hold > 1) {
                if (h % MK == 0)
                    G = double(m_pb.hold);
                else
                    G = quotient(1.0 - turn(h % M, M), 1.0 - turn(h % MK, MK));
            }
            // (2 / T_s) G sum / (j w)
            out[k] = quotient((2.0 / Ts) * mul(G, Complex(re[k], im[k])), Complex(0, w));
        }
        return out;
    }

private:
    static constexpr std::size_t kAnchor = 256;
    const Playback &m_pb;
    long long m_M = 0;
    long long m_D = 0;
    const std::vector<Complex> &m_twiddle;
    std::vector<Complex> m_width;
    std::vector<char> m_widthReady;
};

// The output's peak amplitude at order h from the source's coefficient.
double outputPeak(const Filter &f, const Playback &pb, long long h, Complex c)
{
    const double w = kTwoPi * double(h) / (2 * pb.halfSeconds());
    return 2 * std::abs(mul(f.transfer(w), c));
}

struct CoreFigures {
    double rms = 0;
    double fundamental = 0;
    Complex fundamentalPhasor;
    double thdPercent = 0;
};

CoreFigures figuresOf(const Filter &f, const Playback &pb, const PeriodicState &st, Complex c1)
{
    CoreFigures out;
    out.rms = std::sqrt(std::max(0.0, st.squareIntegral / pb.halfSeconds()));
    const double w1 = kTwoPi / (2 * pb.halfSeconds());
    out.fundamentalPhasor = mul(f.transfer(w1), c1);
    out.fundamental = 2 * std::abs(out.fundamentalPhasor);
    const double v1rms = out.fundamental / std::numbers::sqrt2;
    if (v1rms == 0)
        out.thdPercent = std::numeric_limits<double>::infinity();
    else
        out.thdPercent = 100 * std::sqrt(std::max(0.0, out.rms * out.rms - v1rms * v1rms)) / v1rms;
    return out;
}

Playback playbackOf(const SampleTable &table, const StageTiming &timing, double height, bool staircase)
{
    Playback pb;
    pb.periodTicks = timer::periodTicks(timing.atrValue);
    pb.counterHz = timing.counterHz;
    pb.hold = timing.hold;
    pb.period = double(pb.periodTicks) / timing.counterHz;
    pb.drives.reserve(table.size() - 1);
    for (std::size_t j = 0; j + 1 < table.size(); ++j) {
        const int w = std::clamp(timer::pulseTicks(timing.atrValue, table[j]), 0, pb.periodTicks);
        if (staircase)
            pb.drives.push_back({pb.periodTicks, height * double(w) / double(pb.periodTicks)});
        else
            pb.drives.push_back({w, height});
    }
    return pb;
}

} // namespace

std::complex<double> StageTransfer(const StageParams &params, double w)
{
    return Filter(params).transfer(w);
}

namespace {

std::vector<SpectrumLine> spectrumOf(const Filter &f, const Playback &pb, const SourceSpectrum &source,
                                     const SpectrumRequest &req, double sineHz)
{
    std::vector<SpectrumLine> lines;
    if (req.maxLines <= 0 || !(req.highestHz >= sineHz))
        return lines;
    const long long MK = 2LL * pb.entries() * pb.hold;
    const double highest = std::min(req.highestHz / sineHz, 2e9);
    long long hmax = (long long)std::floor(highest);
    if (hmax % 2 == 0)
        --hmax;
    const long long allLines = (hmax + 1) / 2;
    std::vector<std::pair<long long, long long>> blocks; // odd orders, inclusive
    if (allLines <= req.maxLines) {
        blocks.push_back({1, hmax});
    } else {
        const long long base = std::max<long long>(1, req.maxLines / 4);
        const long long baseEnd = std::min(hmax, 2 * base - 1);
        blocks.push_back({1, baseEnd});
        const long long carriers = std::max<long long>(1, (hmax + MK / 2) / MK);
        const long long each = std::max<long long>(2, (req.maxLines - base) / carriers);
        for (long long m = 1; m <= carriers; ++m) {
            const long long centre = m * MK;
            const long long reach = 2 * (each / 2) - 1;
            long long lo = std::max(baseEnd + 2, centre - reach);
            long long hi = std::min(hmax, centre + reach);
            if (!blocks.empty())
                lo = std::max(lo, blocks.back().second + 2);
            if (lo % 2 == 0)
                ++lo;
            if (lo <= hi)
                blocks.push_back({lo, hi});
        }
    }
    for (const auto &[lo, hi] : blocks) {
        const auto coefficients = source.coefficients(lo, hi);
        for (std::size_t k = 0; k < coefficients.size(); ++k) {
            const long long h = lo + 2LL * (long long)k;
            SpectrumLine line;
            line.order = int(h);
            line.frequency = double(h) * sineHz;
            line.peakVolts = outputPeak(f, pb, h, coefficients[k]);
            line.carrier = int((h + MK / 2) / MK);
            line.offset = int(h - (long long)line.carrier * MK);
            lines.push_back(line);
        }
    }
    return lines;
}

} // namespace

Result<StageResult> SimulateStage(const SampleTable &table, const StageTiming &timing, const StageParams &params,
                                  const StageWants &wants)
{
    if (const auto fault = StageRefusal(params, timing))
        return Failure{Fault::ValueOutOfRange, QString::fromLatin1(fault->parameter) + u' ' + fault->detail};
    if (table.size() < 3)
        return Failure{Fault::CountOutOfRange, QStringLiteral("the table must have at least 3 entries")};
    const long long periods = 2LL * (long long)(table.size() - 1) * timing.hold;
    if (wants.waveform && periods > kWaveformPeriodsMaximum)
        return Failure{Fault::CountOutOfRange,
                       QStringLiteral("the waveform of %1 PWM periods is not kept (at most %2); the figures are "
                                      "computed without it")
                           .arg(periods)
                           .arg(kWaveformPeriodsMaximum)};

    const Filter filter(params);
    const double height = params.busVolts * params.turns;
    const Playback pb = playbackOf(table, timing, height, false);
    Solver solver(filter, pb);
    const PeriodicState st = solver.solve();
    const std::vector<Complex> twiddle = twiddlesFor(pb);
    const SourceSpectrum source(pb, twiddle);
    const std::vector<Complex> c = source.coefficients(1, wants.harmonics ? kStageHarmonics - 1 : 1);
    const CoreFigures core = figuresOf(filter, pb, st, c[0]);

    StageResult r;
    r.samples = int(table.size());
    r.hold = timing.hold;
    r.pwmPeriods = int(2 * pb.halfPeriods());
    r.pwmFrequency = timer::pwmFrequency(timing.counterHz, timing.atrValue);
    r.sineFrequency = 1.0 / (2 * pb.halfSeconds());
    r.periodSeconds = pb.period;
    r.rms = core.rms;
    r.fundamental = core.fundamental;
    r.fundamentalRms = core.fundamental / std::numbers::sqrt2;
    // v_1 = 2 |c| cos(w t + arg c) = 2 |c| sin(w t + arg c + 90 degrees).
    double phase = core.fundamental == 0 ? 0 : std::arg(core.fundamentalPhasor) * 180 / std::numbers::pi + 90;
    if (phase > 180)
        phase -= 360;
    r.phaseDegrees = phase;
    r.thdPercent = core.thdPercent;

    if (wants.harmonics) {
        r.harmonics.assign(kStageHarmonics, 0.0);
        double rest = 0;
        for (std::size_t k = 0; k < c.size(); ++k) {
            const long long h = 1 + 2LL * (long long)k;
            r.harmonics[std::size_t(h - 1)] = outputPeak(filter, pb, h, c[k]);
            if (h > 1)
                rest += r.harmonics[std::size_t(h - 1)] * r.harmonics[std::size_t(h - 1)];
        }
        r.harmonics[0] = r.fundamental;
        r.thd50Percent =
            r.fundamental == 0 ? std::numeric_limits<double>::infinity() : 100 * std::sqrt(rest) / r.fundamental;
        r.peak = solver.peak(st);

        const Playback stairs = playbackOf(table, timing, height, true);
        Solver stairSolver(filter, stairs);
        const SourceSpectrum stairSource(stairs, twiddle);
        r.staircaseThdPercent =
            figuresOf(filter, stairs, stairSolver.solve(), stairSource.coefficients(1, 1)[0]).thdPercent;
    }
    if (wants.waveform) {
        r.periods.reserve(std::size_t(r.pwmPeriods));
        solver.periodStarts(st, [&](const Vec &x, const Drive &d, double sign) {
            r.periods.push_back({x.i, x.v, double(d.ticks) / pb.counterHz, d.ticks == 0 ? 0 : int(sign)});
        });
    }
    r.spectrum = spectrumOf(filter, pb, source, wants.spectrum, r.sineFrequency);
    return r;
}

namespace {

double outputAt(const StageResult &result, const Filter &filter, const Vec &unit, double seconds)
{
    const double T = result.periodSeconds;
    const double Ts = T * double(result.periods.size());
    double t = std::fmod(seconds, Ts);
    if (t < 0)
        t += Ts;
    std::size_t k = std::size_t(std::floor(t / T));
    if (k >= result.periods.size())
        k = result.periods.size() - 1;
    const StagePeriod &p = result.periods[k];
    const double local = t - double(k) * T;
    const Vec x0{p.current, p.voltage};
    const Vec xp = double(p.sign) * unit;
    if (local <= p.pulseSeconds)
        return (xp + filter.phi(local) * (x0 - xp)).v;
    const Vec end = xp + filter.phi(p.pulseSeconds) * (x0 - xp);
    return (filter.phi(local - p.pulseSeconds) * end).v;
}

} // namespace

double OutputAt(const StageResult &result, const StageParams &params, double seconds)
{
    if (result.periods.empty() || !(result.periodSeconds > 0))
        return 0;
    const Filter filter(params);
    return outputAt(result, filter, filter.particular(params.busVolts * params.turns), seconds);
}

std::vector<double> OutputSamples(const StageResult &result, const StageParams &params, double t0, double t1, int count)
{
    std::vector<double> out;
    if (count <= 0)
        return out;
    out.reserve(std::size_t(count));
    if (result.periods.empty() || !(result.periodSeconds > 0)) {
        out.assign(std::size_t(count), 0.0);
        return out;
    }
    const Filter filter(params);
    const Vec unit = filter.particular(params.busVolts * params.turns);
    for (int k = 0; k < count; ++k) {
        const double t = count == 1 ? t0 : t0 + (t1 - t0) * double(k) / double(count - 1);
        out.push_back(outputAt(result, filter, unit, t));
    }
    return out;
}

Result<RmsTarget> FindDutyForRms(const TableInputs &base, const StageTiming &timing, const StageParams &params,
                                 double targetRms)
{
    if (!std::isfinite(targetRms) || targetRms < 0)
        return Failure{Fault::ValueOutOfRange,
                       QStringLiteral("the target RMS must be a finite number of volts, 0 or above")};
    if (base.atrValue != timing.atrValue)
        return Failure{Fault::ValueOutOfRange, QStringLiteral("the table and the timing name different ATRHL values")};
    const StageWants none{.harmonics = false, .waveform = false, .spectrum = {0, 0}};
    const auto rmsAt = [&](int dcr) -> Result<double> {
        TableInputs in = base;
        in.dcrValue = int16_t(dcr);
        const auto table = BuildSampleTable(in);
        if (!table)
            return table.failure();
        const auto sim = SimulateStage(*table, timing, params, none);
        if (!sim)
            return sim.failure();
        return sim->rms;
    };
    // The RMS grows with the duty register; bisection finds where it crosses the target,
    // and the registers around that point are compared one by one, since rounding of the
    // entries can make neighbours step unevenly.
    int lo = base.atrValue;
    int hi = registers::kRegisterTop;
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        const auto r = rmsAt(mid);
        if (!r)
            return r.failure();
        if (*r < targetRms)
            lo = mid;
        else
            hi = mid;
    }
    RmsTarget best{.dcrValue = -1, .rms = 0};
    double bestGap = std::numeric_limits<double>::infinity();
    constexpr int kAround = 8;
    for (int dcr = std::max<int>(base.atrValue, lo - kAround); dcr <= std::min(registers::kRegisterTop, hi + kAround);
         ++dcr) {
        const auto r = rmsAt(dcr);
        if (!r)
            return r.failure();
        const double gap = std::abs(*r - targetRms);
        if (gap < bestGap) {
            bestGap = gap;
            best = {dcr, *r};
        }
    }
    return best;
}

} // namespace vantrel
