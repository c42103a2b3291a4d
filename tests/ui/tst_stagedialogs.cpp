// The dialogs 频率设计 and 输出仿真 as a user reaches them from the menu 分析, and the sine
// frequency and x axis of 谐波分析.
//
// The numbers are checked against computations written here from the definitions: the
// exact register/count arithmetic of the ST7's timer for the design, and for the
// simulation the Fourier series of the edge-aligned pulse train times the filter's H(jw),
// in long double; for the corrected tables of 校正数表 the bridge stepped tick by tick
// (tests/core/bridgemodel.h). 采用 is checked against the same edit done by hand with the
// slider and Text4 in a second window.

#include "tests/core/bridgemodel.h"
#include "tests/tablefixture.h"
#include "tests/ui/windowfixture.h"

#include "ui/analysis/analysisdialog.h"
#include "ui/analysis/analysisplots.h"
#include "ui/analysis/columnreduce.h"
#include "ui/analysis/designdialog.h"
#include "ui/analysis/latestrun.h"
#include "ui/analysis/simulationdialog.h"
#include "ui/analysis/stageplots.h"

#include <QAccessible>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableWidget>

#include <cmath>
#include <complex>
#include <numbers>
#include <map>
#include <set>

namespace {

using cplx = std::complex<long double>;

void chooseAnalysisItem(Window &w, const char *actionName)
{
    QMenuBar *bar = w.form.menuBar();
    auto *menu = w.get<QMenu>("analysis");
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    if (!QTest::qWaitForWindowExposed(menu))
        qFatal("the menu did not open");
    QAction *action = w.form.findChild<QAction *>(QLatin1String(actionName));
    if (!action)
        qFatal("no menu item %s", actionName);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
}

template <typename T> T *dialog(const Window &w, const char *name)
{
    return w.form.findChild<T *>(QLatin1String(name));
}

// Waits until 频率设计 and 输出仿真 show what the inputs as they are give: they compute off
// the window's thread, once typing pauses.
bool settled(const Window &w)
{
    return QTest::qWaitFor(
        [&] {
            const auto *design = dialog<DesignDialog>(w, "designDialog");
            const auto *sim = dialog<SimulationDialog>(w, "simulationDialog");
            return (!design || !design->isSearching()) && (!sim || !sim->isComputing());
        },
        60000);
}

// ---- The design ------------------------------------------------------------------------

struct Row {
    int atr;
    int samples;
    bool operator<(const Row &o) const { return std::pair(atr, samples) < std::pair(o.atr, o.samples); }
    bool operator==(const Row &o) const = default;
};

std::vector<Row> tableRows(const QTableWidget *table)
{
    std::vector<Row> rows;
    for (int r = 0; r < table->rowCount(); ++r)
        rows.push_back({table->item(r, DesignDialog::AtrDecimal)->text().toInt(),
                        table->item(r, DesignDialog::Samples)->text().toInt()});
    return rows;
}

// The firmware's budget: the update handler's cycles, the CPU clock (0: the counter's) and
// the largest share of it in percent the update interrupt may take.
struct Budget {
    long long cycles = 100;
    long long cpu = 0;
    long long maxSharePercent = 50;
};

// Every (ATRHL, odd N) in the band within the tolerance and the budget, in integers: f_pwm
// is f_c / (4096 - atr), f_sine f_c / ((4096 - atr) K 2 (N - 1)), tried for the odd N
// nearest to the exact count on either side (one N when the exact count is itself odd);
// the update interrupt's share cycles f_pwm / (K cpu) at most the budget's.
std::set<Row> designByHand(long long counter, long long target, int hold, long long pwmMin, long long ppm,
                           Budget budget = {}, long long pwmMax = 0)
{
    const long long cpu = budget.cpu > 0 ? budget.cpu : counter;
    std::set<Row> rows;
    for (int atr = 0; atr <= 4093; ++atr) {
        const long long ticks = 4096 - atr;
        if (counter < pwmMin * ticks || (pwmMax > 0 && counter > pwmMax * ticks))
            continue;
        if (budget.cycles * counter * 100 > budget.maxSharePercent * hold * cpu * ticks)
            continue;
        const long long perStep = 2 * hold * target * ticks; // f_c / f_sine per step of N - 1
        long long below = 1 + counter / perStep;
        long long above = below + (counter % perStep != 0);
        if (below % 2 == 0)
            --below;
        if (above % 2 == 0)
            ++above;
        for (const long long n : {below, above}) {
            if (n < 3 || n > 32767)
                continue;
            const long long period = perStep * (n - 1);
            if (std::llabs(counter - period) * 1000000 <= ppm * period)
                rows.insert({atr, int(n)});
        }
    }
    return rows;
}

// A duty typed as a decimal ("87.79") as the fraction num / den.
std::pair<long long, long long> fractionOf(const QString &decimal)
{
    const qsizetype point = decimal.indexOf(u'.');
    const QString digits = point < 0 ? decimal : decimal.left(point) + decimal.mid(point + 1);
    long long den = 1;
    for (qsizetype k = point < 0 ? 0 : decimal.size() - point - 1; k > 0; --k)
        den *= 10;
    return {digits.toLongLong(), den};
}

// The DCRHL of a duty of num / den percent with this ATRHL: ATRHL and the pulse's ticks,
// p / 100 of the 4096 - ATRHL of the period rounded halves up, at most FFF.
int dutyByHand(int atr, std::pair<long long, long long> duty)
{
    const long long ticks = 4096 - atr;
    const long long pulse = (2 * duty.first * ticks + 100 * duty.second) / (200 * duty.second);
    return int(std::min<long long>(atr + pulse, 4095));
}

void clickRow(QTableWidget *table, int row)
{
    QTableWidgetItem *item = table->item(row, DesignDialog::AtrHex);
    table->scrollToItem(item);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(item).center());
}

int rowOf(const QTableWidget *table, Row wanted)
{
    const std::vector<Row> rows = tableRows(table);
    for (int r = 0; r < int(rows.size()); ++r)
        if (rows[std::size_t(r)].atr == wanted.atr && rows[std::size_t(r)].samples == wanted.samples)
            return r;
    return -1;
}

// What the window shows of its registers and figures.
QStringList windowFigures(const Window &w)
{
    QStringList shown;
    for (const char *name : {"Text1", "Text2", "Text4", "Text5", "Text6", "Text7", "Text9", "Text10", "Text11"})
        shown << QStringLiteral("%1=%2").arg(QLatin1String(name), w.text(name));
    shown << QStringLiteral("Label2=%1").arg(w.caption("Label2"));
    shown << QStringLiteral("atr=%1 dcr=%2 duty=%3")
                 .arg(w.form.registers().atrValue)
                 .arg(w.form.registers().dcrValue)
                 .arg(w.form.registers().dutyPercent);
    shown << w.enabledButtons().join(QLatin1Char(','));
    return shown;
}

// ---- The simulation, computed apart ------------------------------------------------------

struct Circuit {
    long double bus = 12, turns = 1, inductance = 2e-3L, capacitance = 10e-6L, load = 10, winding = 0;
};

struct Independent {
    long double fundamental = 0; // peak volts
    long double rms = 0;
    long double thdPercent = 0;
    long double thd50Percent = 0;
    std::vector<long double> harmonics; // peak volts of 1..50
    long double residualBound = 0;      // sum of the peaks of harmonics 3, 5, ...: |v - v_1| <= it
};

cplx transfer(const Circuit &c, long double w)
{
    const cplx j(0, 1);
    const cplx shunt = 1.0L / (1.0L / c.load + j * w * c.capacitance);
    return shunt / (shunt + c.winding + j * w * c.inductance);
}

// The source: in PWM period p (of P = 2 (N - 1) K) a pulse from the period's start lasting
// (entry - atr) / f_c, clamped to the period, of +V n in the first half of the sine period
// and -V n in the second. Its complex Fourier coefficient for harmonic h of the sine is
// (1/T) sum_p s_p (e^{-i w t_p} - e^{-i w (t_p + width_p)}) / (i w); the output's is that
// times H(i w). Only odd harmonics exist (half-wave antisymmetry); the RMS is Parseval's
// sum over harmonics up to highest, whose tail falls as 1/h^6.
Independent pulseTrainThroughFilter(const vantrel::SampleTable &table, int atr, long double counter, int hold,
                                    const Circuit &c, int highest)
{
    const int steps = int(table.size()) - 1;
    const int P = 2 * steps * hold;
    const long double Tp = (4096 - atr) / counter;
    const long double T = P * Tp;
    std::vector<long double> starts, widths, signs;
    for (int p = 0; p < P; ++p) {
        const int j = (p / hold) % steps;
        starts.push_back(p * Tp);
        widths.push_back(std::clamp((table[std::size_t(j)] - atr) / counter, 0.0L, Tp));
        signs.push_back(p < P / 2 ? 1 : -1);
    }
    Independent r;
    long double power = 0, power50 = 0;
    const cplx j(0, 1);
    for (int h = 1; h <= highest; h += 2) {
        const long double w = 2 * std::numbers::pi_v<long double> * h / T;
        cplx sum = 0;
        for (int p = 0; p < P; ++p)
            sum += signs[std::size_t(p)]
                * (std::exp(-j * (w * starts[std::size_t(p)]))
                   - std::exp(-j * (w * (starts[std::size_t(p)] + widths[std::size_t(p)]))));
        const cplx coefficient = c.bus * c.turns * sum / (j * w * T);
        const long double peak = 2 * std::abs(coefficient * transfer(c, w));
        power += peak * peak / 2;
        if (h == 1) {
            r.fundamental = peak;
        } else {
            r.residualBound += peak;
            if (h <= 50)
                power50 += peak * peak / 2;
        }
        if (h <= 50) {
            r.harmonics.resize(std::size_t(h));
            r.harmonics[std::size_t(h - 1)] = peak;
        }
    }
    r.harmonics.resize(50);
    r.rms = std::sqrt(power);
    const long double fundamentalPower = r.fundamental * r.fundamental / 2;
    r.thdPercent = 100 * std::sqrt(std::max(0.0L, power - fundamentalPower) / fundamentalPower);
    r.thd50Percent = 100 * std::sqrt(power50 / fundamentalPower);
    return r;
}

void verifyAgainstIndependent(const vantrel::StageResult &got, const Independent &want, double tolerance)
{
    const auto close = [tolerance](long double a, long double b) {
        return std::fabs(a - b) <= tolerance * std::max(std::fabs(b), 1e-12L);
    };
    QVERIFY2(close(got.fundamental, want.fundamental),
             qPrintable(QStringLiteral("fundamental %1 vs %2").arg(got.fundamental).arg(double(want.fundamental))));
    QVERIFY2(close(got.rms, want.rms), qPrintable(QStringLiteral("rms %1 vs %2").arg(got.rms).arg(double(want.rms))));
    QVERIFY2(close(got.thd50Percent, want.thd50Percent),
             qPrintable(QStringLiteral("thd50 %1 vs %2").arg(got.thd50Percent).arg(double(want.thd50Percent))));
    QVERIFY2(close(got.thdPercent, want.thdPercent),
             qPrintable(QStringLiteral("thd %1 vs %2").arg(got.thdPercent).arg(double(want.thdPercent))));
    QCOMPARE(got.harmonics.size(), std::size_t(50));
    for (int h = 3; h <= 50; h += 2)
        QVERIFY2(std::fabs(got.harmonics[std::size_t(h - 1)] - want.harmonics[std::size_t(h - 1)])
                     <= tolerance * want.fundamental,
                 qPrintable(QStringLiteral("harmonic %1").arg(h)));
}

QString figuresOf(const Window &w)
{
    return w.get<QLabel>("simFigures")->text();
}

