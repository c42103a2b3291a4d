// The staircase picture of the analysis dialog is drawn once per table and size and shown
// from then on: a new table, a new size or a new font must each draw it afresh, as a
// picture that never drew anything before draws it. A table of many steps is stroked on a
// worker thread; meanwhile the plot shows its staircase reduced to pixel columns, and the
// picture that finally shows is the one with every step stroked, for the table and size
// asked for last.

#include "tests/tablefixture.h"

#include "core/harmonics.h"
#include "ui/analysis/analysisplots.h"
#include "ui/analysis/plotaxis.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

std::vector<double> halfWaveOf(int count, int dcr = 4095)
{
    return vantrel::StaircaseHalfWave(fixture::tableOf(0, dcr, count, true), 0, dcr);
}

// What the plot shows now, pixel for pixel at its device pixel ratio.
QImage shown(StaircasePlot &plot)
{
    const qreal dpr = plot.devicePixelRatioF();
    QImage image((QSizeF(plot.size()) * dpr).toSize(), QImage::Format_RGB32);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::black);
    plot.render(&image);
    return image;
}

// What the plot shows once any stroke it started is in.
QImage finished(StaircasePlot &plot)
{
    shown(plot); // asks for the picture
    if (plot.isDrawing()) {
        QSignalSpy drawn(&plot, &StaircasePlot::pictureDrawn);
        if (!drawn.wait(20000))
            qWarning("the stroke did not come in");
    }
    return shown(plot);
}

// A picture that has drawn nothing before.
QImage fresh(const std::vector<double> &half, const QSize &size, const QFont &font = QFont())
{
    StaircasePlot plot;
    plot.setFont(font);
    plot.resize(size);
    plot.setHalfWave(half);
    return finished(plot);
}

class Frame : public StaircasePlot {
public:
    using AnalysisPlot::plotArea;
};

// The picture in degrees with every step stroked: the frame and axes of a plot without data
// (an axis in degrees does not depend on the count), the ideal sine over it, then each value
// held for one interval, interval k + N - 1 holding -y_k.
QImage everyStepStroked(const std::vector<double> &half, const QSize &size)
{
    Frame frame;
    frame.setXAxis(PeriodAxis::Degrees, 0);
    frame.resize(size);
    QImage image = shown(frame);
    const QRect area = frame.plotArea();
    const PlotAxis x(0, 360, area.left(), area.right());
    const PlotAxis y(-1.2, 1.2, area.bottom(), area.top());
    const int M = int(2 * half.size());
    const auto px = [&](double interval) { return x.toPixel(interval * (360.0 / M)); };

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(area);
    QPainterPath ideal;
    const int steps = std::max(200, area.width());
    for (int i = 0; i <= steps; ++i) {
        const double t = double(M) * i / steps;
        const QPointF p(px(t), y.toPixel(std::sin(2 * std::numbers::pi * t / M)));
        i == 0 ? ideal.moveTo(p) : ideal.lineTo(p);
    }
    painter.setPen(QPen(QColor(210, 60, 40), 1.5));
    painter.drawPath(ideal);
    QPainterPath stairs;
    for (int k = 0; k < M; ++k) {
        const int P = int(half.size());
        const double v = y.toPixel(k < P ? half[std::size_t(k)] : -half[std::size_t(k - P)]);
        k == 0 ? stairs.moveTo(px(k), v) : stairs.lineTo(px(k), v);
        stairs.lineTo(px(k + 1), v);
    }
    painter.setPen(QPen(QColor(0, 70, 160), 1.2));
    painter.drawPath(stairs);
    return image;
}

// Rows of the staircase's own blue in one device column, first and last; -1 for none.
std::pair<int, int> blueRows(const QImage &image, int column)
{
    int first = -1, last = -1;
    for (int row = 0; row < image.height(); ++row) {
        const QRgb p = image.pixel(column, row);
        if (qBlue(p) - qRed(p) > 60) {
            if (first < 0)
                first = row;
            last = row;
        }
    }
    return {first, last};
}

} // namespace

class TestAnalysisPlots : public QObject {
    Q_OBJECT
private slots:
    void staircaseRedrawnWhenItsInputsChange()
    {
        const auto small = halfWaveOf(21), large = halfWaveOf(32767);
        StaircasePlot plot;
        plot.resize(640, 200);
        plot.setHalfWave(small);
        const QImage first = finished(plot);
        QCOMPARE(first, fresh(small, plot.size()));
        QCOMPARE(shown(plot), first); // shown again as it was

        plot.setHalfWave(large);
        const QImage second = finished(plot);
        QVERIFY(second != first);
        QCOMPARE(second, fresh(large, plot.size()));

        plot.resize(800, 260);
        QCOMPARE(finished(plot), fresh(large, plot.size()));

        QFont font = plot.font();
        font.setPointSizeF(font.pointSizeF() * 1.5);
        plot.setFont(font);
        QCOMPARE(finished(plot), fresh(large, plot.size(), font));

        plot.setHalfWave({});
        QCOMPARE(shown(plot), fresh({}, plot.size(), font));
    }

