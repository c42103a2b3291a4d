// How long a redraw of the preview takes: computing the waveform and drawing it onto the
// picture box, as a move of a scroll bar does. The finest step the window allows (period
// 800, 32767 samples: step 0.02) must stay fast enough to drag a scroll bar.

#include "preview/plane.h"
#include "tests/tablefixture.h"
#include "tests/preview/wavefixture.h"
#include "preview/viewpic.h"
#include "preview/waveform.h"

#include <QApplication>
#include <QTest>

using namespace vantrel;

namespace {

// The two tables the benchmark uses: the start-up one and the finest one.
const SampleTable &tableOf(double count)
{
    static const SampleTable startup = fixture::tableOf(0, 4095, 21, true);
    static const SampleTable finest = fixture::tableOf(0, 4095, 32767, true, 800);
    return count == 21 ? startup : finest;
}

enum class Stage { Redraw, RedrawThroughVector, ComputeOnly, DrawOnly, RedrawUnreduced };

} // namespace

class BenchPreview : public QObject {
    Q_OBJECT
private slots:
    void redraw_data();
    void redraw();
};

void BenchPreview::redraw_data()
{
    QTest::addColumn<int>("period");
    QTest::addColumn<double>("count");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("rectified");
    QTest::addColumn<int>("stage");

    const struct {
        const char *name;
        int period;
        double count;
    } examples[] = {{"start-up", 2000, 21}, {"finest step", 800, 32767}};
    for (const auto &e : examples) {
        for (WaveKind kind : {WaveKind::Ideal, WaveKind::Actual}) {
            const char *wave = kind == WaveKind::Ideal ? "ideal" : "actual";
            QTest::addRow("%s, %s", e.name, wave) << e.period << e.count << int(kind) << false << int(Stage::Redraw);
            QTest::addRow("%s, %s rectified", e.name, wave)
                << e.period << e.count << int(kind) << true << int(Stage::Redraw);
        }
    }
    // Where the time of the finest step goes, and what drawing every line would cost.
    for (WaveKind kind : {WaveKind::Ideal, WaveKind::Actual}) {
        const char *wave = kind == WaveKind::Ideal ? "ideal" : "actual";
        QTest::addRow("finest step, %s: computeWaveform + drawLines", wave)
            << 800 << 32767.0 << int(kind) << false << int(Stage::RedrawThroughVector);
        QTest::addRow("finest step, %s: computeWaveform only", wave)
            << 800 << 32767.0 << int(kind) << false << int(Stage::ComputeOnly);
        QTest::addRow("finest step, %s: drawLines only", wave)
            << 800 << 32767.0 << int(kind) << false << int(Stage::DrawOnly);
        QTest::addRow("finest step, %s: unreduced redraw", wave)
            << 800 << 32767.0 << int(kind) << false << int(Stage::RedrawUnreduced);
    }
}

void BenchPreview::redraw()
{
    QFETCH(int, period);
    QFETCH(double, count);
    QFETCH(int, kind);
    QFETCH(bool, rectified);
    QFETCH(int, stage);

    ViewPic view;
    view.resize(625, 305);
    view.setPlane(planeFor(PlaneKind::HalfWave, view.outerWidthTwips(), view.outerHeightTwips()));
    view.erase();

    WaveInputs in = fixture::startupWave(WaveKind(kind), &tableOf(count));
    in.periodLength = int16_t(period);
    in.count = count;
    in.viewWidthTwips = view.outerWidthTwips();
    in.rectified = rectified;

    switch (Stage(stage)) {
    case Stage::Redraw:
        QBENCHMARK
        {
            view.erase();
            view.drawWaveform(in);
        }
        break;
    case Stage::RedrawThroughVector:
        QBENCHMARK
        {
            view.erase();
            view.drawLines(computeWaveform(in).lines);
        }
        break;
    case Stage::ComputeOnly:
        QBENCHMARK
        {
            const WaveDrawing d = computeWaveform(in);
            QVERIFY(!d.lines.empty());
        }
        break;
    case Stage::DrawOnly: {
        const WaveDrawing d = computeWaveform(in);
        QBENCHMARK
        {
            view.erase();
            view.drawLines(d.lines);
        }
        break;
    }
    case Stage::RedrawUnreduced:
        QBENCHMARK
        {
            view.erase();
            view.drawLinesUnreduced(computeWaveform(in).lines);
        }
        break;
    }
}

int main(int argc, char **argv)
{
    // The picture box needs no screen: by default it draws offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchPreview bench;
    return QTest::qExec(&bench, argc, argv);
}

#include "bench_preview.moc"
