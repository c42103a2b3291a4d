#pragma once
// The complex arithmetic of the stage's solution: products and quotients written out, and
// the exactly reduced turns of the Fourier sums.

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

} // namespace vantrel::stage
