#include "core/harmonics.h"

#include "core/samplecount.h"

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

namespace vantrel {

namespace {

using Complex = std::complex<double>;

Failure zeroSpan()
{
    return Failure{Fault::ValueOutOfRange,
                   QStringLiteral("the span (dcr - atr) is 0: the table has no height to analyse")};
}

// The staircase's first half wave, (e_j - atr) / span for j = 0 .. N - 2. The second half
// is the same with the opposite sign.
std::vector<double> halfWave(const SampleTable &table, int atrValue, int span)
{
    std::vector<double> y(table.size() - 1);
    for (std::size_t j = 0; j < y.size(); ++j)
        y[j] = double(int(table[j]) - atrValue) / double(span);
    return y;
}

// Mean and mean square over the whole period. Summed half wave by half wave: the second
// half holds the negated values of the first, so its sums are formed in the same order.
struct Moments {
    double mean = 0;
    double meanSquare = 0;
};

Moments momentsOf(const std::vector<double> &half)
{
    const double M = 2.0 * double(half.size());
    double first = 0;
    double second = 0;
    double squares = 0;
    for (double y : half) {
        first += y;
        second += -y;
        squares += y * y;
    }
    return {(first + second) / M, 2.0 * squares / M};
}

// sin(pi h / M) / (pi h / M): the spectrum of holding each value for one interval.
double holdFactor(int h, std::size_t M)
{
    const double x = std::numbers::pi * double(h) / double(M);
    return std::sin(x) / x;
}

// Interval k + P of the period holds -y_k and its twiddle exp(-2 pi i h (k + P) / M) is
// (-1)^h times that of k, since M = 2P. So the sum over the period is twice the sum over
// the first half wave for odd h, and exactly 0 for even h.
double amplitudeFromHalfSum(Complex halfSum, int h, std::size_t M)
{
    if (h % 2 == 0)
        return 0.0;
    const Complex c = (2.0 * halfSum / double(M)) * holdFactor(h, M);
    return 2.0 * std::abs(c);
}

// A_1 by one pass. The twiddles exp(-2 pi i k / M) come from an exact anchor every 64
// intervals times an exact rotation within the block, so that a count costs about N / 64
// sine evaluations and the error stays at a rounding or two, without a drifting recurrence.
double fundamentalOf(const std::vector<double> &half)
{
    constexpr std::size_t kBlock = 64;
    const std::size_t P = half.size();
    const std::size_t M = 2 * P;
    const double turn = -2.0 * std::numbers::pi / double(M);
    Complex rotation[kBlock];
    for (std::size_t d = 0; d < kBlock; ++d)
        rotation[d] = std::polar(1.0, turn * double(d));
    Complex sum = 0;
    for (std::size_t k0 = 0; k0 < P; k0 += kBlock) {
        const Complex anchor = std::polar(1.0, turn * double(k0));
        const std::size_t end = std::min(P, k0 + kBlock);
        double re = 0;
        double im = 0;
        for (std::size_t k = k0; k < end; ++k) {
            re += half[k] * rotation[k - k0].real();
            im += half[k] * rotation[k - k0].imag();
        }
        // Written out: the library's complex product calls a libgcc_s helper for its
        // infinity rules, which finite twiddles never need.
        sum += Complex(anchor.real() * re - anchor.imag() * im, anchor.real() * im + anchor.imag() * re);
    }
    return amplitudeFromHalfSum(sum, 1, M);
}

double thdPercentOf(const Moments &m, double fundamental)
{
    if (fundamental == 0)
        return std::numeric_limits<double>::infinity();
    const double rest = std::max(0.0, m.meanSquare - m.mean * m.mean - fundamental * fundamental / 2);
    return 100.0 * std::sqrt(rest) / (fundamental / std::numbers::sqrt2);
}

std::optional<Failure> refusalFor(const SampleTable &table, int atrValue, int dcrValue)
{
    if (table.size() < 2)
        return Failure{Fault::CountOutOfRange, QStringLiteral("a table of fewer than 2 entries has no interval")};
    if (dcrValue == atrValue)
        return zeroSpan();
    return std::nullopt;
}

} // namespace

Result<Purity> TablePurity(const SampleTable &table, int atrValue, int dcrValue)
{
    if (const auto refusal = refusalFor(table, atrValue, dcrValue))
        return *refusal;
    const std::vector<double> half = halfWave(table, atrValue, dcrValue - atrValue);
    Purity p;
    p.fundamental = fundamentalOf(half);
    p.thdPercent = thdPercentOf(momentsOf(half), p.fundamental);
    return p;
}

Result<HarmonicAnalysis> AnalyseHarmonics(const SampleTable &table, int atrValue, int dcrValue, int highest)
{
    if (const auto refusal = refusalFor(table, atrValue, dcrValue))
        return *refusal;
    const std::vector<double> half = halfWave(table, atrValue, dcrValue - atrValue);
    const std::size_t P = half.size();
    const std::size_t M = 2 * P;
    const Moments moments = momentsOf(half);

    HarmonicAnalysis a;
    a.samples = int(table.size());
    a.intervalsPerPeriod = int(M);
    a.dc = moments.mean;
    a.rmsSquared = moments.meanSquare;
    a.purity.fundamental = fundamentalOf(half); // the same figure as the sweep's
    a.purity.thdPercent = thdPercentOf(moments, a.purity.fundamental);
    a.harmonics.assign(std::size_t(std::max(1, highest)), 0.0);
    a.harmonics[0] = a.purity.fundamental;
    if (a.harmonics.size() < 2)
        return a;

    // Harmonic h needs exp(-2 pi i h k / M), which is entry (h k) mod M of one table.
    std::vector<Complex> twiddle(M);
    for (std::size_t m = 0; m < M; ++m)
        twiddle[m] = std::polar(1.0, -2.0 * std::numbers::pi * double(m) / double(M));
    for (int h = 3; h <= int(a.harmonics.size()); h += 2) {
        Complex sum = 0;
        std::size_t index = 0; // h k mod M, advanced without a product that could overflow
        const std::size_t stride = std::size_t(h) % M;
        for (std::size_t k = 0; k < P; ++k) {
            sum += half[k] * twiddle[index];
            index += stride;
            if (index >= M)
                index -= M;
        }
        a.harmonics[std::size_t(h - 1)] = amplitudeFromHalfSum(sum, h, M);
    }
    return a;
}

std::vector<double> StaircaseHalfWave(const SampleTable &table, int atrValue, int dcrValue)
{
    if (refusalFor(table, atrValue, dcrValue))
        return {};
    return halfWave(table, atrValue, dcrValue - atrValue);
}

Result<Purity> PurityAtCount(const TableInputs &base, int count)
{
    TableInputs in = base;
    in.count = count;
    const auto table = BuildSampleTable(in);
    if (!table)
        return table.failure();
    return TablePurity(*table, in.atrValue, in.dcrValue);
}

Result<std::vector<SweepPoint>> SweepSampleCounts(const TableInputs &base, int from, int to)
{
    if (!SampleCount(from).keptByCountRule() || !SampleCount(to).keptByCountRule() || from > to)
        return Failure{Fault::CountOutOfRange,
                       QStringLiteral("the counts must be odd, from %1 to %2, the first not above the last")
                           .arg(SampleCount::kSmallestKept)
                           .arg(qint64(SampleCount::kLargest))};
    if (base.dcrValue == base.atrValue)
        return zeroSpan();
    std::vector<SweepPoint> points;
    points.reserve(std::size_t((to - from) / 2 + 1));
    for (int n = from; n <= to; n += 2) {
        const auto purity = PurityAtCount(base, n);
        if (!purity)
            return purity.failure();
        points.push_back({n, *purity});
    }
    return points;
}

} // namespace vantrel
