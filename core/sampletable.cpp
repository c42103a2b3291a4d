#include "core/sampletable.h"

#include "core/numforms.h"

#include <cmath>
#include <limits>

namespace vantrel {

double SampleStep(double X, double N)
{
    return roundTwoDecimals(X / (N - 1));
}

double SampleAngle(double i, double step, double X)
{
    return ((i * kHalfTurn) * step) / X;
}

std::optional<double> tablePeriod(double periodLength)
{
    const auto X = toInteger(periodLength);
    if (!X || *X == 0)
        return std::nullopt;
    return double(*X);
}

Result<SampleTable> BuildSampleTable(const TableInputs &in)
{
    const SampleCount count = in.count;
    const double N = count.value();
    if (!count.buildsTable())
        return SampleCount::notBuildable();
    const auto X = tablePeriod(in.periodLength);
    if (!X)
        return Failure{Fault::PeriodOutOfRange, QStringLiteral("the period length must be a non-zero 16-bit value")};

    const int span = int(in.dcrValue) - int(in.atrValue);
    if (span < std::numeric_limits<int16_t>::min() || span > std::numeric_limits<int16_t>::max())
        return Failure{Fault::ValueOutOfRange, QStringLiteral("the register span does not fit 16 bits")};

    const int L = count.last();
    const int H = count.middle();
    SampleTable table(std::size_t(L + 1), 0);
    const double step = SampleStep(*X, N);

    // span * s is finite and r whole, so atr + r needs only the range check of toInteger,
    // done here in line: the purity sweep builds tables by the thousand.
    auto valueOf = [&](int i) -> std::optional<int16_t> {
        const double s = std::sin(SampleAngle(i, step, *X));
        const double r = std::nearbyint(double(span) * s); // ties to even, as roundEven
        const double v = double(in.atrValue) + r;
        if (!(v >= double(std::numeric_limits<int16_t>::min()) && v <= double(std::numeric_limits<int16_t>::max())))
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
        for (int i = count.mirrorStart(); i <= L; ++i) {
            const int K = count.mirrorOf(i);
            if (K >= 0 && K <= L)
                table[std::size_t(i)] = table[std::size_t(K)];
        }
    }
    return table;
}

} // namespace vantrel
