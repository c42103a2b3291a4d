// The pictures of 谐波分析 and 输出仿真 saved as a user saves them: the context menu opened
// with the right button, the menu key or Shift+F10, 导出数据... or 保存图像..., and the file
// name given to the window's save dialog.
//
// The CSV files are checked against computations written here from the definitions: the
// staircase from the window's table entries (interval k holds +-(e_j - atr) / span), its
// harmonics from the Fourier series of that staircase, the sweep's THD from the power of
// the staircase of each count's table against its fundamental, and the output, the ripple
// and the spectrum lines from the Fourier series of the edge-aligned pulse train times the
// filter's H(jw), in long double. A PNG file is the picture's grab(); an SVG file is read
// as XML for its size and view box.

#include "tests/tablefixture.h"
#include "tests/ui/windowfixture.h"

#include "ui/analysis/analysisdialog.h"
#include "ui/analysis/analysisplots.h"
#include "ui/analysis/simulationdialog.h"
#include "ui/analysis/stageplots.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFile>
#include <QFocusFrame>
#include <QScrollArea>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>

namespace {

using cplx = std::complex<long double>;
constexpr long double kPi = std::numbers::pi_v<long double>;

void chooseAnalysisItem(Window &w, const char *actionName)
{
    // Back in the window from a dialog, as a click on it brings the user.
    w.form.activateWindow();
    if (!QTest::qWaitFor([&] { return QApplication::activeWindow() == &w.form; }))
        qFatal("the window did not become active");
    QMenuBar *bar = w.form.menuBar();
    auto *menu = w.get<QMenu>("analysis");
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    if (!QTest::qWaitForWindowExposed(menu))
        qFatal("the menu did not open");
    QAction *action = w.form.findChild<QAction *>(QLatin1String(actionName));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
}

// 谐波分析 open on the window's table, its sweep in.
AnalysisDialog *openAnalysis(Window &w)
{
    chooseAnalysisItem(w, "harmonics");
    auto *dialog = w.form.findChild<AnalysisDialog *>(QStringLiteral("analysisDialog"));
    if (!dialog || !QTest::qWaitForWindowExposed(dialog) || !QTest::qWaitFor([&] { return !dialog->isSweeping(); }))
        qFatal("谐波分析 did not open");
    return dialog;
}

// 输出仿真 open on the window's table, its figures in.
SimulationDialog *openSimulation(Window &w)
{
    chooseAnalysisItem(w, "simulation");
    auto *dialog = w.form.findChild<SimulationDialog *>(QStringLiteral("simulationDialog"));
    if (!dialog || !QTest::qWaitForWindowExposed(dialog)
        || !QTest::qWaitFor([&] { return !dialog->isComputing() && dialog->result(); }, 60000))
        qFatal("输出仿真 did not open");
    return dialog;
}

enum class Opening { RightButton, MenuKey, ShiftF10 };

// Opens the picture's context menu as a user does and chooses the item; with the keyboard
// the picture is reached with Tab and the item with the arrow keys.
bool choose(QWidget *plot, Opening how, const char *item)
{
    if (how == Opening::RightButton) {
        if (auto *scroll = qobject_cast<QScrollArea *>(plot->parentWidget()->parentWidget()->parentWidget()))
            scroll->ensureWidgetVisible(plot);
        QWidget *top = plot->window();
        const QPoint at = plot->visibleRegion().boundingRect().center();
        QTest::mouseClick(top->windowHandle(), Qt::RightButton, {}, plot->mapTo(top, at));
    } else {
        plot->setFocus(Qt::TabFocusReason);
        if (how == Opening::MenuKey)
            QTest::keyClick(plot, Qt::Key_Menu);
        else
            QTest::keyClick(plot, Qt::Key_F10, Qt::ShiftModifier);
    }
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu || menu->objectName() != QLatin1String("plotMenu"))
        return false;
    QAction *action = menu->findChild<QAction *>(QLatin1String(item));
    if (!action || !action->isEnabled())
        return false;
    if (how == Opening::RightButton) {
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    } else {
        for (int i = 0; i <= menu->actions().indexOf(action); ++i)
            QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    }
    return true;
}

// Saves through the item into `path`; true once the save dialog was asked (the file is then
// written, or its failure said).
bool saveThrough(Window &w, QWidget *plot, Opening how, const char *item, const QString &path)
{
    w.saveAnswers << path;
    const qsizetype asked = w.dialogOpenedWith.size();
    if (!choose(plot, how, item))
        return false;
    return QTest::qWaitFor([&] { return w.dialogOpenedWith.size() > asked; });
}

