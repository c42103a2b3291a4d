/*
 * Works out one set of figures for a sample table and renders it either as "name: value" text or
 * as one line of JSON. Both builders begin with infoFigures, so they refuse the same inputs and
 * carry the same warnings and verdict; a failure from it is handed on unchanged. The text rounds
 * its numbers to the window's forms, while the JSON keeps the unrounded ones and works out the
 * interval and the duty again from the registers.
 */
#include "output/infosheet.h"

#include "core/checks.h"
#include "core/numforms.h"
#include "core/registers.h"
#include "core/samplecount.h"
#include "core/timer.h"
#include "output/harmonicsreport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vantrel {

namespace {

// What the sheet and its JSON show, worked out once.
struct InfoFigures {
    int samples = 0;   // N as the count rule keeps it: last() + 1
    double pwmHz = 0;  // f_counter / (4096 - ATRHL)
    double sineHz = 0; // f_pwm / (K 2 (N - 1))
    QString intervalText;
    float duty = 0; // the duty label's Single
    double validity = 0;
    QStringList warnings;
    QString verdict;
};

// The first check that refuses decides which failure the caller sees: registers and hold, then
// validity, then the interval. A refusal by the plausibility check is not a failure here; it
// becomes the verdict's text and the figures are still returned.
Result<InfoFigures> infoFigures(const SampleTable &table, const InfoInputs &in)
{
    const TableInputs &t = in.table;
    if (auto refused = registers::registersAndHoldRefusal(t.atrValue, t.dcrValue, in.hold))
        return *refused;
    const auto validity = ValidityPercent(table, t.count);
    if (!validity)
        return validity.failure();
    // A missing interval text is reported as a fault of the sample count, through
    // SampleCount::notBuildable.
    const auto interval = registers::sampleIntervalText(t.dcrValue, t.atrValue, t.count);
    if (!interval)
        return SampleCount::notBuildable();

    InfoFigures f;
    f.samples = SampleCount(t.count).last() + 1;
    f.pwmHz = timer::pwmFrequency(in.counterHz, t.atrValue);
    // With N = 101 and K = 2 a sine period takes 2 * 2 * 100 = 400 PWM periods, so an f_pwm of
    // 20000 Hz gives 50 Hz.
    f.sineHz = timer::sineFrequency(in.counterHz, t.atrValue, f.samples, in.hold);
    f.intervalText = *interval;
    f.duty = registers::dutyPercentFor(t.atrValue, t.dcrValue);
    f.validity = *validity;
    const PlausibilityVerdict verdict = PlausibilityCheck(PlausibilityInputs{
        .atrValue = t.atrValue,
        .dcrValue = t.dcrValue,
        .dutyPercent = f.duty,
        .periodLength = t.periodLength,
        .sampleInterval = textValue(*interval), // the check reads the box's text, as shown
        .halfWave = true,
        .fullWave = false,
        .count = t.count,
        .symmetric = t.symmetric,
    });
    // Copied whatever the verdict is, so a refused set still shows its warnings.
    f.warnings = verdict.warnings;
    // A played entry below the frequency register passes the window's check, which only
    // warns, but no firmware should take the table as it is.
    f.verdict = !verdict.enableGenerate ? verdict.refusal
        : verdict.playedBelowFrequency  ? QStringLiteral("warned")
                                        : QStringLiteral("passed");
    return f;
}

} // namespace

Result<QString> BuildInfoSheet(const SampleTable &table, const InfoInputs &in)
{
    const auto figures = infoFigures(table, in);
    if (!figures)
        return figures.failure();
    const InfoFigures &f = *figures;
    QString text;
    const auto line = [&text](QLatin1String name, const QString &value) {
        text += name + QLatin1String(": ") + value + QLatin1Char('\n');
    };
    line(QLatin1String("pwm frequency"), registers::outputFrequencyText(in.counterHz, in.table.atrValue)); // Text10
    line(QLatin1String("sine frequency"), formatPicture(f.sineHz, Picture::TwoDecimals));
    line(QLatin1String("sample interval"), f.intervalText);
    line(QLatin1String("duty"), registers::dutyLabelText(f.duty));
    line(QLatin1String("validity"), formatPicture(f.validity, Picture::TwoDecimals));
    for (const QString &warning : f.warnings)
        line(QLatin1String("warning"), warning);
    line(QLatin1String("verdict"), f.verdict);
    return text;
}

Result<QByteArray> BuildInfoJson(const SampleTable &table, const InfoInputs &in)
{
    const auto figures = infoFigures(table, in);
    if (!figures)
        return figures.failure();
    const InfoFigures &f = *figures;
    const TableInputs &t = in.table;
    // Not negative here: infoFigures has already refused a dcrValue below atrValue.
    const int span = t.dcrValue - t.atrValue;
    // QJsonObject keeps its keys sorted, so the order of the inserts does not set the order in the
    // output.
    QJsonObject o;
    o.insert(QStringLiteral("atr"), t.atrValue);
    o.insert(QStringLiteral("dcr"), t.dcrValue);
    o.insert(QStringLiteral("samples"), f.samples);
    o.insert(QStringLiteral("hold"), in.hold);
    o.insert(QStringLiteral("counter_frequency"), jsonNumber(in.counterHz));
    o.insert(QStringLiteral("pwm_frequency"), jsonNumber(f.pwmHz));
    o.insert(QStringLiteral("sine_frequency"), jsonNumber(f.sineHz));
    // The unrounded figures behind Text5 and Label2.
    o.insert(QStringLiteral("sample_interval"), jsonNumber(double(span) / (t.count - 1)));
    // A span of 500 over a period of 1000 ticks gives 50. The factor 100.0 also makes the division
    // one of doubles; in integers the fraction would be lost.
    o.insert(QStringLiteral("duty_percent"), jsonNumber(span * 100.0 / timer::periodTicks(t.atrValue)));
    o.insert(QStringLiteral("validity_percent"), jsonNumber(f.validity));
    o.insert(QStringLiteral("warnings"), QJsonArray::fromStringList(f.warnings));
    o.insert(QStringLiteral("verdict"), f.verdict);
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace vantrel
