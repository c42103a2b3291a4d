#include "sampletable.h"

#include "numforms.h"

#include <cmath>
#include <limits>

namespace vantrel {

double SampleStep(double X, double N)
{
    return roundTwoDecimals(X / (N - 1));
}

double SampleAngle(double i, double step, double X)
{
    return ((i * 3.14) * step) / X;
}

namespace {

// The count comes from a text box and can be any Double; a converted index beyond int
// would be undefined, so it saturates and the callers' table-end checks refuse it.
int saturatedIndex(double value)
{
    const double r = roundEven(value);
    if (r < double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (r > double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(r);
}

} // namespace

int lastIndexOf(double count)
{
    return saturatedIndex(count - 1);
}

int middleIndexOf(double count)
{
    return saturatedIndex((count - 1) / 2);
}

std::optional<double> tablePeriod(double periodText)
{
    const auto X = toInteger(periodText);
    if (!X || *X == 0)
        return std::nullopt;
    return double(*X);
}

Result<SampleTable> BuildSampleTable(const TableInputs &in)
{
    const double N = in.count;
    if (!(N >= 1) || N == 1 || N > 32767)
        return Failure{Fault::CountOutOfRange, QStringLiteral("the sample count must be above 1 and at most 32767")};
    const auto X = tablePeriod(in.periodText);
    if (!X)
        return Failure{Fault::PeriodOutOfRange, QStringLiteral("the period length must be a non-zero 16-bit value")};

    const int span = int(in.dcrValue) - int(in.atrValue);
    if (span < -32768 || span > 32767)
        return Failure{Fault::ValueOutOfRange, QStringLiteral("the register span does not fit 16 bits")};

    const int L = lastIndexOf(N);
    const int H = middleIndexOf(N);
    SampleTable table(std::size_t(L + 1), 0);
    const double step = SampleStep(*X, N);

    // span * s is finite and r whole, so atr + r needs only the range check of toInteger,
    // done here in line: the purity sweep builds tables by the thousand.
    auto valueOf = [&](int i) -> std::optional<int16_t> {
        const double s = std::sin(SampleAngle(i, step, *X));
        const double r = std::nearbyint(double(span) * s); // ties to even, as roundEven
        const double v = double(in.atrValue) + r;
        if (!(v >= -32768.0 && v <= 32767.0))
            return std::nullopt;
        return int16_t(v);
    };

    const int computedUpTo = in.symmetric ? H : L;
    for (int i = 0; i <= computedUpTo; ++i) {
        const auto v = valueOf(i);
        if (!v)
            return Failure{Fault::ValueOutOfRange, QStringLiteral("a table value does not fit 16 bits")};
        table[std::size_t(i)] = *v;
    }
    if (in.symmetric) {
        // The mirror index uses the unrounded count; for an odd whole N this is N - 1 - i.
        const int M = int(roundEven((N - 1) / 2 + 1));
        for (int i = M; i <= L; ++i) {
            const int K = int(roundEven(N - 1 - i));
            if (K >= 0 && K <= L)
                table[std::size_t(i)] = table[std::size_t(K)];
        }
    }
    return table;
}

} // namespace vantrel
