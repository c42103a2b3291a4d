/*
 * Forms the table and source indices from the unrounded count: each formula runs in double and
 * passes through saturatedIndex(), which rounds once and then clamps to int.
 */
#include "core/samplecount.h"

#include "core/numforms.h"

#include <cmath>
#include <limits>

namespace vantrel {

namespace {

// The count comes from a text box and can be any Double; a converted index beyond int
// would be undefined.
int saturatedIndex(double value)
{
    // roundEven() turns a NaN into 0, so the two range tests suffice before the cast.
    const double r = roundEven(value);
    if (r < double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (r > double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(r);
}

} // namespace

bool SampleCount::keptByCountRule() const
{
    return m_n >= kSmallestKept && m_n <= kLargest && m_n == std::floor(m_n) && std::fmod(m_n, 2.0) != 0.0;
}

Failure SampleCount::notReadable()
{
    return Failure{Fault::CountOutOfRange,
                   QStringLiteral("the sample count must be at least 1 and at most %1").arg(qint64(kLargest))};
}

Failure SampleCount::notBuildable()
{
    return Failure{Fault::CountOutOfRange,
                   QStringLiteral("the sample count must be above 1 and at most %1").arg(qint64(kLargest))};
}

int SampleCount::last() const
{
    return saturatedIndex(m_n - 1);
}
int SampleCount::middle() const
{
    return saturatedIndex((m_n - 1) / 2);
}
int SampleCount::mirrorStart() const
{
    // The 1 is added before rounding, so this can differ from middle() + 1: for N = 20, 9.5 and
    // 10.5 both round to 10.
    return saturatedIndex((m_n - 1) / 2 + 1);
}
int SampleCount::mirrorOf(int i) const
{
    // With N = 21, index 11 copies entry 9.
    return saturatedIndex(m_n - 1 - i);
}
int SampleCount::sourceValues() const
{
    return saturatedIndex(m_n);
}
int SampleCount::sourceHalf() const
{
    // N = 21 turns at 11, so entries 0 to 10 are the first half.
    return saturatedIndex(sourceTurn());
}

} // namespace vantrel