// The lines of a CSV file, each of which must end with CR LF.
QList<QByteArray> csvLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    if (!bytes.endsWith("\r\n") || bytes.count('\n') != bytes.count("\r\n"))
        return {};
    QList<QByteArray> lines = bytes.split('\n');
    lines.removeLast();
    for (QByteArray &line : lines)
        line.chop(1);
    return lines;
}

QList<QByteArray> fields(const QByteArray &line)
{
    return line.split(',');
}

bool near(long double got, long double want, long double tolerance)
{
    return std::fabs(got - want) <= tolerance;
}

// The staircase a table plays, interval k of M = 2(N - 1) holding y_k.
std::vector<long double> staircaseOf(const vantrel::SampleTable &table, int atr, int dcr)
{
    const int steps = int(table.size()) - 1;
    std::vector<long double> y;
    for (int k = 0; k < 2 * steps; ++k)
        y.push_back((k < steps ? 1 : -1) * (table[std::size_t(k % steps)] - atr) / (long double)(dcr - atr));
    return y;
}

// Peak amplitude of harmonic h of the staircase: 2 |c_h|, c_h = (1/M) sum_k y_k times the
// integral of e^{-i 2 pi h t / M} over [k, k + 1].
long double staircaseHarmonic(const std::vector<long double> &y, int h)
{
    const long double M = y.size();
    const long double w = 2 * kPi * h / M;
    const cplx j(0, 1);
    cplx sum = 0;
    for (std::size_t k = 0; k < y.size(); ++k)
        sum += y[k] * (std::exp(-j * (w * k)) - std::exp(-j * (w * (k + 1)))) / (j * w);
    return 2 * std::abs(sum) / M;
}

// THD in percent: everything but the fundamental against it, from the staircase's power
// (its mean square; the half waves cancel any DC).
long double staircaseThd(const std::vector<long double> &y)
{
    long double power = 0;
    for (long double v : y)
        power += v * v;
    power /= y.size();
    const long double a1 = staircaseHarmonic(y, 1);
    return 100 * std::sqrt((power - a1 * a1 / 2) / (a1 * a1 / 2));
}

// The default stage of 输出仿真: 12 V, 1:1, 2 mH with no winding resistance, 10 µF, 10 Ω.
struct Circuit {
    long double bus = 12, turns = 1, inductance = 2e-3L, capacitance = 10e-6L, load = 10;
};

// The output's complex Fourier coefficients C_h for the odd h up to highest, v(t) = sum
// 2 Re(C_h e^{i w_h t}): the source's coefficients, (1/T) sum_p s_p (e^{-i w t_p} -
// e^{-i w (t_p + width_p)}) / (i w) times V n, times H(i w) of the L into C || R.
struct Output {
    long double sinePeriod = 0;
    std::vector<std::pair<int, cplx>> lines;

    long double at(long double t, int fromOrder = 1) const
    {
        long double v = 0;
        for (const auto &[h, c] : lines)
            if (h >= fromOrder)
                v += 2 * std::real(c * std::exp(cplx(0, 2 * kPi * h * t / sinePeriod)));
        return v;
    }
    long double peak(int h) const
    {
        for (const auto &[order, c] : lines)
            if (order == h)
                return 2 * std::abs(c);
        return 0;
    }
};

Output pulseTrainThroughFilter(const vantrel::SampleTable &table, int atr, long double counter, const Circuit &c,
                               int highest)
{
    const int steps = int(table.size()) - 1;
    const int P = 2 * steps;
    const long double Tp = (4096 - atr) / counter;
    Output out;
    out.sinePeriod = P * Tp;
    const cplx j(0, 1);
    for (int h = 1; h <= highest; h += 2) {
        const long double w = 2 * kPi * h / out.sinePeriod;
        cplx sum = 0;
        for (int p = 0; p < P; ++p) {
            const long double start = p * Tp;
            const long double width = std::clamp((table[std::size_t(p % steps)] - atr) / counter, 0.0L, Tp);
            sum += (p < steps ? 1.0L : -1.0L) * (std::exp(-j * (w * start)) - std::exp(-j * (w * (start + width))));
        }
        const cplx source = c.bus * c.turns * sum / (j * w * out.sinePeriod);
        const cplx shunt = 1.0L / (1.0L / c.load + j * w * c.capacitance);
        out.lines.emplace_back(h, source * shunt / (shunt + j * w * c.inductance));
    }
    return out;
}

// A plain table of 51 samples with ATRHL 300, made as a user makes it.
void makePlainTable(Window &w)
{
    w.click("Text1");
    w.moveSlider(300);
    w.click("Check6");
    w.typeInto("Text4", QStringLiteral("51"));
    w.click("Command1");
    w.click("Command2");
}

} // namespace