    // Small tables are stroked in the paint, larger ones on the worker; either way the
    // picture that shows is every step stroked.
    void everyStepIsStroked_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QSize>("size");
        QTest::newRow("start-up 21") << 21 << QSize(640, 200);
        // N samples make a period of 2 (N - 1) intervals.
        QTest::newRow("largest stroked in the paint") << StaircasePlot::kStrokedInPaint / 2 + 1 << QSize(640, 200);
        QTest::newRow("smallest stroked on the worker") << StaircasePlot::kStrokedInPaint / 2 + 2 << QSize(640, 200);
        QTest::newRow("largest") << 32767 << QSize(640, 200);
        QTest::newRow("largest, smallest plot") << 32767 << QSize(360, 150);
    }
    void everyStepIsStroked()
    {
        QFETCH(int, count);
        QFETCH(QSize, size);
        const auto half = halfWaveOf(count);
        StaircasePlot plot;
        plot.setXAxis(PeriodAxis::Degrees, 0);
        plot.resize(size);
        plot.setHalfWave(half);
        shown(plot);
        QCOMPARE(plot.isDrawing(), 2 * std::size_t(count - 1) > std::size_t(StaircasePlot::kStrokedInPaint));
        QCOMPARE(finished(plot), everyStepStroked(half, size));
        QVERIFY(!plot.isDrawing());
    }

    // While the stroke runs the plot shows the staircase in the same place: in each pixel
    // column the reduced staircase's blue spans the rows the stroked one's does, to a pixel.
    void reducedStaircaseWhileStroking()
    {
        StaircasePlot plot;
        plot.resize(640, 200);
        plot.setHalfWave(halfWaveOf(32767));
        const QImage meanwhile = shown(plot);
        QVERIFY(plot.isDrawing());
        const QImage stroked = finished(plot);
        QVERIFY(meanwhile != stroked);
        const qreal dpr = plot.devicePixelRatioF();
        int columns = 0;
        for (int column = int(60 * dpr); column < int((640 - 14) * dpr); ++column) {
            const auto [top, bottom] = blueRows(stroked, column);
            const auto [reducedTop, reducedBottom] = blueRows(meanwhile, column);
            QVERIFY2(top >= 0, qPrintable(QString::number(column)));
            QVERIFY2(std::abs(reducedTop - top) <= 1 + dpr && std::abs(reducedBottom - bottom) <= 1 + dpr,
                     qPrintable(QStringLiteral("column %1: stroked %2..%3, reduced %4..%5")
                                    .arg(column)
                                    .arg(top)
                                    .arg(bottom)
                                    .arg(reducedTop)
                                    .arg(reducedBottom)));
            ++columns;
        }
        QVERIFY(columns > 500);
    }

    // Tables and sizes asked for while a stroke runs: the last one asked for is the one that
    // shows, and a plot closed while stroking leaves the worker nothing to write into.
    void theLastPictureAskedForShows()
    {
        const auto first = halfWaveOf(32767), second = halfWaveOf(32767, 2500), third = halfWaveOf(30001);
        StaircasePlot plot;
        plot.setXAxis(PeriodAxis::Degrees, 0);
        plot.resize(640, 200);
        QSignalSpy drawn(&plot, &StaircasePlot::pictureDrawn);
        plot.setHalfWave(first);
        shown(plot);
        plot.setHalfWave(second);
        shown(plot);
        plot.resize(700, 220);
        shown(plot);
        plot.setHalfWave(third);
        QCOMPARE(finished(plot), everyStepStroked(third, QSize(700, 220)));
        QCOMPARE(drawn.count(), 1);

        auto closed = std::make_unique<StaircasePlot>();
        closed->resize(640, 200);
        closed->setHalfWave(first);
        shown(*closed);
        QVERIFY(closed->isDrawing());
        closed.reset();
        QVERIFY(QThreadPool::globalInstance()->waitForDone(20000));
        QCoreApplication::processEvents();
        QCOMPARE(finished(plot), everyStepStroked(third, QSize(700, 220)));
    }
};

int main(int argc, char **argv)
{
#ifdef VANTREL_TEST_SCALE_FACTOR
    // The same pictures on a screen with more device pixels than logical ones.
    qputenv("QT_SCALE_FACTOR", VANTREL_TEST_SCALE_FACTOR);
#endif
    QApplication app(argc, argv);
    TestAnalysisPlots test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_analysisplots.moc"
