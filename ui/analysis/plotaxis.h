#pragma once
// The arithmetic of one axis of the analysis pictures, apart from any painting so that it
// can be checked number by number: where a value lands between two pixel positions, on a
// linear or a logarithmic scale, and which values carry tick marks.

#include <QString>
#include <vector>

class PlotAxis {
public:
    enum class Scale { Linear, Logarithmic };

    // low maps to pixelLow and high to pixelHigh (either may be the larger, so a y axis
    // can grow upwards). A logarithmic axis needs 0 < low < high; a linear one low < high.
    // Ranges that break this are widened to something drawable.
    PlotAxis(double low, double high, double pixelLow, double pixelHigh, Scale scale = Scale::Linear);

    double low() const { return m_low; }
    double high() const { return m_high; }
    Scale scale() const { return m_scale; }

    // Values outside the range map outside the pixel range; a logarithmic axis maps values
    // at or below 0 to its low end.
    double toPixel(double value) const;
    bool contains(double value) const { return value >= m_low && value <= m_high; }

    // Labelled ticks: on a linear axis multiples of 1, 2 or 5 times a power of ten, about
    // maxTicks of them; on a logarithmic axis the powers of ten, with 2 and 5 times them
    // added while that keeps the count at or below maxTicks.
    // A linear axis given a step keeps to its multiples instead (degrees in steps of 45).
    std::vector<double> majorTicks(int maxTicks = 8) const;
    void setStep(double step) { m_step = step; }
    // Logarithmic only: 2 to 9 times each power of ten that are not major ticks.
    std::vector<double> minorTicks(int maxTicks = 8) const;

    // A tick's text: as short as the value allows, no exponent between 1e-4 and 1e6.
    static QString label(double value);
    // The texts of one axis's ticks in one number form: without an exponent while every tick
    // lies between 1e-4 and 1e9 (0 aside), so that "1000000" stands beside "100000" and not
    // "1e+06"; otherwise each with one.
    static std::vector<QString> labels(const std::vector<double> &ticks);

private:
    double position(double value) const; // 0 at low, 1 at high
    double m_low;
    double m_high;
    double m_pixelLow;
    double m_pixelHigh;
    Scale m_scale;
    double m_step = 0; // 0: chosen from maxTicks
};

// A unit of time for an axis that spans `seconds`: the largest of s, ms, µs and ns in which
// the span is at least `atLeast` (1: a period's length; 10: a zoomed view, whose ticks are
// then whole numbers of the unit), and the factor from seconds to it.
struct TimeUnit {
    double perSecond;
    QString name;
};
TimeUnit timeUnitFor(double seconds, double atLeast = 1);