class TestPlotExport : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_folder->isValid());
    }

    void staircaseData_data();
    void staircaseData();
    void spectrumData_data();
    void spectrumData();
    void sweepData_data();
    void sweepData();
    void outputAndRippleData_data();
    void outputAndRippleData();
    void outputSpectrumData();
    void inductorCurrentData();
    void imageFiles_data();
    void imageFiles();
    void failedWrites_data();
    void failedWrites();
    void plotsTakeTheFocus();
    void realSaveDialog();

private:
    QString file(const QString &name) const { return m_folder->filePath(name); }
    // Empty at the start of each test.
    std::unique_ptr<QTemporaryDir> m_folder;
};

void TestPlotExport::staircaseData_data()
{
    QTest::addColumn<bool>("plain");
    QTest::addColumn<int>("axis"); // the index of 横轴: 采样间隔, 时间, 角度
    QTest::addColumn<int>("opening");
    QTest::newRow("start-up table, intervals, right button") << false << 0 << int(Opening::RightButton);
    QTest::newRow("start-up table, time, menu key") << false << 1 << int(Opening::MenuKey);
    QTest::newRow("plain 51 from 300, degrees, Shift+F10") << true << 2 << int(Opening::ShiftF10);
    QTest::newRow("plain 51 from 300, time, right button") << true << 1 << int(Opening::RightButton);
}

void TestPlotExport::staircaseData()
{
    QFETCH(bool, plain);
    QFETCH(int, axis);
    QFETCH(int, opening);
    Window w;
    w.runUpTo("Command2");
    if (plain)
        makePlainTable(w);
    const int atr = plain ? 300 : 0;
    AnalysisDialog *dialog = openAnalysis(w);
    w.messages.clear();
    w.get<QComboBox>("analysisXAxis")->setCurrentIndex(axis);
    auto *plot = dialog->findChild<QWidget *>(QStringLiteral("staircasePlot"));
    QVERIFY(saveThrough(w, plot, Opening(opening), "exportPlotData", file("stairs.csv")));
    QCOMPARE(w.dialogOpenedWith.last(), QStringLiteral("staircase.csv"));
    QCOMPARE(w.messages, QStringList());

    const std::vector<long double> y = staircaseOf(w.form.table()->entries, atr, 4095);
    const std::size_t M = y.size();
    QCOMPARE(M, std::size_t(plain ? 100 : 40));
    // One sine period: f_c / ((4096 - atr) K M) at 8 MHz and K = 1.
    const long double period = (4096 - atr) * (long double)M / 8000000;
    const QList<QByteArray> lines = csvLines(file("stairs.csv"));
    QCOMPARE(std::size_t(lines.size()), M + 1);
    const QByteArray header[] = {"interval,value,ideal", "interval,time_s,value,ideal", "interval,degrees,value,ideal"};
    QCOMPARE(lines[0], header[axis]);
    for (std::size_t k = 0; k < M; ++k) {
        const QList<QByteArray> row = fields(lines[qsizetype(k + 1)]);
        QCOMPARE(row.size(), axis == 0 ? 3 : 4);
        QCOMPARE(row[0].toLongLong(), qlonglong(k));
        if (axis == 1)
            QVERIFY2(near(row[1].toDouble(), period * k / M, 1e-11L * period), row[1].constData());
        if (axis == 2)
            QVERIFY2(near(row[1].toDouble(), 360.0L * k / M, 1e-9L), row[1].constData());
        QVERIFY2(near(row[row.size() - 2].toDouble(), y[k], 1e-11L), lines[qsizetype(k + 1)].constData());
        QVERIFY(near(row.last().toDouble(), std::sin(2 * kPi * k / M), 1e-11L));
    }
}

void TestPlotExport::spectrumData_data()
{
    QTest::addColumn<bool>("plain");
    QTest::newRow("start-up table") << false;
    QTest::newRow("plain 51 from 300") << true;
}

void TestPlotExport::spectrumData()
{
    QFETCH(bool, plain);
    Window w;
    w.runUpTo("Command2");
    if (plain)
        makePlainTable(w);
    AnalysisDialog *dialog = openAnalysis(w);
    auto *plot = dialog->findChild<QWidget *>(QStringLiteral("spectrumPlot"));
    QVERIFY(saveThrough(w, plot, Opening::ShiftF10, "exportPlotData", file("spectrum.csv")));
    QCOMPARE(w.dialogOpenedWith.last(), QStringLiteral("spectrum.csv"));

    const std::vector<long double> y = staircaseOf(w.form.table()->entries, plain ? 300 : 0, 4095);
    const long double a1 = staircaseHarmonic(y, 1);
    const QList<QByteArray> lines = csvLines(file("spectrum.csv"));
    QCOMPARE(lines.size(), 51);
    QCOMPARE(lines[0], QByteArray("harmonic,amplitude,dB"));
    for (int h = 1; h <= 50; ++h) {
        const QList<QByteArray> row = fields(lines[h]);
        QCOMPARE(row.size(), 3);
        QCOMPARE(row[0].toInt(), h);
        const long double want = staircaseHarmonic(y, h);
        QVERIFY2(near(row[1].toDouble(), want, 1e-11L), lines[h].constData());
        // A harmonic that is exactly 0 (the even ones of these half-wave antisymmetric
        // staircases) has no dB.
        if (row[1].toDouble() == 0)
            QVERIFY2(row[2].isEmpty() && want < 1e-12L, lines[h].constData());
        else
            QVERIFY2(near(row[2].toDouble(), 20 * std::log10(want / a1), 1e-6L), lines[h].constData());
    }
    QCOMPARE(fields(lines[1])[2], QByteArray("0"));
    QVERIFY(fields(lines[3])[2].toDouble() < -10); // the third harmonic, far below
}

