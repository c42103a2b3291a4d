/*
 * Computes the peak-to-peak output ripple of an LC stage driven by PWM, in the steady state where
 * every period repeats the one before. ConstantDutyRipple solves for the state that one period
 * maps onto itself, then follows the voltage through the pulse and the rest with the closed-form
 * matrix exponential of Lc. TableRipple turns table entries into pulse widths and looks for the
 * width with the largest ripple.
 */
#include "core/ripple.h"

#include "core/timer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace vantrel {

namespace {

struct Vec2 {
    double i = 0;
    double v = 0;
};
struct Mat2 {
    double a = 0, b = 0, c = 0, d = 0;
    Vec2 operator*(const Vec2 &x) const { return {a * x.i + b * x.v, c * x.i + d * x.v}; }
};

// x' = A x + B u for x = (i_L, v_C): L di/dt = u - R_L i - v, C dv/dt = i - v / R.
class Lc {
public:
    explicit Lc(const StageParams &p) : m_p(p)
    {
        // Inductance, capacitance and load are divisors here, so none of them may be zero.
        m_A = {-p.winding / p.inductance, -1.0 / p.inductance, 1.0 / p.capacitance, -1.0 / (p.load * p.capacitance)};
        m_s = (m_A.a + m_A.d) / 2;
        const double h = (m_A.a - m_A.d) / 2;
        // The eigenvalues of A are s plus and minus the square root of delta: real when delta is
        // positive, a damped oscillation when it is negative.
        m_delta = h * h + m_A.b * m_A.c;
        m_root = std::sqrt(std::abs(m_delta));
        // An upper bound on the size of either eigenvalue; segmentExtremes sets its sampling step
        // by it.
        m_fastest = std::abs(m_s) + m_root;
    }

