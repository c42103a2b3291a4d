#pragma once
// The pictures of "输出仿真": the output over one sine period with the ideal sine of the
// same fundamental, the residual (output minus its fundamental: the carrier ripple and the
// harmonics) in a view that zooms, and the output's spectrum in dB against frequency.
//
// The waveforms hold up to 65,532 PWM periods; they are sampled finely enough to catch the
// ripple's peaks (which lie inside the pulses and the gaps, not on the edges) and reduced
// to the lowest and highest value of each pixel column (columnreduce.h) before drawing.
// The reduction is kept until the data, the view or the width change.

#include "core/sampletable.h"
#include "core/stage.h"
#include "ui/analysis/analysisplots.h"
#include "ui/analysis/columnreduce.h"
#include "ui/analysis/plotaxis.h"

#include <functional>
#include <vector>

// The output over one sine period, as the pictures read it.
struct OutputWave {
    double periodSeconds = 0; // one sine period
    int pwmPeriods = 0;       // PWM periods in it
    double fundamental = 0;   // peak volts of harmonic 1
    double phaseRadians = 0;  // v_1 = fundamental * sin(2 pi t / period + phase)
    // `count` evenly spaced values of v_out from t0 to t1, both included.
    std::function<std::vector<double>(double t0, double t1, int count)> samples;

    bool empty() const { return !samples || !(periodSeconds > 0) || pwmPeriods <= 0; }
    double fundamentalAt(double seconds) const;
};

// A waveform over time, reduced per pixel column; the subclasses choose what is drawn.
class WavePlot : public AnalysisPlot {
    Q_OBJECT
public:
    explicit WavePlot(const QString &title, QWidget *parent = nullptr);
    // Three of these share the dialog with its fields: lower than the analysis pictures.
    QSize minimumSizeHint() const override { return {320, 110}; }
    // New data; the view returns to the whole period. An empty wave shows `message`.
    void setWave(OutputWave wave, const QString &message = {});
    const OutputWave &wave() const { return m_wave; }

    // The time range shown, in seconds from the period's start.
    double viewStart() const { return m_viewStart; }
    double viewEnd() const { return m_viewEnd; }
    // The lowest and highest value drawn in each column of the current view and width
    // (what paintEvent draws): for checking the picture by number.
    const std::vector<ColumnExtent> &columns();
    // Samples taken for the current view: enough for each PWM period's ripple.
    int samplesForView() const;
    // The same for a view of periodsInView PWM periods over `columns` pixel columns: what
    // a worker samples ahead for the whole period at the plot's width (columnCount()).
    static int samplesFor(int columns, double periodsInView);
    int columnCount() const;

protected:
    void setView(double t0, double t1);
    // The residual plot subtracts the fundamental before reducing.
    virtual bool subtractsFundamental() const { return false; }
    virtual void drawExtras(QPainter &, const PlotAxis &, const PlotAxis &, double) { }
    void paintEvent(QPaintEvent *event) override;

    OutputWave m_wave;
    QString m_message;
    double m_viewStart = 0;
    double m_viewEnd = 0;

private:
    std::vector<ColumnExtent> m_columns;
    double m_columnsFrom = 0;
    double m_columnsTo = 0;
    int m_columnsWidth = -1;
    bool m_columnsValid = false;
};

// The output over one sine period (blue band) and the ideal sine of its fundamental (red).
class OutputWavePlot : public WavePlot {
    Q_OBJECT
public:
    explicit OutputWavePlot(QWidget *parent = nullptr);

protected:
    void drawExtras(QPainter &painter, const PlotAxis &x, const PlotAxis &y, double perSecond) override;
};

// Output minus its fundamental. The wheel zooms around the pointer, a drag moves the view,
// a double-click or Home shows the whole period again; + and - zoom, the arrow keys move.
// The y axis fits the values in view, so the carrier ripple fills it once zoomed in.
class RipplePlot : public WavePlot {
    Q_OBJECT
public:
    explicit RipplePlot(QWidget *parent = nullptr);
    // Zooms by `factor` (above 1: in) around the time `at` (seconds); kept between half a
    // PWM period and the whole sine period.
    void zoom(double factor, double at);
    // Moves the view by a fraction of its width (positive: later), within the period.
    void pan(double fraction);
    void showWhole();
    QSize sizeHint() const override { return {640, 220}; }

protected:
    bool subtractsFundamental() const override { return true; }
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    double timeAtPixel(double px) const;
    bool m_dragging = false;
    double m_dragFromX = 0;
    double m_dragFromT0 = 0;
};

// The output's spectrum: each line's peak in dB against the fundamental, on a logarithmic
// frequency axis; the fundamental red, the baseband harmonics blue, the carrier and its
// sidebands orange. Hovering a line shows its order, frequency and volts.
class StageSpectrumPlot : public AnalysisPlot {
    Q_OBJECT
public:
    static constexpr double kFloorDecibels = -160;
    explicit StageSpectrumPlot(QWidget *parent = nullptr);
    QSize minimumSizeHint() const override { return {320, 110}; }
    void setSpectrum(std::vector<vantrel::SpectrumLine> lines, double fundamental, double sineHz, double pwmHz,
                     const QString &message = {});
    const std::vector<vantrel::SpectrumLine> &lines() const { return m_lines; }
    // The line drawn nearest to pixel column px (within a few pixels), or nullptr.
    const vantrel::SpectrumLine *lineNear(double px) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    PlotAxis xAxis() const;
    PlotAxis yAxis() const;
    std::vector<vantrel::SpectrumLine> m_lines;
    double m_fundamental = 0;
    double m_sineHz = 0;
    double m_pwmHz = 0;
    double m_floor = -120;
    QString m_message;
};
