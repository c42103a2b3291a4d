#pragma once
// The stage's filter solved exactly over a segment of constant input: series inductance L
// with its resistance R_L, shunt capacitance C, load R across C. With the state
// x = (i_L, v_C) and the input u,
//   L di/dt = u - R_L i - v,  C dv/dt = i - v / R,  that is x' = A x + B u
// with A = [[-R_L/L, -1/L], [1/C, -1/(R C)]] and B = (1/L, 0). Over a segment of length t
// on which u is constant, x(t) = x_p + exp(A t) (x(0) - x_p), x_p the state u holds; the
// integral of v^2 over it follows from the Lyapunov equation A W + W A^T = E without
// sampling the segment.

#include "core/complexmath.h"
#include "core/stageparameters.h"

#include <cmath>

namespace vantrel::stage {

// The state (i_L, v_C) and 2 x 2 matrices [[a b] [c d]].
struct Vec {
    double i = 0;
    double v = 0;
};
struct Mat {
    double a = 0, b = 0, c = 0, d = 0;
};

inline Vec operator*(const Mat &m, const Vec &x)
{
    return {m.a * x.i + m.b * x.v, m.c * x.i + m.d * x.v};
}
inline Vec operator+(const Vec &x, const Vec &y)
{
    return {x.i + y.i, x.v + y.v};
}
inline Vec operator-(const Vec &x, const Vec &y)
{
    return {x.i - y.i, x.v - y.v};
}
inline Vec operator*(double s, const Vec &x)
{
    return {s * x.i, s * x.v};
}
Mat inverse(const Mat &m);

class Filter {
public:
    explicit Filter(const StageParams &p);

    // exp(A t), t >= 0: closed form in the modes, a series where the modes nearly coincide.
    Mat phi(double t) const;
    // exp(A t) - I, each entry to a few ulps of its own size however close exp(A t) is to
    // I: the change a segment makes, where phi(t) - I would cancel. A series where
    // |A t| <= 1, the separated modes with expm1 for a stiff overdamped filter, the closed
    // form with its cosine and exponential refined otherwise.
    Mat phiMinusI(double t) const;
    // A bound of |A| in the energy coordinates (sqrt(L) i, sqrt(C) v), 1/s: the series of
    // exp(A t) converges like that of exp(|A| t).
    double rateBound() const { return m_rate; }
    // An upper bound of |v| along the free response x(t) = Phi(t) x0, t >= 0: the stored
    // energy L i^2 + C v^2 of a passive filter never grows.
    double freeBound(const Vec &x0) const
    {
        return std::sqrt(x0.v * x0.v + x0.i * x0.i * (m_p.inductance / m_p.capacitance));
    }
    // The modes s +- mu (underdamped: s +- j mu); delta = mu^2 or -mu^2.
    double modeReal() const { return m_s; }
    double modeRoot() const { return m_root; }
    double modeDelta() const { return m_delta; }
    const Mat &matrix() const { return m_A; }
    double inductance() const { return m_p.inductance; }
    double load() const { return m_p.load; }
    double winding() const { return m_p.winding; }

    // The state a constant input u holds: x = -A^{-1} B u.
    Vec particular(double u) const
    {
        const double total = m_p.winding + m_p.load;
        return {u / total, u * m_p.load / total};
    }

    // The v component of A^{-1} y: for the integral of v over a segment.
    double inverseV(const Vec &y) const { return (-m_A.c * y.i + m_A.a * y.v) / m_det; }

    // The integral of v^2 over a segment of length t on which x = x_p + Phi(t) d, given
    // y = Phi(t) d at its end and vp the v of x_p, exactly.
    // `size` gathers the magnitude of the terms that cancel: the rounding error of the sum is
    // a few ulps of it, which matters only when v is far smaller than the source's level.
    double squareIntegral(double t, double vp, const Vec &d, const Vec &y, double &size) const;

    // W = integral over 0..t of (Phi d)(Phi d)^T for y = Phi(t) d: the Lyapunov equation
    // A W + W A^T = y y^T - d d^T, as (W11, W12, W22).
    void gram(const Vec &d, const Vec &y, double w[3]) const;

    // dv/dt times C: i - v / R.
    double slope(const Vec &x) const { return x.i - x.v / m_p.load; }

    // The fastest rate of the free response, 1/s: a segment much shorter than its inverse
    // holds at most one extremum of v.
    double fastest() const { return m_fastest; }
    double capacitance() const { return m_p.capacitance; }

    // v_out / u at angular frequency w (rad/s): c^T (j w I - A)^{-1} B.
    Complex transfer(double w) const;

private:
    StageParams m_p;
    Mat m_A;
    double m_s = 0;     // the modes are s +- mu (mu real) or s +- j mu
    double m_delta = 0; // mu^2, or -mu^2 for an oscillating filter
    double m_root = 0;  // mu
    double m_det = 0;
    double m_lyap[3] = {0, 0, 0}; // W22 as a row times (E11, E12, E22)
    double m_gram[3][3] = {};     // (W11, W12, W22) as rows times (E11, E12, E22)
    double m_fastest = 0;
    double m_rate = 0;
};

} // namespace vantrel::stage