void TestPlotExport::sweepData_data()
{
    QTest::addColumn<bool>("plain");
    QTest::newRow("start-up table") << false;
    QTest::newRow("plain 51 from 300") << true;
}

void TestPlotExport::sweepData()
{
    QFETCH(bool, plain);
    Window w;
    w.runUpTo("Command2");
    if (plain)
        makePlainTable(w);
    const int atr = plain ? 300 : 0;
    AnalysisDialog *dialog = openAnalysis(w);
    auto *plot = dialog->findChild<QWidget *>(QStringLiteral("sweepPlot"));
    QVERIFY(saveThrough(w, plot, Opening::MenuKey, "exportPlotData", file("sweep.csv")));
    QCOMPARE(w.dialogOpenedWith.last(), QStringLiteral("thd-sweep.csv"));

    const QList<QByteArray> lines = csvLines(file("sweep.csv"));
    QCOMPARE(lines[0], QByteArray("N,THD_percent"));
    // Every odd count from 3 to 4095.
    QCOMPARE(lines.size(), 1 + (4095 - 3) / 2 + 1);
    for (qsizetype i = 1; i < lines.size(); ++i)
        QCOMPARE(fields(lines[i])[0].toInt(), int(1 + 2 * i));
    // The THD at a few counts, each from its own table with the window's other inputs.
    for (int n : {3, 21, 51, 255, 1001, 4095}) {
        const QList<QByteArray> row = fields(lines[(n - 1) / 2]);
        QCOMPARE(row[0].toInt(), n);
        const long double want = staircaseThd(staircaseOf(fixture::tableOf(atr, 4095, n, !plain), atr, 4095));
        QVERIFY2(near(row[1].toDouble(), want, 1e-9L * want),
                 qPrintable(QStringLiteral("N = %1: %2 vs %3").arg(n).arg(row[1]).arg(double(want))));
    }
}

void TestPlotExport::outputAndRippleData_data()
{
    QTest::addColumn<QString>("plot");
    QTest::addColumn<int>("zoomKeys"); // presses of + on the focused picture before the export
    QTest::newRow("output") << "simWavePlot" << 0;
    QTest::newRow("ripple, whole period") << "simRipplePlot" << 0;
    QTest::newRow("ripple, zoomed in three times") << "simRipplePlot" << 3;
}

void TestPlotExport::outputAndRippleData()
{
    QFETCH(QString, plot);
    QFETCH(int, zoomKeys);
    Window w;
    w.runUpTo("Command2");
    SimulationDialog *dialog = openSimulation(w);
    auto *picture = dialog->findChild<WavePlot *>(plot);
    QVERIFY(picture);
    picture->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < zoomKeys; ++i)
        QTest::keyClick(picture, Qt::Key_Plus);
    QVERIFY(saveThrough(w, picture, Opening::ShiftF10, "exportPlotData", file("wave.csv")));
    const bool ripple = plot == QLatin1String("simRipplePlot");
    QCOMPARE(w.dialogOpenedWith.last(), ripple ? QStringLiteral("ripple.csv") : QStringLiteral("output.csv"));

    // The 1.1 kHz corner lets the carrier through: the series needs harmonics to 2 MHz.
    const Output want = pulseTrainThroughFilter(w.form.table()->entries, 0, 8000000, Circuit{}, 40001);
    const long double period = want.sinePeriod;
    QVERIFY(near(period, 4096.0L * 40 / 8000000, 1e-15L));
    // What is shown: the whole period, or an eighth of it around its middle.
    const long double t0 = zoomKeys ? period / 2 - period / 16 : 0;
    const long double t1 = zoomKeys ? period / 2 + period / 16 : period;
    const QList<QByteArray> lines = csvLines(file("wave.csv"));
    QCOMPARE(lines[0], ripple ? QByteArray("time_s,ripple_V") : QByteArray("time_s,output_V,fundamental_V"));
    const qsizetype rows = lines.size() - 1;
    // Enough samples for every PWM period's ripple: at least 12 a period in view.
    QVERIFY2(rows >= 12 * 40 * (t1 - t0) / period, qPrintable(QString::number(rows)));
    const long double step = (t1 - t0) / (rows - 1);
    const long double a1 = want.peak(1);
    for (qsizetype i = 0; i < rows; i += std::max<qsizetype>(1, rows / 400)) {
        const QByteArray &line = lines[i + 1];
        const QList<QByteArray> row = fields(line);
        QCOMPARE(row.size(), ripple ? 2 : 3);
        const long double t = t0 + i * step;
        QVERIFY2(near(row[0].toDouble(), t, 1e-11L * period), line.constData());
        if (ripple) {
            QVERIFY2(near(row[1].toDouble(), want.at(t, 3), 2e-6L * a1), line.constData());
        } else {
            QVERIFY2(near(row[1].toDouble(), want.at(t), 2e-6L * a1), line.constData());
            QVERIFY2(near(row[2].toDouble(), want.at(t) - want.at(t, 3), 1e-9L * a1), line.constData());
        }
    }
    QVERIFY(near(fields(lines.last())[0].toDouble(), t1, 1e-11L * period));
}

