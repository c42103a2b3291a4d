#include "output/harmonicsreport.h"

#include "core/defaults.h"
#include "core/registers.h"
#include "core/samplecount.h"
#include "core/timer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

QString thdText(double thdPercent)
{
    if (!std::isfinite(thdPercent))
        return QStringLiteral("undefined (no fundamental)");
    return QString::number(thdPercent, 'g', 6) + QStringLiteral(" %");
}

QByteArray compact(const QJsonDocument &document)
{
    return document.toJson(QJsonDocument::Compact) + '\n';
}

} // namespace

std::optional<SweepRange> parseSweepRange(const QString &text)
{
    // Decimal digits, leading zeros and all, as the sample count takes them: the value
    // decides. Checked by hand: a regular expression's match that runs out of memory
    // reports no match, which would refuse a good range instead of saying so.
    const auto digits = [](QStringView part) {
        if (part.isEmpty())
            return false;
        for (const QChar c : part)
            if (c < u'0' || c > u'9')
                return false;
        return true;
    };
    const qsizetype colon = text.indexOf(u':');
    if (colon < 0 || !digits(QStringView(text).left(colon)) || !digits(QStringView(text).mid(colon + 1)))
        return std::nullopt;
    bool fromFits = false;
    bool toFits = false;
    const SweepRange r{text.left(colon).toInt(&fromFits), text.mid(colon + 1).toInt(&toFits)};
    if (!fromFits || !toFits || !SampleCount(r.from).keptByCountRule() || !SampleCount(r.to).keptByCountRule()
        || r.from > r.to)
        return std::nullopt;
    return r;
}

std::optional<double> twelveDigits(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // The decimal form with 12 significant digits, read back: the nearest double to it,
    // which the JSON writer's shortest form then prints with at most those 12 digits.
    return QString::number(value, 'g', 12).toDouble();
}

QJsonValue jsonNumber(double value)
{
    const auto rounded = twelveDigits(value);
    return rounded ? QJsonValue(*rounded) : QJsonValue(QJsonValue::Null);
}

std::vector<RankedHarmonic> largestHarmonics(const HarmonicAnalysis &analysis, int count)
{
    std::vector<RankedHarmonic> ranked;
    const double a1 = analysis.purity.fundamental;
    if (a1 == 0)
        return ranked;
    for (std::size_t i = 1; i < analysis.harmonics.size(); ++i) {
        const double a = analysis.harmonics[i];
        if (a > 0)
            ranked.push_back({int(i + 1), 20.0 * std::log10(a / a1)});
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const RankedHarmonic &x, const RankedHarmonic &y) { return x.decibels > y.decibels; });
    if (ranked.size() > std::size_t(count))
        ranked.resize(std::size_t(count));
    return ranked;
}

QString analysisReport(const HarmonicAnalysis &a, std::optional<PlaybackFrequencies> frequencies)
{
    QString out;
    out += QStringLiteral("Harmonic analysis of the table alone (not of the PWM carrier, not of the filter)\n");
    out += QStringLiteral("samples N:              %1\n").arg(a.samples);
    out += QStringLiteral("intervals per period M: %1\n").arg(a.intervalsPerPeriod);
    if (frequencies) {
        out += QStringLiteral("pwm frequency:          %1 Hz\n").arg(QString::number(frequencies->pwm, 'g', 9));
        out += QStringLiteral("sine frequency:         %1 Hz\n").arg(QString::number(frequencies->sine, 'g', 9));
    }
    out +=
        QStringLiteral("fundamental A_1:        %1 of the span\n").arg(QString::number(a.purity.fundamental, 'g', 6));
    out += QStringLiteral("THD:                    %1\n").arg(thdText(a.purity.thdPercent));
    const auto largest = largestHarmonics(a, 5);
    out += QStringLiteral("largest harmonics of 2 to %1 (dB against the fundamental):\n").arg(a.harmonics.size());
    if (largest.empty())
        out += QStringLiteral("  none\n");
    for (const RankedHarmonic &h : largest)
        out += QStringLiteral("  %1: %2 dB\n").arg(h.order, 3).arg(h.decibels, 0, 'f', 2);
    return out;
}

