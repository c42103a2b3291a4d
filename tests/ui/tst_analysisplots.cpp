// The staircase picture of the analysis dialog is drawn once per table and size and shown
// from then on: a new table, a new size or a new font must each draw it afresh, as a
// picture that never drew anything before draws it.

#include "tests/tablefixture.h"

#include "core/harmonics.h"
#include "ui/analysis/analysisplots.h"

#include <QImage>
#include <QTest>

namespace {

std::vector<double> halfWaveOf(int count)
{
    return vantrel::StaircaseHalfWave(fixture::tableOf(0, 4095, count, true), 0, 4095);
}

QImage shown(StaircasePlot &plot)
{
    QImage image(plot.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    plot.render(&image);
    return image;
}

// A picture that has drawn nothing before.
QImage fresh(const std::vector<double> &half, const QSize &size, const QFont &font = QFont())
{
    StaircasePlot plot;
    plot.setFont(font);
    plot.resize(size);
    plot.setHalfWave(half);
    return shown(plot);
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
        const QImage first = shown(plot);
        QCOMPARE(first, fresh(small, plot.size()));
        QCOMPARE(shown(plot), first); // shown again as it was

        plot.setHalfWave(large);
        const QImage second = shown(plot);
        QVERIFY(second != first);
        QCOMPARE(second, fresh(large, plot.size()));

        plot.resize(800, 260);
        QCOMPARE(shown(plot), fresh(large, plot.size()));

        QFont font = plot.font();
        font.setPointSizeF(font.pointSizeF() * 1.5);
        plot.setFont(font);
        QCOMPARE(shown(plot), fresh(large, plot.size(), font));

        plot.setHalfWave({});
        QCOMPARE(shown(plot), fresh({}, plot.size(), font));
    }
};

QTEST_MAIN(TestAnalysisPlots)
#include "tst_analysisplots.moc"
