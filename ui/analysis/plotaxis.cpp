/*
 * Turns a value range and a pixel range into positions, tick values and tick texts for one axis.
 * The constructor repairs the range once, and the position and tick arithmetic then relies on low
 * < high, with low above 0 on a logarithmic axis. Major ticks are chosen first, and minor ticks
 * are whatever candidates they leave over. Tick values pass through one rounding step, so that
 * equal ticks compare equal and print short.
 */
#include "ui/analysis/plotaxis.h"

#include <algorithm>
#include <cmath>

PlotAxis::PlotAxis(double low, double high, double pixelLow, double pixelHigh, Scale scale)
    : m_low(low), m_high(high), m_pixelLow(pixelLow), m_pixelHigh(pixelHigh), m_scale(scale)
{
    // NaN makes every comparison below false and would slip through them, so non-finite ends are
    // replaced first, by 1 to 2 (logarithmic) or 0 to 1 (linear).
    if (!std::isfinite(m_low) || !std::isfinite(m_high)) {
        m_low = scale == Scale::Logarithmic ? 1 : 0;
        m_high = m_low + 1;
    }
    if (m_scale == Scale::Logarithmic) {
        if (m_high <= 0)
            m_high = 1;
        // The upper end is positive by now, so a tenth of it is a valid lower end: -5 to 100
        // becomes 10 to 100.
        if (m_low <= 0 || m_low >= m_high)
            m_low = m_high / 10;
    } else if (m_low >= m_high) {
        // An empty or reversed range grows upwards from its low end: 5 to 5 becomes 5 to 10, and 0
        // to 0 becomes 0 to 1.
        m_high = m_low + (m_low == 0 ? 1 : std::abs(m_low));
    }
}

double PlotAxis::position(double value) const
{
    if (m_scale == Scale::Logarithmic) {
        if (value <= 0)
            return 0;
        return (std::log10(value) - std::log10(m_low)) / (std::log10(m_high) - std::log10(m_low));
    }
    return (value - m_low) / (m_high - m_low);
}

double PlotAxis::toPixel(double value) const
{
    return m_pixelLow + position(value) * (m_pixelHigh - m_pixelLow);
}

namespace {

// A tick value such as 0.30000000000000004 is shown and compared as 0.3.
double tidy(double value)
{
    return value == 0 ? 0 : std::stod(QString::number(value, 'g', 12).toStdString());
}

} // namespace

std::vector<double> PlotAxis::majorTicks(int maxTicks) const
{
    // At least two, because the linear branch divides by maxTicks - 1.
    maxTicks = std::max(2, maxTicks);
    std::vector<double> ticks;
    if (m_scale == Scale::Logarithmic) {
        const int first = int(std::floor(std::log10(m_low)));
        const int last = int(std::ceil(std::log10(m_high)));
        // The densest set that fits wins. From 1 to 1000 with 8 ticks, {1, 2, 5} gives 10 values,
        // so {1, 3} with its 7 is kept. The bare powers of ten are kept even when they exceed
        // maxTicks.
        for (const std::vector<double> &multiples :
             {std::vector<double>{1, 2, 5}, std::vector<double>{1, 3}, std::vector<double>{1}}) {
            ticks.clear();
            for (int e = first; e <= last; ++e)
                for (double m : multiples) {
                    const double v = tidy(m * std::pow(10.0, e));
                    if (contains(v))
                        ticks.push_back(v);
                }
            if (int(ticks.size()) <= maxTicks)
                break;
        }
        return ticks;
    }
    // The step is rounded up to 1, 2, 5 or 10 times a power of ten: 0 to 10 with 8 ticks gives
    // rough = 1.43 and so a step of 2.
    const double rough = (m_high - m_low) / (maxTicks - 1);
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    double step = magnitude * 10;
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * magnitude >= rough) {
            step = m * magnitude;
            break;
        }
    // A set step may exceed maxTicks up to fourfold; beyond that the computed step stays.
    if (m_step > 0 && (m_high - m_low) / m_step <= 4 * maxTicks)
        step = m_step;
    // The tolerance of 1e-9 steps keeps a last tick that summing pushed just past the end, and
    // turns a near-zero remainder into 0.
    for (double v = std::ceil(m_low / step) * step; v <= m_high + step * 1e-9; v += step)
        ticks.push_back(tidy(std::abs(v) < step * 1e-9 ? 0 : v));
    return ticks;
}

std::vector<double> PlotAxis::minorTicks(int maxTicks) const
{
    std::vector<double> ticks;
    if (m_scale != Scale::Logarithmic)
        return ticks;
    // Needs the maxTicks given to majorTicks(), or the two sets would overlap or leave gaps.
    const std::vector<double> major = majorTicks(maxTicks);
    const int first = int(std::floor(std::log10(m_low)));
    const int last = int(std::ceil(std::log10(m_high)));
    for (int e = first; e <= last; ++e)
        for (int m = 2; m <= 9; ++m) {
            const double v = tidy(m * std::pow(10.0, e));
            if (contains(v) && std::find(major.begin(), major.end(), v) == major.end())
                ticks.push_back(v);
        }
    return ticks;
}

QString PlotAxis::label(double value)
{
    if (value == 0)
        return QStringLiteral("0");
    const double magnitude = std::abs(value);
    if (magnitude < 1e-4 || magnitude >= 1e6)
        return QString::number(value, 'g', 3);
    // Decimals for three significant digits: 0.025 gets four, "0.0250", trimmed below to "0.025".
    QString text = QString::number(value, 'f', std::max(0, int(-std::floor(std::log10(magnitude))) + 2));
    // Only zeros after a decimal point may go, or "100" would shrink to "1".
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text;
}

namespace {

// "1e-05", "2.5e-05", "1e-04": three significant digits at most, the exponent always.
QString withExponent(double value)
{
    QString text = QString::number(value, 'e', 2);
    const qsizetype e = text.indexOf(u'e');
    QString mantissa = text.left(e);
    while (mantissa.endsWith(u'0'))
        mantissa.chop(1);
    if (mantissa.endsWith(u'.'))
        mantissa.chop(1);
    return mantissa + text.mid(e);
}

} // namespace

std::vector<QString> PlotAxis::labels(const std::vector<double> &ticks)
{
    const bool plain = std::all_of(ticks.begin(), ticks.end(), [](double v) {
        const double magnitude = std::abs(v);
        return v == 0 || (magnitude >= 1e-4 && magnitude < 1e9);
    });
    std::vector<QString> texts;
    texts.reserve(ticks.size());
    for (const double v : ticks) {
        const double magnitude = std::abs(v);
        // label() would switch to an exponent from 1e6 on.
        if (plain && magnitude >= 1e6)
            texts.push_back(QString::number(v, 'f', 0));
        else if (!plain && v != 0)
            texts.push_back(withExponent(v));
        else
            texts.push_back(label(v));
    }
    return texts;
}

TimeUnit timeUnitFor(double seconds, double atLeast)
{
    if (!std::isfinite(seconds) || seconds >= atLeast)
        return {1, QStringLiteral("s")};
    if (seconds * 1e3 >= atLeast)
        return {1e3, QStringLiteral("ms")};
    if (seconds * 1e6 >= atLeast)
        return {1e6, QStringLiteral("µs")};
    // Also the fallback for spans too short even in nanoseconds.
    return {1e9, QStringLiteral("ns")};
}
