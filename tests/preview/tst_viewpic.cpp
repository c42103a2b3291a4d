#include "tests/preview/pixelcompare.h"
#include "widgets/lineshape.h"
#include "preview/plane.h"
#include "tests/tablefixture.h"
#include "tests/preview/wavefixture.h"
#include "preview/viewpic.h"
#include "preview/waveform.h"

#include <QApplication>
#include <QTest>

#include <cmath>
#include <map>
#include <tuple>

using namespace vantrel;

namespace {

constexpr double kW = 9375, kH = 4575;

// A plane as a release over a set base-unit option applies it: the plane, then an erase.
void applyPlane(ViewPic &view, PlaneKind kind)
{
    view.setPlane(planeFor(kind, view.outerWidthTwips(), view.outerHeightTwips()));
    view.erase();
}

QLineF axis(const ViewPic &view, const char *name)
{
    return view.findChild<LineShape *>(QLatin1String(name))->line();
}

struct Example {
    int16_t period;
    double count;
    int16_t tablePeriod = 0; // the period the table was made for, when not `period`
    int16_t atr = 0, dcr = 4095;
};

// Whole counts get a table of their own, made for the example's period; other counts read
// the finest table.
const SampleTable &tableOf(const Example &e)
{
    static std::map<std::tuple<int, double, int16_t, int16_t>, SampleTable> tables;
    const int period = e.tablePeriod != 0 ? e.tablePeriod : e.period;
    const double count = e.count == std::floor(e.count) ? e.count : 32767;
    const auto key = std::tuple(period, count, e.atr, e.dcr);
    auto it = tables.find(key);
    if (it == tables.end())
        it = tables.emplace(key, fixture::tableOf(e.atr, e.dcr, count, true, period)).first;
    return it->second;
}

bool columnInk(const QImage &image, int x, int fromRow, int toRow)
{
    for (int y = 0; y < image.height(); ++y)
        if (pixels::isInk(image, x, y) != (y >= fromRow && y <= toRow))
            return false;
    return true;
}

bool columnBlank(const QImage &image, int x)
{
    return columnInk(image, x, 1, 0);
}

} // namespace

class TestViewPic : public QObject {
    Q_OBJECT
private slots:
    void laidOutSize();
    void linesLandWhereThePlaneSays_data();
    void linesLandWhereThePlaneSays();
    void eraseKeepsTheAxes();
    void axesFollowThePlane();
    void reducedMatchesUnreduced_data();
    void reducedMatchesUnreduced();
    void unrelatedLinesInOneColumnStayApart();
    void pointsOnTheAxis_data();
    void pointsOnTheAxis();
    void drawingPersistsUntilErased();
    void scaleWithoutExtentIsNotTaken();
};

void TestViewPic::laidOutSize()
{
    ViewPic view;
    QCOMPARE(view.outerWidthTwips(), kW);
    QCOMPARE(view.outerHeightTwips(), kH);
    const qreal dpr = view.devicePixelRatioF();
#ifdef VANTREL_TEST_SCALE_FACTOR
    QCOMPARE(dpr, qreal(QByteArray(VANTREL_TEST_SCALE_FACTOR).toDouble()));
#endif
    QCOMPARE(view.drawing().deviceIndependentSize(), QSizeF(621, 301));
    QCOMPARE(view.drawing().size(), (QSizeF(621, 301) * dpr).toSize());
    QCOMPARE(pixels::inkCount(view.drawing()), 0);
}

void TestViewPic::linesLandWhereThePlaneSays_data()
{
    QTest::addColumn<int>("plane"); // -1: no plane, twips from the top-left corner
    QTest::addColumn<QLineF>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("fromRow");
    QTest::addColumn<int>("toRow");

    // 621 x 301 pixels inside the border carry the 9375 x 4575 units of a plane.
    QTest::newRow("twips before any plane") << -1 << QLineF(160, 160, 160, 1500) << 10 << 10 << 100;
    // x = 0 is 500 units from the left edge: 500 * 621 / 9375 = 33.1 pixels.
    QTest::newRow("half wave: divider from the origin")
        << int(PlaneKind::HalfWave) << QLineF(0, 0, 0, 1000) << 33 << 84 << 150;
    QTest::newRow("half wave: below the axis")
        << int(PlaneKind::HalfWave) << QLineF(0, 0, 0, -1000) << 33 << 150 << 216;
    QTest::newRow("full wave: the axis 500 units above the bottom")
        << int(PlaneKind::FullWave) << QLineF(0, 0, 0, 1000) << 33 << 202 << 268;
    QTest::newRow("half wave: x = 8000") << int(PlaneKind::HalfWave) << QLineF(8000, 0, 8000, 2000) << 563 << 18 << 150;
}

