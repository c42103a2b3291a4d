#pragma once
// The three pictures of the harmonic analysis. Each setter stores its data and asks for a
// repaint; paintEvent only reads. The axis arithmetic is PlotAxis (plotaxis.h).

#include "core/harmonics.h"

#include <QImage>
#include <QWidget>
#include <vector>

class PlotAxis;

// A titled frame with axes; the subclasses draw their data inside plotArea().
class AnalysisPlot : public QWidget {
    Q_OBJECT
public:
    explicit AnalysisPlot(const QString &title, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {640, 200}; }
    QSize minimumSizeHint() const override { return {360, 150}; }
    const QString &title() const { return m_title; }

protected:
    QRect plotArea() const;
    // Frame, grid, ticks and their labels; yUnit follows each y label ("%").
    void drawAxes(QPainter &painter, const PlotAxis &x, const PlotAxis &y, const QString &xTitle,
                  const QString &yUnit) const;
    void drawMessage(QPainter &painter, const QString &text) const;

private:
    QString m_title;
};

// What the x axis of a picture of one sine period counts.
enum class PeriodAxis { Intervals, Time, Degrees };

// One period of the staircase the table plays, over the ideal sine of the span's height.
class StaircasePlot : public AnalysisPlot {
    Q_OBJECT
public:
    explicit StaircasePlot(QWidget *parent = nullptr);
    // The first half wave in units of the span; empty shows nothing.
    void setHalfWave(std::vector<double> halfWave);
    // The x axis in sample intervals (0 to M), in time over one sine period of
    // periodSeconds, or in degrees of the sine (0 to 360). A time axis without a finite
    // positive period falls back to intervals.
    void setXAxis(PeriodAxis axis, double periodSeconds);
    PeriodAxis xAxis() const { return m_axis; }
    // The x axis's title as drawn ("采样间隔", "时间 (ms)", "角度 (°)").
    QString xTitle() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void paintPicture(QPainter &painter);

    std::vector<double> m_half;
    PeriodAxis m_axis = PeriodAxis::Intervals;
    double m_periodSeconds = 0;
    QImage m_picture; // what paintPicture drew for m_half and the axis at this size; null: to be drawn
};

// Harmonics 1 to 50 as bars, in dB against the fundamental.
class SpectrumPlot : public AnalysisPlot {
    Q_OBJECT
public:
    static constexpr double kFloorDecibels = -140;
    explicit SpectrumPlot(QWidget *parent = nullptr);
    void setHarmonics(std::vector<double> amplitudes);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<double> m_amplitudes;
};

// THD against the sample count, both axes logarithmic, the table's own count marked.
class SweepPlot : public AnalysisPlot {
    Q_OBJECT
public:
    explicit SweepPlot(QWidget *parent = nullptr);
    void setSweep(std::vector<vantrel::SweepPoint> points, int markedCount, double markedThdPercent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<vantrel::SweepPoint> m_points;
    int m_markedCount = 0;
    double m_markedThd = 0;
};
