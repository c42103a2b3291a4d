#include "output/harmonicsreport.h"

#include "core/defaults.h"
#include "core/registers.h"
#include "core/samplecount.h"
#include "core/timer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vantrel {

namespace {

QString thdText(double thdPercent)
{
    // Catches NaN as well as infinity, so no number is ever printed for a missing ratio.
    if (!std::isfinite(thdPercent))
        return QStringLiteral("undefined (no fundamental)");
    return QString::number(thdPercent, 'g', 6) + QStringLiteral(" %");
}

QByteArray compact(const QJsonDocument &document)
{
    // The compact form holds no line break of its own, so each document is exactly one line.
    return document.toJson(QJsonDocument::Compact) + '\n';
}

} // namespace

std::optional<SweepRange> parseSweepRange(const QString &text)
{
    // Decimal digits, leading zeros and all, as the sample count takes them: the value
    // decides. Checked by hand: a regular expression's match that runs out of memory
    // reports no match, which would refuse a good range instead of saying so.
    const auto digits = [](QStringView part) {
        // An empty side must be refused here, since the loop below would pass it: ":5" and "3:"
        // both end up as nullopt.
        if (part.isEmpty())
            return false;
        for (const QChar c : part)
            if (c < u'0' || c > u'9')
                return false;
        return true;
    };
    const qsizetype colon = text.indexOf(u':');
    // Only the first colon splits, so "3:5:7" fails on the second part "5:7". Signs and blanks
    // also fail here, although toInt would accept them.
    if (colon < 0 || !digits(QStringView(text).left(colon)) || !digits(QStringView(text).mid(colon + 1)))
        return std::nullopt;
    bool fromFits = false;
    bool toFits = false;
    // Digits alone can still overflow an int: "99999999999:5" clears fromFits and is refused
    // below, while "003:0101" gives 3 and 101.
    const SweepRange r{text.left(colon).toInt(&fromFits), text.mid(colon + 1).toInt(&toFits)};
    // Equal ends pass, which makes a sweep of a single count.
    if (!fromFits || !toFits || !SampleCount(r.from).keptByCountRule() || !SampleCount(r.to).keptByCountRule()
        || r.from > r.to)
        return std::nullopt;
    return r;
}

// For example 0.1 + 0.2, held as 0.30000000000000004, becomes "0.3" and is read back as 0.3.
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
    // JSON has no infinity or NaN; an explicit null keeps the key, or the place in an array, where
    // a reader expects it.
    return rounded ? QJsonValue(*rounded) : QJsonValue(QJsonValue::Null);
}

std::vector<RankedHarmonic> largestHarmonics(const HarmonicAnalysis &analysis, int count)
{
    std::vector<RankedHarmonic> ranked;
    const double a1 = analysis.purity.fundamental;
    // Without a fundamental there is no level to divide by, so the list stays empty.
    if (a1 == 0)
        return ranked;
    // Index i holds order i + 1, so starting at 1 skips the fundamental and begins with order 2.
    for (std::size_t i = 1; i < analysis.harmonics.size(); ++i) {
        const double a = analysis.harmonics[i];
        // The logarithm of 0 is minus infinity, hence the test. An amplitude of 0.005 against a
        // fundamental of 0.5 gives 20 log10(0.01) = -40 dB.
        if (a > 0)
            ranked.push_back({int(i + 1), 20.0 * std::log10(a / a1)});
    }
    // Being stable, the sort leaves harmonics of equal level in ascending order, so the same table
    // gives the same report.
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
    // The size of the array is also the highest order in it, because its first element is order 1.
    out += QStringLiteral("largest harmonics of 2 to %1 (dB against the fundamental):\n").arg(a.harmonics.size());
    if (largest.empty())
        out += QStringLiteral("  none\n");
    for (const RankedHarmonic &h : largest)
        out += QStringLiteral("  %1: %2 dB\n").arg(h.order, 3).arg(h.decibels, 0, 'f', 2);
    return out;
}

QByteArray analysisJson(const HarmonicAnalysis &a, std::optional<PlaybackFrequencies> frequencies)
{
    // Order n stands at array index n - 1, the fundamental included.
    QJsonArray harmonics;
    for (double h : a.harmonics)
        harmonics.append(jsonNumber(h));
    // QJsonObject keeps its keys sorted, so the order of the inserts does not show in the output.
    QJsonObject o;
    o.insert(QStringLiteral("samples"), a.samples);
    o.insert(QStringLiteral("intervals_per_period"), a.intervalsPerPeriod);
    o.insert(QStringLiteral("fundamental"), jsonNumber(a.purity.fundamental));
    o.insert(QStringLiteral("thd_percent"), jsonNumber(a.purity.thdPercent));
    o.insert(QStringLiteral("dc"), jsonNumber(a.dc));
    o.insert(QStringLiteral("harmonics"), harmonics);
    // Without frequencies the two keys are absent, not null.
    if (frequencies) {
        o.insert(QStringLiteral("pwm_frequency"), jsonNumber(frequencies->pwm));
        o.insert(QStringLiteral("sine_frequency"), jsonNumber(frequencies->sine));
    }
    return compact(QJsonDocument(o));
}