void TestViewPic::linesLandWhereThePlaneSays()
{
    QFETCH(int, plane);
    QFETCH(QLineF, line);
    QFETCH(int, column);
    QFETCH(int, fromRow);
    QFETCH(int, toRow);

    ViewPic view;
    if (view.devicePixelRatioF() != 1.0)
        QSKIP("pixel positions are given for a pixel ratio of 1");
    if (plane >= 0)
        applyPlane(view, PlaneKind(plane));
    const std::vector<WaveLine> lines{{float(line.x1()), float(line.y1()), float(line.x2()), float(line.y2())}};
    for (bool reduced : {true, false}) {
        view.erase();
        if (reduced)
            view.drawLines(lines);
        else
            view.drawLinesUnreduced(lines);
        const QImage &image = view.drawing();
        QVERIFY(columnInk(image, column, fromRow, toRow));
        QVERIFY(columnBlank(image, column - 1));
        QVERIFY(columnBlank(image, column + 1));
        QCOMPARE(pixels::inkCount(image), toRow - fromRow + 1);
    }
}

void TestViewPic::eraseKeepsTheAxes()
{
    ViewPic view;
    if (view.devicePixelRatioF() != 1.0)
        QSKIP("pixel positions are given for a pixel ratio of 1");
    applyPlane(view, PlaneKind::HalfWave);
    view.drawLines({{1000, 0, 1000, 2000}, {-500, 1000, 8875, 1000}});
    QVERIFY(pixels::inkCount(view.drawing()) > 0);
    view.erase();
    QCOMPARE(pixels::inkCount(view.drawing()), 0);

    QCOMPARE(axis(view, "LineY"), QLineF(0, 2287.5, 0, -2287.5));
    QCOMPARE(axis(view, "LineX"), QLineF(-500, 0, 8875, 0));

    // On screen the axes stay: LineY at column 33 and LineX at row 150 of the drawing
    // area, which starts inside the 2-pixel border.
    const QImage shown = view.grab().toImage();
    QCOMPARE(shown.size(), QSize(625, 305));
    for (int y = 2; y < 303; ++y)
        QVERIFY2(pixels::isInk(shown, 2 + 33, y), qPrintable(QString::number(y)));
    for (int x = 2; x < 623; ++x)
        QVERIFY2(pixels::isInk(shown, x, 2 + 150), qPrintable(QString::number(x)));
    // Nothing of the erased lines is left: x = 1000 lies at column 99, y = 1000 at row 84.
    QVERIFY(!pixels::isInk(shown, 2 + 99, 2 + 100));
    QVERIFY(!pixels::isInk(shown, 2 + 300, 2 + 84));
    // The rest of the drawing area is the white background.
    QVERIFY(!pixels::isInk(shown, 2 + 300, 2 + 60));
}

void TestViewPic::axesFollowThePlane()
{
    ViewPic view;
    if (view.devicePixelRatioF() != 1.0)
        QSKIP("pixel positions are given for a pixel ratio of 1");
    // At start-up the axes stand in twips: LineX at y = 2280 (row 152), LineY at x = 500.
    QImage shown = view.grab().toImage();
    QVERIFY(pixels::isInk(shown, 2 + 300, 2 + 152));
    QVERIFY(pixels::isInk(shown, 2 + 33, 2 + 100));

    applyPlane(view, PlaneKind::FullWave);
    shown = view.grab().toImage();
    QVERIFY(pixels::isInk(shown, 2 + 300, 2 + 268)); // y = 0 of the full-wave plane
    QVERIFY(!pixels::isInk(shown, 2 + 300, 2 + 152));
    QVERIFY(pixels::isInk(shown, 2 + 33, 2 + 100));
}

