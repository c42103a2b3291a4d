#include "core/checks.h"

#include "core/numforms.h"
#include "core/registers.h"
#include "core/samplecount.h"
#include "core/sampletable.h"

#include <algorithm>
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
    } else if (in.symmetric) {
        // The table "生成数据" makes from the same inputs; inputs it refuses make none, and
        // so none to warn about.
        const auto table = BuildSampleTable(TableInputs{
            .atrValue = in.atrValue,
            .dcrValue = in.dcrValue,
            .count = in.count,
            .periodLength = in.periodLength,
            .symmetric = *in.symmetric,
        });
        if (table)
            verdict.playedBelowFrequency = FirstPlayedBelowFrequency(*table, in.count, in.atrValue);
        if (verdict.playedBelowFrequency)
            verdict.warnings << playedBelowFrequencyNotice(*verdict.playedBelowFrequency, in.atrValue);
    }
    return verdict;
}

std::optional<TableEntry> FirstPlayedBelowFrequency(const SampleTable &table, SampleCount count, int atrValue)
{
    // Entries 0 to L - 1; a count outside every table plays none of this one.
    if (!count.fitsTable())
        return std::nullopt;
    const long long played = std::min<long long>(count.last(), (long long)table.size());
    for (long long i = 0; i < played; ++i)
        if (table[std::size_t(i)] < atrValue)
            return TableEntry{.index = int(i), .value = table[std::size_t(i)]};
    return std::nullopt;
}

QString playedBelowFrequencyNotice(TableEntry entry, int atrValue)
{
    return QStringLiteral("数表第 %1 项为 %2,低于频率寄存器 ATRHL 的 %3,播放到这一项时 PWM 输出整个周期宽的脉冲;"
                          "勾选“严格对称”(默认) 或换一个采样点数可以避免")
        .arg(entry.index)
        .arg(entry.value)
        .arg(atrValue);
}

QString playedBelowFrequencyWarning(TableEntry entry, int atrValue)
{
    return QStringLiteral("warning: entry %1 of the table (played) is %2, below ATRHL %3: the PWM gives a full-width "
                          "pulse there; strict symmetry (the default) or another count avoids it")
        .arg(entry.index)
        .arg(entry.value)
        .arg(atrValue);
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
