#include "core/checks.h"

#include "core/numforms.h"
#include "core/registers.h"
#include "core/samplecount.h"

#include <vector>

namespace vantrel {

PlausibilityVerdict PlausibilityCheck(const PlausibilityInputs &in)
{
    PlausibilityVerdict verdict;
    if (in.dutyPercent < 25 || in.dutyPercent > 75)
        verdict.warnings << QStringLiteral("占空比太大或太小,不利于变压器充分工作 ");
    if (in.periodLength < 1000)
        verdict.warnings << QStringLiteral("时间轴长度太短,影响预览效果 ");
    if (in.sampleInterval < 10)
        verdict.warnings << QStringLiteral("采样间隔太短,影响数据有效性,建议不要小于 10");

    // A count beyond the 32-bit range cannot be rounded; it fails like a count of 0.
    const auto count = toLong(in.count);
    verdict.enableGenerate = in.halfWave || (in.fullWave && count && *count != 0);
    if (!verdict.enableGenerate)
        verdict.refusal = QStringLiteral("请确认 数表单位类型 或 采样点数");
    if (registers::dutyBelowFrequency(in.atrValue, in.dcrValue)) {
        verdict.enableGenerate = false;
        verdict.refusal = refusals::dutyBelowFrequency;
    }
    return verdict;
}

Result<double> ValidityPercent(const SampleTable &table, SampleCount count)
{
    // Beyond the largest table the doubled repeat count would leave the 16-bit range it is
    // formed in.
    if (!count.fitsTable())
        return SampleCount::notReadable();
    const int H = count.middle();
    if (H > double(table.size()) - 1 && H > 0)
        return Failure{Fault::CountExceedsTable, QStringLiteral("the sample count exceeds the table")};

    // Every i below H that meets its value again up to H counts once: that is H + 1 less the
    // number of distinct values among entries 0 to H, which one pass over the entries gives.
    int repeated = 0;
    if (H > 0) {
        std::vector<bool> seen(65536, false);
        int distinct = 0;
        for (int i = 0; i <= H; ++i) {
            const auto key = std::size_t(uint16_t(table[std::size_t(i)]));
            if (!seen[key]) {
                seen[key] = true;
                ++distinct;
            }
        }
        repeated = H + 1 - distinct;
    }
    return (count.value() - double(2 * repeated)) * 100 / count.value();
}

QString validityMessage(double percent)
{
    return QStringLiteral("数据有效性为") + formatPicture(percent, Picture::TwoDecimals);
}

} // namespace vantrel
