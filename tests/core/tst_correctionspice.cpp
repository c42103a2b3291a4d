// The corrected table against ngspice: its pulses as a PWL source (a point of its own at each
// edge, 1 ps wide, centred on the edge) through the same ladder, run from rest for three sine
// periods (the filter's decay of about 7000 / s leaves e^{-400} of the start), and the last
// period's harmonics 1 to 49 taken from ngspice's points: between them v is the cubic with
// the values and slopes ngspice reports (dv/dt = (i_L - v / R) / C), integrated against
// cos and sin by 5-point Gauss-Legendre. The uncorrected table's third harmonic comes out
// at its known -46.04 dB; the corrected one's harmonics 3 to 49 must all lie below -90 dB.

#include "core/correction.h"
#include "core/sampletable.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <numbers>

using namespace vantrel;

namespace {

// The 500 ticks from 3596 to 4096 make one PWM period: 500 / 8e6 s = 62.5 us, or 16 kHz.
constexpr int kAtr = 3596;
constexpr double kCounter = 8e6;
constexpr int kPeriods = 3;
// netlistOf takes only inductance, capacitance and load from here; it writes the pulse height of
// 12 V itself and no series resistance, so a change to the other values needs a matching change
// there.
const StageParams kStage{12, 1, 2e-3, 10e-6, 10, 0};

QByteArray netlistOf(const SampleTable &table)
{
    const double T = (4096 - kAtr) / kCounter;
    const double edge = 1e-12;
    QByteArray points;
    // Lines starting with + continue the PWL statement. Sixteen significant digits are needed to
    // keep the two ends of a 1e-12 s edge apart at times up to 0.06 s.
    const auto point = [&points](double t, double v) {
        points += "+ " + QByteArray::number(t, 'e', 15) + ' ' + QByteArray::number(v, 'e', 15) + '\n';
    };
    point(0, 0);
    // The last entry is not played: 161 entries give 160 PWM periods per half wave.
    const int entries = int(table.size()) - 1;
    long long k = 0;
    for (int p = 0; p < kPeriods; ++p)
        for (int half = 0; half < 2; ++half)
            for (int j = 0; j < entries; ++j, ++k) {
                const int ticks = table[std::size_t(j)] - kAtr;
                // A width of 0 would make the falling edge repeat the times of the rising edge,
                // and PWL times must increase.
                if (ticks == 0)
                    continue;
                const double start = double(k) * T;
                const double end = start + ticks / kCounter;
                const double v = half == 0 ? 12.0 : -12.0;
                // A pulse in the very first period starts at 0; a point half an edge earlier would
                // have a negative time.
                if (start > 0)
                    point(start - edge / 2, 0);
                point(start + edge / 2, v);
                point(end - edge / 2, v);
                point(end + edge / 2, 0);
            }
    const double stop = double(k) * T;
    point(stop, 0);
    QByteArray n = "* corrected table\n";
    n += "V1 src 0 PWL(\n" + points + "+ )\n";
    n += "L1 src out " + QByteArray::number(kStage.inductance, 'e', 15) + '\n';
    n += "C1 out 0 " + QByteArray::number(kStage.capacitance, 'e', 15) + '\n';
    n += "R1 out 0 " + QByteArray::number(kStage.load, 'e', 15) + '\n';
    // -90 dB is about 3e-5 of the fundamental, well under ngspice's default relative tolerance of
    // 1e-3, so the tolerances are tightened.
    n += ".options reltol=1e-7 abstol=1e-14 vntol=1e-10 chgtol=1e-18\n";
    // The fourth value caps the solver's own step at T / 40, about 1.56 us.
    n += ".tran " + QByteArray::number(T / 40, 'e', 15) + ' ' + QByteArray::number(stop, 'e', 15) + " 0 "
        + QByteArray::number(T / 40, 'e', 15) + '\n';
    // wr_vecnames adds a header line, and wrdata writes the time before each vector, so a row
    // reads time, v(out), time, i(L1).
    n += ".control\nset wr_vecnames\noption numdgt=15\nrun\nwrdata out.txt v(out) i(L1)\nquit\n.endc\n.end\n";
    return n;
}

// Peak volts of harmonics 1 .. 49 over ngspice's last sine period; empty when it failed.
std::vector<double> harmonicsFromSpice(const SampleTable &table)
{
    QTemporaryDir dir;
    QFile f(dir.path() + QStringLiteral("/stage.cir"));
    const QByteArray netlist = netlistOf(table);
    if (!dir.isValid() || !f.open(QIODevice::WriteOnly) || f.write(netlist) != netlist.size())
        return {};
    f.close();
    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.start(QStandardPaths::findExecutable(QStringLiteral("ngspice")),
            {QStringLiteral("-b"), QStringLiteral("stage.cir")});
    // The wait also returns false when ngspice did not start. Each failure in this function
    // returns an empty vector, which the test reports.
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return {};
    QFile out(dir.path() + QStringLiteral("/out.txt"));
    if (!out.open(QIODevice::ReadOnly))
        return {};
    std::vector<double> t, v, i;
    out.readLine();
    while (!out.atEnd()) {
        const QList<QByteArray> cols = out.readLine().simplified().split(' ');
        if (cols.size() < 4)
            continue;
        t.push_back(cols[0].toDouble());
        v.push_back(cols[1].toDouble());
        i.push_back(cols[3].toDouble());
    }
    if (t.size() < 100)
        return {};
    // For 161 entries this is 2 * 160 * 500 / 8e6 = 0.02 s, a 50 Hz sine.
    const double Ts = 2.0 * double(table.size() - 1) * (4096 - kAtr) / kCounter;
    const double from = t.back() - Ts;
    const double w = 2 * std::numbers::pi / Ts;
    const double nodes[5] = {-0.9061798459386640, -0.5384693101056831, 0, 0.5384693101056831, 0.9061798459386640};
    const double weights[5] = {0.2369268850561891, 0.4786286704993665, 0.5688888888888889, 0.4786286704993665,
                               0.2369268850561891};
    std::vector<double> re(50, 0.0), im(50, 0.0);
    for (std::size_t k = 1; k < t.size(); ++k) {
        if (t[k] <= from)
            continue;
        const double ta = t[k - 1], tb = t[k], h = tb - ta;
        if (h <= 0)
            continue;
        // The slopes are multiplied by h because the cubic runs over x from 0 to 1 across the
        // step.
        const double sa = (i[k - 1] - v[k - 1] / kStage.load) / kStage.capacitance * h;
        const double sb = (i[k] - v[k] / kStage.load) / kStage.capacitance * h;
        // The step that straddles the window's start is integrated only from there, while x still
        // counts from ta, so the cubic keeps its shape.
        const double lo = std::max(ta, from);
        const double half = (tb - lo) / 2, mid = (tb + lo) / 2;
        for (int g = 0; g < 5; ++g) {
            const double tg = mid + half * nodes[g];
            const double x = (tg - ta) / h, x2 = x * x, x3 = x2 * x;
            const double vg =
                (2 * x3 - 3 * x2 + 1) * v[k - 1] + (x3 - 2 * x2 + x) * sa + (-2 * x3 + 3 * x2) * v[k] + (x3 - x2) * sb;
            // Only odd harmonics are summed: the second half wave is the first negated, which
            // cancels the even ones, and their entries in peak stay 0.
            for (int n = 1; n < 50; n += 2) {
                re[std::size_t(n)] += weights[g] * half * vg * std::cos(n * w * (tg - from));
                im[std::size_t(n)] += weights[g] * half * vg * std::sin(n * w * (tg - from));
            }
        }
    }
    std::vector<double> peak(49, 0.0);
    for (int n = 1; n < 50; n += 2)
        peak[std::size_t(n - 1)] = 2 * std::hypot(re[std::size_t(n)], im[std::size_t(n)]) / Ts;
    return peak;
}

} // namespace