// The figures line shows the independent figures as the dialog writes them.
void verifyFiguresLine(const QString &line, const Independent &want, double sineHz, double pwmHz)
{
    const auto shows = [&](const QString &label, const QString &value) {
        QVERIFY2(line.contains(label + QLatin1Char(' ') + value),
                 qPrintable(line + QStringLiteral("\nwants ") + label + QLatin1Char(' ') + value));
    };
    shows(QStringLiteral("正弦频率"), QString::number(sineHz, 'f', 2) + QStringLiteral(" Hz"));
    shows(QStringLiteral("PWM频率"), QString::number(pwmHz, 'f', 2) + QStringLiteral(" Hz"));
    shows(QStringLiteral("输出有效值"), QString::number(double(want.rms), 'g', 5) + QStringLiteral(" V"));
    shows(QStringLiteral("基波"), QString::number(double(want.fundamental), 'g', 5) + QStringLiteral(" V"));
    shows(QStringLiteral("THD"), QString::number(double(want.thdPercent), 'g', 4) + QStringLiteral(" %"));
    shows(QStringLiteral("THD(2–50)"), QString::number(double(want.thd50Percent), 'g', 4) + QStringLiteral(" %"));
    QVERIFY2(line.contains(QStringLiteral("峰值 ")), qPrintable(line));
}

} // namespace

Q_DECLARE_METATYPE(Budget)

class TestStageDialogs : public QObject {
    Q_OBJECT
private slots:
    void menuItems()
    {
        Window w;
        QStringList names, texts;
        for (QAction *action : w.get<QMenu>("analysis")->actions()) {
            names << action->objectName();
            texts << action->text();
        }
        QCOMPARE(names, (QStringList{"harmonics", "design", "simulation"}));
        QCOMPARE(texts, (QStringList{"谐波分析...", "频率设计...", "输出仿真..."}));
    }

    void accessKeysAreUnique()
    {
        // Alt + a letter reaches one field of a dialog, never two.
        Window w;
        w.runUpTo("Command2");
        for (const char *item : {"harmonics", "design", "simulation"})
            chooseAnalysisItem(w, item);
        for (const char *name : {"analysisDialog", "designDialog", "simulationDialog"}) {
            const QWidget *d = dialog<QWidget>(w, name);
            QVERIFY(d);
            QStringList keys;
            for (const QLabel *label : d->findChildren<QLabel *>())
                if (label->buddy()) {
                    const int at = label->text().indexOf(u'&');
                    QVERIFY2(at >= 0, qPrintable(label->text()));
                    const QString key = label->text().mid(at + 1, 1).toUpper();
                    QVERIFY2(!keys.contains(key), qPrintable(QStringLiteral("%1: %2 twice").arg(name, key)));
                    keys << key;
                    QVERIFY2(!label->buddy()->accessibleName().contains(u'&'), qPrintable(label->text()));
                }
            QVERIFY(keys.size() >= 2);
        }
    }

    // ---- 频率设计 ----

    void designFindsTheExactSolutions()
    {
        Window w;
        chooseAnalysisItem(w, "design");
        QVERIFY(settled(w));
        auto *design = dialog<DesignDialog>(w, "designDialog");
        QVERIFY(design);
        QVERIFY(QTest::qWaitForWindowExposed(design));
        QCOMPARE(design->windowTitle(), QStringLiteral("频率设计"));
        QVERIFY(!design->isModal());
        QCOMPARE(w.text("designCounter"), QStringLiteral("8000000")); // from Text9
        QCOMPARE(w.get<QPushButton>("designApply")->text(), QStringLiteral("采用(&A)"));
        // The design's own duty starts as the window's, FFF over 000: 4095 / 4096.
        QCOMPARE(w.text("designDuty"), QStringLiteral("99.98"));
        QCOMPARE(w.text("designTargetRms"), QString());
        QCOMPARE(w.text("designIsrCycles"), QStringLiteral("100"));
        QCOMPARE(w.text("designMaxCpuShare"), QStringLiteral("50"));
        QCOMPARE(w.text("designCpu"), QString()); // the counter's
        // The band starts above the hearing range, as --pwm-min; the tables are not corrected.
        QCOMPARE(w.text("designPwmMin"), QStringLiteral("20000"));
        QVERIFY(!w.checked("designCorrect"));
        // Every field is named by its label, for screen readers and Alt + its letter.
        for (const char *name :
             {"designTarget", "designCounter", "designHold", "designPwmMin", "designPwmMax", "designTolerance",
              "designDuty", "designTargetRms", "designCpu", "designIsrCycles", "designMaxCpuShare", "designTable"})
            QVERIFY2(!w.get(name)->accessibleName().isEmpty(), name);
        w.typeInto("designTarget", QStringLiteral("50"));
        QVERIFY(settled(w));
        w.typeInto("designPwmMin", QStringLiteral("16000"));
        QVERIFY(settled(w));
        w.click("designSearch");
        QVERIFY(settled(w));

        auto *table = w.get<QTableWidget>("designTable");
        const std::set<Row> byHand = designByHand(8000000, 50, 1, 16000, 100);
        const std::vector<Row> shown = tableRows(table);
        QCOMPARE(int(shown.size()), std::min<int>(int(byHand.size()), DesignDialog::kRowsShown));
        for (const Row &r : shown)
            QVERIFY2(byHand.count(r), qPrintable(QStringLiteral("%1/%2 is no solution").arg(r.atr).arg(r.samples)));
        for (const Row exact : {Row{3596, 161}, Row{3696, 201}, Row{3776, 251}, Row{3846, 321}}) {
            const int r = rowOf(table, exact);
            QVERIFY2(r >= 0, qPrintable(QStringLiteral("%1/%2 missing").arg(exact.atr).arg(exact.samples)));
            QCOMPARE(table->item(r, DesignDialog::AtrHex)->text(), QString::number(exact.atr, 16).toUpper());
            QCOMPARE(table->item(r, DesignDialog::PwmHz)->text(),
                     QString::number(8000000.0 / (4096 - exact.atr), 'f', 2));
            QCOMPARE(table->item(r, DesignDialog::SineHz)->text(), QStringLiteral("50.000000"));
            QCOMPARE(table->item(r, DesignDialog::ErrorPpm)->text(), QStringLiteral("0.000"));
            // The source writes the N values in DB rows when the rising half keeps one lead
            // hex digit (F06 to FFF), else in DW rows, two bytes a value (E0C to FFF).
            QCOMPARE(table->item(r, DesignDialog::DutyRegister)->text(), QStringLiteral("FFF"));
            const bool words = QString::number(exact.atr, 16).toUpper().at(0) != u'F';
            QCOMPARE(table->item(r, DesignDialog::TableBytes)->text(),
                     words ? QStringLiteral("%1 (DW)").arg(2 * exact.samples)
                           : QStringLiteral("%1 (DB)").arg(exact.samples));
        }
        // Every row within the band and the tolerance, its figures from the arithmetic.
        for (int r = 0; r < table->rowCount(); ++r) {
            const int atr = shown[std::size_t(r)].atr;
            const int n = shown[std::size_t(r)].samples;
            const long double sine = 8000000.0L / ((4096 - atr) * 2.0L * (n - 1));
            QCOMPARE(table->item(r, DesignDialog::ErrorPpm)->text(),
                     QString::number(double((sine - 50) / 50 * 1e6L), 'f', 3));
            const int dcr = dutyByHand(atr, fractionOf(w.text("designDuty")));
            QCOMPARE(table->item(r, DesignDialog::DutyRegister)->text(), QString::number(dcr, 16).toUpper());
            QCOMPARE(table->item(r, DesignDialog::DutyLevels)->text(), QString::number(4096 - atr));
            // 100 cycles of the 8 MHz counter's clock each update: 100 f_pwm / 8 MHz.
            QCOMPARE(table->item(r, DesignDialog::CpuShare)->text(),
                     QString::number(double(100 * 100.0L / (4096 - atr)), 'f', 2));
            QCOMPARE(table->item(r, DesignDialog::Audible)->text(),
                     8000000 < 20000 * (4096 - atr) ? QStringLiteral("可闻") : QString());
            QCOMPARE(table->item(r, DesignDialog::Rank)->text(), QString::number(r + 1));
        }
        // The solutions are pairs of ATRHL and count, not registers: 498 registers of the band
        // (up to 4093, the highest that builds a table) give 49 pairs, of which the ones up to
        // 40 kHz fit the budget (100 cycles at most 50 % of 8 MHz).
        int inBand = 0;
        for (int atr = 0; atr <= 4093; ++atr)
            inBand += 8000000.0L / (4096 - atr) >= 16000;
        QVERIFY2(w.caption("designStatus")
                     .startsWith(QStringLiteral("查了 %1 个 ATRHL，有 %2 组 ATRHL 与采样点数在 50.00 Hz ± 100 ppm 以内")
                                     .arg(inBand)
                                     .arg(byHand.size())),
                 qPrintable(w.caption("designStatus")));
        // The THD column in one form, four decimals, as a column of figures is read.
        static const QRegularExpression fourDecimals(QStringLiteral("^[0-9]+\\.[0-9]{4}$"));
        for (int r = 0; r < table->rowCount(); ++r)
            QVERIFY2(fourDecimals.match(table->item(r, DesignDialog::Thd)->text()).hasMatch(),
                     qPrintable(table->item(r, DesignDialog::Thd)->text()));
    }

    void designTableCopiesAndLetsTabGo()
    {
        Window w;
        chooseAnalysisItem(w, "design");
        auto *design = dialog<DesignDialog>(w, "designDialog");
        QVERIFY(QTest::qWaitForWindowActive(design));
        w.typeInto("designTarget", QStringLiteral("50"));
        w.typeInto("designPwmMin", QStringLiteral("16000"));
        w.click("designSearch");
        auto *table = w.get<QTableWidget>("designTable");
        const std::set<Row> byHand = designByHand(8000000, 50, 1, 16000, 100);
        QTRY_VERIFY(table->rowCount() > 1);
        clickRow(table, 1);

        // Ctrl+C: the header line and the selected row, tab-separated, as they are shown.
        QApplication::clipboard()->clear();
        QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
        const QStringList lines = QApplication::clipboard()->text().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 3); // and the empty piece after the last LF
        QCOMPARE(lines[2], QString());
        const QStringList header = lines[0].split(QLatin1Char('\t'));
        // Every column shown: the uncorrected THD's is hidden while 校正数表 is off.
        QCOMPARE(header.size(), int(DesignDialog::ColumnCount) - 1);
        QVERIFY(!header.contains(QStringLiteral("未校正 THD (%)")));
        QCOMPARE(header[DesignDialog::Samples], QStringLiteral("采样点数 N"));
        QCOMPARE(header[DesignDialog::Thd], QStringLiteral("输出 THD (%)"));
        const QStringList cells = lines[1].split(QLatin1Char('\t'));
        QCOMPARE(cells.size(), header.size());
        const Row copied{cells[DesignDialog::AtrDecimal].toInt(), cells[DesignDialog::Samples].toInt()};
        QVERIFY(byHand.count(copied));
        QCOMPARE(cells[DesignDialog::AtrHex], QString::number(copied.atr, 16).toUpper());
        QCOMPARE(copied.samples, table->item(1, DesignDialog::Samples)->text().toInt());

        // Tab goes on to the next control, not to the next cell.
        table->setFocus();
        QTest::keyClick(table, Qt::Key_Tab);
        QVERIFY(design->focusWidget() != table);