void TestPlotExport::outputSpectrumData()
{
    Window w;
    w.runUpTo("Command2");
    SimulationDialog *dialog = openSimulation(w);
    auto *plot = dialog->findChild<QWidget *>(QStringLiteral("simSpectrumPlot"));
    QVERIFY(saveThrough(w, plot, Opening::RightButton, "exportPlotData", file("lines.csv")));
    QCOMPARE(w.dialogOpenedWith.last(), QStringLiteral("output-spectrum.csv"));

    const Output want = pulseTrainThroughFilter(w.form.table()->entries, 0, 8000000, Circuit{}, 400);
    const long double sineHz = 8000000.0L / 4096 / 40;
    const long double pwmHz = 8000000.0L / 4096;
    const QList<QByteArray> lines = csvLines(file("lines.csv"));
    QCOMPARE(lines[0], QByteArray("order,frequency_Hz,carrier,offset,peak_V,dB"));
    QVERIFY(lines.size() > 10);
    long double lastHz = 0;
    bool third = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> row = fields(lines[i]);
        QCOMPARE(row.size(), 6);
        const int h = row[0].toInt();
        const long double hz = row[1].toDouble();
        QVERIFY2(h % 2 == 1 && near(hz, h * sineHz, 1e-9L * hz), lines[i].constData());
        QVERIFY(hz >= lastHz); // by frequency
        lastHz = hz;
        // Each line is its order's harmonic, named after the carrier multiple nearest to it.
        const int carrier = row[2].toInt();
        QVERIFY2(near(carrier * pwmHz + row[3].toInt() * sineHz, hz, 1e-6L), lines[i].constData());
        const long double peak = want.peak(h);
        QVERIFY2(near(row[4].toDouble(), peak, 1e-6L * want.peak(1)), lines[i].constData());
        if (peak > 1e-9L * want.peak(1))
            QVERIFY2(near(row[5].toDouble(), 20 * std::log10(peak / want.peak(1)), 1e-3L), lines[i].constData());
        third = third || h == 3;
    }
    QVERIFY(third);
    QCOMPARE(fields(lines[1])[0], QByteArray("1"));
    QCOMPARE(fields(lines[1])[5], QByteArray("0"));
}

