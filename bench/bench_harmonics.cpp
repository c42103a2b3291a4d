// The purity model at its largest: the sweep over every odd count vantrel-gen accepts
// (3:32767; goal: 0.25 s on one thread, 0.06 s on all processors), the analysis of one
// table of 32767 samples, and the sweep the analysis dialog runs (goal: 10 ms). Each sweep
// makes every table's entries as "生成数据" would, so it measures their construction too.

#include "ui/analysis/analysisdialog.h"
#include "ui/analysis/analysisplots.h"
#include "core/harmonics.h"
#include "output/harmonicsreport.h"
#include "tests/tablefixture.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

using namespace vantrel;

class BenchHarmonics : public QObject {
    Q_OBJECT
private slots:
    void fullSweep_data()
    {
        QTest::addColumn<bool>("symmetric");
        QTest::addColumn<unsigned>("threads"); // 0: every processor the process may use
        QTest::newRow("symmetric, one thread") << true << 1u;
        QTest::newRow("plain, one thread") << false << 1u;
        QTest::newRow("symmetric, all processors") << true << 0u;
        QTest::newRow("plain, all processors") << false << 0u;
    }
    void fullSweep()
    {
        QFETCH(bool, symmetric);
        QFETCH(unsigned, threads);
        const TableInputs in{
            .atrValue = 0, .dcrValue = 4095, .count = 21, .periodLength = 2000, .symmetric = symmetric};
        std::size_t points = 0;
        QBENCHMARK
        {
            const auto sweep = SweepSampleCounts(in, 3, 32767, threads);
            points = sweep ? sweep->size() : 0;
        }
        QCOMPARE(points, std::size_t(16383));
    }

    // The serial tail of `vantrel-gen --sweep 3:32767` after the sweep itself: its 16,383
    // lines formed into the 64 KB pieces that are printed (goal: with the sweep on all
    // processors, at most half the sweep's time), and the steps of its counts rounded.
    void sweepTail()
    {
        const TableInputs in{.atrValue = 0, .dcrValue = 4095, .count = 21, .periodLength = 2000, .symmetric = true};
        const auto sweep = SweepSampleCounts(in, 3, 32767);
        QVERIFY(sweep);
        std::vector<char> piece(64 * 1024);
        qsizetype bytes = 0;
        QBENCHMARK
        {
            SweepRows rows(*sweep);
            bytes = 0;
            for (qsizetype n; (n = rows.next(piece.data(), qsizetype(piece.size()))) > 0;)
                bytes += n;
        }
        QVERIFY(bytes > 16383 * 8);
    }
    void sweepSteps()
    {
        double sum = 0;
        QBENCHMARK
        {
            sum = 0;
            for (int n = 3; n <= 32767; n += 2)
                sum += SweepStep(2000, n);
        }
        QVERIFY(sum > 0);
    }

    // The sweep and its tail together, as vantrel-gen prints them on all processors: the
    // lines or the JSON's elements through 64 KB pieces (goal: at most 1.5 times
    // fullSweep's time on all processors).
    void sweepAsPrinted_data()
    {
        QTest::addColumn<bool>("json");
        QTest::newRow("lines in 64 KB pieces") << false;
        QTest::newRow("JSON in 64 KB pieces") << true;
    }
    void sweepAsPrinted()
    {
        QFETCH(bool, json);
        const TableInputs in{.atrValue = 0, .dcrValue = 4095, .count = 21, .periodLength = 2000, .symmetric = true};
        std::vector<char> piece(64 * 1024);
        qsizetype bytes = 0;
        QBENCHMARK
        {
            bytes = 0;
            if (auto rows = SweepRows::of(in, SweepRange{3, 32767}, json)) {
                SweepRows lines = std::move(rows).value();
                for (qsizetype n; (n = lines.next(piece.data(), qsizetype(piece.size()))) > 0;)
                    bytes += n;
            }
        }
        QVERIFY(bytes > 16383 * 8);
    }

    void analysisAt32767()
    {
        const SampleTable table = fixture::tableOf(0, 4095, 32767, true);
        double thd = 0;
        QBENCHMARK
        {
            thd = AnalyseHarmonics(table, 0, 4095)->purity.thdPercent;
        }
        QVERIFY(thd > 0);
    }

    // The staircase picture of the analysis dialog at 32767 samples: the paint of a new table
    // (its frame, and the staircase reduced to pixel columns while its every step is stroked
    // on a worker; goal: 2 ms) of the same count, whose frame is kept, and of another count;
    // a new table until the stroked picture is in; and the picture painted again.
    void staircasePaint_data()
    {
        QTest::addColumn<int>("otherCount");
        QTest::addColumn<bool>("untilStroked");
        QTest::newRow("new table of the same count, paint") << 32767 << false;
        QTest::newRow("new table of another count, paint") << 32765 << false;
        QTest::newRow("new table, until stroked") << 32767 << true;
        QTest::newRow("repaint") << 0 << false;
    }
    void staircasePaint()
    {
        QFETCH(int, otherCount);
        QFETCH(bool, untilStroked);
        const std::vector<double> halves[] = {
            StaircaseHalfWave(fixture::tableOf(0, 4095, 32767, true), 0, 4095),
            StaircaseHalfWave(fixture::tableOf(0, 2500, std::max(otherCount, 3), true), 0, 2500)};
        StaircasePlot plot;
        plot.resize(640, 200);
        plot.setHalfWave(halves[0]);
        QImage target(plot.size(), QImage::Format_RGB32);
        plot.render(&target);
        QSignalSpy drawn(&plot, &StaircasePlot::pictureDrawn);
        QVERIFY(plot.isDrawing() && drawn.wait(20000));
        int turn = 0;
        QBENCHMARK
        {
            if (otherCount != 0)
                plot.setHalfWave(halves[++turn % 2]);
            plot.render(&target);
            if (untilStroked)
                QVERIFY(drawn.wait(20000));
        }
        QVERIFY(target.pixel(320, 100) != 0);
        QVERIFY(QThreadPool::globalInstance()->waitForDone(20000));
    }

    void dialogSweep_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("start-up count 21") << 21;
        QTest::newRow("count 32767") << 32767;
    }
    void dialogSweep()
    {
        QFETCH(int, count);
        const TableInputs in{.atrValue = 0, .dcrValue = 4095, .count = 21, .periodLength = 2000, .symmetric = true};
        std::size_t points = 0;
        QBENCHMARK
        {
            const auto sweep = SweepCounts(in, AnalysisDialog::sweptCounts(count));
            points = sweep ? sweep->size() : 0;
        }
        QVERIFY(points > 2000);
    }
};

QTEST_MAIN(BenchHarmonics)
#include "bench_harmonics.moc"