namespace {

// A line's count, a blank, A_1, a blank, the THD and LF: an int and two "%.6g" forms of at
// most 13 characters ("-1.23457e-308").
constexpr qsizetype kLongestSweepLine = 11 + 1 + 13 + 1 + 13 + 1;

// "%.6g" as QString::number(value, 'g', 6) writes it: the digits correctly rounded,
// trailing zeros dropped, a two-digit exponent at least; "inf", "-inf", "nan".
char *putGeneralSlowly(char *out, double value)
{
    if (std::isnan(value))
        return std::copy_n("nan", 3, out);
    return std::to_chars(out, out + 16, value, std::chars_format::general, 6).ptr;
}

// The same, most values worked out directly: |value| times or over an exact power of ten
// is its six leading digits as a number from 100000 to 999999 with an error of at most
// 2^-53 of it, 1.2e-10, so a fraction farther than 1e-6 from a half rounds as the exact
// value does. Near a half, and outside 1e-17 .. 1e19, to_chars decides.
char *putGeneral(char *out, double value)
{
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const double a = std::fabs(value);
    if (!(a >= 1e-17 && a < 1e19))
        return putGeneralSlowly(out, value);
    // The decimal exponent, from the binary one (log10 2 = 0.30103), set right below.
    int e = int(std::floor(double(std::ilogb(a)) * 0.30102999566398120));
    // -1 where the power is beyond the exact ones: the value then goes to to_chars.
    const auto sixDigits = [&](int exponent) {
        const int k = 5 - exponent;
        if (k > 22 || k < -22)
            return -1.0;
        return k >= 0 ? a * kPowers[k] : a / kPowers[-k];
    };
    double scaled = sixDigits(e);
    if (scaled >= 1e6)
        scaled = sixDigits(++e);
    else if (scaled < 1e5)
        scaled = sixDigits(--e);
    if (!(scaled >= 1e5 && scaled < 1e6))
        return putGeneralSlowly(out, value);
    const double whole = std::floor(scaled);
    const double fraction = scaled - whole;
    if (std::fabs(fraction - 0.5) < 1e-6)
        return putGeneralSlowly(out, value);
    int units = int(whole) + (fraction > 0.5 ? 1 : 0);
    if (units == 1000000) {
        units = 100000;
        ++e;
    }
    char digits[6];
    for (int i = 5; i >= 0; --i) {
        digits[i] = char('0' + units % 10);
        units /= 10;
    }
    int length = 6; // without the trailing zeros
    while (length > 1 && digits[length - 1] == '0')
        --length;
    if (value < 0)
        *out++ = '-';
    if (e < -4 || e >= 6) {
        *out++ = digits[0];
        if (length > 1) {
            *out++ = '.';
            out = std::copy_n(digits + 1, length - 1, out);
        }
        *out++ = 'e';
        *out++ = e < 0 ? '-' : '+';
        const int x = std::abs(e);
        if (x < 10)
            *out++ = '0';
        return std::to_chars(out, out + 3, x).ptr;
    }
    if (e >= 0) {
        const int before = e + 1; // digits before the point
        out = std::copy_n(digits, before, out);
        if (length > before) {
            *out++ = '.';
            out = std::copy_n(digits + before, length - before, out);
        }
        return out;
    }
    *out++ = '0';
    *out++ = '.';
    out = std::fill_n(out, -e - 1, '0');
    return std::copy_n(digits, length, out);
}

char *putSweepLine(char *out, const SweepPoint &p)
{
    out = std::to_chars(out, out + 11, p.samples).ptr;
    *out++ = ' ';
    out = putGeneral(out, p.purity.fundamental);
    *out++ = ' ';
    if (std::isfinite(p.purity.thdPercent))
        out = putGeneral(out, p.purity.thdPercent);
    else
        out = std::copy_n("inf", 3, out);
    *out++ = '\n';
    return out;
}

// A JSON number as the JSON writer prints jsonNumber(value): null where not finite; the
// nearest double to the 12-digit decimal, an integer below 2^53 in integer digits (-0 as 0),
// any other in the shortest digits that read back to it, fixed or with an exponent,
// whichever is shorter (fixed on a tie; the exponent of two digits at least).
char *putJsonNumber(char *out, double value)
{
    if (!std::isfinite(value))
        return std::copy_n("null", 4, out);
    char twelve[32];
    const char *end = std::to_chars(twelve, twelve + sizeof twelve, value, std::chars_format::general, 12).ptr;
    double rounded = 0;
    std::from_chars(twelve, end, rounded);
    if (rounded == std::floor(rounded) && std::abs(rounded) <= 9007199254740992.0)
        return std::to_chars(out, out + 20, (long long)rounded).ptr;
    char fixed[352];
    char scientific[32];
    const char *fixedEnd = std::to_chars(fixed, fixed + sizeof fixed, rounded, std::chars_format::fixed).ptr;
    const char *scientificEnd =
        std::to_chars(scientific, scientific + sizeof scientific, rounded, std::chars_format::scientific).ptr;
    if (fixedEnd - fixed <= scientificEnd - scientific)
        return std::copy(static_cast<const char *>(fixed), fixedEnd, out);
    return std::copy(static_cast<const char *>(scientific), scientificEnd, out);
}

// The longest number putJsonNumber forms here: A_1 and the THD are 12 digits at most, with
// a sign, a point and an exponent, or fixed with up to four zeros after the point.
constexpr qsizetype kLongestJsonNumber = 1 + 12 + 1 + 5 + 4;
// '[' or ',', the three keys with their number (the count an int) and '}', and "]\n".
constexpr qsizetype kLongestJsonElement = 1 + 15 + kLongestJsonNumber + 11 + 11 + 15 + kLongestJsonNumber + 1 + 2;

} // namespace

