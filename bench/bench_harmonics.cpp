// The purity model at its largest: the sweep over every odd count vantrel-gen accepts
// (3:32767, goal: a few seconds on one core), the analysis of one table of 32767 samples,
// and the sweep the analysis dialog runs for the start-up table. Each sweep rebuilds every
// table as "生成数据" would, so it measures the table construction too.

#include "ui/analysis/analysisdialog.h"
#include "core/harmonics.h"
#include "output/harmonicsreport.h"
#include "tests/tablefixture.h"

#include <QTest>

using namespace vantrel;

class BenchHarmonics : public QObject {
    Q_OBJECT
private slots:
    void fullSweep_data()
    {
        QTest::addColumn<bool>("symmetric");
        QTest::newRow("symmetric") << true;
        QTest::newRow("plain") << false;
    }
    void fullSweep()
    {
        QFETCH(bool, symmetric);
        const TableInputs in{
            .atrValue = 0, .dcrValue = 4095, .count = 21, .periodLength = 2000, .symmetric = symmetric};
        std::size_t points = 0;
        QBENCHMARK_ONCE
        {
            const auto sweep = SweepSampleCounts(in, 3, 32767);
            points = sweep ? sweep->size() : 0;
        }
        QCOMPARE(points, std::size_t(16383));
    }

    void sweepAsPrinted()
    {
        const TableInputs in{.atrValue = 0, .dcrValue = 4095, .count = 21, .periodLength = 2000, .symmetric = true};
        qsizetype bytes = 0;
        QBENCHMARK_ONCE
        {
            const auto text = SweepOutput(in, SweepRange{3, 32767}, true);
            bytes = text ? text->size() : 0;
        }
        QVERIFY(bytes > 0);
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
            points = 0;
            for (int n : AnalysisDialog::sweptCounts(count))
                points += PurityAtCount(in, n) ? 1 : 0;
        }
        QVERIFY(points > 2000);
    }
};

QTEST_GUILESS_MAIN(BenchHarmonics)
#include "bench_harmonics.moc"