QByteArray analysisJson(const HarmonicAnalysis &a, std::optional<PlaybackFrequencies> frequencies)
{
    QJsonArray harmonics;
    for (double h : a.harmonics)
        harmonics.append(jsonNumber(h));
    QJsonObject o;
    o.insert(QStringLiteral("samples"), a.samples);
    o.insert(QStringLiteral("intervals_per_period"), a.intervalsPerPeriod);
    o.insert(QStringLiteral("fundamental"), jsonNumber(a.purity.fundamental));
    o.insert(QStringLiteral("thd_percent"), jsonNumber(a.purity.thdPercent));
    o.insert(QStringLiteral("dc"), jsonNumber(a.dc));
    o.insert(QStringLiteral("harmonics"), harmonics);
    if (frequencies) {
        o.insert(QStringLiteral("pwm_frequency"), jsonNumber(frequencies->pwm));
        o.insert(QStringLiteral("sine_frequency"), jsonNumber(frequencies->sine));
    }
    return compact(QJsonDocument(o));
}

QString sweepLines(const std::vector<SweepPoint> &points)
{
    QString out;
    out.reserve(qsizetype(points.size()) * 24);
    for (const SweepPoint &p : points) {
        out += QString::number(p.samples) + u' ' + QString::number(p.purity.fundamental, 'g', 6) + u' '
            + (std::isfinite(p.purity.thdPercent) ? QString::number(p.purity.thdPercent, 'g', 6)
                                                  : QStringLiteral("inf"))
            + u'\n';
    }
    return out;
}

QByteArray sweepJson(const std::vector<SweepPoint> &points)
{
    QJsonArray array;
    for (const SweepPoint &p : points) {
        QJsonObject o;
        o.insert(QStringLiteral("samples"), p.samples);
        o.insert(QStringLiteral("fundamental"), jsonNumber(p.purity.fundamental));
        o.insert(QStringLiteral("thd_percent"), jsonNumber(p.purity.thdPercent));
        array.append(o);
    }
    return compact(QJsonDocument(array));
}

Result<QByteArray> AnalysisOutput(const TableInputs &in, double counterHz, int hold, bool json)
{
    if (in.atrValue < 0 || in.atrValue > registers::kFrequencyCeiling)
        return Failure{Fault::ValueOutOfRange,
                       QStringLiteral("ATRHL must lie between 0 and %1").arg(registers::kFrequencyCeiling)};
    if (hold < defaults::kHoldMinimum || hold > defaults::kHoldMaximum || !(counterHz > 0) || !std::isfinite(counterHz))
        return Failure{Fault::ValueOutOfRange,
                       QStringLiteral("the counter must be above 0 Hz and the hold from %1 to %2")
                           .arg(defaults::kHoldMinimum)
                           .arg(defaults::kHoldMaximum)};
    const auto table = BuildSampleTable(in);
    if (!table)
        return table.failure();
    return AnalysisOutputOf(*table, in, counterHz, hold, json);
}

Result<QByteArray> AnalysisOutputOf(const SampleTable &table, const TableInputs &in, double counterHz, int hold,
                                    bool json)
{
    const auto analysis = AnalyseHarmonics(table, in.atrValue, in.dcrValue);
    if (!analysis)
        return analysis.failure();
    const PlaybackFrequencies f{timer::pwmFrequency(counterHz, in.atrValue),
                                timer::sineFrequency(counterHz, in.atrValue, analysis->samples, hold)};
    return json ? analysisJson(*analysis, f) : analysisReport(*analysis, f).toUtf8();
}

Result<QByteArray> SweepOutput(const TableInputs &in, SweepRange range, bool json)
{
    const auto points = SweepSampleCounts(in, range.from, range.to);
    if (!points)
        return points.failure();
    return json ? sweepJson(*points) : sweepLines(*points).toUtf8();
}

} // namespace vantrel
