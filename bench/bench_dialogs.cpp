// The 分析 dialogs where a user waits: 输出仿真 on the largest table (N = 32767, 65,532 PWM
// periods) from the new table to the three pictures painted, the waveform's per-column
// reduction alone, and 频率设计's search for 50 Hz with the PWM at 16 kHz or above.
// Run with QT_QPA_PLATFORM=offscreen.

#include "ui/analysis/analysisstate.h"
#include "ui/analysis/designdialog.h"
#include "ui/analysis/simulationdialog.h"
#include "ui/analysis/stageplots.h"
#include "tests/tablefixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace vantrel;

class BenchDialogs : public QObject {
    Q_OBJECT
private slots:
    void simulationOfLargestTable_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("start-up table, N 21") << 21;
        QTest::newRow("16 kHz 50 Hz, N 161") << 161;
        QTest::newRow("largest, N 32767") << 32767;
    }
    void simulationOfLargestTable()
    {
        QFETCH(int, count);
        const int atr = count == 161 ? 3596 : 0;
        const SampleTable table = fixture::tableOf(atr, 4095, count, true);
        const TableInputs in{.atrValue = int16_t(atr),
                             .dcrValue = 4095,
                             .count = double(count),
                             .periodLength = 2000,
                             .symmetric = true};
        AnalysisState state;
        state.setCounter(8000000);
        SimulationDialog dialog(&state);
        dialog.resize(940, 780);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QBENCHMARK
        {
            state.setTable({table, in}); // simulated at once: the dialog is shown
            dialog.grab();               // the pictures painted, each reduced per column
        }
        QVERIFY(dialog.result());
        QCOMPARE(dialog.result()->pwmPeriods, 2 * (count - 1));
    }

    void waveformColumns()
    {
        const SampleTable table = fixture::tableOf(0, 4095, 32767, true);
        const TableInputs in{.atrValue = 0, .dcrValue = 4095, .count = 32767, .periodLength = 2000, .symmetric = true};
        AnalysisState state;
        state.setCounter(8000000);
        SimulationDialog dialog(&state);
        dialog.resize(940, 780);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        state.setTable({table, in});
        auto *plot = dialog.findChild<OutputWavePlot *>(QStringLiteral("simWavePlot"));
        QVERIFY(plot);
        std::size_t columns = 0;
        QBENCHMARK
        {
            plot->setWave(plot->wave()); // drops the kept reduction
            columns = plot->columns().size();
        }
        QVERIFY(columns > 100);
        qInfo("%d samples for %zu columns", plot->samplesForView(), columns);
    }

    void designSearch()
    {
        AnalysisState state;
        DesignDialog dialog(&state);
        dialog.findChild<QLineEdit *>(QStringLiteral("designPwmMin"))->setText(QStringLiteral("16000"));
        QBENCHMARK
        {
            dialog.search();
        }
        QVERIFY(dialog.candidates().size() > 4);
    }
};

QTEST_MAIN(BenchDialogs)
#include "bench_dialogs.moc"
