#include "core/stagefilter.h"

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
    m_fastest = std::abs(m_s) + m_root;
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