// The inductor current of the start-up table through 2 mH / 10 µF / 10 Ω: its source's
// Fourier series times the admittance I_L / V_src = 1 / (jwL + R_L + R / (1 + jwRC)). The
// current's lines fall as 1/h^2, so 20000 odd harmonics leave a tail well under 1e-3 of
// its peak.
void TestPlotExport::inductorCurrentData()
{
    Window w;
    w.runUpTo("Command2");
    SimulationDialog *dialog = openSimulation(w);
    w.typeInto("simInductance", QStringLiteral("2"));
    w.typeInto("simCapacitance", QStringLiteral("10"));
    QVERIFY(QTest::qWaitFor([&] { return !dialog->isComputing() && dialog->result(); }, 60000));
    auto *plot = dialog->findChild<AnalysisPlot *>(QStringLiteral("simCurrentPlot"));
    QVERIFY(plot);
    QCOMPARE(plot->title(), QStringLiteral("电感电流：一个正弦周期"));
    QVERIFY(saveThrough(w, plot, Opening::RightButton, "exportPlotData", file("current.csv")));
    QCOMPARE(w.dialogOpenedWith.last(), QStringLiteral("inductor-current.csv"));

    const vantrel::SampleTable table = w.form.table()->entries;
    // ATRHL 0 from 8 MHz: pulses of entry / f_c seconds; 12 V, 1:1, no winding resistance.
    const long double L = 2e-3L, C = 10e-6L, R = 10, RL = 0, height = 12;
    const int steps = int(table.size()) - 1;
    const int P = 2 * steps;
    const long double Tp = 4096.0L / 8000000;
    const long double period = P * Tp;
    const cplx j(0, 1);
    std::vector<std::pair<int, cplx>> lines; // I_h, i(t) = sum 2 Re(I_h e^{i w_h t})
    for (int h = 1; h <= 40001; h += 2) {
        const long double wh = 2 * kPi * h / period;
        cplx sum = 0;
        for (int p = 0; p < P; ++p) {
            const long double start = p * Tp;
            const long double width = std::clamp(table[std::size_t(p % steps)] / 8000000.0L, 0.0L, Tp);
            sum += (p < steps ? 1.0L : -1.0L) * (std::exp(-j * (wh * start)) - std::exp(-j * (wh * (start + width))));
        }
        const cplx source = height * sum / (j * wh * period);
        lines.emplace_back(h, source / (j * wh * L + RL + R / (1.0L + j * wh * R * C)));
    }
    const auto current = [&](long double t) {
        long double i = 0;
        for (const auto &[h, c] : lines)
            i += 2 * std::real(c * std::exp(cplx(0, 2 * kPi * h * t / period)));
        return i;
    };

    const QList<QByteArray> csv = csvLines(file("current.csv"));
    QCOMPARE(csv[0], QByteArray("time_s,inductor_current_A"));
    const qsizetype rows = csv.size() - 1;
    QVERIFY2(rows >= 12 * P, qPrintable(QString::number(rows)));
    const long double step = period / (rows - 1);
    std::vector<std::pair<QByteArray, long double>> checked;
    long double peak = 0;
    for (qsizetype i = 0; i < rows; i += std::max<qsizetype>(1, rows / 37)) {
        const QList<QByteArray> row = fields(csv[i + 1]);
        QCOMPARE(row.size(), 2);
        QVERIFY2(near(row[0].toDouble(), i * step, 1e-11L * period), csv[i + 1].constData());
        const long double want = current(i * step);
        peak = std::max(peak, std::fabs(want));
        checked.emplace_back(csv[i + 1], want);
    }
    // The load draws most of it: the peak is near the fundamental's V / |Z|.
    QVERIFY2(peak > 0.5L, qPrintable(QString::number(double(peak))));
    for (const auto &[line, want] : checked)
        QVERIFY2(near(fields(line)[1].toDouble(), want, 1e-3L * peak),
                 qPrintable(QStringLiteral("%1 wants %2").arg(line).arg(double(want), 0, 'g', 9)));
    QVERIFY(near(fields(csv.last())[0].toDouble(), period, 1e-11L * period));
}

void TestPlotExport::imageFiles_data()
{
    QTest::addColumn<bool>("simulation");
    QTest::addColumn<QString>("plot");
    QTest::addColumn<QString>("stem");
    QTest::newRow("staircase") << false << "staircasePlot"
                               << "staircase";
    QTest::newRow("spectrum") << false << "spectrumPlot"
                              << "spectrum";
    QTest::newRow("sweep") << false << "sweepPlot"
                           << "thd-sweep";
    QTest::newRow("output") << true << "simWavePlot"
                            << "output";
    QTest::newRow("inductor current") << true << "simCurrentPlot"
                                      << "inductor-current";
    QTest::newRow("ripple") << true << "simRipplePlot"
                            << "ripple";
    QTest::newRow("output spectrum") << true << "simSpectrumPlot"
                                     << "output-spectrum";
}