    // exp(A t) by Cayley-Hamilton: (A - s I)^2 = delta I.
    Mat2 exp(double t) const
    {
        const double x = m_delta * t * t;
        double C = 0;
        double S = 0;
        double scale = std::exp(m_s * t);
        // Near delta = 0 the closed forms for S approach 0 / 0, so both functions come from their
        // power series in x, which hold for either sign of delta.
        if (std::abs(x) < 1e-3) {
            C = 1 + x / 2 * (1 + x / 12 * (1 + x / 30 * (1 + x / 56)));
            S = t * (1 + x / 6 * (1 + x / 20 * (1 + x / 42 * (1 + x / 72))));
        } else if (m_delta > 0) {
            // The decay is folded into each exponent, so a huge cosh never meets a vanishing exp(s
            // t); scale is then 1 to avoid applying it twice.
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

    // The state a constant input holds.
    Vec2 held(double u) const
    {
        const double total = m_p.winding + m_p.load;
        return {u / total, u * m_p.load / total};
    }

    double fastest() const { return m_fastest; }

private:
    StageParams m_p;
    Mat2 m_A;
    double m_s = 0;
    double m_delta = 0;
    double m_root = 0;
    double m_fastest = 0;
};

// The extremes of v over one segment x(t) = xp + Phi(t) (x0 - xp), 0 <= t <= t1: sampled
// finely, each extreme then located by golden section between its sampled neighbours.
void segmentExtremes(const Lc &f, const Vec2 &x0, const Vec2 &xp, double t1, double &low, double &high)
{
    if (!(t1 > 0))
        return;
    const Vec2 d{x0.i - xp.i, x0.v - xp.v};
    const auto v = [&](double t) { return xp.v + (f.exp(t) * d).v; };
    // A step spans at most a quarter of the fastest time constant until the cap of 4096 is
    // reached: t1 * fastest = 20 gives 80 pieces.
    const int pieces = std::clamp(int(std::ceil(t1 * f.fastest() / 0.25)), 48, 4096);
    const double h = t1 / pieces;
    int argLow = 0;
    int argHigh = 0;
    double sLow = std::numeric_limits<double>::infinity();
    double sHigh = -sLow;
    for (int k = 0; k <= pieces; ++k) {
        const double value = v(k == pieces ? t1 : k * h);
        if (value < sLow)
            sLow = value, argLow = k;
        if (value > sHigh)
            sHigh = value, argHigh = k;
    }
    // With sign -1 the search for a maximum finds the minimum. Each round shrinks the bracket to
    // 0.618 of its width and reuses one inner point, so it costs one new evaluation.
    const auto refine = [&](int k, double sign) {
        double a = std::max(0, k - 1) * h;
        double b = std::min(pieces, k + 1) * h;
        constexpr double g = 0.6180339887498949;
        double c = b - g * (b - a);
        double e = a + g * (b - a);
        double fc = sign * v(c);
        double fe = sign * v(e);
        for (int it = 0; it < 48 && b - a > 0; ++it) {
            if (fc > fe) {
                // The order matters: b takes the old e before e is overwritten by c.
                b = e, e = c, fe = fc;
                c = b - g * (b - a);
                fc = sign * v(c);
            } else {
                a = c, c = e, fc = fe;
                e = a + g * (b - a);
                fe = sign * v(e);
            }
        }
        return sign * std::max(fc, fe);
    };
    // The sampled values stay in the comparison because golden section evaluates inner points only
    // and would miss an extreme at the segment's very end.
    high = std::max({high, sHigh, refine(argHigh, 1)});
    low = std::min({low, sLow, refine(argLow, -1)});
}

} // namespace

double ConstantDutyRipple(const StageParams &params, double periodSeconds, double pulseSeconds, double height)
{
    // With no pulse or a full-period pulse the input is constant, so nothing ripples; NaN widths
    // also end here.
    if (!(pulseSeconds > 0) || !(pulseSeconds < periodSeconds))
        return 0;
    const Lc f(params);
    const double off = periodSeconds - pulseSeconds;
    const Mat2 on = f.exp(pulseSeconds);
    const Mat2 rest = f.exp(off);
    const Mat2 whole = f.exp(periodSeconds);
    const Vec2 xp = f.held(height);
    // x0 = Phi_off (xp + Phi_on (x0 - xp)): (I - Phi_T) x0 = Phi_off (I - Phi_on) xp.
    const Vec2 kick = rest * Vec2{xp.i - (on * xp).i, xp.v - (on * xp).v};
    const Mat2 m{1 - whole.a, -whole.b, -whole.c, 1 - whole.d};
    const double det = m.a * m.d - m.b * m.c;
    // Cramer's rule for the 2 x 2 system; x0 is the state at the start of each pulse.
    const Vec2 x0{(m.d * kick.i - m.b * kick.v) / det, (-m.c * kick.i + m.a * kick.v) / det};
    const Vec2 dOn{x0.i - xp.i, x0.v - xp.v};
    const Vec2 end = [&] {
        const Vec2 y = on * dOn;
        return Vec2{xp.i + y.i, xp.v + y.v};
    }();
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    segmentExtremes(f, x0, xp, pulseSeconds, low, high);
    // During the rest the input is 0, so the state decays towards zero from where the pulse left
    // it.
    segmentExtremes(f, end, Vec2{}, off, low, high);
    return high - low;
}

double TableRipple(const SampleTable &table, const StageTiming &timing, const StageParams &params)
{
    const int period = timer::periodTicks(timing.atrValue);
    std::vector<int> widths;
    // The table's last entry is left out; writing the test as j + 1 also keeps an empty table from
    // wrapping the unsigned size.
    for (std::size_t j = 0; j + 1 < table.size(); ++j)
        widths.push_back(std::clamp(timer::pulseTicks(timing.atrValue, table[j]), 0, period));
    // Sorting lets unique drop all duplicates and makes neighbouring indices neighbouring widths,
    // which the narrowed search below relies on.
    std::sort(widths.begin(), widths.end());
    widths.erase(std::unique(widths.begin(), widths.end()), widths.end());
    if (widths.empty())
        return 0;
    const double T = double(period) / timing.counterHz;
    const double height = params.busVolts * params.turns;
    const auto rippleAt = [&](std::size_t k) {
        return ConstantDutyRipple(params, T, double(widths[k]) / timing.counterHz, height);
    };
    constexpr std::size_t kSpread = 64;
    const std::size_t n = widths.size();
    if (n <= kSpread) {
        double best = 0;
        for (std::size_t k = 0; k < n; ++k)
            best = std::max(best, rippleAt(k));
        return best;
    }
    // Every (n - 1) / (kSpread - 1)-th width, the first and the last among them.
    std::vector<std::size_t> tried;
    // Multiplying before dividing lands the last index on n - 1: for n = 1000 the indices run 0,
    // 15, 31, 47 up to 999.
    for (std::size_t s = 0; s < kSpread; ++s)
        tried.push_back(s * (n - 1) / (kSpread - 1));
    double best = -1;
    std::size_t at = 0;
    for (std::size_t s = 0; s < tried.size(); ++s)
        if (const double r = rippleAt(tried[s]); r > best)
            best = r, at = s;
    // Each width between the best try's two neighbours is now computed: if index 31 won, 15 to 47
    // are scanned. At either end the range stops at the try itself.
    const std::size_t from = tried[at == 0 ? 0 : at - 1];
    const std::size_t to = tried[std::min(tried.size() - 1, at + 1)];
    for (std::size_t k = from; k <= to; ++k)
        best = std::max(best, rippleAt(k));
    return best;
}

} // namespace vantrel
