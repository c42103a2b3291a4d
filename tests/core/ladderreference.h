#pragma once
// The stage's filter written out again for the tests, from its circuit and in long double:
// L di/dt = u - R_L i - v, C dv/dt = i - v / R. The segment solution is the power series of
// the matrix exponential, sum (A t)^k / k!, taken in the energy coordinates
// z = (sqrt(L) i, sqrt(C) v), where the system is a rotation with losses (so every power
// and square stays bounded by 1), with t halved until |A t| <= 1/2 and the result squared
// back. Nothing here uses the code under test.

#include "core/stageparameters.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace ladder {

using Real = long double;

struct State {
    Real i = 0;
    Real v = 0;
};

struct Matrix {
    Real a = 1, b = 0, c = 0, d = 1;
};

inline Matrix operator*(const Matrix &x, const Matrix &y)
{
    return {x.a * y.a + x.b * y.c, x.a * y.b + x.b * y.d, x.c * y.a + x.d * y.c, x.c * y.b + x.d * y.d};
}
inline State operator*(const Matrix &m, const State &x)
{
    return {m.a * x.i + m.b * x.v, m.c * x.i + m.d * x.v};
}

class Ladder {
public:
    explicit Ladder(const vantrel::StageParams &p)
        : L(p.inductance), C(p.capacitance), R(p.load), RL(p.winding), m_sL(std::sqrt(L)), m_sC(std::sqrt(C))
    {
        // dz/dt = G z with G = S A S^-1, S = diag(sqrt L, sqrt C).
        const Real w0 = 1 / std::sqrt(L * C);
        m_G = {-RL / L, -w0, w0, -1 / (R * C)};
    }

    // exp(A t) in the circuit's own coordinates (i, v).
    Matrix exponential(Real t) const
    {
        const Matrix z = energyExponential(t);
        return {z.a, z.b * m_sC / m_sL, z.c * m_sL / m_sC, z.d};
    }

    // exp(G t) in the energy coordinates: its entries are at most 1.
    Matrix energyExponential(Real t) const
    {
        const Real norm = std::max(std::abs(m_G.a) + std::abs(m_G.b), std::abs(m_G.c) + std::abs(m_G.d)) * t;
        int halvings = 0;
        Real h = t;
        while (norm / std::ldexp(Real(1), halvings) > 0.5L)
            ++halvings;
        h = std::ldexp(t, -halvings);
        const Matrix step{m_G.a * h, m_G.b * h, m_G.c * h, m_G.d * h};
        Matrix sum;  // I
        Matrix term; // (G h)^k / k!
        for (int k = 1; k <= 40; ++k) {
            term = term * step;
            const Real inv = 1 / Real(k);
            term = {term.a * inv, term.b * inv, term.c * inv, term.d * inv};
            sum = {sum.a + term.a, sum.b + term.b, sum.c + term.c, sum.d + term.d};
        }
        for (int k = 0; k < halvings; ++k)
            sum = sum * sum;
        return sum;
    }

    // The state a constant input u holds: L di/dt = 0 and C dv/dt = 0.
    State rest(Real u) const { return {u / (R + RL), u * R / (R + RL)}; }

    // x(t) = x_p + exp(A t) (x0 - x_p) for the input u.
    State after(const State &x0, Real u, Real t) const
    {
        const State p = rest(u);
        const State d = exponential(t) * State{x0.i - p.i, x0.v - p.v};
        return {p.i + d.i, p.v + d.v};
    }

    // The fastest rate of the free response (the largest |eigenvalue|), 1/s.
    Real fastest() const
    {
        const Real tr = m_G.a + m_G.d;
        const Real det = m_G.a * m_G.d - m_G.b * m_G.c;
        const Real disc = tr * tr / 4 - det;
        return disc >= 0 ? std::abs(tr / 2) + std::sqrt(disc) : std::sqrt(det);
    }

    // v_out / v_in from the impedances: the series R_L + j w L into C parallel to R.
    std::complex<Real> transfer(Real w) const
    {
        const std::complex<Real> j(0, 1);
        const std::complex<Real> shunt = R / (1.0L + j * w * R * C);
        return shunt / (RL + j * w * L + shunt);
    }

    // Energy-weighted size of a state: sqrt(L i^2 + C v^2).
    Real energyNorm(const State &x) const { return std::sqrt(L * x.i * x.i + C * x.v * x.v); }

    const Real L, C, R, RL;

private:
    Real m_sL, m_sC;
    Matrix m_G;
};

// The integral of f over 0..t by 8-point Gauss-Legendre on `pieces` equal pieces.
template <typename F> Real gaussLegendre(F f, Real t, long pieces)
{
    static constexpr Real nodes[4] = {0.183434642495649804939476142360184L, 0.525532409916328985817739049189246L,
                                      0.796666477413626739591553936475830L, 0.960289856497536231683560868569473L};
    static constexpr Real weights[4] = {0.362683783378361982965150449277196L, 0.313706645877887287337962201986601L,
                                        0.222381034453374470544355994426241L, 0.101228536290376259152531354309962L};
    const Real h = t / Real(pieces);
    Real sum = 0;
    for (long p = 0; p < pieces; ++p) {
        const Real mid = (Real(p) + 0.5L) * h;
        for (int k = 0; k < 4; ++k)
            sum += weights[k] * h / 2 * (f(mid - nodes[k] * h / 2) + f(mid + nodes[k] * h / 2));
    }
    return sum;
}

} // namespace ladder