void TestPlotExport::imageFiles()
{
    QFETCH(bool, simulation);
    QFETCH(QString, plot);
    QFETCH(QString, stem);
    Window w;
    w.runUpTo("Command2");
    QDialog *dialog = simulation ? static_cast<QDialog *>(openSimulation(w)) : openAnalysis(w);
    w.messages.clear();
    auto *picture = dialog->findChild<AnalysisPlot *>(plot);
    QVERIFY(picture);

    QVERIFY(saveThrough(w, picture, Opening::RightButton, "savePlotImage", file("picture.png")));
    QCOMPARE(w.dialogOpenedWith.last(), stem + QStringLiteral(".png"));
    const QImage png(file("picture.png"), "PNG");
    QVERIFY(!png.isNull());
    const QImage shown = picture->grab().toImage();
    QCOMPARE(png.size(), shown.size());
    QCOMPARE(png.convertToFormat(QImage::Format_RGB32), shown.convertToFormat(QImage::Format_RGB32));

    // SVG: valid XML whose root is the picture at its size, 96 pixels to the inch, and its
    // title; the staircase and every other line drawn as vectors, not as a bitmap.
    QVERIFY(saveThrough(w, picture, Opening::ShiftF10, "savePlotImage", file("picture.svg")));
    QFile svgFile(file("picture.svg"));
    QVERIFY(svgFile.open(QIODevice::ReadOnly));
    const QByteArray svg = svgFile.readAll();
    QXmlStreamReader xml(svg);
    QVERIFY(xml.readNextStartElement());
    QCOMPARE(xml.name(), QStringLiteral("svg"));
    const QXmlStreamAttributes root = xml.attributes();
    QCOMPARE(root.value(QStringLiteral("viewBox")).toString(),
             QStringLiteral("0 0 %1 %2").arg(picture->width()).arg(picture->height()));
    const auto millimetres = [](QStringView text) {
        return text.endsWith(QStringLiteral("mm")) ? text.chopped(2).toDouble() : -1.0;
    };
    QVERIFY(std::abs(millimetres(root.value(QStringLiteral("width"))) - picture->width() * 25.4 / 96) < 0.01);
    QVERIFY(std::abs(millimetres(root.value(QStringLiteral("height"))) - picture->height() * 25.4 / 96) < 0.01);
    QString title;
    int paths = 0, images = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("title") && title.isEmpty())
            title = xml.readElementText();
        paths += xml.name() == QLatin1String("path") || xml.name() == QLatin1String("polyline");
        images += xml.name() == QLatin1String("image");
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(title, picture->title());
    QVERIFY(paths > 0);
    QCOMPARE(images, 0);
    QCOMPARE(w.messages, QStringList());
}

void TestPlotExport::failedWrites_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("path"); // in the test's folder unless absolute
    QTest::addColumn<QString>("reason");
    QTest::newRow("data into a folder that does not exist")
        << "exportPlotData"
        << "missing/sweep.csv" << QStringLiteral("此文件或目录不存在");
    QTest::newRow("image into a folder that does not exist")
        << "savePlotImage"
        << "missing/sweep.png" << QStringLiteral("此文件或目录不存在");
    QTest::newRow("data into a full device") << "exportPlotData"
                                             << "/dev/full" << QStringLiteral("设备中已没有剩余空间");
    QTest::newRow("image into a full device") << "savePlotImage"
                                              << "/dev/full" << QStringLiteral("设备中已没有剩余空间");
}

