#include "core/stagefilter.h"

#include <algorithm>
#include <cmath>

namespace vantrel::stage {

Mat inverse(const Mat &m)
{
    const double det = m.a * m.d - m.b * m.c;
    return {m.d / det, -m.b / det, -m.c / det, m.a / det};
}

Filter::Filter(const StageParams &p) : m_p(p)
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
    // The whole inverse, by its cofactors.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            m_gram[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det3;
        }
    m_fastest = std::abs(m_s) + m_root;
    const double w0 = 1 / std::sqrt(p.inductance * p.capacitance);
    m_rate = std::max(std::abs(m_A.a), std::abs(m_A.d)) + w0;
}

// exp(A t) = e^{s t} (C(t) I + S(t) (A - s I)), with (A - s I)^2 = delta I.
Mat Filter::phi(double t) const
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
        // Both exponentials decay (the eigenvalues s +- mu are negative): no overflow. The
        // slow one is det / (s - mu): s + mu cancels when the modes lie far apart.
        const double up = std::exp(m_det / (m_s - m_root) * t);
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

Mat Filter::phiMinusI(double t) const
{
    const Mat &A = m_A;
    if (m_rate * t <= 1) {
        // sum (A h)^k / k! for k >= 1 at h = t / 2^n with |A h| <= 1/4, then
        // E(2 h) = E(h) (E(h) + 2 I) back up: no entry is ever a difference of near-equal ones.
        int halvings = 0;
        double h = t;
        while (m_rate * h > 0.25 && halvings < 4) {
            h /= 2;
            ++halvings;
        }
        const Mat Ah{A.a * h, A.b * h, A.c * h, A.d * h};
        // Horner: E = Ah (I + Ah / 2 (I + Ah / 3 (...))), to the 16th power (0.25^17 / 17! < 1e-24).
        Mat inner{1, 0, 0, 1};
        for (int k = 16; k >= 2; --k) {
            const double f = 1.0 / k;
            const Mat p{(Ah.a * inner.a + Ah.b * inner.c) * f, (Ah.a * inner.b + Ah.b * inner.d) * f,
                        (Ah.c * inner.a + Ah.d * inner.c) * f, (Ah.c * inner.b + Ah.d * inner.d) * f};
            inner = {1 + p.a, p.b, p.c, 1 + p.d};
        }
        Mat e{Ah.a * inner.a + Ah.b * inner.c, Ah.a * inner.b + Ah.b * inner.d, Ah.c * inner.a + Ah.d * inner.c,
              Ah.c * inner.b + Ah.d * inner.d};
        for (int k = 0; k < halvings; ++k) {
            const Mat p{e.a + 2, e.b, e.c, e.d + 2};
            e = {e.a * p.a + e.b * p.c, e.a * p.b + e.b * p.d, e.c * p.a + e.d * p.c, e.c * p.b + e.d * p.d};
        }
        return e;
    }
    if (m_delta > 0 && m_root >= 0.5 * std::abs(m_s)) {
        // Well separated real modes: E = expm1(l_slow t) P_slow + expm1(l_fast t) P_fast with
        // the spectral projectors; l_slow from the determinant, not s + mu, which cancels.
        const double fast = m_s - m_root;
        const double slow = m_det / fast;
        const double gap = slow - fast;
        const double es = std::expm1(slow * t) / gap;
        const double ef = std::expm1(fast * t) / gap;
        // P_slow = (A - fast I) / gap, P_fast = -(A - slow I) / gap.
        return {es * (A.a - fast) - ef * (A.a - slow), (es - ef) * A.b, (es - ef) * A.c,
                es * (A.d - fast) - ef * (A.d - slow)};
    }
    // exp(A t) - I = (e^{st} C - 1) I + e^{st} S (A - s I).
    const double x = m_delta * t * t;
    double Cm1; // e^{st} C - 1
    double S;
    const double scale = std::exp(m_s * t);
    const double em1 = std::expm1(m_s * t);
    if (std::abs(x) < 1e-3) {
        const double c1 = x / 2 * (1 + x / 12 * (1 + x / 30 * (1 + x / 56 * (1 + x / 90))));
        Cm1 = em1 * (1 + c1) + c1;
        S = scale * t * (1 + x / 6 * (1 + x / 20 * (1 + x / 42 * (1 + x / 72 * (1 + x / 110)))));
    } else if (m_delta > 0) {
        const double up = std::expm1(m_det / (m_s - m_root) * t);
        const double down = std::expm1((m_s - m_root) * t);
        Cm1 = (up + down) / 2;
        S = (up - down) / (2 * m_root);
    } else {
        const double half = std::sin(m_root * t / 2);
        Cm1 = em1 * std::cos(m_root * t) - 2 * half * half;
        S = scale * std::sin(m_root * t) / m_root;
    }
    return {Cm1 + S * (A.a - m_s), S * A.b, S * A.c, Cm1 + S * (A.d - m_s)};
}

double Filter::squareIntegral(double t, double vp, const Vec &d, const Vec &y, double &size) const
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

void Filter::gram(const Vec &d, const Vec &y, double w[3]) const
{
    const double e[3] = {y.i * y.i - d.i * d.i, y.i * y.v - d.i * d.v, y.v * y.v - d.v * d.v};
    for (int r = 0; r < 3; ++r)
        w[r] = m_gram[r][0] * e[0] + m_gram[r][1] * e[1] + m_gram[r][2] * e[2];
}

Complex Filter::transfer(double w) const
{
    // The (2, 1) entry of (j w I - A)^{-1} times 1/L.
    const Complex j(0, 1);
    const Complex m11 = j * w - m_A.a;
    const Complex m22 = j * w - m_A.d;
    const Complex det = mul(m11, m22) - m_A.b * m_A.c;
    return quotient(Complex(m_A.c / m_p.inductance, 0), det);
}

} // namespace vantrel::stage
