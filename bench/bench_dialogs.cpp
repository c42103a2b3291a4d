// The 分析 dialogs where a user waits: 输出仿真 on the largest table (N = 32767, 65,532 PWM
// periods) from the new table to the three pictures painted, the waveform's per-column
// reduction alone, 频率设计's search for 50 Hz with the PWM at 16 kHz or above and the fill
// of its table in the shown dialog, and the longest the window's event loop stands still
// while a user types into 输出仿真 and the window's counter with 频率设计 open.
// Run with QT_QPA_PLATFORM=offscreen.

#include "ui/analysis/analysisstate.h"
#include "ui/analysis/designdialog.h"
#include "ui/analysis/latestrun.h"
#include "ui/analysis/simulationdialog.h"
#include "ui/analysis/stageplots.h"
#include "tests/tablefixture.h"
#include "tests/ui/windowfixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

using namespace vantrel;

namespace {

// The longest gap between turns of the event loop, measured by a timer that asks for a
// turn every millisecond, while it runs.
class StallMeter : public QObject {
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_clock.start();
        m_last = m_clock.nsecsElapsed();
        m_timer.start();
    }
    double longestMs() const { return m_longest / 1e6; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// Types `text` over the field's text a key at a time, `gapMs` between the keys, as a user
// does; the event loop runs between them.
void typeSlowly(const Window &w, const char *name, const QString &text, int gapMs)
{
    QLineEdit *field = w.box(name);
    QTest::mouseClick(field, Qt::LeftButton);
    field->selectAll();
    for (const QChar c : text) {
        QTest::keyClick(field, c.toLatin1());
        QTest::qWait(gapMs);
    }
}

bool settled(const Window &w)
{
    return QTest::qWaitFor(
        [&] {
            const auto *design = w.form.findChild<DesignDialog *>(QStringLiteral("designDialog"));
            const auto *sim = w.form.findChild<SimulationDialog *>(QStringLiteral("simulationDialog"));
            return (!design || !design->isSearching()) && (!sim || !sim->isComputing());
        },
        120000);
}

} // namespace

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
        QSignalSpy shown(&dialog, &SimulationDialog::figuresShown);
        QBENCHMARK
        {
            state.setTable({table, in}); // simulated at once, on a worker: the dialog is shown
            QVERIFY(shown.wait(60000));
            dialog.grab(); // the pictures painted, each reduced per column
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
        QSignalSpy shown(&dialog, &SimulationDialog::figuresShown);
        state.setTable({table, in});
        QVERIFY(shown.wait(60000));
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
        QSignalSpy shown(&dialog, &DesignDialog::answerShown);
        QBENCHMARK
        {
            dialog.search();
            QVERIFY(shown.wait(60000));
        }
        QVERIFY(dialog.candidates().size() > 4);
    }

    // The candidates of 50 Hz at 16 kHz or above put into the table of the shown dialog and
    // painted: the part of an answer the window's thread does.
    void designTableFill()
    {
        AnalysisState state;
        DesignDialog dialog(&state);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QSignalSpy shown(&dialog, &DesignDialog::answerShown);
        dialog.findChild<QLineEdit *>(QStringLiteral("designPwmMin"))->setText(QStringLiteral("16000"));
        dialog.search();
        QVERIFY(shown.wait(60000));
        auto *table = dialog.findChild<QTableWidget *>(QStringLiteral("designTable"));
        QCOMPARE(table->rowCount(), 49);
        QBENCHMARK
        {
            dialog.fillTable();
            QCoreApplication::processEvents(); // the header's own deferred work too
            table->repaint();
        }
        QCOMPARE(table->rowCount(), 49);
        // The columns fit their contents as before, the last one stretched.
        for (int c = 0; c + 1 < table->columnCount(); ++c)
            QCOMPARE(table->horizontalHeader()->sectionSize(c),
                     std::max(table->horizontalHeader()->sectionSizeHint(c),
                              static_cast<QAbstractItemView *>(table)->sizeHintForColumn(c)));
    }

    // Values typed into 输出仿真's fields and the window's counter, a key every 60 ms and
    // a pause after each value that lets its computation run and its figures arrive, with
    // 频率设计 open (its search follows the stage and the counter). The figure reported is
    // the longest stall of the window's event loop in milliseconds (goal: 50 at most).
    void typingStall_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("start-up table, N 21") << 21;
        QTest::newRow("largest, N 32767") << 32767;
    }
    void typingStall()
    {
        QFETCH(int, count);
        Window w;
        w.typeInto("Text4", QString::number(count));
        w.runUpTo("Command2");
        QCOMPARE(int(w.form.table()->entries.size()), count);
        for (const char *item : {"design", "simulation"})
            w.form.findChild<QAction *>(QLatin1String(item))->trigger();
        QVERIFY(settled(w));
        QTest::qWait(200);

        StallMeter meter;
        const std::pair<const char *, const char *> typed[] = {
            {"simInductance", "2.2"}, {"simCapacitance", "4.7"}, {"simLoad", "22"},    {"Text9", "12000000"},
            {"simInductance", "10"},  {"simWinding", "0.3"},     {"Text9", "8000000"},
        };
        for (const auto &[field, text] : typed) {
            typeSlowly(w, field, QString::fromLatin1(text), 60);
            QTest::qWait(LatestRun::kPauseMs);
            QVERIFY(settled(w));
            QTest::qWait(100); // the figures painted
        }
        const double longest = meter.longestMs();
        QTest::setBenchmarkResult(longest, QTest::WalltimeMilliseconds);
        qInfo("longest stall %.1f ms", longest);
    }
};

QTEST_MAIN(BenchDialogs)
#include "bench_dialogs.moc"
