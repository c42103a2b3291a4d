// 校正数表 in 输出仿真 and 采用校正, as a user reaches them: the window's table at ATRHL 3596,
// N 161 through 2 mH / 10 µF / 10 Ω. The figures and the wave of the corrected table are
// checked against the pulse train's Fourier series times the filter's H(jw), written here
// and computed from the entries the window lists; the source 生成代码 writes against that
// listing; and each input the correction was made for, changed, takes the window back to the
// computed table with a notice.

#include "tests/tablefixture.h"
#include "tests/ui/windowfixture.h"

#include "ui/analysis/analysisplots.h"
#include "ui/analysis/latestrun.h"
#include "ui/analysis/simulationdialog.h"
#include "ui/analysis/stageplots.h"

#include <QAction>
#include <QRegularExpression>
#include <QSpinBox>

#include <cmath>
#include <complex>
#include <numbers>

namespace {

using cplx = std::complex<long double>;

constexpr int kAtr = 3596;
constexpr long double kCounter = 8e6L;
constexpr long double kBus = 12;
constexpr long double kInductance = 2e-3L;
constexpr long double kCapacitance = 10e-6L;
constexpr long double kLoad = 10;

void chooseSimulation(Window &w)
{
    QMenuBar *bar = w.form.menuBar();
    auto *menu = w.get<QMenu>("analysis");
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    if (!QTest::qWaitForWindowExposed(menu))
        qFatal("the menu did not open");
    QAction *action = w.form.findChild<QAction *>(QStringLiteral("simulation"));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
}

SimulationDialog *simulation(const Window &w)
{
    return w.form.findChild<SimulationDialog *>(QStringLiteral("simulationDialog"));
}

bool settled(const Window &w)
{
    return QTest::qWaitFor(
        [&] {
            const SimulationDialog *sim = simulation(w);
            return sim && !sim->isComputing();
        },
        60000);
}

QString figuresOf(const Window &w)
{
    return w.get<QLabel>("simFigures")->text();
}

// The figure after `label` on the figures' line that starts with `line` ("" for the first).
double figureAfter(const QString &figures, const QString &line, const QString &label)
{
    for (const QString &row : figures.split(u'\n')) {
        if (!row.startsWith(line))
            continue;
        const QRegularExpression number(QRegularExpression::escape(label) + QStringLiteral(" ([0-9.]+) "));
        const auto match = number.match(row);
        if (match.hasMatch())
            return match.captured(1).toDouble();
    }
    return std::nan("");
}

// A listing row: address, index, sine, value, hex.
struct ListingRow {
    int index;
    int value;
};

std::vector<ListingRow> listingRows(const QString &text)
{
    std::vector<ListingRow> rows;
    for (const QString &line : text.split(QStringLiteral("\r\n"))) {
        const QStringList f = line.simplified().split(u' ');
        if (f.size() == 5)
            rows.push_back({f[1].toInt(), f[3].toInt()});
    }
    return rows;
}

// The DW values of the assembler source, in the order its rows write them.
std::vector<int> sourceValues(const QString &source)
{
    std::vector<int> values;
    for (const QString &line : source.split(QStringLiteral("\r\n")))
        if (const qsizetype at = line.indexOf(QStringLiteral("DW ")); at >= 0)
            for (const QString &v : line.mid(at + 3).split(u';').first().split(u','))
                values.push_back(v.trimmed().toInt());
    return values;
}

// The output's complex Fourier coefficients (v(t) = sum Re(c_h e^{i w_h t})) for the odd
// harmonics 1, 3, ..., highest of the sine: in PWM period p of P = 2 (N - 1) a pulse of
// (entry - ATRHL) ticks from the period's start, +V in the first half of the sine period and
// -V in the second; (1/T) sum s_p (e^{-i w a_p} - e^{-i w b_p}) / (i w), twice for the peak,
// times H(i w) of the series L into C parallel with R.
struct Spectrum {
    long double period = 0;  // one sine period, s
    std::vector<cplx> peaks; // index (h - 1) / 2
    long double fundamental() const { return std::abs(peaks[0]); }
    long double thd50Percent() const
    {
        long double rest = 0;
        for (int h = 3; h <= 49; h += 2)
            rest += std::norm(peaks[std::size_t((h - 1) / 2)]);
        return 100 * std::sqrt(rest) / fundamental();
    }
    long double at(long double t) const
    {
        long double v = 0;
        for (std::size_t k = 0; k < peaks.size(); ++k) {
            const long double w = 2 * std::numbers::pi_v<long double> * (2 * k + 1) / period;
            v += std::real(peaks[k] * std::exp(cplx(0, w * t)));
        }
        return v;
    }
};

Spectrum throughFilter(const std::vector<int> &entries, int highest)
{
    const int steps = int(entries.size()) - 1;
    const int P = 2 * steps;
    const long double Tp = (4096 - kAtr) / kCounter;
    Spectrum s;
    s.period = P * Tp;
    const cplx j(0, 1);
    for (int h = 1; h <= highest; h += 2) {
        const long double w = 2 * std::numbers::pi_v<long double> * h / s.period;
        cplx sum = 0;
        for (int p = 0; p < P; ++p) {
            const long double a = p * Tp;
            const long double b = a + (entries[std::size_t(p % steps)] - kAtr) / kCounter;
            sum += (p < steps ? 1.0L : -1.0L) * (std::exp(-j * (w * a)) - std::exp(-j * (w * b)));
        }
        const cplx shunt = 1.0L / (1.0L / kLoad + j * w * kCapacitance);
        const cplx H = shunt / (shunt + j * w * kInductance);
        s.peaks.push_back(2.0L * kBus * sum / (j * w * s.period) * H);
    }
    return s;
}

std::vector<int> valuesOf(const vantrel::SampleTable &table)
{
    return std::vector<int>(table.begin(), table.end());
}

// The window at ATRHL 3596, N 161 with its table made, 输出仿真 open on 2 mH / 10 µF / 10 Ω
// with 校正数表 ticked and its figures in.
void correctedOnShow(Window &w)
{
    w.click("Text1");
    w.moveSlider(kAtr);
    w.typeInto("Text4", QStringLiteral("161"));
    w.runUpTo("Command2");
    chooseSimulation(w);
    QVERIFY(settled(w));
    w.typeInto("simInductance", QStringLiteral("2"));
    w.typeInto("simCapacitance", QStringLiteral("10"));
    QCOMPARE(w.text("simLoad"), QStringLiteral("10"));
    QVERIFY(settled(w));
    QVERIFY(!w.checked("simCorrect"));
    QVERIFY(!w.enabled("simApplyCorrection"));
    QVERIFY(!figuresOf(w).contains(QStringLiteral("校正后")));
    w.click("simCorrect");
    QVERIFY(settled(w));
    QVERIFY(w.checked("simCorrect"));
    QVERIFY2(figuresOf(w).contains(QStringLiteral("\n校正后：THD ")), qPrintable(figuresOf(w)));
    QVERIFY(w.enabled("simApplyCorrection"));
}

// The user turns from 输出仿真 back to the window: it becomes the active one, as a click
// into it makes it on a desktop.
void backToWindow(Window &w)
{
    // The window counts as active while its dialog is (QWindow::isActive): it is waited for
    // as the application's active window instead.
    w.form.activateWindow();
    if (!QTest::qWaitFor([&] { return QApplication::activeWindow() == &w.form; }, 5000))
        qFatal("the window did not become active again");
}

QString outputOf(const Window &w)
{
    return w.form.outputText();
}

} // namespace

