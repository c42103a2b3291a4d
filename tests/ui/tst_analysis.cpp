// The analysis dialog as a user reaches it: the menu 分析 beside 文件, the refusal without a
// table, the figures of the model for the window's table, and the dialog following the
// next table. Then the axis arithmetic of its pictures, without pixels.

#include "tests/tablefixture.h"
#include "tests/ui/windowfixture.h"

#include "ui/analysis/analysisdialog.h"
#include "ui/analysis/analysisstate.h"
#include "ui/analysis/plotaxis.h"

#include <cmath>

namespace {

void chooseAnalysis(Window &w)
{
    QMenuBar *bar = w.form.menuBar();
    auto *menu = w.get<QMenu>("analysis");
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    if (!QTest::qWaitForWindowExposed(menu))
        qFatal("the menu did not open");
    QAction *action = w.form.findChild<QAction *>(QStringLiteral("harmonics"));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
}

AnalysisDialog *dialogOf(const Window &w)
{
    return w.form.findChild<AnalysisDialog *>(QStringLiteral("analysisDialog"));
}

QString figuresOf(const AnalysisDialog *dialog)
{
    return dialog->findChild<QLabel *>(QStringLiteral("analysisFigures"))->text();
}

// The figures the dialog must show for a table, as the model gives them.
void verifyShowsModel(const AnalysisDialog *dialog, const vantrel::SampleTable &table, int atr, int dcr)
{
    const auto model = vantrel::AnalyseHarmonics(table, atr, dcr);
    QVERIFY(model);
    QVERIFY(dialog->analysis());
    QCOMPARE(dialog->analysis()->samples, int(table.size()));
    QCOMPARE(dialog->analysis()->harmonics, model->harmonics);
    const QString figures = figuresOf(dialog);
    QVERIFY2(figures.contains(QStringLiteral("N = %1 ").arg(table.size())), qPrintable(figures));
    QVERIFY2(figures.contains(QStringLiteral("A₁ = ") + QString::number(model->purity.fundamental, 'g', 6)),
             qPrintable(figures));
    QVERIFY2(figures.contains(QStringLiteral("THD = ") + QString::number(model->purity.thdPercent, 'g', 6)
                              + QStringLiteral(" %")),
             qPrintable(figures));
    // The sweep passes through the table's own count with the same THD (once it is in: it
    // is computed on a worker).
    QVERIFY(QTest::qWaitFor([&] { return !dialog->isSweeping(); }, 60000));
    bool marked = false;
    for (const vantrel::SweepPoint &p : dialog->sweep())
        if (p.samples == int(table.size())) {
            QCOMPARE(p.purity.thdPercent, model->purity.thdPercent);
            marked = true;
        }
    QVERIFY(marked);
    const QString note = dialog->findChild<QLabel *>(QStringLiteral("analysisNote"))->text();
    QVERIFY(note.contains(QStringLiteral("载波")) && note.contains(QStringLiteral("滤波器")));
}

} // namespace

