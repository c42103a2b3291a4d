#pragma once
// The complex arithmetic of the stage's solution: products and quotients written out, and
// the exactly reduced turns of the Fourier sums.

#include <cmath>
#include <complex>
#include <numbers>

namespace vantrel::stage {

using Complex = std::complex<double>;

inline constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Products and quotients written out: the library's operators call libgcc_s helpers for
// their infinity rules, which the finite values here never need (and the package's
// dependencies do not declare).
inline Complex mul(Complex x, Complex y)
{
    return {x.real() * y.real() - x.imag() * y.imag(), x.real() * y.imag() + x.imag() * y.real()};
}
inline Complex quotient(Complex x, Complex y)
{
    const double n = y.real() * y.real() + y.imag() * y.imag();
    return {(x.real() * y.real() + x.imag() * y.imag()) / n, (x.imag() * y.real() - x.real() * y.imag()) / n};
}

// exp(-2 pi i n / D) for an exactly reduced n.
inline Complex turn(long long n, long long D)
{
    n %= D;
    return std::polar(1.0, -kTwoPi * double(n) / double(D));
}

// exp(-2 pi i n / D) - 1 for an exactly reduced n, each part to a few ulps of itself:
// -2 sin^2(a / 2) - i sin a rather than 1 - cos a, which keeps no digits for a small turn.
inline Complex turnMinusOne(long long n, long long D)
{
    n %= D;
    if (n < 0)
        n += D;
    if (2 * n > D)
        n -= D; // the same turn the short way round: its angle small where the turn is
    const double a = kTwoPi * double(n) / double(D);
    const double s = std::sin(a / 2);
    return {-2 * s * s, -std::sin(a)};
}

} // namespace vantrel::stage