SweepRows::SweepRows(std::vector<SweepPoint> points, bool json) : m_points(std::move(points)), m_json(json) { }

Result<SweepRows> SweepRows::of(const TableInputs &in, SweepRange range, bool json)
{
    auto points = SweepSampleCounts(in, range.from, range.to);
    if (!points)
        return points.failure();
    return SweepRows(std::move(points).value(), json);
}

qsizetype SweepRows::longestRow() const
{
    return m_json ? kLongestJsonElement : kLongestSweepLine;
}

qsizetype SweepRows::bytesLeftAtMost() const
{
    if (m_json && m_points.empty())
        return m_next == 0 ? 3 : 0;
    return qsizetype(m_points.size() - m_next) * longestRow();
}

// Point `index` as its line, or as its element of the array with what goes before it
// ('[' or ',') and, for the last, the array's end and the line end.
char *SweepRows::put(char *out, std::size_t index) const
{
    if (!m_json)
        return putSweepLine(out, m_points[index]);
    const SweepPoint &p = m_points[index];
    *out++ = index == 0 ? '[' : ',';
    out = std::copy_n("{\"fundamental\":", 15, out);
    out = putJsonNumber(out, p.purity.fundamental);
    out = std::copy_n(",\"samples\":", 11, out);
    out = std::to_chars(out, out + 11, p.samples).ptr;
    out = std::copy_n(",\"thd_percent\":", 15, out);
    out = putJsonNumber(out, p.purity.thdPercent);
    *out++ = '}';
    if (index + 1 == m_points.size()) {
        *out++ = ']';
        *out++ = '\n';
    }
    return out;
}

qsizetype SweepRows::next(char *out, qsizetype room)
{
    char *const start = out;
    if (m_json && m_points.empty()) {
        if (m_next > 0 || room < 3)
            return 0;
        m_next = 1;
        return std::copy_n("[]\n", 3, out) - start;
    }
    const qsizetype longest = longestRow();
    // Each line straight into out while a longest one still fits, then through a line of
    // its own to see whether it fits what is left.
    while (m_next < m_points.size()) {
        const qsizetype left = room - (out - start);
        if (left >= longest) {
            out = put(out, m_next);
        } else {
            char line[std::max(kLongestSweepLine, kLongestJsonElement)];
            const qsizetype length = put(line, m_next) - line;
            if (length > left)
                break;
            out = std::copy_n(line, length, out);
        }
        ++m_next;
    }
    return out - start;
}

QString sweepLines(const std::vector<SweepPoint> &points)
{
    SweepRows rows(points);
    QByteArray bytes;
    bytes.resize(rows.bytesLeftAtMost()); // uninitialised, cut to size
    bytes.truncate(rows.next(bytes.data(), bytes.size()));
    return QString::fromLatin1(bytes);
}

QByteArray sweepJson(const std::vector<SweepPoint> &points)
{
    SweepRows rows(points, true);
    QByteArray bytes;
    bytes.resize(rows.bytesLeftAtMost()); // uninitialised, cut to size
    bytes.truncate(rows.next(bytes.data(), bytes.size()));
    return bytes;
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
    auto points = SweepSampleCounts(in, range.from, range.to);
    if (!points)
        return points.failure();
    if (json)
        return sweepJson(*points);
    SweepRows rows(std::move(points).value());
    QByteArray bytes;
    bytes.resize(rows.bytesLeftAtMost()); // uninitialised, cut to size
    bytes.truncate(rows.next(bytes.data(), bytes.size()));
    return bytes;
}

} // namespace vantrel