class TestCorrectedTable : public QObject {
    Q_OBJECT
private slots:
    void correctedFiguresWaveAndSource();
    void changedInputDropsTheCorrection_data();
    void changedInputDropsTheCorrection();
};

void TestCorrectedTable::correctedFiguresWaveAndSource()
{
    Window w;
    correctedOnShow(w);
    QVERIFY(QTest::qWaitForWindowExposed(simulation(w)));
    const QString figures = figuresOf(w);
    QCOMPARE(w.form.windowHandle()->title(), QStringLiteral("Vantrel"));

    w.messages.clear();
    w.click("simApplyCorrection");
    QCOMPARE(w.messages, QStringList());
    QCOMPARE(w.form.windowHandle()->title(), QStringLiteral("Vantrel [校正数表]"));
    QVERIFY(w.get("simCorrectionNote")->isVisible());
    QVERIFY(w.caption("simCorrectionNote").contains(QStringLiteral("已采用校正数表")));
    QVERIFY(!w.enabled("simApplyCorrection")); // it is in use
    QCOMPARE(w.enabledButtons(), (QStringList{"Command1", "Command3"}));

    // The output box lists the corrected table at once, row by row: not symmetric.
    const std::vector<ListingRow> rows = listingRows(outputOf(w));
    QCOMPARE(rows.size(), std::size_t(161));
    std::vector<int> corrected;
    for (int i = 0; i < 161; ++i) {
        QCOMPARE(rows[std::size_t(i)].index, i);
        corrected.push_back(rows[std::size_t(i)].value);
        QVERIFY(corrected.back() >= kAtr && corrected.back() <= 4095);
    }
    const std::vector<int> computed = valuesOf(fixture::tableOf(kAtr, 4095, 161, true));
    QVERIFY(corrected != computed);
    QCOMPARE(valuesOf(w.entries().value()), corrected);

    // 谐波分析 analyses the table the window now has: its staircase steps are the listed
    // entries, (e - ATRHL) / (DCRHL - ATRHL), the second half wave their negation.
    w.form.findChild<QAction *>("harmonics")->trigger();
    auto *staircase = qApp->findChild<StaircasePlot *>("staircasePlot");
    for (QWidget *top : QApplication::topLevelWidgets())
        if (!staircase)
            staircase = top->findChild<StaircasePlot *>("staircasePlot");
    QVERIFY(staircase);
    const QList<QByteArray> lines = staircase->csvOfShown()().split('\n');
    QCOMPARE(lines.size(), qsizetype(2 * 160 + 2)); // header, rows, and the end of the last
    for (int k = 0; k < 160; ++k) {
        const QList<QByteArray> cells = lines[k + 1].trimmed().split(',');
        const double want = double(corrected[std::size_t(k)] - kAtr) / (4095 - kAtr);
        QVERIFY2(std::fabs(cells[1].toDouble() - want) <= 1e-11, lines[k + 1].constData());
    }

    // Today's figures and the corrected ones beside them, against the Fourier series of
    // each table's pulses through the filter.
    const Spectrum before = throughFilter(computed, 49);
    const Spectrum after = throughFilter(corrected, 49);
    const auto near = [](double shown, long double want) {
        return std::fabs(shown - double(want)) <= 1e-3 * double(want);
    };
    const double shownBefore = figureAfter(figures, QStringLiteral("THD "), QStringLiteral("THD(2–50)"));
    const double shownAfter = figureAfter(figures, QStringLiteral("校正后："), QStringLiteral("THD(2–50)"));
    QVERIFY2(near(shownBefore, before.thd50Percent()),
             qPrintable(QStringLiteral("%1 vs %2").arg(shownBefore).arg(double(before.thd50Percent()))));
    QVERIFY2(near(shownAfter, after.thd50Percent()),
             qPrintable(QStringLiteral("%1 vs %2").arg(shownAfter).arg(double(after.thd50Percent()))));
    QVERIFY(near(figureAfter(figures, QStringLiteral("校正后："), QStringLiteral("基波")), after.fundamental()));
    // The correction does what it is for: the fundamental held, the harmonics gone.
    QVERIFY(std::fabs(after.fundamental() / before.fundamental() - 1) <= 1e-4L);
    QVERIFY(before.thd50Percent() > 0.5L);
    QVERIFY(after.thd50Percent() <= 0.005L);

    // The output picture shows the corrected table's output, ripple and all.
    const Spectrum wave = throughFilter(corrected, 320 * 24);
    const OutputWave &shown = w.get<OutputWavePlot>("simWavePlot")->wave();
    QVERIFY(!shown.empty());
    QVERIFY(std::fabs(shown.periodSeconds - double(wave.period)) <= 1e-12);
    const int count = 41;
    const std::vector<double> samples = shown.samples(0, shown.periodSeconds, count);
    QCOMPARE(int(samples.size()), count);
    const Spectrum waveBefore = throughFilter(computed, 320 * 24);
    long double apart = 0;
    for (int i = 0; i < count; ++i) {
        const long double t = wave.period * i / (count - 1);
        QVERIFY2(
            std::fabs(samples[std::size_t(i)] - wave.at(t)) <= 2e-3L,
            qPrintable(
                QStringLiteral("t %1: %2 vs %3").arg(double(t)).arg(samples[std::size_t(i)]).arg(double(wave.at(t)))));
        apart = std::max(apart, std::fabs(wave.at(t) - waveBefore.at(t)));
    }
    QVERIFY(apart > 2e-2L); // the check above tells the corrected wave from today's

    // 生成代码 writes the corrected entries, every one of them.
    w.click("Command3");
    w.click("Command4");
    QCOMPARE(w.messages, QStringList());
    QCOMPARE(sourceValues(outputOf(w)), corrected);

    // 生成数据 again with the same inputs lists the corrected table again.
    w.click("Command1");
    w.messages.clear();
    w.click("Command2");
    QCOMPARE(w.messages, QStringList());
    QCOMPARE(listingRows(outputOf(w)).size(), std::size_t(161));
    QCOMPARE(listingRows(outputOf(w))[100].value, corrected[100]);
    QCOMPARE(valuesOf(w.entries().value()), corrected);
    QCOMPARE(w.form.windowHandle()->title(), QStringLiteral("Vantrel [校正数表]"));

    // Another count: the notice waits until the count is typed and the box left, so that no
    // key goes to the message; then the window has the computed table again.
    backToWindow(w);
    w.typeInto("Text4", QStringLiteral("163"));
    QVERIFY(w.get("Text4")->hasFocus());
    QCOMPARE(w.form.windowHandle()->title(), QStringLiteral("Vantrel"));
    QCOMPARE(valuesOf(w.entries().value()), computed);
    QTest::qWait(200);
    QCOMPARE(w.text("Text4"), QStringLiteral("163"));
    QCOMPARE(w.messages, QStringList());
    QTest::keyClick(w.get("Text4"), Qt::Key_Tab);
    QTRY_COMPARE(w.messages,
                 QStringList{notice(QStringLiteral("采样点数已改变,主窗口不再采用校正数表,恢复为计算所得的数表;"
                                                   "输出框中仍是校正数表的数据"))});
    QVERIFY(!w.get("simCorrectionNote")->isVisible());
    // The dialog still shows the table it corrected (once any computation it started is in).
    QTRY_VERIFY(w.enabled("simApplyCorrection"));

    // The computed table again: 生成数据 lists it symmetric, its mirror coming down.
    w.typeInto("Text4", QStringLiteral("161"));
    w.messages.clear();
    w.click("Command1");
    w.click("Command2");
    const std::vector<ListingRow> again = listingRows(outputOf(w));
    QCOMPARE(again.size(), std::size_t(161));
    QCOMPARE(again[81].index, 79);
    QCOMPARE(again[81].value, computed[79]);
    QCOMPARE(w.form.windowHandle()->title(), QStringLiteral("Vantrel"));
}