void TestViewPic::reducedMatchesUnreduced_data()
{
    QTest::addColumn<int>("period");
    QTest::addColumn<double>("count");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("rectified");
    QTest::addColumn<int>("plane");
    QTest::addColumn<int>("amplitude");
    QTest::addColumn<bool>("singlePeriod");
    QTest::addColumn<int>("tablePeriod");
    QTest::addColumn<int>("atr");
    QTest::addColumn<int>("dcr");

    const struct {
        const char *name;
        int period;
        double count;
        bool actualOnly = false;
        bool halfWaveOnly = false;
        int amplitude = 2000;
        bool singlePeriod = false;
        int tablePeriod = 0;
        int atr = 0, dcr = 4095;
    } examples[] = {
        {"start-up", 2000, 21},
        {"step 10", 2000, 201},
        {"finest step", 800, 32767},
        // The finest table read with another count: the index wraps at the count's last
        // index, or at the table's end for a count not whole.
        {.name = "finest table, count 4001",
         .period = 800,
         .count = 4001,
         .actualOnly = true,
         .halfWaveOnly = true,
         .tablePeriod = 800},
        {.name = "finest table, count 32767.5",
         .period = 800,
         .count = 32767.5,
         .actualOnly = true,
         .halfWaveOnly = true,
         .tablePeriod = 800},
        // The scroll bars' other ends and points between, the step ending within a column
        // at other places.
        {.name = "amplitude 1000, period 1234, count 9001",
         .period = 1234,
         .count = 9001,
         .actualOnly = false,
         .halfWaveOnly = true,
         .amplitude = 1000},
        {.name = "amplitude 3000, period 9000, count 32767",
         .period = 9000,
         .count = 32767,
         .actualOnly = false,
         .halfWaveOnly = true,
         .amplitude = 3000},
        {.name = "amplitude 2718, period 800, count 25000, one period",
         .period = 800,
         .count = 25000,
         .actualOnly = false,
         .halfWaveOnly = true,
         .amplitude = 2718,
         .singlePeriod = true},
        // A duty register below the reload one: the span is negative.
        {.name = "registers 3000 and 100, count 8001",
         .period = 800,
         .count = 8001,
         .actualOnly = false,
         .halfWaveOnly = true,
         .atr = 3000,
         .dcr = 100},
    };
    for (const auto &e : examples)
        for (WaveKind kind : {WaveKind::Ideal, WaveKind::Actual})
            for (bool rectified : {false, true})
                for (PlaneKind plane : {PlaneKind::HalfWave, PlaneKind::FullWave})
                    if ((!e.actualOnly || kind == WaveKind::Actual)
                        && (!e.halfWaveOnly || plane == PlaneKind::HalfWave))
                        QTest::addRow("%s, %s%s, %s", e.name, kind == WaveKind::Ideal ? "ideal" : "actual",
                                      rectified ? " rectified" : "",
                                      plane == PlaneKind::HalfWave ? "half wave" : "full wave")
                            << e.period << e.count << int(kind) << rectified << int(plane) << e.amplitude
                            << e.singlePeriod << e.tablePeriod << e.atr << e.dcr;
}

void TestViewPic::reducedMatchesUnreduced()
{
    QFETCH(int, period);
    QFETCH(double, count);
    QFETCH(int, kind);
    QFETCH(bool, rectified);
    QFETCH(int, plane);
    QFETCH(int, amplitude);
    QFETCH(bool, singlePeriod);
    QFETCH(int, tablePeriod);
    QFETCH(int, atr);
    QFETCH(int, dcr);

    const Example example{int16_t(period), count, int16_t(tablePeriod), int16_t(atr), int16_t(dcr)};
    WaveInputs in = fixture::startupWave(WaveKind(kind), &tableOf(example));
    in.periodLength = example.period;
    in.count = example.count;
    in.rectified = rectified;
    in.amplitude = int16_t(amplitude);
    in.singlePeriod = singlePeriod;
    in.atrValue = example.atr;
    in.dcrValue = example.dcr;
    const WaveDrawing d = computeWaveform(in);
    QVERIFY(!d.dividers.empty());

    ViewPic view;
    applyPlane(view, PlaneKind(plane));
    const auto draw = [&view](const std::vector<WaveLine> &lines, bool reduced) {
        view.erase();
        if (reduced)
            view.drawLines(lines);
        else
            view.drawLinesUnreduced(lines);
        return view.drawing().copy();
    };

    const QImage dividersFull = draw(d.dividers, false);
    QVERIFY(pixels::inkCount(dividersFull) > 1000);
    const QString dividers = pixels::samePixels(draw(d.dividers, true), dividersFull);
    QVERIFY2(dividers.isEmpty(), qPrintable(dividers));

    const QImage envelopeFull = draw(d.envelope, false);
    QVERIFY(pixels::inkCount(envelopeFull) > (singlePeriod ? 100 : 500)); // one period: 53 columns
    const QString envelope = pixels::inkWithinOnePixel(draw(d.envelope, true), envelopeFull);
    QVERIFY2(envelope.isEmpty(), qPrintable(envelope));

    const QString all = pixels::inkWithinOnePixel(draw(d.lines, true), draw(d.lines, false));
    QVERIFY2(all.isEmpty(), qPrintable(all));

    // Drawn while computed, with the points the merging would cover left out, the
    // picture is the same as the merged one of every line, for each kind of line.
    for (const auto &[dividersOn, envelopeOn] : {std::pair{true, false}, {false, true}, {true, true}}) {
        WaveInputs shown = in;
        shown.dividers = dividersOn;
        shown.envelope = envelopeOn;
        const QImage merged = draw(computeWaveform(shown).lines, true);
        view.erase();
        view.drawWaveform(shown);
        const QString streamed = pixels::samePixels(view.drawing(), merged);
        QVERIFY2(
            streamed.isEmpty(),
            qPrintable(QStringLiteral("dividers %1, envelope %2: %3").arg(dividersOn).arg(envelopeOn).arg(streamed)));
    }
}

