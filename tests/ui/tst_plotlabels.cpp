// The y labels of the analysis pictures stand whole and apart at any height, zoom and font:
// none cut off at the picture's left edge (the ripple's "-0.00262 V" once lost its "-0"),
// none touching its neighbour (a low plot once drew eight labels into a line's height).
// Read from the picture itself: the rows and columns of text in the margin left of the frame.

#include "ui/analysis/analysisplots.h"
#include "ui/analysis/stageplots.h"

#include <QApplication>
#include <QImage>
#include <QTest>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

enum Kind { Ripple, Output, Harmonics };

// The stage's output over one sine period of 20 ms: a 1 V fundamental, 2.62 mV of carrier
// ripple at 2 kHz and a little third harmonic.
OutputWave wave()
{
    OutputWave w;
    w.periodSeconds = 0.02;
    w.pwmPeriods = 40;
    w.fundamental = 1;
    w.phaseRadians = 0;
    w.samples = [](double t0, double t1, int count) {
        std::vector<double> v(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            const double t = count > 1 ? t0 + (t1 - t0) * i / (count - 1) : t0;
            const double phase = 2 * std::numbers::pi * t / 0.02;
            v[std::size_t(i)] =
                std::sin(phase) + 0.00262 * std::sin(40 * phase) + 0.0004 * std::sin(3 * phase) + 0.0011;
        }
        return v;
    };
    return w;
}

template <typename Plot> class Open : public Plot {
public:
    using Plot::plotArea;
};

bool ink(QRgb p)
{
    return qGray(p) < 160;
}

} // namespace

class TestPlotLabels : public QObject {
    Q_OBJECT
private slots:
    void yLabelsWholeAndApart_data();
    void yLabelsWholeAndApart();
};

void TestPlotLabels::yLabelsWholeAndApart_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("height");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<int>("pointSize");
    // Height 0: the plot's own minimum, as a low screen gives it.
    for (const int height : {0, 150, 220, 400})
        for (const double zoom : {1.0, 8.0, 80.0})
            QTest::addRow("ripple, %d px high, zoomed %gx", height, zoom) << int(Ripple) << height << zoom << 0;
    QTest::newRow("ripple zoomed in, a large font") << int(Ripple) << 220 << 80.0 << 14;
    QTest::newRow("ripple, as low as it goes, a large font") << int(Ripple) << 0 << 8.0 << 14;
    for (const int height : {0, 150, 300})
        QTest::addRow("output, %d px high", height) << int(Output) << height << 1.0 << 0;
    for (const int height : {110, 150, 200})
        QTest::addRow("harmonic spectrum, %d px high", height) << int(Harmonics) << height << 1.0 << 0;
}

void TestPlotLabels::yLabelsWholeAndApart()
{
    QFETCH(int, kind);
    QFETCH(int, height);
    QFETCH(double, zoom);
    QFETCH(int, pointSize);
    std::unique_ptr<AnalysisPlot> plot;
    std::function<QRect()> area;
    if (kind == Harmonics) {
        auto *spectrum = new Open<SpectrumPlot>;
        std::vector<double> amplitudes(50, 0);
        for (std::size_t i = 0; i < amplitudes.size(); i += 2)
            amplitudes[i] = std::pow(10.0, -double(i) / 8);
        spectrum->setHarmonics(amplitudes);
        area = [spectrum] { return spectrum->plotArea(); };
        plot.reset(spectrum);
    } else if (kind == Ripple) {
        auto *ripple = new Open<RipplePlot>;
        ripple->setWave(wave());
        ripple->zoom(zoom, 0.0051);
        area = [ripple] { return ripple->plotArea(); };
        plot.reset(ripple);
    } else {
        auto *output = new Open<OutputWavePlot>;
        output->setWave(wave());
        area = [output] { return output->plotArea(); };
        plot.reset(output);
    }
    if (pointSize > 0) {
        QFont font = plot->font();
        font.setPointSize(pointSize);
        plot->setFont(font);
    }
    plot->resize(640, height > 0 ? height : plot->minimumSizeHint().height());
    QImage image(plot->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    plot->render(&image);
    const QRect frame = area();
    const QFontMetrics metrics(plot->font());

    // The margin left of the frame and its tick marks, from half a line above the frame to
    // just below it, where the x labels begin.
    const QRect strip(QPoint(0, frame.top() - metrics.height() / 2 - 1), QPoint(frame.left() - 5, frame.bottom() + 3));
    int leftmost = strip.right() + 1;
    std::vector<bool> inked(std::size_t(strip.bottom() + 1), false);
    for (int y = strip.top(); y <= strip.bottom(); ++y)
        for (int x = strip.left(); x <= strip.right(); ++x)
            if (ink(image.pixel(x, y))) {
                inked[std::size_t(y)] = true;
                leftmost = std::min(leftmost, x);
            }
    QVERIFY2(leftmost >= 2, qPrintable(QStringLiteral("a label reaches column %1").arg(leftmost)));
    // Runs of inked rows: each one label, no taller than a line.
    std::vector<std::pair<int, int>> runs;
    for (int y = strip.top(); y <= strip.bottom(); ++y)
        if (inked[std::size_t(y)]) {
            if (!runs.empty() && runs.back().second == y - 1)
                runs.back().second = y;
            else
                runs.emplace_back(y, y);
        }
    QVERIFY2(runs.size() >= 2, qPrintable(QString::number(runs.size())));
    for (const auto &[from, to] : runs)
        QVERIFY2(to - from + 1 <= metrics.height(),
                 qPrintable(QStringLiteral("labels run together in rows %1 to %2").arg(from).arg(to)));
}

QTEST_MAIN(TestPlotLabels)
#include "tst_plotlabels.moc"