class TestCorrectionSpice : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this first and does not run the test when it fails, so a missing ngspice counts
    // as a failure, not a skip.
    void initTestCase()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("ngspice")).isEmpty(),
                 "ngspice is missing; scripts/deps --test installs it");
    }
    void correctedTableInNgspice();
};

void TestCorrectionSpice::correctedTableInNgspice()
{
    const SampleTable plain = *BuildSampleTable(TableInputs{
        .atrValue = kAtr, .dcrValue = 4095, .count = SampleCount(161), .periodLength = 2000, .symmetric = true});
    const auto corrected = CorrectTable({.table = plain,
                                         .dcrValue = 4095,
                                         .timing = {.atrValue = kAtr, .counterHz = kCounter, .hold = 1},
                                         .params = kStage});
    QVERIFY(corrected);
    const std::vector<double> before = harmonicsFromSpice(plain);
    const std::vector<double> after = harmonicsFromSpice(corrected->entries);
    QVERIFY2(!before.empty() && !after.empty(), "ngspice gave no waveform");
    const auto db = [](const std::vector<double> &p, int n) { return 20 * std::log10(p[std::size_t(n - 1)] / p[0]); };
    double worst = -1000;
    double rest = 0;
    for (int n = 3; n < 50; n += 2) {
        worst = std::max(worst, db(after, n));
        rest += after[std::size_t(n - 1)] * after[std::size_t(n - 1)];
    }
    const double thd = 100 * std::sqrt(rest) / after[0];
    qInfo("ngspice: h3 %.2f -> %.2f dB, worst of 3..49 %.2f dB, THD 2-50 %.5f %%, fundamental %+.2e", db(before, 3),
          db(after, 3), worst, thd, after[0] / before[0] - 1);
    // Checks the method itself: a wrong netlist or integration would miss the known figure before
    // the corrected table is judged.
    QVERIFY(std::abs(db(before, 3) + 46.04) < 0.05);
    // The correction must keep the output level: the fundamental may move by less than 0.012 %.
    QVERIFY(std::abs(after[0] / before[0] - 1) < 1.2e-4);
    QVERIFY(db(after, 3) <= -95);
    QVERIFY(worst <= -90);
    QVERIFY(thd <= 0.005);
}

QTEST_APPLESS_MAIN(TestCorrectionSpice)
#include "tst_correctionspice.moc"