class TestAnalysis : public QObject {
    Q_OBJECT
private slots:
    void menuBesideFiles()
    {
        Window w;
        auto *menu = w.get<QMenu>("analysis");
        QCOMPARE(menu->title(), QStringLiteral("分析"));
        QCOMPARE(menu->actions().first()->objectName(), QStringLiteral("harmonics"));
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("谐波分析..."));
        QCOMPARE(w.form.menuBar()->actions().indexOf(menu->menuAction()), 1);
    }

    void refusesWithoutTable()
    {
        Window w;
        chooseAnalysis(w);
        QCOMPARE(w.messages, QStringList{notice(QStringLiteral("请先生成数据"))});
        QVERIFY(!dialogOf(w));
    }

    void opensOnTheTable()
    {
        Window w;
        w.runUpTo("Command2");
        w.messages.clear();
        chooseAnalysis(w);
        QCOMPARE(w.messages, QStringList());
        AnalysisDialog *dialog = dialogOf(w);
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("谐波分析"));
        QVERIFY(!dialog->isModal());
        // The start-up table, built here apart from the window.
        verifyShowsModel(dialog, fixture::tableOf(0, 4095, 21, true), 0, 4095);
        QVERIFY(figuresOf(dialog).contains(QStringLiteral("THD = 4.53733 %")));
        // Non-modal: the window's buttons still take clicks while it is open.
        w.click("Command3");
        QVERIFY(w.enabled("Command4"));
        QVERIFY(dialog->isVisible());
    }

    void followsTheNextTable()
    {
        Window w;
        w.runUpTo("Command2");
        chooseAnalysis(w);
        AnalysisDialog *dialog = dialogOf(w);
        QVERIFY(dialog);
        // A plain table of 51 samples with a raised frequency register.
        w.click("Text1");
        w.moveSlider(300);
        w.click("Check6");
        w.typeInto("Text4", QStringLiteral("51"));
        w.click("Command1");
        w.click("Command2");
        QCOMPARE(w.form.table()->entries.size(), std::size_t(51));
        verifyShowsModel(dialog, fixture::tableOf(300, 4095, 51, false), 300, 4095);

        // The registers moving afterwards change nothing: the table's own inputs count.
        w.moveSlider(500);
        chooseAnalysis(w);
        QCOMPARE(dialogOf(w), dialog);
        verifyShowsModel(dialog, fixture::tableOf(300, 4095, 51, false), 300, 4095);
    }

    void closingTheWindowEndsTheProgram()
    {
        // The dialog is the window's: closing the window must not leave it behind, keeping
        // the program running without its window.
        Window w;
        w.runUpTo("Command2");
        chooseAnalysis(w);
        AnalysisDialog *dialog = dialogOf(w);
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QVERIFY(w.form.close());
        QVERIFY(!dialog->isVisible());
        QStringList stillShown;
        for (const QWidget *top : QApplication::topLevelWidgets())
            if (top->isVisible())
                stillShown << top->objectName();
        QCOMPARE(stillShown, QStringList());
    }

    void tableWithoutHeight()
    {
        // Equal registers: the window can make such a table; the dialog says why it shows
        // nothing rather than divide by the span.
        AnalysisState state;
        AnalysisDialog dialog(&state);
        vantrel::TableInputs in{
            .atrValue = 2000, .dcrValue = 2000, .count = 21, .periodLength = 2000, .symmetric = true};
        state.setTable({vantrel::SampleTable(21, 2000), in});
        dialog.analyseTable();
        QVERIFY(!dialog.analysis());
        QVERIFY(dialog.sweep().empty());
        QVERIFY2(figuresOf(&dialog).contains(QStringLiteral("无法分析")), qPrintable(figuresOf(&dialog)));
        // The next table with a height is analysed again.
        in.dcrValue = 4095;
        state.setTable({fixture::tableOf(2000, 4095, 21, true), in});
        dialog.analyseTable();
        QVERIFY(dialog.analysis());
        verifyShowsModel(&dialog, fixture::tableOf(2000, 4095, 21, true), 2000, 4095);
    }

    void sweptCounts_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("last");
        QTest::newRow("start-up count: every odd count to 4095") << 21 << 4095;
        QTest::newRow("4095 itself") << 4095 << 4095;
        QTest::newRow("beyond: up to the table's count") << 32767 << 32767;
        QTest::newRow("just beyond") << 4097 << 4097;
    }
    void sweptCounts()
    {
        QFETCH(int, count);
        QFETCH(int, last);
        const std::vector<int> counts = AnalysisDialog::sweptCounts(count);
        QCOMPARE(counts.front(), 3);
        QCOMPARE(counts.back(), last);
        QCOMPARE(counts[2046], 4095);
        for (std::size_t i = 0; i < counts.size(); ++i) {
            QVERIFY(counts[i] % 2 == 1);
            if (i > 0)
                QVERIFY(counts[i] > counts[i - 1]);
            if (counts[i] <= AnalysisDialog::kEveryCountUpTo)
                QCOMPARE(counts[i], 3 + 2 * int(i));
        }
        QVERIFY(counts.size() <= std::size_t(2047 + AnalysisDialog::kCountsBeyond + 1));
    }

    void linearAxis()
    {
        // A y axis: 0 at the bottom pixel 100, 1 at the top pixel 0.
        const PlotAxis y(-1.2, 1.2, 100, 0);
        QCOMPARE(y.toPixel(-1.2), 100.0);
        QCOMPARE(y.toPixel(1.2), 0.0);
        QCOMPARE(y.toPixel(0), 50.0);
        QCOMPARE(y.majorTicks(), (std::vector<double>{-1, -0.5, 0, 0.5, 1}));
        QVERIFY(y.minorTicks().empty());
        QCOMPARE(PlotAxis(-140, 0, 0, 1).majorTicks(), (std::vector<double>{-140, -120, -100, -80, -60, -40, -20, 0}));
        QCOMPARE(PlotAxis(0, 40, 0, 1).majorTicks(), (std::vector<double>{0, 10, 20, 30, 40}));
        QCOMPARE(PlotAxis(0.5, 50.5, 0, 1).majorTicks(9), (std::vector<double>{10, 20, 30, 40, 50}));
    }

    void logarithmicAxis()
    {
        const PlotAxis x(1, 100, 0, 200, PlotAxis::Scale::Logarithmic);
        QCOMPARE(x.toPixel(10), 100.0);
        QCOMPARE(x.toPixel(1), 0.0);
        QCOMPARE(x.toPixel(0), 0.0); // no log of 0: the low end
        // The count axis of the sweep: 1-2-5 would be 9 ticks, so 1 and 3 times the decades.
        const PlotAxis counts(3, 4095, 0, 600, PlotAxis::Scale::Logarithmic);
        QCOMPARE(counts.majorTicks(), (std::vector<double>{3, 10, 30, 100, 300, 1000, 3000}));
        QCOMPARE(counts.majorTicks(9), (std::vector<double>{5, 10, 20, 50, 100, 200, 500, 1000, 2000}));
        const std::vector<double> minor = counts.minorTicks();
        QCOMPARE(minor.front(), 4.0);
        QVERIFY(std::find(minor.begin(), minor.end(), 30.0) == minor.end());
        QCOMPARE(PlotAxis(0.01, 100, 0, 1, PlotAxis::Scale::Logarithmic).majorTicks(),
                 (std::vector<double>{0.01, 0.1, 1, 10, 100}));
        // Ranges that cannot be drawn are widened, not divided by.
        const PlotAxis flat(5, 5, 0, 100, PlotAxis::Scale::Logarithmic);
        QVERIFY(flat.low() < flat.high());
        QVERIFY(std::isfinite(flat.toPixel(5)));
        const PlotAxis empty(2, 2, 0, 100);
        QVERIFY(std::isfinite(empty.toPixel(2)));
    }

    void tickLabels_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("label");
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("half") << 0.5 << "0.5";
        QTest::newRow("hundred keeps its zeros") << 100.0 << "100";
        QTest::newRow("negative dB") << -20.0 << "-20";
        QTest::newRow("hundredth") << 0.01 << "0.01";
        QTest::newRow("three thousand") << 3000.0 << "3000";
        QTest::newRow("tiny") << 1e-5 << "1e-05";
    }
    void tickLabels()
    {
        QFETCH(double, value);
        QFETCH(QString, label);
        QCOMPARE(PlotAxis::label(value), label);
    }

    void axisLabelsInOneForm_data()
    {
        QTest::addColumn<std::vector<double>>("ticks");
        QTest::addColumn<QStringList>("labels");
        // The spectrum's frequency axis up to 1 MHz.
        QTest::newRow("decades to a megahertz") << std::vector<double>{10, 100, 1000, 10000, 100000, 1e6}
                                                << QStringList{"10", "100", "1000", "10000", "100000", "1000000"};
        QTest::newRow("a linear axis through 0")
            << std::vector<double>{-0.5, 0, 0.5, 1} << QStringList{"-0.5", "0", "0.5", "1"};
        // One tick that needs an exponent gives every tick one.
        QTest::newRow("decades below 1e-4")
            << std::vector<double>{1e-6, 1e-5, 1e-4, 0.001} << QStringList{"1e-06", "1e-05", "1e-04", "1e-03"};
        QTest::newRow("steps below 1e-4")
            << std::vector<double>{0, 2.5e-5, 5e-5} << QStringList{"0", "2.5e-05", "5e-05"};
        QTest::newRow("beyond a billion") << std::vector<double>{5e8, 1e9} << QStringList{"5e+08", "1e+09"};
    }
    void axisLabelsInOneForm()
    {
        QFETCH(std::vector<double>, ticks);
        QFETCH(QStringList, labels);
        const std::vector<QString> texts = PlotAxis::labels(ticks);
        QCOMPARE(QStringList(texts.begin(), texts.end()), labels);
    }
};

QTEST_MAIN(TestAnalysis)
#include "tst_analysis.moc"