void TestViewPic::unrelatedLinesInOneColumnStayApart()
{
    // Two short segments in one pixel column that do not join must not become one span.
    ViewPic view;
    applyPlane(view, PlaneKind::HalfWave);
    const std::vector<WaveLine> lines{
        {1000.0f, 100.0f, 1000.5f, 300.0f},
        {1000.5f, 1500.0f, 1001.0f, 1700.0f},
        {1001.0f, 0.0f, 1001.0f, -200.0f},
        {1001.5f, 0.0f, 1001.5f, -900.0f},
    };
    view.drawLines(lines);
    const QImage reduced = view.drawing().copy();
    view.erase();
    view.drawLinesUnreduced(lines);
    const QString diff = pixels::samePixels(reduced, view.drawing());
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void TestViewPic::pointsOnTheAxis_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("rectified");
    QTest::newRow("actual") << int(WaveKind::Actual) << false;
    QTest::newRow("ideal rectified") << int(WaveKind::Ideal) << true;
}

void TestViewPic::pointsOnTheAxis()
{
    // With both registers equal every point lies on the axis: each divider has no length
    // and is drawn as the pixel nearest to it, which need not be in its floor column, and
    // the envelope runs along the axis.
    QFETCH(int, kind);
    QFETCH(bool, rectified);
    const SampleTable flat = fixture::tableOf(2000, 2000, 32767, true, 800);
    WaveInputs in = fixture::startupWave(WaveKind(kind), &flat);
    in.periodLength = 800;
    in.count = 32767;
    in.rectified = rectified;
    in.atrValue = 2000;
    in.dcrValue = 2000;

    ViewPic view;
    applyPlane(view, PlaneKind::HalfWave);
    for (const auto &[dividersOn, envelopeOn] : {std::pair{true, false}, {false, true}}) {
        in.dividers = dividersOn;
        in.envelope = envelopeOn;
        const WaveDrawing d = computeWaveform(in);
        view.erase();
        view.drawLinesUnreduced(d.lines);
        const QImage full = view.drawing().copy();
        QVERIFY(pixels::inkCount(full) > 300);
        view.erase();
        view.drawLines(d.lines);
        const QString merged = pixels::samePixels(view.drawing(), full);
        QVERIFY2(merged.isEmpty(), qPrintable(merged));
        view.erase();
        view.drawWaveform(in);
        const QString streamed = pixels::samePixels(view.drawing(), full);
        QVERIFY2(streamed.isEmpty(), qPrintable(streamed));
    }
}

void TestViewPic::drawingPersistsUntilErased()
{
    ViewPic view;
    applyPlane(view, PlaneKind::HalfWave);
    view.drawLines({{1000, 0, 1000, 2000}});
    const int first = pixels::inkCount(view.drawing());
    QVERIFY(first > 0);
    view.drawLines({{3000, 0, 3000, -2000}});
    QVERIFY(pixels::inkCount(view.drawing()) > first);
    // A resize keeps what was drawn.
    view.resize(700, 400);
    QVERIFY(pixels::inkCount(view.drawing()) > first);
    view.erase();
    QCOMPARE(pixels::inkCount(view.drawing()), 0);
}

void TestViewPic::scaleWithoutExtentIsNotTaken()
{
    ViewPic view;
    applyPlane(view, PlaneKind::HalfWave);
    const QTransform plane = view.userToPixels();
    view.setUserScale(-500, 100, -500, -100);
    view.setUserScale(-500, 100, 8875, 100);
    view.setUserScale(-500, NAN, 8875, -100);
    QCOMPARE(view.userToPixels(), plane);
    // A point at (0, 0) still lands 500 units from the left edge, halfway down.
    QCOMPARE(plane.map(QPointF(0, 0)), QPointF(500 * 621 / 9375.0, 301 / 2.0));
}

int main(int argc, char **argv)
{
#ifdef VANTREL_TEST_SCALE_FACTOR
    // The same drawings on a screen with more device pixels than logical ones.
    qputenv("QT_SCALE_FACTOR", VANTREL_TEST_SCALE_FACTOR);
#endif
    QApplication app(argc, argv);
    TestViewPic test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_viewpic.moc"
