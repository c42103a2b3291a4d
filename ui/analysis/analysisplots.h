#pragma once
// The three pictures of the harmonic analysis. Each setter stores its data and asks for a
// repaint; paintEvent only reads. The axis arithmetic is PlotAxis (plotaxis.h).

#include "core/harmonics.h"

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPolygonF>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class PlotAxis;

// The colours every picture of the analyses shares: the wave the table makes (its staircase,
// the stage's output) and the ideal sine it is held against.
namespace plotColours {
inline const QColor wave(0, 70, 160);
inline const QColor ideal(210, 60, 40);
} // namespace plotColours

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
// The picture is drawn once for its table, axis, size and font and shown from then on. A
// table of many steps is stroked on a worker thread (tens of milliseconds at 32767 samples):
// until that picture is in, the plot shows the same frame with the staircase reduced to what
// each pixel column holds, so no paint waits for the stroke.
class StaircasePlot : public AnalysisPlot {
    Q_OBJECT
public:
    explicit StaircasePlot(QWidget *parent = nullptr);
    ~StaircasePlot() override;
    // The first half wave in units of the span; empty shows nothing.
    void setHalfWave(std::vector<double> halfWave);
    // The x axis in sample intervals (0 to M), in time over one sine period of
    // periodSeconds, or in degrees of the sine (0 to 360). A time axis without a finite
    // positive period falls back to intervals.
    void setXAxis(PeriodAxis axis, double periodSeconds);
    PeriodAxis xAxis() const { return m_axis; }
    // The x axis's title as drawn ("采样间隔", "时间 (ms)", "角度 (°)").
    QString xTitle() const;
    // True while the last picture asked for is still being stroked on the worker thread
    // (the plot then shows its reduced staircase); pictureDrawn() follows when it is in.
    bool isDrawing() const { return m_stroking != nullptr; }

    // Tables of up to this many intervals a period are stroked at once, in the paint.
    static constexpr int kStrokedInPaint = 4096;

signals:
    void pictureDrawn();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // What the frame, the axes and the ideal sine are drawn from.
    struct FrameKey {
        quint64 version = 0; // moves on with the axis and the font
        int intervals = 0;
        QSize size;
        qreal dpr = 0;
        bool operator==(const FrameKey &) const = default;
    };
    struct Key {
        quint64 table = 0; // moves on with every table
        FrameKey frame;
        bool operator==(const Key &) const = default;
    };
    struct Stairs; // the staircase in the picture's coordinates, for any thread to stroke
    struct Stroke;
    Key currentKey() const;
    // The white frame and the axes, kept for the next table of the same count; `stairs` is
    // set when the table has steps to stroke on it (the ideal sine and the staircase).
    QImage drawBackground(std::optional<Stairs> &stairs);
    void startStroke(QImage background, const Stairs &stairs, const Key &key);
    void strokeFinished();

    std::vector<double> m_half;
    PeriodAxis m_axis = PeriodAxis::Intervals;
    double m_periodSeconds = 0;
    quint64 m_tableVersion = 1;
    quint64 m_frameVersion = 1;
    QImage m_background; // the frame for m_backgroundKey, kept for the next table of its count
    FrameKey m_backgroundKey;
    QImage m_shown; // the picture for m_shownKey, or while its stroke runs its frame
    Key m_shownKey;
    bool m_shownExact = false; // false: sine and staircase are shown reduced over m_shown
    QPolygonF m_reduced;
    QPainterPath m_reducedIdeal;
    std::unique_ptr<Stroke> m_stroking; // the stroke running on the worker, at most one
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
    // No points show `message`, or "没有数据" without one.
    void setSweep(std::vector<vantrel::SweepPoint> points, int markedCount, double markedThdPercent,
                  const QString &message = {});

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<vantrel::SweepPoint> m_points;
    int m_markedCount = 0;
    double m_markedThd = 0;
    QString m_message;
};
