#include "output/infosheet.h"

#include "core/checks.h"
#include "core/defaults.h"
#include "core/numforms.h"
#include "core/registers.h"
#include "core/samplecount.h"
#include "core/timer.h"

namespace vantrel {

Result<QString> BuildInfoSheet(const SampleTable &table, const InfoInputs &in)
{
    const TableInputs &t = in.table;
    if (t.atrValue < 0 || t.atrValue > registers::kFrequencyCeiling || t.dcrValue < t.atrValue
        || t.dcrValue > registers::kRegisterTop)
        return Failure{Fault::ValueOutOfRange,
                       QStringLiteral("the registers must satisfy 0 <= ATRHL <= 4093 and ATRHL <= DCRHL <= 4095")};
    if (in.hold < defaults::kHoldMinimum || in.hold > defaults::kHoldMaximum)
        return Failure{Fault::ValueOutOfRange,
                       QStringLiteral("the hold must be a whole number from %1 to %2")
                           .arg(defaults::kHoldMinimum)
                           .arg(defaults::kHoldMaximum)};
    const auto validity = ValidityPercent(table, t.count);
    if (!validity)
        return validity.failure();
    const auto interval = registers::sampleIntervalText(t.dcrValue, t.atrValue, t.count);
    if (!interval)
        return SampleCount::notBuildable();

    const float duty = registers::dutyPercentFor(t.atrValue, t.dcrValue);
    const PlausibilityVerdict verdict = PlausibilityCheck(PlausibilityInputs{
        .atrValue = t.atrValue,
        .dcrValue = t.dcrValue,
        .dutyPercent = duty,
        .periodLength = t.periodLength,
        .sampleInterval = textValue(*interval), // the check reads the box's text, as shown
        .halfWave = true,
        .fullWave = false,
        .count = t.count,
        .symmetric = t.symmetric,
    });

    QString text;
    const auto line = [&text](QLatin1String name, const QString &value) {
        text += name + QLatin1String(": ") + value + QLatin1Char('\n');
    };
    line(QLatin1String("pwm frequency"), registers::outputFrequencyText(in.counterHz, t.atrValue)); // Text10's text
    line(QLatin1String("sine frequency"),
         formatPicture(timer::sineFrequency(in.counterHz, t.atrValue, SampleCount(t.count).last() + 1, in.hold),
                       Picture::TwoDecimals));
    line(QLatin1String("sample interval"), *interval);
    line(QLatin1String("duty"), registers::dutyLabelText(duty));
    line(QLatin1String("validity"), formatPicture(*validity, Picture::TwoDecimals));
    for (const QString &warning : verdict.warnings)
        line(QLatin1String("warning"), warning);
    // A played entry below the frequency register passes the window's check, which only
    // warns, but no firmware should take the table as it is.
    line(QLatin1String("verdict"),
         !verdict.enableGenerate            ? verdict.refusal
             : verdict.playedBelowFrequency ? QStringLiteral("warned")
                                            : QStringLiteral("passed"));
    return text;
}

} // namespace vantrel