        // The context menu: 复制 and 采用, which applies the row under the pointer.
        QStringList items;
        QTimer::singleShot(0, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction *action : menu->actions())
                items << action->text();
            QAction *apply = menu->actions().value(1);
            if (apply)
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(apply).center());
        });
        const QRect rowAt = table->visualItemRect(table->item(0, DesignDialog::Samples));
        const int samples = table->item(0, DesignDialog::Samples)->text().toInt();
        emit table->customContextMenuRequested(rowAt.center());
        QCOMPARE(items, (QStringList{QStringLiteral("复制"), QStringLiteral("采用")}));
        QTRY_COMPARE(w.text("Text4"), QString::number(samples));
    }

    void designStatusWritesTheToleranceWithoutExponent_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ten million") << "1e7"
                                     << "± 10000000 ppm";
        QTest::newRow("a half") << "0.5"
                                << "± 0.5 ppm";
        QTest::newRow("many digits") << "123.4567891"
                                     << "± 123.457 ppm";
    }
    void designStatusWritesTheToleranceWithoutExponent()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        Window w;
        chooseAnalysisItem(w, "design");
        w.typeInto("designPwmMin", QStringLiteral("16000"));
        w.typeInto("designTolerance", typed);
        w.click("designSearch");
        QTRY_VERIFY2(w.caption("designStatus").contains(shown), qPrintable(w.caption("designStatus")));
    }

    void designWithHoldAndNoSolution()
    {
        Window w;
        chooseAnalysisItem(w, "design");
        QVERIFY(settled(w));
        // K = 4: the exact solutions are the ones of 200 Hz at K = 1.
        auto *hold = w.get<QSpinBox>("designHold");
        hold->setFocus();
        hold->selectAll();
        QTest::keyClicks(hold, "4");
        QVERIFY(settled(w));
        w.typeInto("designTarget", QStringLiteral("50"));
        QVERIFY(settled(w));
        w.typeInto("designPwmMin", QStringLiteral("16000"));
        QVERIFY(settled(w));
        w.click("designSearch");
        QVERIFY(settled(w));
        auto *table = w.get<QTableWidget>("designTable");
        const std::set<Row> byHand = designByHand(8000000, 50, 4, 16000, 100);
        QVERIFY(!byHand.empty());
        for (const Row &r : tableRows(table))
            QVERIFY(byHand.count(r));
        QVERIFY(rowOf(table, Row{3596, 41}) >= 0); // 16 kHz / (4 * 80) = 50 Hz
        // Applied, the firmware's hold is named and the other dialogs take it.
        w.runUpTo("Command2");
        chooseAnalysisItem(w, "simulation");
        QVERIFY(settled(w));
        chooseAnalysisItem(w, "design");
        QVERIFY(settled(w));
        clickRow(table, rowOf(table, Row{3596, 41}));
        w.click("designApply");
        QVERIFY(settled(w));
        QVERIFY2(w.caption("designStatus").contains(QStringLiteral("K = 4")), qPrintable(w.caption("designStatus")));
        QCOMPARE(w.get<QSpinBox>("simHold")->value(), 4);
        w.click("Command1");
        w.click("Command2");
        QVERIFY(settled(w));
        QCOMPARE(dialog<SimulationDialog>(w, "simulationDialog")->result()->sineFrequency, 50.0);

        // A band with nothing within 1 ppm of 49.9 Hz: the nearest one, marked outside.
        w.typeInto("designTarget", QStringLiteral("49.9"));
        QVERIFY(settled(w));
        w.typeInto("designTolerance", QStringLiteral("0"));
        QVERIFY(settled(w));
        w.typeInto("designPwmMin", QStringLiteral("16000"));
        QVERIFY(settled(w));
        w.typeInto("designPwmMax", QStringLiteral("16100"));
        QVERIFY(settled(w));
        w.click("designSearch");
        QVERIFY(settled(w));
        QCOMPARE(table->rowCount(), 1);
        QVERIFY(table->item(0, DesignDialog::ErrorPpm)->text().contains(QStringLiteral("容差外")));
        QVERIFY2(w.caption("designStatus").contains(QStringLiteral("没有")), qPrintable(w.caption("designStatus")));

        // A target no count reaches (N would lie above 32767): said so, no rows.
        w.typeInto("designTarget", QStringLiteral("0.01"));
        QVERIFY(settled(w));
        w.click("designSearch");
        QVERIFY(settled(w));
        QCOMPARE(table->rowCount(), 0);
        QVERIFY2(w.caption("designStatus").contains(QStringLiteral("3 至 32767")),
                 qPrintable(w.caption("designStatus")));

        // A refused input names its field and shows no rows.
        w.typeInto("designTarget", QStringLiteral("abc"));
        QVERIFY(settled(w));
        w.click("designSearch");
        QVERIFY(settled(w));
        QCOMPARE(table->rowCount(), 0);
        QVERIFY2(w.caption("designStatus").contains(QStringLiteral("目标正弦频率")),
                 qPrintable(w.caption("designStatus")));
        QVERIFY(!w.enabled("designApply"));
    }

    void refusedFieldKeepsOneTint()
    {
        // A field refused at every search is tinted once; searching again must not deepen
        // the tint, and a usable value takes the field's own colours back.
        Window w;
        chooseAnalysisItem(w, "design");
        QVERIFY(settled(w));
        const auto ground = [&](const char *name) { return w.get(name)->palette().color(QPalette::Base); };
        const QColor unrefused = ground("designTarget");
        w.typeInto("designTarget", QStringLiteral("abc"));
        QVERIFY(settled(w));
        w.click("designSearch");
        QVERIFY(settled(w));
        const QColor tinted = ground("designTarget");
        QVERIFY(tinted != unrefused);
        QVERIFY(tinted.red() > tinted.green() && tinted.red() > tinted.blue());
        QCOMPARE(ground("designCounter"), unrefused);
        for (int search = 0; search < 4; ++search)
            w.click("designSearch");
        QVERIFY(settled(w));
        QCOMPARE(ground("designTarget"), tinted);
        w.typeInto("designTarget", QStringLiteral("50"));
        QVERIFY(settled(w));
        w.click("designSearch");
        QVERIFY(settled(w));
        QCOMPARE(ground("designTarget"), unrefused);
    }

    void holdOutsideItsRangeIsRefused_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("0") << "0";
        QTest::newRow("1001") << "1001"; // not 100 with the last key dropped
        QTest::newRow("negative") << "-5";
        QTest::newRow("empty") << "";
    }

    void holdOutsideItsRangeIsRefused()
    {
        // The text stays as typed, the box is tinted and says its range; K stays the last
        // one in range, and the box returns to it when it is left.
        QFETCH(QString, typed);
        Window w;
        chooseAnalysisItem(w, "design");
        auto *hold = w.get<QSpinBox>("designHold");
        auto *edit = hold->findChild<QLineEdit *>();
        QVERIFY(edit);
        QVERIFY(QTest::qWaitForWindowActive(hold->window())); // focus changes reach its boxes
        const QColor unrefused = edit->palette().color(QPalette::Base);
        hold->setFocus();
        hold->selectAll();
        QTest::keyClicks(hold, "7");
        QTest::keyClick(hold, Qt::Key_Return);
        QCOMPARE(w.get<QSpinBox>("designHold")->value(), 7);
        hold->selectAll();
        if (typed.isEmpty())
            QTest::keyClick(hold, Qt::Key_Delete);
        else
            QTest::keyClicks(hold, typed);
        QCOMPARE(hold->text(), typed);
        const QColor tinted = edit->palette().color(QPalette::Base);
        QVERIFY(tinted != unrefused);
        QVERIFY(tinted.red() > tinted.green() && tinted.red() > tinted.blue());
        QCOMPARE(hold->accessibleDescription(), QStringLiteral("“每点保持周期数 K”须为 1 至 1000 之间的整数。"));
        w.click("designTarget"); // the box is left
        QCOMPARE(hold->value(), 7);
        QCOMPARE(hold->text(), QStringLiteral("7"));
        QCOMPARE(edit->palette().color(QPalette::Base), unrefused);
        QVERIFY(hold->accessibleDescription().isEmpty());

        QVERIFY(w.caption("sineFrequency").contains(QStringLiteral("K = 7,")));

        // Return gives K back as well.
        hold->setFocus();
        hold->selectAll();
        QTest::keyClicks(hold, "2000");
        QTest::keyClick(hold, Qt::Key_Return);
        QCOMPARE(hold->text(), QStringLiteral("7"));
        QCOMPARE(hold->value(), 7);

        // The ends of the range are K's own.
        hold->setFocus();
        hold->selectAll();
        QTest::keyClicks(hold, "1000");
        QCOMPARE(hold->value(), 1000);
        QCOMPARE(edit->palette().color(QPalette::Base), unrefused);
        QVERIFY(w.caption("sineFrequency").contains(QStringLiteral("K = 1000,")));
    }

    void applyIsTheUsersOwnEdit_data()
    {
        QTest::addColumn<bool>("dutySelected");
        QTest::addColumn<int>("sliderAt");
        QTest::newRow("frequency register selected") << false << 0;
        QTest::newRow("duty register selected, slider elsewhere") << true << 4000;
        // The duty register standing at the ATRHL of the row: the row's own duty takes it up.
        QTest::newRow("duty slider standing at the value") << true << 3596;
    }
    void applyIsTheUsersOwnEdit()
    {
        // 采用 sets ATRHL, N and the DCRHL of the duty the dialog was asked for, as the same
        // edits by hand would: the slider for each register, the count typed into Text4.
        QFETCH(bool, dutySelected);
        QFETCH(int, sliderAt);
        Window w;
        w.runUpTo("Command2");
        if (dutySelected) {
            w.click("Text2");
            w.click("Check1"); // off: the duty slider may go above the middle
            w.moveSlider(sliderAt);
        }
        const QString listing = w.form.outputText();
        const QStringList before = windowFigures(w);
        chooseAnalysisItem(w, "design");
        QVERIFY(settled(w));
        // The dialog's duty is the window's percentage as 检验 would show it.
        QCOMPARE(w.text("designDuty") + QLatin1Char('%'), w.caption("Label2"));
        const int dcr = dutyByHand(3596, fractionOf(w.text("designDuty")));
        w.typeInto("designPwmMin", QStringLiteral("16000"));
        QVERIFY(settled(w));
        w.click("designSearch");
        QVERIFY(settled(w));
        auto *table = w.get<QTableWidget>("designTable");
        const int row = rowOf(table, Row{3596, 161});
        QVERIFY(row >= 0);
        QCOMPARE(table->item(row, DesignDialog::DutyRegister)->text(), QString::number(dcr, 16).toUpper());
        clickRow(table, row);
        QVERIFY(w.enabled("designApply"));
        w.click("designApply");
        QVERIFY(settled(w));

        // The same edit by hand in a window brought to the same state.
        Window hand;
        hand.runUpTo("Command2");
        if (dutySelected) {
            hand.click("Text2");
            hand.click("Check1");
            hand.moveSlider(sliderAt);
        }
        QCOMPARE(windowFigures(hand), before);
        hand.click("Text1");
        // A slider already at the value must be moved off it and back, as a drag does.
        if (sliderAt == 3596)
            hand.moveSlider(3595);
        hand.moveSlider(3596);
        const bool dutyMoves = hand.form.registers().dcrValue != dcr;
        if (dutyMoves) {
            hand.click("Text2");
            hand.moveSlider(dcr);
        }
        hand.typeInto("Text4", QStringLiteral("161"));
        hand.click("Text9"); // the count box loses the focus as a user leaves it

        QCOMPARE(w.text("Text1"), QStringLiteral("E0C"));
        QCOMPARE(w.text("Text4"), QStringLiteral("161"));
        QCOMPARE(w.form.registers().atrValue, int16_t(3596));
        QCOMPARE(w.form.registers().dcrValue, int16_t(dcr));
        QCOMPARE(windowFigures(w), windowFigures(hand));
        QVERIFY(w.highlighted(dutyMoves ? "Text2" : "Text1"));
        // The duty kept: the window's percentage is the asked one within a step of DCRHL.
        QVERIFY2(std::abs(w.form.registers().dutyPercent - w.text("designDuty").toDouble()) <= 100.0 / 500 + 0.005,
                 qPrintable(w.caption("Label2")));
        // Nothing else: the table and its listing stay until the next 生成数据.
        QCOMPARE(w.form.outputText(), listing);
        QCOMPARE(w.form.table()->entries.size(), std::size_t(21));
        const QString said = QStringLiteral("已采用：ATRHL E0C，N 161，DCRHL %1（占空比 %2）")
                                 .arg(QString::number(dcr, 16).toUpper(), w.caption("Label2"));
        QVERIFY2(w.caption("designStatus").startsWith(said), qPrintable(w.caption("designStatus")));
        // The moves of the registers do not search again over the message.
        QTest::qWait(500);
        QVERIFY2(w.caption("designStatus").startsWith(said), qPrintable(w.caption("designStatus")));
        QCOMPARE(rowOf(table, Row{3596, 161}), row);
    }

    void applyKeepsTheAskedDuty_data()
    {
        // The window's registers before, and the duty typed into the dialog ("" keeps the
        // window's own).
        QTest::addColumn<int>("atr");
        QTest::addColumn<int>("dcr");
        QTest::addColumn<QString>("typed");
        // A duty set in the window: applying F06 once left DCRHL, and the duty fell by a third.
        QTest::newRow("F56 at 47.06 %") << 0xF56 << 0xF56 + 80 << QString();
        QTest::newRow("typed 30 %") << 0 << 4095 << QStringLiteral("30");
        QTest::newRow("typed 0.5 %") << 0 << 4095 << QStringLiteral("0.5");
    }
    void applyKeepsTheAskedDuty()
    {
        QFETCH(int, atr);
        QFETCH(int, dcr);
        QFETCH(QString, typed);
        Window w;
        w.click("Check1"); // off: any duty
        w.click("Text1");
        w.moveSlider(atr);
        w.click("Text2");
        w.moveSlider(dcr);
        QCOMPARE(w.form.registers().dcrValue, int16_t(dcr));
        chooseAnalysisItem(w, "design");
        QVERIFY(settled(w));
        if (!typed.isEmpty())
            w.typeInto("designDuty", typed);
        const QString asked = w.text("designDuty");
        w.typeInto("designPwmMin", QStringLiteral("16000"));
        w.typeInto("designPwmMax", QStringLiteral("32000"));
        w.click("designSearch");
        QVERIFY(settled(w));
        auto *table = w.get<QTableWidget>("designTable");
        const int row = rowOf(table, Row{3846, 321});
        QVERIFY(row >= 0);
        const int want = dutyByHand(3846, fractionOf(asked));
        QCOMPARE(table->item(row, DesignDialog::DutyRegister)->text(), QString::number(want, 16).toUpper());
        clickRow(table, row);
        w.click("designApply");
        QCOMPARE(w.form.registers().atrValue, int16_t(3846));
        QCOMPARE(w.form.registers().dcrValue, int16_t(want));
        QCOMPARE(w.text("Text2"), QString::number(want, 16).toUpper());
        // Within one step of the register, 1/250 of the period.
        QVERIFY2(std::abs(w.form.registers().dutyPercent - asked.toDouble()) <= 100.0 / 250 / 2 + 0.005,
                 qPrintable(w.caption("Label2") + QLatin1Char(' ') + asked));
        QVERIFY2(w.caption("designStatus")
                     .startsWith(QStringLiteral("已采用：ATRHL F06，N 321，DCRHL %1（占空比 %2）")
                                     .arg(QString::number(want, 16).toUpper(), w.caption("Label2"))),
                 qPrintable(w.caption("designStatus")));
    }

    void designIgnoresTheWindowsDutyRegister()
    {
        // Tab once at start-up: the duty box takes the focus and, with 小于50% ticked, DCRHL
        // goes from FFF to 800. The design's duty is then the window's 50 %, and every
        // register of the band has its candidates, none left out for the window's DCRHL.
        Window w;
        QVERIFY(w.checked("Check1"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(w.text("Text2"), QStringLiteral("800"));
        chooseAnalysisItem(w, "design");
        QVERIFY(settled(w));
        QCOMPARE(w.text("designDuty"), QStringLiteral("50"));
        w.typeInto("designPwmMin", QStringLiteral("16000"));
        w.typeInto("designPwmMax", QStringLiteral("32000"));
        w.click("designSearch");
        QVERIFY(settled(w));
        auto *table = w.get<QTableWidget>("designTable");
        const std::set<Row> byHand = designByHand(8000000, 50, 1, 16000, 100, Budget{}, 32000);
        QVERIFY(byHand.size() > 4);
        const std::vector<Row> shown = tableRows(table);
        QCOMPARE(std::set<Row>(shown.begin(), shown.end()), byHand);
        for (int r = 0; r < table->rowCount(); ++r)
            QCOMPARE(table->item(r, DesignDialog::DutyRegister)->text(),
                     QString::number(dutyByHand(shown[std::size_t(r)].atr, {50, 1}), 16).toUpper());
        QVERIFY2(!w.caption("designStatus").contains(QStringLiteral("另有")), qPrintable(w.caption("designStatus")));
        // Applied with 小于50% still ticked: the duty slider's limit holds DCRHL below the
        // middle of F06..FFF (F82, ties to even), one step under the asked 50 %, and the
        // status says so.
        clickRow(table, rowOf(table, Row{3846, 321}));
        w.click("designApply");
        QCOMPARE(w.form.registers().dcrValue, int16_t(0xF82));
        QVERIFY(std::abs(w.form.registers().dutyPercent - 50) <= 100.0 / 250 + 0.005);
        QVERIFY2(
            w.caption("designStatus").startsWith(QStringLiteral("已采用：ATRHL F06，N 321，DCRHL F82（占空比 49.6%）")),
            qPrintable(w.caption("designStatus")));
        QVERIFY2(w.caption("designStatus").contains(QStringLiteral("小于50%")), qPrintable(w.caption("designStatus")));
    }

    void designTargetRmsChoosesEachRowsDutyRegister()
    {
        // An RMS target instead of the duty: each row's DCRHL is the one whose output through
        // the filter lies nearest to it, and its THD and h3 are that table's, all checked
        // against the Fourier series of the pulse train through H(jw); 采用 sets it.
        Window w;
        w.click("Check1"); // off: the duty slider may go above the middle
        chooseAnalysisItem(w, "design");
        QVERIFY(settled(w));
        w.typeInto("designPwmMin", QStringLiteral("16000"));
        w.typeInto("designPwmMax", QStringLiteral("16100"));
        w.typeInto("designTargetRms", QStringLiteral("5"));
        QVERIFY(!w.enabled("designDuty"));
        w.click("designSearch");
        QVERIFY(settled(w));
        auto *table = w.get<QTableWidget>("designTable");
        const std::vector<Row> shown = tableRows(table);
        QCOMPARE(std::set<Row>(shown.begin(), shown.end()), designByHand(8000000, 50, 1, 16000, 100, Budget{}, 16100));
        const int r = rowOf(table, Row{3596, 161});
        QVERIFY(r >= 0);
        const int dcr = table->item(r, DesignDialog::DutyRegister)->text().toInt(nullptr, 16);
        const auto rmsAt = [](int d) {
            return pulseTrainThroughFilter(fixture::tableOf(3596, d, 161, true), 3596, 8000000, 1, Circuit{}, 3200);
        };
        const Independent at = rmsAt(dcr);
        QVERIFY2(std::fabs(at.rms - 5) <= std::fabs(rmsAt(dcr - 1).rms - 5)
                     && std::fabs(at.rms - 5) <= std::fabs(rmsAt(dcr + 1).rms - 5),
                 qPrintable(QStringLiteral("DCRHL %1 gives %2 V").arg(dcr).arg(double(at.rms))));
        QVERIFY(std::fabs(table->item(r, DesignDialog::Thd)->text().toDouble() - double(at.thdPercent)) <= 1e-4);
        const double h3 = double(20 * std::log10(at.harmonics[2] / at.fundamental));
        QVERIFY2(std::fabs(table->item(r, DesignDialog::H3)->text().toDouble() - h3) <= 0.01,
                 qPrintable(table->item(r, DesignDialog::H3)->text() + QStringLiteral(" vs ") + QString::number(h3)));

        clickRow(table, r);
        w.click("designApply");
        QCOMPARE(int(w.form.registers().dcrValue), dcr);
        QCOMPARE(int(w.form.registers().atrValue), 3596);
        QVERIFY2(w.caption("designStatus").contains(QStringLiteral("目标输出有效值 5 V")),
                 qPrintable(w.caption("designStatus")));
    }

    void designSortsByAClickedHeader()
    {
        // A click on a header sorts the rows by that column's numbers (the errors' signs
        // count: "-1.2" before "-0.5", which their text would put the other way); a second
        // click turns the order round, and 采用 and Enter take the row as it is shown.
        Window w;
        chooseAnalysisItem(w, "design");
        QVERIFY(settled(w));
        w.typeInto("designPwmMin", QStringLiteral("16000"));
        w.click("designSearch");
        QVERIFY(settled(w));
        auto *table = w.get<QTableWidget>("designTable");
        const std::set<Row> byHand = designByHand(8000000, 50, 1, 16000, 100);
        QCOMPARE(table->rowCount(), int(byHand.size()));
        QHeaderView *header = table->horizontalHeader();
        const auto clickHeader = [&](int column) {
            const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                            header->height() / 2);
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        };
        const auto numbers = [&](int column) {
            std::vector<double> values;
            for (int r = 0; r < table->rowCount(); ++r)
                values.push_back(table->item(r, column)->text().toDouble());
            return values;
        };
        for (const int column : {int(DesignDialog::ErrorPpm), int(DesignDialog::Samples), int(DesignDialog::PwmHz)}) {
            table->scrollTo(table->model()->index(0, column));
            clickHeader(column);
            std::vector<double> values = numbers(column);
            const bool ascending = header->sortIndicatorOrder() == Qt::AscendingOrder;
            QVERIFY2(ascending ? std::is_sorted(values.begin(), values.end())
                               : std::is_sorted(values.rbegin(), values.rend()),
                     qPrintable(QString::number(column)));
            clickHeader(column);
            values = numbers(column);
            QVERIFY(ascending ? std::is_sorted(values.rbegin(), values.rend())
                              : std::is_sorted(values.begin(), values.end()));
            QVERIFY(values.front() != values.back());
        }
        // Still every candidate, each row whole: its error is its own ATRHL's and N's.
        const std::vector<Row> shown = tableRows(table);
        QCOMPARE(std::set<Row>(shown.begin(), shown.end()), byHand);
        for (int r = 0; r < table->rowCount(); ++r) {
            const long double sine =
                8000000.0L / ((4096 - shown[std::size_t(r)].atr) * 2.0L * (shown[std::size_t(r)].samples - 1));
            QCOMPARE(table->item(r, DesignDialog::ErrorPpm)->text(),
                     QString::number(double((sine - 50) / 50 * 1e6L), 'f', 3));
        }

        // Enter on the row with the focus applies it, as shown after the sorting.
        const int last = table->rowCount() - 1;
        clickRow(table, last);
        QCOMPARE(table->currentRow(), last);
        QTest::keyClick(table, Qt::Key_Return);
        QCOMPARE(w.text("Text4"), QString::number(shown[std::size_t(last)].samples));
        QCOMPARE(int(w.form.registers().atrValue), shown[std::size_t(last)].atr);
        QVERIFY2(w.caption("designStatus").startsWith(QStringLiteral("已采用")), qPrintable(w.caption("designStatus")));
        // The arrow keys move the focus; Enter then takes the row they reached.
        QTest::keyClick(table, Qt::Key_Up);
        QTest::keyClick(table, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(w.text("Text4"), QString::number(shown[std::size_t(last - 1)].samples));
        QCOMPARE(int(w.form.registers().atrValue), shown[std::size_t(last - 1)].atr);
    }

    void designCorrectRanksByTheCorrectedTables()
    {
        // 50 Hz from 16 to 32 kHz with 1 us of dead time entered in 输出仿真: uncorrected, the
        // slowest PWM ranks first; 校正数表 corrects each row's table for that bridge and ranks
        // by the corrected THD, the fastest first, the uncorrected THD beside it. The corrected
        // THD is the one the bridge stepped here gives for the row's table, and the one 输出仿真
        // shows once the row is applied and its table corrected there.
        Window w;
        w.runUpTo("Command2");
        chooseAnalysisItem(w, "simulation");
        QVERIFY(settled(w));
        w.typeInto("simDeadTime", QStringLiteral("1"));
        QVERIFY(settled(w));
        chooseAnalysisItem(w, "design");
        QVERIFY(settled(w));
        auto *design = dialog<DesignDialog>(w, "designDialog");
        w.typeInto("designPwmMin", QStringLiteral("16000"));
        w.typeInto("designPwmMax", QStringLiteral("32000"));
        w.click("designSearch");
        QVERIFY(settled(w));
        auto *table = w.get<QTableWidget>("designTable");
        const std::set<Row> byHand = designByHand(8000000, 50, 1, 16000, 100, Budget{}, 32000);
        QCOMPARE(table->rowCount(), int(byHand.size()));
        QVERIFY(table->isColumnHidden(DesignDialog::UncorrectedThd));
        const auto column = [&](int c) {
            std::map<Row, QString> cells;
            const std::vector<Row> rows = tableRows(table);
            for (int r = 0; r < table->rowCount(); ++r)
                cells[rows[std::size_t(r)]] = table->item(r, c)->text();
            return cells;
        };
        const auto thds = [&] {
            std::vector<double> values;
            for (int r = 0; r < table->rowCount(); ++r)
                values.push_back(table->item(r, DesignDialog::Thd)->text().toDouble());
            return values;
        };
        const std::vector<Row> plainOrder = tableRows(table);
        const std::map<Row, QString> plainThd = column(DesignDialog::Thd);
        QCOMPARE(plainOrder.front(), (Row{3596, 161}));

        w.click("designCorrect");
        QVERIFY(w.checked("designCorrect"));
        QVERIFY(settled(w));
        QVERIFY2(w.caption("designStatus").contains(QStringLiteral("按校正后的数表的输出 THD 排序")),
                 qPrintable(w.caption("designStatus")));
        QVERIFY(!table->isColumnHidden(DesignDialog::UncorrectedThd));
        const std::vector<Row> shown = tableRows(table);
        QCOMPARE(std::set<Row>(shown.begin(), shown.end()), byHand);
        const std::vector<double> corrected = thds();
        QVERIFY(std::is_sorted(corrected.begin(), corrected.end()));
        QCOMPARE(shown.front(), (Row{3846, 321}));
        QVERIFY(shown != plainOrder);
        // Beside each row its THD of before, and the corrected one far below it.
        QCOMPARE(column(DesignDialog::UncorrectedThd), plainThd);
        for (int r = 0; r < table->rowCount(); ++r)
            QVERIFY(corrected[std::size_t(r)] < table->item(r, DesignDialog::UncorrectedThd)->text().toDouble() / 5);

        // The first row's corrected table through the bridge stepped tick by tick.
        const int first = int(table->item(0, DesignDialog::Rank)->text().toInt()) - 1;
        const vantrel::DesignCandidate &best = design->candidates()[std::size_t(first)];
        QCOMPARE(best.correctedTable.size(), std::size_t(321));
        std::vector<int> entries(best.correctedTable.begin(), best.correctedTable.end() - 1);
        const bridgemodel::Figures played =
            bridgemodel::simulate({.busVolts = 12,
                                   .turns = 1,
                                   .inductance = 2e-3,
                                   .capacitance = 10e-6,
                                   .load = 10,
                                   .winding = 0,
                                   .deadTime = 1e-6,
                                   .diodeDrop = 0,
                                   .switchDrop = 0},
                                  {.entries = entries, .atr = 3846, .counterHz = 8e6, .hold = 1});
        QVERIFY(played.settled);
        const double first1 = played.fundamental / std::sqrt(2.0);
        const double thd = 100 * std::sqrt(played.rms * played.rms - first1 * first1) / first1;
        QVERIFY2(std::abs(best.thdPercent - thd) <= 1e-5 * thd,
                 qPrintable(QStringLiteral("%1 against %2").arg(best.thdPercent).arg(thd)));
        QCOMPARE(table->item(0, DesignDialog::Thd)->text(), QString::number(thd, 'f', 4));

        // 采用 sets the registers and says where the corrected table is taken.
        clickRow(table, 0);
        w.click("designApply");
        QCOMPARE(int(w.form.registers().atrValue), 3846);
        QCOMPARE(w.text("Text4"), QStringLiteral("321"));
        QVERIFY2(w.caption("designStatus").startsWith(QStringLiteral("已采用：ATRHL F06，N 321")),
                 qPrintable(w.caption("designStatus")));
        QVERIFY2(w.caption("designStatus").contains(QStringLiteral("“采用校正”")),
                 qPrintable(w.caption("designStatus")));
        w.click("Command1");
        w.click("Command2");
        QVERIFY(settled(w));
        w.click("simCorrect");
        QVERIFY(settled(w));
        auto *sim = dialog<SimulationDialog>(w, "simulationDialog");
        QVERIFY(sim->correctedResult());
        QVERIFY(std::abs(sim->correctedResult()->thdPercent - best.thdPercent) <= 1e-9 * best.thdPercent);

        // Off again: the uncorrected ranking, its column hidden.
        w.click("designCorrect");
        QVERIFY(settled(w));
        QCOMPARE(tableRows(table), plainOrder);
        QVERIFY(table->isColumnHidden(DesignDialog::UncorrectedThd));
    }

    void designBudgetLeavesOut_data()
    {
        QTest::addColumn<QString>("cpu");
        QTest::addColumn<QString>("cycles");
        QTest::addColumn<QString>("share");
        QTest::addColumn<Budget>("budget");
        QTest::newRow("defaults") << QString() << "100"
                                  << "50" << Budget{};
        QTest::newRow("a quarter of the CPU") << QString() << "100"
                                              << "25" << Budget{.cycles = 100, .cpu = 0, .maxSharePercent = 25};
        QTest::newRow("a 16 MHz CPU") << "16000000"
                                      << "100"
                                      << "50" << Budget{.cycles = 100, .cpu = 16000000, .maxSharePercent = 50};
        QTest::newRow("a longer handler") << QString() << "250"
                                          << "50" << Budget{.cycles = 250, .cpu = 0, .maxSharePercent = 50};
    }
    void designBudgetLeavesOut()
    {
        // The budget's fields leave out the candidates whose update interrupt would take
        // more of the CPU, and the line above the table says how many.
        QFETCH(QString, cpu);
        QFETCH(QString, cycles);
        QFETCH(QString, share);
        QFETCH(Budget, budget);
        Window w;
        chooseAnalysisItem(w, "design");
        QVERIFY(settled(w));
        w.typeInto("designPwmMin", QStringLiteral("16000"));
        w.typeInto("designCpu", cpu);
        w.typeInto("designIsrCycles", cycles);
        w.typeInto("designMaxCpuShare", share);
        w.click("designSearch");
        QVERIFY(settled(w));
        auto *table = w.get<QTableWidget>("designTable");
        const std::set<Row> kept = designByHand(8000000, 50, 1, 16000, 100, budget);
        const std::set<Row> all = designByHand(8000000, 50, 1, 16000, 100, Budget{.cycles = 1, .maxSharePercent = 100});
        QVERIFY(kept.size() < all.size());
        const std::vector<Row> shown = tableRows(table);
        QCOMPARE(std::set<Row>(shown.begin(), shown.end()), kept);
        const long long cpuHz = budget.cpu > 0 ? budget.cpu : 8000000;
        for (int r = 0; r < table->rowCount(); ++r) {
            const long double fPwm = 8000000.0L / (4096 - shown[std::size_t(r)].atr);
            QCOMPARE(table->item(r, DesignDialog::CpuShare)->text(),
                     QString::number(double(budget.cycles * fPwm / cpuHz * 100), 'f', 2));
        }
        QVERIFY2(
            w.caption("designStatus")
                .contains(QStringLiteral("另有 %1 组在容差内的 ATRHL 与采样点数未列出：更新中断将占用 CPU 的 %2% 以上")
                              .arg(all.size() - kept.size())
                              .arg(share)),
            qPrintable(w.caption("designStatus")));
    }

    // The design's fields take what the command line takes; a value beyond it (the largest
    // double, typed or pasted) is refused in one short line, not searched.
    void designFieldsRefuseBeyondTheirRange_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("the largest double as the target")
            << "designTarget"
            << "1.7976931348623157e308" << u"“目标正弦频率 (Hz)”须为不大于 1000000000 的正数。"_qs;
        QTest::newRow("a target of 0") << "designTarget"
                                       << "0" << u"“目标正弦频率 (Hz)”须为不大于 1000000000 的正数。"_qs;
        QTest::newRow("a PWM band beyond 1e12 Hz")
            << "designPwmMax"
            << "1e13" << u"“PWM频率上限 (Hz)”须为不大于 1000000000000 的正数。"_qs;
    }
    void designFieldsRefuseBeyondTheirRange()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        Window w;
        w.runUpTo("Command2");
        chooseAnalysisItem(w, "design");
        QVERIFY(settled(w));
        w.typeInto(field.toLatin1().constData(), typed);
        QTRY_COMPARE(w.caption("designStatus"), refusal);
        QCOMPARE(w.get<QTableWidget>("designTable")->rowCount(), 0);
    }

    void designAccessKeys()
    {
        // Alt + a letter reaches one control of 频率设计: 搜索 and 采用 among its fields.
        Window w;
        chooseAnalysisItem(w, "design");
        auto *design = dialog<DesignDialog>(w, "designDialog");
        QVERIFY(QTest::qWaitForWindowActive(design));
        QVERIFY(settled(w));
        QStringList keys;
        const auto keyOf = [](const QString &text) {
            const int at = int(text.indexOf(u'&'));
            return at < 0 ? QString() : text.mid(at + 1, 1).toUpper();
        };
        for (const QLabel *label : design->findChildren<QLabel *>())
            if (label->buddy())
                keys << keyOf(label->text());
        for (const QAbstractButton *button : design->findChildren<QAbstractButton *>())
            if (!button->text().isEmpty())
                keys << keyOf(button->text());
        QVERIFY(keys.contains(QStringLiteral("S")));
        QVERIFY(keys.contains(QStringLiteral("A")));
        QVERIFY(!keys.contains(QString()));
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());

        w.typeInto("designPwmMin", QStringLiteral("16000"));
        QVERIFY(settled(w));
        QSignalSpy answered(design, &DesignDialog::answerShown);
        QTest::keyClick(design, Qt::Key_S, Qt::AltModifier);
        QVERIFY(answered.wait(60000));
        auto *table = w.get<QTableWidget>("designTable");
        clickRow(table, rowOf(table, Row{3776, 251}));
        // The access key presses the button as a click would, after its brief press.
        QTest::keyClick(table, Qt::Key_A, Qt::AltModifier);
        QTRY_COMPARE(w.text("Text4"), QStringLiteral("251"));
        QCOMPARE(w.text("Text1"), QStringLiteral("EC0"));
    }

    void designSearchesAsTheUserTypes()
    {
        Window w;
        chooseAnalysisItem(w, "design");
        QVERIFY(settled(w));
        auto *table = w.get<QTableWidget>("designTable");
        w.typeInto("designPwmMin", QStringLiteral("16000"));
        QVERIFY(settled(w));
        w.typeInto("designTarget", QStringLiteral("60"));
        QVERIFY(settled(w));
        // No click on 搜索: the search runs once the typing pauses.
        // 8 MHz / 271 / (2 * 246) = 60.0006 Hz, 10 ppm off.
        QTRY_VERIFY(rowOf(table, Row{3825, 247}) >= 0);
        for (const Row &r : tableRows(table))
            QVERIFY(designByHand(8000000, 60, 1, 16000, 100).count(r));
    }

    void closingTheWindowClosesTheDialogs()
    {
        Window w;
        w.runUpTo("Command2");
        for (const char *item : {"harmonics", "design", "simulation"})
            chooseAnalysisItem(w, item);
        QVERIFY(QTest::qWaitForWindowExposed(dialog<SimulationDialog>(w, "simulationDialog")));
        QVERIFY(w.form.close());
        QStringList stillShown;
        for (const QWidget *top : QApplication::topLevelWidgets())
            if (top->isVisible())
                stillShown << top->objectName();
        QCOMPARE(stillShown, QStringList());
    }

    void applyWarnsOfAnotherCounter()
    {
        Window w;
        chooseAnalysisItem(w, "design");
        QVERIFY(settled(w));
        w.typeInto("designCounter", QStringLiteral("16000000"));
        QVERIFY(settled(w));
        w.typeInto("designPwmMin", QStringLiteral("32000"));
        QVERIFY(settled(w));
        w.click("designSearch");
        QVERIFY(settled(w));
        auto *table = w.get<QTableWidget>("designTable");
        QVERIFY(table->rowCount() > 0);
        clickRow(table, 0);
        w.click("designApply");
        QVERIFY(settled(w));
        QVERIFY2(w.caption("designStatus").contains(QStringLiteral("8000000")), qPrintable(w.caption("designStatus")));
        QCOMPARE(w.text("Text9"), QStringLiteral("8000000"));
    }

    void designFollowsTheWindowCounter()
    {
        // Text9 edited while 频率设计 is open: its counter and candidates follow, and a row
        // applied then plays at the frequency it shows.
        Window w;
        chooseAnalysisItem(w, "design");
        QVERIFY(settled(w));
        auto *design = dialog<DesignDialog>(w, "designDialog");
        QVERIFY(design && design->isVisible());
        w.typeInto("designPwmMin", QStringLiteral("16000"));
        QVERIFY(settled(w));
        w.click("designSearch");
        QVERIFY(settled(w));
        auto *table = w.get<QTableWidget>("designTable");
        QVERIFY(rowOf(table, Row{3596, 161}) >= 0);
        w.typeInto("Text9", QStringLiteral("16000000"));
        QVERIFY(settled(w));
        QCOMPARE(w.text("designCounter"), QStringLiteral("16000000"));
        // 16 MHz / 500 / (2 * 320) = 50 Hz.
        QTRY_VERIFY(rowOf(table, Row{3596, 321}) >= 0);
        const std::set<Row> byHand = designByHand(16000000, 50, 1, 16000, 100);
        QCOMPARE(table->rowCount(), std::min<int>(int(byHand.size()), DesignDialog::kRowsShown));
        for (const Row &r : tableRows(table))
            QVERIFY2(byHand.count(r), qPrintable(QStringLiteral("%1/%2 is no solution").arg(r.atr).arg(r.samples)));
        clickRow(table, rowOf(table, Row{3596, 321}));
        w.click("designApply");
        QVERIFY(settled(w));
        QVERIFY2(!w.caption("designStatus").contains(QStringLiteral("注意")), qPrintable(w.caption("designStatus")));
    }

    void oneHoldForTheDialogs()
    {
        // The K boxes of the three dialogs show and set one K, also in a dialog opened later.
        Window w;
        w.runUpTo("Command2");
        chooseAnalysisItem(w, "harmonics");
        auto *hold = w.get<QSpinBox>("analysisHold");
        hold->setFocus();
        hold->selectAll();
        QTest::keyClicks(hold, "3");
        QVERIFY(settled(w));
        chooseAnalysisItem(w, "simulation");
        QVERIFY(settled(w));
        chooseAnalysisItem(w, "design");
        QVERIFY(settled(w));
        for (const char *name : {"analysisHold", "simHold", "designHold"})
            QCOMPARE(w.get<QSpinBox>(name)->value(), 3);
        // 8 MHz / 4096 / (3 * 2 * 20) = 16.276 Hz.
        const double sine = 8000000.0 / 4096 / (3 * 2 * 20);
        auto *sim = dialog<SimulationDialog>(w, "simulationDialog");
        QVERIFY(sim->result());
        QVERIFY(std::abs(sim->result()->sineFrequency - sine) < 1e-9 * sine);
        QVERIFY(w.get<QLabel>("analysisFigures")->text().contains(QStringLiteral("正弦频率 16.28 Hz")));
        const std::set<Row> byHand = designByHand(8000000, 50, 3, 0, 100);
        for (const Row &r : tableRows(w.get<QTableWidget>("designTable")))
            QVERIFY(byHand.count(r));

        // Set in 输出仿真: the other two follow at once.
        auto *simHold = w.get<QSpinBox>("simHold");
        simHold->setFocus();
        simHold->selectAll();
        QTest::keyClicks(simHold, "2");
        QVERIFY(settled(w));
        QCOMPARE(w.get<QSpinBox>("analysisHold")->value(), 2);
        QCOMPARE(w.get<QSpinBox>("designHold")->value(), 2);
        QVERIFY(w.get<QLabel>("analysisFigures")->text().contains(QStringLiteral("正弦频率 24.41 Hz")));
        QTRY_VERIFY(dialog<DesignDialog>(w, "designDialog")->query()
                    && dialog<DesignDialog>(w, "designDialog")->query()->hold == 2);
        const std::set<Row> atTwo = designByHand(8000000, 50, 2, 0, 100);
        for (const Row &r : tableRows(w.get<QTableWidget>("designTable")))
            QVERIFY(atTwo.count(r));
    }

    // ---- 输出仿真 ----

    void simulationRefusesWithoutTable()
    {
        Window w;
        chooseAnalysisItem(w, "simulation");
        QVERIFY(settled(w));
        QCOMPARE(w.messages, QStringList{notice(QStringLiteral("请先生成数据"))});
        QVERIFY(!dialog<SimulationDialog>(w, "simulationDialog"));
    }

    void simulationOfTheStartUpTable()
    {
        Window w;
        w.runUpTo("Command2");
        w.messages.clear();
        chooseAnalysisItem(w, "simulation");
        QVERIFY(settled(w));
        QCOMPARE(w.messages, QStringList());
        auto *sim = dialog<SimulationDialog>(w, "simulationDialog");
        QVERIFY(sim);
        QVERIFY(QTest::qWaitForWindowExposed(sim));
        QCOMPARE(sim->windowTitle(), QStringLiteral("输出仿真"));
        for (const char *name : {"simBus", "simTurns", "simInductance", "simCapacitance", "simLoad", "simWinding",
                                 "simDeadTime", "simDiodeDrop", "simSwitchDrop", "simHold"}) {
            QVERIFY2(!w.get(name)->accessibleName().isEmpty(), name);
            bool labelled = false;
            for (const QLabel *label : sim->findChildren<QLabel *>())
                labelled = labelled || label->buddy() == w.get(name);
            QVERIFY2(labelled, name);
        }
        for (const char *name : {"simWavePlot", "simCurrentPlot", "simRipplePlot", "simSpectrumPlot"}) {
            QCOMPARE(w.get(name)->accessibleName(), w.get<AnalysisPlot>(name)->title());
            QVERIFY2(!w.get(name)->accessibleDescription().isEmpty(), name);
        }
        QVERIFY(!sim->isModal());
        QVERIFY(sim->result());
        const auto table = fixture::tableOf(0, 4095, 21, true);
        const Independent want = pulseTrainThroughFilter(table, 0, 8000000, 1, Circuit{}, 40 * 60);
        verifyAgainstIndependent(*sim->result(), want, 1e-6);
        verifyFiguresLine(figuresOf(w), want, 8000000.0 / 4096 / 40, 8000000.0 / 4096);
        QVERIFY(figuresOf(w).contains(QStringLiteral("阶梯")));

        // Non-modal: the window goes on.
        w.click("Command3");
        QVERIFY(w.enabled("Command4"));
        QVERIFY(sim->isVisible());
    }

    void cornerFollowsTheFilterFields_data()
    {
        QTest::addColumn<QString>("inductance");  // mH
        QTest::addColumn<QString>("capacitance"); // µF
        QTest::addColumn<QString>("load");        // ohm
        QTest::addColumn<QString>("winding");     // ohm
        QTest::addColumn<bool>("refused");
        QTest::newRow("2 mH, 10 µF, 10 Ω") << "2"
                                           << "10"
                                           << "10"
                                           << "0" << false;
        QTest::newRow("20 mH, 100 µF, 10 Ω") << "20"
                                             << "100"
                                             << "10"
                                             << "0" << false;
        QTest::newRow("a winding of 0.5 Ω into 100 Ω") << "2"
                                                       << "10"
                                                       << "100"
                                                       << "0.5" << false;
        QTest::newRow("a winding as large as the load") << "1"
                                                        << "4.7"
                                                        << "3"
                                                        << "3" << false;
        QTest::newRow("high Q, in kHz") << "0.1"
                                        << "1"
                                        << "1000"
                                        << "0" << false;
        QTest::newRow("the load refused") << "2"
                                          << "10"
                                          << "0"
                                          << "0" << true;
        QTest::newRow("the inductance no number") << "x"
                                                  << "10"
                                                  << "10"
                                                  << "0" << true;
        QTest::newRow("the winding negative") << "2"
                                              << "10"
                                              << "10"
                                              << "-1" << true;
    }

    // f0 = 1 / (2 pi sqrt(LC)); the damping of the loaded filter from its node equations:
    // L di/dt = u - R_L i - v, C dv/dt = i - v/R give s^2 + (R_L/L + 1/(RC)) s + (1 + R_L/R)/(LC).
    void cornerFollowsTheFilterFields()
    {
        QFETCH(QString, inductance);
        QFETCH(QString, capacitance);
        QFETCH(QString, load);
        QFETCH(QString, winding);
        QFETCH(bool, refused);
        Window w;
        w.runUpTo("Command2");
        chooseAnalysisItem(w, "simulation");
        QVERIFY(settled(w));
        auto *corner = w.get<QLabel>("simCorner");
        w.typeInto("simInductance", inductance);
        w.typeInto("simCapacitance", capacitance);
        w.typeInto("simLoad", load);
        w.typeInto("simWinding", winding);
        // At once, without waiting for the simulation.
        const QString text = corner->text();
        QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(corner);
        QVERIFY(reader);
        QCOMPARE(reader->text(QAccessible::Name), text);
        if (refused) {
            QCOMPARE(text, QStringLiteral("f₀ —，Q —"));
            return;
        }
        static const QRegularExpression shape(QStringLiteral("^f₀ ([0-9.]+) (Hz|kHz|MHz)，Q ([0-9.]+)$"));
        const QRegularExpressionMatch m = shape.match(text);
        QVERIFY2(m.hasMatch(), qPrintable(text));
        const long double l = inductance.toDouble() * 1e-3L, c = capacitance.toDouble() * 1e-6L;
        const long double r = load.toDouble(), rl = winding.toDouble();
        const long double f0 = 1 / (2 * std::numbers::pi_v<long double> * std::sqrt(l * c));
        const long double a1 = rl / l + 1 / (r * c), a0 = (1 + rl / r) / (l * c);
        const long double q = std::sqrt(a0) / a1;
        const long double scale = m.captured(2) == QLatin1String("Hz") ? 1
            : m.captured(2) == QLatin1String("kHz")                    ? 1e3
                                                                       : 1e6;
        const long double shownF0 = m.captured(1).toDouble() * scale;
        const long double shownQ = m.captured(3).toDouble();
        // Four significant digits of f0 (below ten thousand of its unit), three of Q.
        QVERIFY2(std::fabs(shownF0 - f0) <= 5.01e-4L * f0,
                 qPrintable(text + QStringLiteral(" f0 ") + QString::number(double(f0))));
        QVERIFY2(f0 / scale < 1e4, qPrintable(text));
        QVERIFY2(std::fabs(shownQ - q) <= 5.01e-3L * q,
                 qPrintable(text + QStringLiteral(" Q ") + QString::number(double(q))));
    }

    // The ripple's peak to peak among the results, as five digits like its neighbours: at
    // ATRHL 3596, N 161 through 2 mH / 10 µF / 10 Ω the waveform run again in long double
    // gives 0.202546548 V, with a dead time of 1 µs the stepped bridge 0.509423558 V
    // (tests/core/tst_ripplepeak.cpp). A reader hears it in the label's name and in the
    // ripple picture's description.
    void simulationShowsTheRipplePeakToPeak_data()
    {
        QTest::addColumn<QString>("deadTime"); // µs
        QTest::addColumn<QString>("figure");
        QTest::newRow("ideal source") << "0"
                                      << "0.20255 V";
        QTest::newRow("dead time 1 µs") << "1"
                                        << "0.50942 V";
    }

    void simulationShowsTheRipplePeakToPeak()
    {
        QFETCH(QString, deadTime);
        QFETCH(QString, figure);
        Window w;
        w.click("Text1");
        w.moveSlider(3596);
        w.typeInto("Text4", QStringLiteral("161"));
        w.runUpTo("Command2");
        chooseAnalysisItem(w, "simulation");
        QVERIFY(settled(w));
        QVERIFY(dialog<SimulationDialog>(w, "simulationDialog"));
        w.typeInto("simDeadTime", deadTime);
        QVERIFY(settled(w));
        const QString line = QStringLiteral("\n输出纹波峰峰值 %1（输出减去基波）\n").arg(figure);
        QVERIFY2(figuresOf(w).contains(line), qPrintable(figuresOf(w)));
        QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(w.get("simFigures"));
        QVERIFY(reader);
        QVERIFY(reader->text(QAccessible::Name).contains(line));
        QCOMPARE(reader->text(QAccessible::Description), QStringLiteral("仿真结果"));
        QVERIFY2(w.get("simRipplePlot")->accessibleDescription().contains(QStringLiteral("纹波峰峰值 ") + figure),
                 qPrintable(w.get("simRipplePlot")->accessibleDescription()));
    }

    void simulationFollowsItsInputs()
    {
        // The 16 kHz, 50 Hz setting through a 2 mH / 10 µF / 10 Ω filter, 24 V bus, 1:2.
        Window w;
        w.click("Text1");
        w.moveSlider(3596);
        w.typeInto("Text4", QStringLiteral("161"));
        w.runUpTo("Command2");
        chooseAnalysisItem(w, "simulation");
        QVERIFY(settled(w));
        auto *sim = dialog<SimulationDialog>(w, "simulationDialog");
        QVERIFY(sim && sim->result());
        w.typeInto("simInductance", QStringLiteral("2"));
        QVERIFY(settled(w));
        w.typeInto("simCapacitance", QStringLiteral("10"));
        QVERIFY(settled(w));
        w.typeInto("simBus", QStringLiteral("24"));
        QVERIFY(settled(w));
        w.typeInto("simTurns", QStringLiteral("2"));
        QVERIFY(settled(w));
        w.typeInto("simWinding", QStringLiteral("0.5"));
        QVERIFY(settled(w));
        const auto table = fixture::tableOf(3596, 4095, 161, true);
        Circuit c;
        c.inductance = 2e-3L;
        c.capacitance = 10e-6L;
        c.bus = 24;
        c.turns = 2;
        c.winding = 0.5L;
        const Independent want = pulseTrainThroughFilter(table, 3596, 8000000, 1, c, 320 * 20);
        QVERIFY(sim->result());
        verifyAgainstIndependent(*sim->result(), want, 1e-6);
        verifyFiguresLine(figuresOf(w), want, 50, 16000);

        // K = 2: each entry for two PWM periods, 25 Hz.
        auto *hold = w.get<QSpinBox>("simHold");
        hold->setFocus();
        hold->selectAll();
        QTest::keyClicks(hold, "2");
        QVERIFY(settled(w));
        const Independent held = pulseTrainThroughFilter(table, 3596, 8000000, 2, c, 640 * 10);
        verifyAgainstIndependent(*sim->result(), held, 1e-6);
        verifyFiguresLine(figuresOf(w), held, 25, 16000);

        // A field that holds no number: said so, nothing simulated; a number again: back.
        w.typeInto("simLoad", QStringLiteral("x"));
        QVERIFY(settled(w));
        QVERIFY(!sim->result());
        QVERIFY2(figuresOf(w).contains(QStringLiteral("负载电阻")), qPrintable(figuresOf(w)));
        w.typeInto("simLoad", QStringLiteral("0"));
        QVERIFY(settled(w));
        QVERIFY(!sim->result());
        QVERIFY2(figuresOf(w).contains(QStringLiteral("“负载电阻 R (Ω)”须在")), qPrintable(figuresOf(w)));
        w.typeInto("simInductance", QStringLiteral("2e9"));
        QVERIFY(settled(w));
        QVERIFY(!sim->result());
        w.typeInto("simInductance", QStringLiteral("2"));
        QVERIFY(settled(w));
        w.typeInto("simLoad", QStringLiteral("10"));
        QVERIFY(settled(w));
        QVERIFY(sim->result());
        verifyAgainstIndependent(*sim->result(), held, 1e-6);
    }

    void simulationFieldsAndTheirRefusals_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("bus") << "simBus" << u"母线电压 &V (V)"_qs << u"推挽或 H 桥的直流母线电压"_qs << "12"
                             << "0" << u"“母线电压 V (V)”须大于 0，至多 1e+06。"_qs;
        QTest::newRow("turns") << "simTurns" << u"变压器匝比 &n"_qs << u"输出侧对母线侧的匝比；滤波器在输出侧"_qs << "1"
                               << "2e6" << u"“变压器匝比 n”须在 1e-06 至 1e+06 之间。"_qs;
        QTest::newRow("inductance, in mH")
            << "simInductance" << u"滤波电感 &L (mH)"_qs << u"与负载串联的滤波电感"_qs << "2"
            << "0" << u"“滤波电感 L (mH)”须在 1e-09 至 1e+06 之间。"_qs;
        QTest::newRow("capacitance, in µF")
            << "simCapacitance" << u"滤波电容 &C (µF)"_qs << u"与负载并联的滤波电容"_qs << "10"
            << "-3" << u"“滤波电容 C (µF)”须在 1e-09 至 1e+09 之间。"_qs;
        QTest::newRow("load") << "simLoad" << u"负载电阻 &R (Ω)"_qs << u"并联在电容上的电阻负载"_qs << "10"
                              << "2e9" << u"“负载电阻 R (Ω)”须在 1e-06 至 1e+09 之间。"_qs;
        QTest::newRow("winding, 0 allowed")
            << "simWinding" << u"绕组电阻 R_L (Ω)(&W)"_qs << u"与电感串联的电阻：绕组与开关管，可为 0"_qs << "0"
            << "-1" << u"“绕组电阻 R_L (Ω)”须为 0 或 1e-06 至 1e+09 之间。"_qs;
        QTest::newRow("dead time, in µs, 0 allowed")
            << "simDeadTime" << u"死区时间 t_d (µs)(&D)"_qs
            << u"H 桥每次开通前两管皆关断的时间，其间由体二极管按电流方向导通；至多 PWM 周期的四分之一"_qs << "0"
            << "-1" << u"“死区时间 t_d (µs)”须为 0 或 1e-06 至 1000 之间。"_qs;
        // The start-up table's PWM period is 4096 ticks of 8 MHz, 512 us.
        QTest::newRow("dead time above a quarter of the PWM period")
            << "simDeadTime" << u"死区时间 t_d (µs)(&D)"_qs
            << u"H 桥每次开通前两管皆关断的时间，其间由体二极管按电流方向导通；至多 PWM 周期的四分之一"_qs << "0"
            << "128.5" << u"“死区时间 t_d (µs)”须至多为 PWM 周期的四分之一，即 128 µs。"_qs;
        QTest::newRow("diode drop") << "simDiodeDrop" << u"二极管压降 V_D (V)(&I)"_qs
                                    << u"体二极管导通时的正向压降，可为 0"_qs << "0"
                                    << "12" << u"“二极管压降 V_D (V)”须低于母线电压。"_qs;
        QTest::newRow("switch drop") << "simSwitchDrop" << u"开关管压降 V_S (V)(&S)"_qs
                                     << u"开关管导通时的压降（与电流方向相反），可为 0"_qs << "0"
                                     << "-0.1" << u"“开关管压降 V_S (V)”须为 0 或 1e-09 至 1e+06 之间。"_qs;
        QTest::newRow("no number") << "simInductance" << u"滤波电感 &L (mH)"_qs << u"与负载串联的滤波电感"_qs << "2"
                                   << "x" << u"“滤波电感 L (mH)”不是数。"_qs;
    }
    void simulationFieldsAndTheirRefusals()
    {
        QFETCH(QString, field);
        QFETCH(QString, label);
        QFETCH(QString, toolTip);
        QFETCH(QString, start);
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        Window w;
        w.runUpTo("Command2");
        chooseAnalysisItem(w, "simulation");
        QVERIFY(settled(w));
        auto *sim = dialog<SimulationDialog>(w, "simulationDialog");
        QVERIFY(sim && sim->result());
        const QByteArray name = field.toLatin1();
        auto *box = w.get<QLineEdit>(name.constData());
        QString shownLabel;
        for (const QLabel *l : sim->findChildren<QLabel *>())
            if (l->buddy() == box)
                shownLabel = l->text();
        QCOMPARE(shownLabel, label);
        QCOMPARE(box->toolTip(), toolTip);
        QCOMPARE(box->text(), start);
        const QColor unrefused = box->palette().color(QPalette::Base);
        w.typeInto(name.constData(), typed);
        QVERIFY(!sim->result());
        QCOMPARE(figuresOf(w), refusal);
        QVERIFY(box->palette().color(QPalette::Base) != unrefused);
        w.typeInto(name.constData(), start);
        QVERIFY(settled(w));
        QVERIFY(sim->result());
        QCOMPARE(box->palette().color(QPalette::Base), unrefused);
    }

    void simulationFollowsTheNextTable()
    {
        Window w;
        w.runUpTo("Command2");
        chooseAnalysisItem(w, "simulation");
        QVERIFY(settled(w));
        auto *sim = dialog<SimulationDialog>(w, "simulationDialog");
        QVERIFY(sim && sim->result());
        QCOMPARE(sim->result()->samples, 21);
        // A design applied and a new table generated: the dialog shows that table.
        chooseAnalysisItem(w, "design");
        QVERIFY(settled(w));
        w.typeInto("designPwmMin", QStringLiteral("16000"));
        QVERIFY(settled(w));
        w.click("designSearch");
        QVERIFY(settled(w));
        auto *table = w.get<QTableWidget>("designTable");
        const int row = rowOf(table, Row{3696, 201});
        QVERIFY(row >= 0);
        clickRow(table, row);
        w.click("designApply");
        QVERIFY(settled(w));
        w.click("Command1");
        w.click("Command2");
        QVERIFY(settled(w));
        QCOMPARE(sim->result()->samples, 201);
        const Independent want =
            pulseTrainThroughFilter(fixture::tableOf(3696, 4095, 201, true), 3696, 8000000, 1, Circuit{}, 400 * 10);
        verifyAgainstIndependent(*sim->result(), want, 1e-6);
        verifyFiguresLine(figuresOf(w), want, 50, 20000);
        // The counter edited: the same table at another frequency; no number: said so.
        w.typeInto("Text9", QStringLiteral("4000000"));
        QVERIFY(settled(w));
        QCOMPARE(sim->result()->sineFrequency, 25.0);
        const Independent slower =
            pulseTrainThroughFilter(fixture::tableOf(3696, 4095, 201, true), 3696, 4000000, 1, Circuit{}, 400 * 10);
        verifyAgainstIndependent(*sim->result(), slower, 1e-6);
        w.typeInto("Text9", QStringLiteral("x"));
        QVERIFY(settled(w));
        QVERIFY(!sim->result());
        QVERIFY2(figuresOf(w).contains(QStringLiteral("PWM计数器频率")), qPrintable(figuresOf(w)));
        w.typeInto("Text9", QStringLiteral("8000000"));
        QVERIFY(settled(w));
        verifyAgainstIndependent(*sim->result(), want, 1e-6);
    }

    void onlyTheNewestInputsFiguresArrive()
    {
        // Values typed one after another: none is computed until the typing pauses, a
        // computation superseded while it runs is dropped, and the figures that arrive are
        // those of the last inputs.
        Window w;
        w.click("Text1");
        w.moveSlider(3596);
        w.typeInto("Text4", QStringLiteral("161"));
        w.runUpTo("Command2");
        chooseAnalysisItem(w, "simulation");
        QVERIFY(settled(w));
        auto *sim = dialog<SimulationDialog>(w, "simulationDialog");
        QVERIFY(sim && sim->result());
        QSignalSpy shown(sim, &SimulationDialog::figuresShown);
        for (const char *value : {"3", "33", "4.7"})
            w.typeInto("simInductance", QString::fromLatin1(value));
        QVERIFY(sim->isComputing());
        QVERIFY(!sim->result());
        QCOMPARE(figuresOf(w), QStringLiteral("计算中…"));
        // A counter of 20 Hz makes pulses as long as the filter's time constants: its steady
        // state takes a while (tenths of a second), and the next value comes while it runs.
        auto *run = sim->findChild<LatestRun *>();
        QVERIFY(run && run->unfinished() == 0);
        w.typeInto("Text9", QStringLiteral("20"));
        QVERIFY(QTest::qWaitFor([&] { return run->unfinished() > 0; }, 5000));
        w.typeInto("Text9", QStringLiteral("8000000"));
        QVERIFY(sim->isComputing());
        QVERIFY(settled(w));
        // The superseded one ends on its worker; what it found never reaches the dialog.
        QVERIFY(QTest::qWaitFor([&] { return run->unfinished() == 0; }, 120000));
        QCOMPARE(shown.count(), 1);
        Circuit c;
        c.inductance = 4.7e-3L;
        const Independent want =
            pulseTrainThroughFilter(fixture::tableOf(3596, 4095, 161, true), 3596, 8000000, 1, c, 320 * 20);
        QVERIFY(sim->result());
        verifyAgainstIndependent(*sim->result(), want, 1e-6);
        verifyFiguresLine(figuresOf(w), want, 50, 16000);
    }

    void simulationNamesTheWaveformLimit()
    {
        // At N 32767 and K 65 one sine period has 2 * 32766 * 65 = 4,259,580 PWM periods,
        // more than the 2^22 whose waveform is kept: the figures are shown, the pictures say
        // what limits them.
        Window w;
        w.typeInto("Text4", QStringLiteral("32767"));
        w.runUpTo("Command2");
        QCOMPARE(w.form.table()->entries.size(), std::size_t(32767));
        chooseAnalysisItem(w, "simulation");
        QVERIFY(settled(w));
        auto *sim = dialog<SimulationDialog>(w, "simulationDialog");
        QVERIFY(sim && sim->result());
        auto *hold = w.get<QSpinBox>("simHold");
        hold->setFocus();
        hold->selectAll();
        QTest::keyClicks(hold, "65");
        QVERIFY(settled(w));
        QVERIFY(sim->result());
        const double sine = 8000000.0 / 4096 / (65.0 * 2 * 32766);
        QVERIFY(std::abs(sim->result()->sineFrequency - sine) <= 1e-12 * sine);
        QVERIFY2(figuresOf(w).startsWith(QStringLiteral("正弦频率 ")), qPrintable(figuresOf(w)));
        const QString limit = QStringLiteral("这个数表的波形太长，无法画出：2(N − 1)·K = %1 个PWM周期，最多 %2 个。")
                                  .arg(2 * 32766 * 65)
                                  .arg(1 << 22);
        for (const char *name : {"simWavePlot", "simRipplePlot"}) {
            QCOMPARE(w.get(name)->accessibleDescription(), limit);
            QVERIFY(w.get<WavePlot>(name)->wave().empty());
        }
    }

    void waveformPlotsReducePerColumn()
    {
        Window w;
        w.runUpTo("Command2");
        chooseAnalysisItem(w, "simulation");
        QVERIFY(settled(w));
        auto *sim = dialog<SimulationDialog>(w, "simulationDialog");
        QVERIFY(sim && sim->result());
        auto *wave = w.get<OutputWavePlot>("simWavePlot");
        const std::vector<ColumnExtent> columns = wave->columns();
        QVERIFY(!columns.empty());
        double low = 0, high = 0;
        for (const ColumnExtent &c : columns) {
            low = std::min(low, c.low);
            high = std::max(high, c.high);
        }
        // The band reaches the output's peak (the engine's exact max |v|) to within the
        // sampling of a PWM period, and the waveform is antisymmetric.
        const double peak = sim->result()->peak;
        QVERIFY2(std::abs(std::max(high, -low) - peak) < 2e-3 * peak,
                 qPrintable(QStringLiteral("%1 %2 vs %3").arg(low).arg(high).arg(peak)));
        QVERIFY(std::abs(high + low) < 2e-3 * peak);

        // The residual (output minus the fundamental drawn as the ideal sine) lies between
        // its RMS and the sum of the harmonics' peaks: with a wrong amplitude or phase of the
        // ideal sine it would reach the size of the fundamental.
        auto *residual = w.get<RipplePlot>("simRipplePlot");
        double reach = 0;
        for (const ColumnExtent &c : residual->columns())
            reach = std::max({reach, std::abs(c.low), std::abs(c.high)});
        const Independent want =
            pulseTrainThroughFilter(fixture::tableOf(0, 4095, 21, true), 0, 8000000, 1, Circuit{}, 40 * 60);
        const double residualRms = double(std::sqrt(want.rms * want.rms - want.fundamental * want.fundamental / 2));
        QVERIFY2(
            reach >= residualRms && reach <= 1.001 * double(want.residualBound),
            qPrintable(QStringLiteral("%1 not in %2..%3").arg(reach).arg(residualRms).arg(double(want.residualBound))));

        // Zoomed into two PWM periods, the residual's band is the carrier ripple.
        auto *ripple = w.get<RipplePlot>("simRipplePlot");
        const double period = 1 / sim->result()->sineFrequency;
        const double pwmPeriod = period / sim->result()->pwmPeriods;
        ripple->zoom(period / (2 * pwmPeriod), period / 4);
        QVERIFY(std::abs(ripple->viewEnd() - ripple->viewStart() - 2 * pwmPeriod) < 1e-9 * period);
        QVERIFY(std::size_t(ripple->samplesForView()) >= ripple->columns().size());
        ripple->showWhole();
        QCOMPARE(ripple->viewStart(), 0.0);
        // As a user zooms: two wheel notches in at the middle, the + key, a double-click.
        const QPoint middle = ripple->rect().center();
        for (int notch = 0; notch < 2; ++notch) {
            QWheelEvent wheel(middle, ripple->mapToGlobal(middle), QPoint(), QPoint(0, 120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(ripple, &wheel);
        }
        QVERIFY(std::abs((ripple->viewEnd() - ripple->viewStart()) - period / 1.5625) < 1e-9 * period);
        ripple->setFocus();
        QTest::keyClick(ripple, Qt::Key_Plus);
        QVERIFY(std::abs((ripple->viewEnd() - ripple->viewStart()) - period / 3.125) < 1e-9 * period);
        QTest::mouseDClick(ripple, Qt::LeftButton, {}, middle);
        QCOMPARE(ripple->viewStart(), 0.0);
        QCOMPARE(ripple->viewEnd(), ripple->wave().periodSeconds);
        // The accessible names are the titles.
        QCOMPARE(wave->accessibleName(), wave->title());
        QVERIFY(!wave->accessibleDescription().isEmpty());
    }

    void reduceToColumns_data()
    {
        QTest::addColumn<int>("samples");
        QTest::addColumn<int>("columns");
        QTest::newRow("many samples a column") << 10001 << 37;
        QTest::newRow("samples and columns equal") << 50 << 50;
        QTest::newRow("fewer samples than columns") << 7 << 20;
        QTest::newRow("one column") << 100 << 1;
    }
    void reduceToColumns()
    {
        QFETCH(int, samples);
        QFETCH(int, columns);
        std::vector<double> values;
        for (int i = 0; i < samples; ++i)
            values.push_back(std::sin(i * 0.37) * i + (i % 7 == 0 ? 50 : 0));
        const std::vector<ColumnExtent> got = ::reduceToColumns(values, columns);
        QCOMPARE(int(got.size()), columns);
        // By hand: column c spans positions [c, c + 1] of columns, sample i lies at
        // i * columns / (samples - 1); a column without a sample takes its two neighbours.
        for (int c = 0; c < columns; ++c) {
            double low = INFINITY, high = -INFINITY;
            for (int i = 0; i < samples; ++i) {
                const double at = double(i) * columns / (samples - 1);
                if (at >= c - 1e-9 && at <= c + 1 + 1e-9) {
                    low = std::min(low, values[std::size_t(i)]);
                    high = std::max(high, values[std::size_t(i)]);
                }
            }
            if (!std::isfinite(low)) {
                const int before = int(std::floor(double(c) * (samples - 1) / columns));
                low = std::min(values[std::size_t(before)], values[std::size_t(before + 1)]);
                high = std::max(values[std::size_t(before)], values[std::size_t(before + 1)]);
            }
            QCOMPARE(got[std::size_t(c)].low, low);
            QCOMPARE(got[std::size_t(c)].high, high);
        }
        QVERIFY(::reduceToColumns({1.0}, 5).empty());
    }

    // ---- 谐波分析 ----

    void analysisShowsTheSineFrequency()
    {
        Window w;
        w.runUpTo("Command2");
        chooseAnalysisItem(w, "harmonics");
        auto *analysis = dialog<AnalysisDialog>(w, "analysisDialog");
        QVERIFY(analysis);
        const QString figures = w.get<QLabel>("analysisFigures")->text();
        // 8 MHz / 4096 / (1 * 2 * 20) = 48.828125 Hz.
        QVERIFY2(figures.contains(QStringLiteral("正弦频率 48.83 Hz")), qPrintable(figures));
        QVERIFY2(figures.contains(QStringLiteral("PWM频率 1953.13 Hz")), qPrintable(figures));
        auto *hold = w.get<QSpinBox>("analysisHold");
        hold->setFocus();
        hold->selectAll();
        QTest::keyClicks(hold, "5");
        QVERIFY(settled(w));
        QVERIFY2(w.get<QLabel>("analysisFigures")->text().contains(QStringLiteral("正弦频率 9.77 Hz")),
                 qPrintable(w.get<QLabel>("analysisFigures")->text()));
        w.typeInto("Text9", QStringLiteral("16000000"));
        QVERIFY(settled(w));
        QVERIFY2(w.get<QLabel>("analysisFigures")->text().contains(QStringLiteral("正弦频率 19.53 Hz")),
                 qPrintable(w.get<QLabel>("analysisFigures")->text()));
        w.typeInto("Text9", QStringLiteral("x"));
        QVERIFY(settled(w));
        QVERIFY2(w.get<QLabel>("analysisFigures")->text().contains(QStringLiteral("无法计算")),
                 qPrintable(w.get<QLabel>("analysisFigures")->text()));
    }

    void analysisXAxis_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("title");
        QTest::newRow("intervals") << 0 << QStringLiteral("采样间隔");
        QTest::newRow("time: one period of 20.48 ms") << 1 << QStringLiteral("时间 (ms)");
        QTest::newRow("degrees") << 2 << QStringLiteral("角度 (°)");
    }
    void analysisXAxis()
    {
        QFETCH(int, index);
        QFETCH(QString, title);
        Window w;
        w.runUpTo("Command2");
        chooseAnalysisItem(w, "harmonics");
        auto *combo = w.get<QComboBox>("analysisXAxis");
        auto *staircase = w.get<StaircasePlot>("staircasePlot");
        const QImage before = staircase->grab().toImage();
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Home);
        for (int i = 0; i < index; ++i)
            QTest::keyClick(combo, Qt::Key_Down);
        QCOMPARE(combo->currentIndex(), index);
        QCOMPARE(staircase->xTitle(), title);
        // The picture shows the new axis (it is kept between paints, so it must be redrawn).
        QCOMPARE(staircase->grab().toImage() != before, index != 0);
    }

    // Last: it leaves a search of many seconds running on its worker, which the process's
    // end does not wait for.
    void closingNeverWaitsForASearch()
    {
        Window w;
        w.runUpTo("Command2");
        chooseAnalysisItem(w, "simulation");
        chooseAnalysisItem(w, "design");
        QVERIFY(settled(w));
        auto *design = dialog<DesignDialog>(w, "designDialog");
        auto *sim = dialog<SimulationDialog>(w, "simulationDialog");
        // 1 Hz with a tolerance of 100 % and PWM from 0 to 20 kHz: the largest search the
        // work limit lets through, about a second of steady states on one core (a larger
        // one is refused before it starts).
        w.typeInto("designTarget", QStringLiteral("1"));
        w.typeInto("designTolerance", QStringLiteral("1000000"));
        w.typeInto("designPwmMin", QStringLiteral("0"));
        w.typeInto("designPwmMax", QStringLiteral("20000"));
        w.click("designSearch");
        QVERIFY(design->isSearching());
        QCOMPARE(w.caption("designStatus"), QStringLiteral("搜索中…"));
        QCOMPARE(w.get<QTableWidget>("designTable")->rowCount(), 0);

        // Typed into 输出仿真 meanwhile: the keys are taken at once (no search runs at each),
        // and its figures come while the search still runs.
        w.typeInto("simInductance", QStringLiteral("2.2"));
        QVERIFY(QTest::qWaitFor([&] { return !sim->isComputing(); }, 60000));
        QVERIFY(sim->result());
        QVERIFY(design->isSearching());

        const auto loopTurns = [] {
            bool fired = false;
            QTimer::singleShot(1, [&fired] { fired = true; });
            return QTest::qWaitFor([&fired] { return fired; }, 5000);
        };
        // Closed with Escape, the dialog is gone at once, and the loop goes on turning.
        QTest::keyClick(design, Qt::Key_Escape);
        QVERIFY(!design->isVisible());
        QVERIFY(loopTurns());
        QVERIFY(design->findChild<LatestRun *>()->unfinished() > 0);
        // The window too.
        chooseAnalysisItem(w, "design");
        QVERIFY(design->isVisible());
        QVERIFY(w.form.close());
        for (const QWidget *top : QApplication::topLevelWidgets())
            QVERIFY2(!top->isVisible(), qPrintable(top->objectName()));
        QVERIFY(loopTurns());
        QVERIFY(design->findChild<LatestRun *>()->unfinished() > 0);
    }
};

QTEST_MAIN(TestStageDialogs)
#include "tst_stagedialogs.moc"