void TestPlotExport::failedWrites()
{
    QFETCH(QString, item);
    QFETCH(QString, path);
    QFETCH(QString, reason);
    if (path.startsWith(QLatin1Char('/')) && !QFileInfo::exists(path))
        QSKIP("no /dev/full here");
    const QString target = path.startsWith(QLatin1Char('/')) ? path : file(path);
    Window w;
    w.runUpTo("Command2");
    AnalysisDialog *dialog = openAnalysis(w);
    w.messages.clear();
    auto *plot = dialog->findChild<QWidget *>(QStringLiteral("sweepPlot"));
    QVERIFY(saveThrough(w, plot, Opening::RightButton, item.toLatin1().constData(), target));
    QCOMPARE(w.messages, QStringList{notice(QStringLiteral("文件 %1 无法写入\n%2").arg(target, reason))});
    if (!path.startsWith(QLatin1Char('/'))) {
        QVERIFY(!QFileInfo::exists(target));
        QVERIFY(!QFileInfo::exists(QFileInfo(target).absolutePath()));
    }
    QCOMPARE(QDir(m_folder->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());

    // Cancelled: no file and no message.
    w.messages.clear();
    const qsizetype asked = w.dialogOpenedWith.size();
    QVERIFY(choose(plot, Opening::MenuKey, "exportPlotData"));
    QVERIFY(QTest::qWaitFor([&] { return w.dialogOpenedWith.size() > asked; }));
    QCOMPARE(w.messages, QStringList());
    QCOMPARE(QDir(m_folder->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

// Every picture is reached with Tab, shows a focus frame around it (outside the picture,
// which is what is saved), and its menu offers both items; a picture without data offers
// only its image.
void TestPlotExport::plotsTakeTheFocus()
{
    Window w;
    w.runUpTo("Command2");
    QDialog *simulation = nullptr;
    // Each dialog as it opens, active.
    for (const char *name :
         {"staircasePlot", "spectrumPlot", "sweepPlot", "simWavePlot", "simRipplePlot", "simSpectrumPlot"}) {
        if (qstrcmp(name, "staircasePlot") == 0)
            openAnalysis(w);
        if (qstrcmp(name, "simWavePlot") == 0)
            simulation = openSimulation(w);
        auto *plot = w.form.findChild<AnalysisPlot *>(QLatin1String(name));
        QVERIFY2(plot, name);
        QVERIFY2(plot->focusPolicy() & Qt::TabFocus, name);
        QWidget *dialog = plot->window();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        // Reached from the control before it in the keyboard order.
        QWidget *before = plot->previousInFocusChain();
        while (!(before->focusPolicy() & Qt::TabFocus) || !before->isVisible())
            before = before->previousInFocusChain();
        before->setFocus(Qt::TabFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), plot);
        const QList<QFocusFrame *> frames = dialog->findChildren<QFocusFrame *>();
        QVERIFY2(std::any_of(frames.begin(), frames.end(),
                             [&](QFocusFrame *f) { return f->widget() == plot && f->isVisible(); }),
                 name);
        QTest::keyClick(plot, Qt::Key_Menu);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY2(menu, name);
        QStringList items;
        for (QAction *action : menu->actions())
            items << action->text();
        QCOMPARE(items, (QStringList{QStringLiteral("保存图像..."), QStringLiteral("导出数据...")}));
        QVERIFY(menu->actions()[0]->isEnabled() && menu->actions()[1]->isEnabled());
        QTest::keyClick(menu, Qt::Key_Escape);
        QVERIFY(QTest::qWaitFor([] { return !QApplication::activePopupWidget(); }));
        QCOMPARE(QApplication::focusWidget(), plot);
    }

    // A stage the dialog refuses: the pictures show the refusal and have no data to export.
    w.get<QLineEdit>("simLoad")->setText(QStringLiteral("0"));
    QVERIFY(QTest::qWaitFor([&] { return !static_cast<SimulationDialog *>(simulation)->result(); }));
    auto *wave = w.form.findChild<AnalysisPlot *>(QStringLiteral("simWavePlot"));
    QVERIFY(!wave->showsData());
    wave->setFocus(Qt::TabFocusReason);
    QTest::keyClick(wave, Qt::Key_F10, Qt::ShiftModifier);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QVERIFY(menu->actions()[0]->isEnabled());
    QVERIFY(!menu->actions()[1]->isEnabled());
    QTest::keyClick(menu, Qt::Key_Escape);
}

// The window's own save dialog: it proposes the picture's name, offers the picture's types,
// adds the extension of the type chosen, and opens the next time in the folder chosen.
void TestPlotExport::realSaveDialog()
{
    Window w(Window::RealDialogs);
    w.form.setMessageSink([&](const QString &caption, const QString &text) { w.messages << caption + '|' + text; });
    w.runUpTo("Command2");
    AnalysisDialog *dialog = openAnalysis(w);
    w.messages.clear();
    auto *plot = dialog->findChild<QWidget *>(QStringLiteral("spectrumPlot"));

    QString name, proposed, folder;
    QStringList offered;
    Window::answerNextModal<QFileDialog>([&](QFileDialog *files) {
        name = files->objectName();
        offered = files->nameFilters();
        proposed = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
        files->selectNameFilter(offered.value(1));
        files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(file(QStringLiteral("chart")));
        QMetaObject::invokeMethod(files, "accept");
    });
    QVERIFY(choose(plot, Opening::RightButton, "savePlotImage"));
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(file(QStringLiteral("chart.svg"))); }));
    QCOMPARE(name, QStringLiteral("plotFileDialog"));
    QCOMPARE(offered, (QStringList{QStringLiteral("PNG 图像 (*.png)"), QStringLiteral("SVG 图像 (*.svg)")}));
    QCOMPARE(proposed, QStringLiteral("spectrum.png"));
    QFile svg(file(QStringLiteral("chart.svg")));
    QVERIFY(svg.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&svg);
    QVERIFY(xml.readNextStartElement());
    QCOMPARE(xml.name(), QStringLiteral("svg"));

    Window::answerNextModal<QFileDialog>([&](QFileDialog *files) {
        offered = files->nameFilters();
        proposed = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
        folder = files->directory().absolutePath();
        files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("numbers"));
        QMetaObject::invokeMethod(files, "accept");
    });
    QVERIFY(choose(plot, Opening::ShiftF10, "exportPlotData"));
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(file(QStringLiteral("numbers.csv"))); }));
    QCOMPARE(offered, (QStringList{QStringLiteral("CSV 文件 (*.csv)"), QStringLiteral("所有文件 (*.*)")}));
    QCOMPARE(proposed, QStringLiteral("spectrum.csv"));
    QCOMPARE(folder, QDir(m_folder->path()).absolutePath());
    QCOMPARE(csvLines(file(QStringLiteral("numbers.csv"))).value(0), QByteArray("harmonic,amplitude,dB"));
    QCOMPARE(w.messages, QStringList());
}

QTEST_MAIN(TestPlotExport)
#include "tst_plotexport.moc"
