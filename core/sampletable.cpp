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
    const double step = SampleStep(*X, N);

    // span * s is finite and r whole, so atr + r needs only the range check of toInteger,
    // done here in line: tables of 32767 entries are made at every "生成数据".
    auto valueOf = [&](int i) -> std::optional<int16_t> {
        const double s = std::sin(SampleAngle(i, step, *X));
        const double r = std::nearbyint(double(span) * s); // ties to even, as roundEven
        const double v = double(in.atrValue) + r;
        if (!(v >= double(std::numeric_limits<int16_t>::min()) && v <= double(std::numeric_limits<int16_t>::max())))
            return std::nullopt;
        return int16_t(v);
    };

    // Each entry is written once, in index order; none is zero-filled first.
    SampleTable table;
    table.reserve(std::size_t(L + 1));
    const int computedUpTo = in.symmetric ? std::min(H, L) : L;
    for (int i = 0; i <= computedUpTo; ++i) {
        const auto v = valueOf(i);
        if (!v)
            return Failure{Fault::ValueOutOfRange, QStringLiteral("a table value does not fit 16 bits")};
        table.push_back(*v);
    }
    if (in.symmetric) {
        // The mirror index uses the unrounded count; for an odd whole N this is N - 1 - i.
        // An entry that neither the sine nor the mirror reaches stays 0.
        const int M = count.mirrorStart();
        table.resize(std::size_t(std::min(std::max(M, computedUpTo + 1), L + 1)), 0);
        const bool whole = N == std::floor(N);
        const int wholeLast = whole ? int(N) - 1 : 0;
        for (int i = M; i <= L; ++i) {
            const int K = whole ? wholeLast - i : count.mirrorOf(i);
            const int16_t value = K >= 0 && K <= L ? table[std::size_t(K)] : int16_t(0);
            if (std::size_t(i) < table.size())
                table[std::size_t(i)] = value; // a count that rounds M down onto H
            else
                table.push_back(value);
        }
    }
    return table;
}

} // namespace vantrel