void TestCorrectedTable::changedInputDropsTheCorrection_data()
{
    // Each input as a user changes it: the slider with the keyboard after choosing its
    // register, a box typed into and left with Tab, a check box clicked.
    using Change = std::function<void(Window &)>;
    QTest::addColumn<QString>("input");
    QTest::addColumn<Change>("change");
    const auto stepSlider = [](const char *registerBox, Qt::Key key) {
        return [registerBox, key](Window &w) {
            backToWindow(w);
            w.click(registerBox);
            w.slider()->setFocus(Qt::TabFocusReason);
            QTest::keyClick(w.slider(), key);
        };
    };
    const auto typeAndLeave = [](const char *box, const char *text) {
        return [box, text](Window &w) {
            if (qstrcmp(box, "simLoad") != 0)
                backToWindow(w);
            w.typeInto(box, QLatin1String(text));
            QTest::keyClick(w.get(box), Qt::Key_Tab);
        };
    };
    QTest::newRow("frequency register") << QStringLiteral("频率寄存器") << Change(stepSlider("Text1", Qt::Key_Right));
    QTest::newRow("duty register") << QStringLiteral("占空比寄存器") << Change(stepSlider("Text2", Qt::Key_Left));
    QTest::newRow("count") << QStringLiteral("采样点数") << Change(typeAndLeave("Text4", "159"));
    QTest::newRow("strict symmetry") << QStringLiteral("严格对称") << Change([](Window &w) {
        backToWindow(w);
        w.click("Check6");
    });
    QTest::newRow("counter") << QStringLiteral("PWM计数器频率") << Change(typeAndLeave("Text9", "16000000"));
    QTest::newRow("hold") << QStringLiteral("每点保持周期数 K") << Change([](Window &w) {
        QSpinBox *hold = w.get<QSpinBox>("simHold");
        hold->setFocus(Qt::TabFocusReason);
        QTest::keyClick(hold, Qt::Key_Up);
        QTest::keyClick(hold, Qt::Key_Tab);
    });
    QTest::newRow("stage") << QStringLiteral("输出仿真的电路参数") << Change(typeAndLeave("simLoad", "20"));
}

void TestCorrectedTable::changedInputDropsTheCorrection()
{
    QFETCH(QString, input);
    QFETCH(std::function<void(Window &)>, change);
    Window w;
    correctedOnShow(w);
    w.click("simApplyCorrection");
    QCOMPARE(w.form.windowHandle()->title(), QStringLiteral("Vantrel [校正数表]"));
    w.messages.clear();
    change(w);
    QTRY_VERIFY(!w.messages.isEmpty());
    const QString dropped =
        notice(input + QStringLiteral("已改变,主窗口不再采用校正数表,恢复为计算所得的数表;输出框中仍是校正数表的数据"));
    QVERIFY2(w.messages.contains(dropped), qPrintable(w.messages.join(u'\n')));
    QCOMPARE(w.messages.count(dropped), 1);
    QCOMPARE(w.form.windowHandle()->title(), QStringLiteral("Vantrel"));
    QCOMPARE(valuesOf(w.entries().value()), valuesOf(fixture::tableOf(kAtr, 4095, 161, true)));
    QVERIFY(settled(w));
}

QTEST_MAIN(TestCorrectedTable)
#include "tst_correctedtable.moc"
