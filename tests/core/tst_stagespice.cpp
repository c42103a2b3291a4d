// The PWM stage against ngspice, Debian's circuit simulator: the same pulses as a PWL
// source (a point of its own at each edge, 1 ps wide, centred on the edge, so that every
// pulse keeps its area), the same ladder, run from rest for enough sine periods that the
// start-up transient has decayed below 1e-12 (e^{-30} at least: three sine periods of the
// filters' decay rate of 500 / s and more); the last period is compared with the steady
// state computed here in one step. ngspice integrates with its own time steps, so the
// figures agree to its accuracy (reltol 1e-7): measured, the waveform to 2.9e-6 of the
// fundamental, RMS and fundamental to 2.3e-6, THD to 1.5e-5 percentage points; the
// tolerances below are three to seven times that (stated in the README).

#include "core/sampletable.h"
#include "core/stage.h"
#include "core/timer.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <numbers>

using namespace vantrel;

namespace {

struct Setting {
    int atr;
    int samples;
    StageParams params;
    int periods; // sine periods simulated from rest
};

struct Trace {
    std::vector<double> t;
    std::vector<double> v;
    std::vector<double> i; // the inductor's current
};

QByteArray netlistOf(const Setting &s, const SampleTable &table, double counterHz)
{
    const double T = timer::periodTicks(s.atr) / counterHz;
    const double height = s.params.busVolts * s.params.turns;
    const double edge = 1e-12;
    QByteArray points;
    const auto point = [&points](double t, double v) {
        points += "+ " + QByteArray::number(t, 'e', 15) + ' ' + QByteArray::number(v, 'e', 15) + '\n';
    };
    point(0, 0);
    const int entries = int(table.size()) - 1;
    long long k = 0;
    for (int p = 0; p < s.periods; ++p)
        for (int half = 0; half < 2; ++half)
            for (int j = 0; j < entries; ++j, ++k) {
                const int ticks = std::clamp(table[std::size_t(j)] - s.atr, 0, timer::periodTicks(s.atr));
                if (ticks == 0)
                    continue;
                const double start = double(k) * T;
                const double end = start + ticks / counterHz;
                const double v = half == 0 ? height : -height;
                if (start > 0)
                    point(start - edge / 2, 0);
                point(start + edge / 2, v);
                point(end - edge / 2, v);
                point(end + edge / 2, 0);
            }
    const double stop = double(k) * T;
    point(stop, 0);

    QByteArray n = "* PWM stage\n";
    n += "V1 src 0 PWL(\n" + points + "+ )\n";
    if (s.params.winding > 0) {
        n += "RW src a " + QByteArray::number(s.params.winding, 'e', 15) + '\n';
        n += "L1 a out " + QByteArray::number(s.params.inductance, 'e', 15) + '\n';
    } else {
        n += "L1 src out " + QByteArray::number(s.params.inductance, 'e', 15) + '\n';
    }
    n += "C1 out 0 " + QByteArray::number(s.params.capacitance, 'e', 15) + '\n';
    n += "R1 out 0 " + QByteArray::number(s.params.load, 'e', 15) + '\n';
    n += ".options reltol=1e-7 abstol=1e-14 vntol=1e-10 chgtol=1e-18\n";
    n += ".tran " + QByteArray::number(T / 40, 'e', 15) + ' ' + QByteArray::number(stop, 'e', 15) + " 0 "
        + QByteArray::number(T / 40, 'e', 15) + '\n';
    n += ".control\nset wr_vecnames\noption numdgt=15\nrun\nwrdata out.txt v(out) i(L1)\nquit\n.endc\n.end\n";
    return n;
}

Trace runSpice(const QString &dir, const QByteArray &netlist)
{
    QFile f(dir + QStringLiteral("/stage.cir"));
    if (!f.open(QIODevice::WriteOnly) || f.write(netlist) != netlist.size())
        return {};
    f.close();
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(QStandardPaths::findExecutable(QStringLiteral("ngspice")),
            {QStringLiteral("-b"), QStringLiteral("stage.cir")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning("ngspice: %s", p.readAllStandardError().constData());
        return {};
    }
    QFile out(dir + QStringLiteral("/out.txt"));
    if (!out.open(QIODevice::ReadOnly))
        return {};
    Trace trace;
    out.readLine(); // the vector names
    while (!out.atEnd()) {
        const QList<QByteArray> cols = out.readLine().simplified().split(' ');
        if (cols.size() < 4)
            continue;
        trace.t.push_back(cols[0].toDouble());
        trace.v.push_back(cols[1].toDouble());
        trace.i.push_back(cols[3].toDouble());
    }
    return trace;
}

} // namespace

Q_DECLARE_METATYPE(Setting)

class TestStageSpice : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void steadyStateAgainstNgspice_data();
    void steadyStateAgainstNgspice();
};

void TestStageSpice::initTestCase()
{
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("ngspice")).isEmpty(),
             "ngspice is missing; scripts/deps --test installs it");
}

void TestStageSpice::steadyStateAgainstNgspice_data()
{
    QTest::addColumn<Setting>("setting");
    QTest::addColumn<double>("waveTolerance"); // largest |v| gap, in units of the fundamental
    QTest::addColumn<double>("thdTolerance");  // percentage points

    const StageParams startup{12, 1, 0.02, 1e-4, 10, 0};
    QTest::newRow("start-up table, start-up filter") << Setting{0, 21, startup, 4} << 1e-5 << 1e-4;
    QTest::newRow("16 kHz 50 Hz: ATRHL 3596, N 161, 2 mH 10 uF 10 ohm")
        << Setting{3596, 161, StageParams{12, 1, 2e-3, 10e-6, 10, 0}, 3} << 1e-5 << 1e-4;
    QTest::newRow("16 kHz 50 Hz: ATRHL 3596, N 161, start-up filter, winding 0.3 ohm, turns 20")
        << Setting{3596, 161, StageParams{12, 20, 0.02, 1e-4, 10, 0.3}, 4} << 1e-5 << 1e-4;
}

void TestStageSpice::steadyStateAgainstNgspice()
{
    QFETCH(Setting, setting);
    QFETCH(double, waveTolerance);
    QFETCH(double, thdTolerance);
    const double counterHz = 8e6;
    const SampleTable table = *BuildSampleTable(TableInputs{.atrValue = int16_t(setting.atr),
                                                            .dcrValue = 4095,
                                                            .count = double(setting.samples),
                                                            .periodLength = 2000,
                                                            .symmetric = true});
    const auto sim = SimulateStage(table, StageTiming{setting.atr, counterHz, 1}, setting.params,
                                   StageWants{.harmonics = true, .waveform = true, .spectrum = {0, 0}});
    QVERIFY(sim.ok());

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Trace trace = runSpice(dir.path(), netlistOf(setting, table, counterHz));
    QVERIFY2(trace.t.size() > 100, "ngspice gave no waveform");

    // The last sine period of the run. Between ngspice's time points v is the cubic with
    // the values and slopes it reports (dv/dt = (i_L - v / R) / C), integrated by 3-point
    // Gauss-Legendre: exact for that cubic's square, so the figures carry ngspice's error
    // and not that of a quadrature rule.
    const double Ts = 1 / sim->sineFrequency;
    const double stop = trace.t.back();
    const double from = stop - Ts;
    const double C = setting.params.capacitance;
    const double R = setting.params.load;
    double gap = 0;
    double squares = 0;
    double re = 0;
    double im = 0;
    double peak = 0;
    const double w = 2 * std::numbers::pi / Ts;
    const double nodes[3] = {-std::sqrt(0.6), 0, std::sqrt(0.6)};
    const double weights[3] = {5.0 / 9, 8.0 / 9, 5.0 / 9};
    for (std::size_t k = 1; k < trace.t.size(); ++k) {
        if (trace.t[k] <= from)
            continue;
        const double t = trace.t[k] - from;
        gap = std::max(gap, std::abs(trace.v[k] - OutputAt(*sim, setting.params, t)));
        peak = std::max(peak, std::abs(trace.v[k]));
        const double ta = trace.t[k - 1];
        const double tb = trace.t[k];
        const double h = tb - ta;
        if (h <= 0)
            continue;
        const double va = trace.v[k - 1];
        const double vb = trace.v[k];
        const double sa = (trace.i[k - 1] - va / R) / C * h;
        const double sb = (trace.i[k] - vb / R) / C * h;
        const auto hermite = [&](double x) { // x in 0..1
            const double x2 = x * x;
            const double x3 = x2 * x;
            return (2 * x3 - 3 * x2 + 1) * va + (x3 - 2 * x2 + x) * sa + (-2 * x3 + 3 * x2) * vb + (x3 - x2) * sb;
        };
        const double lo = std::max(ta, from);
        const double half = (tb - lo) / 2;
        const double mid = (tb + lo) / 2;
        for (int g = 0; g < 3; ++g) {
            const double tg = mid + half * nodes[g];
            const double vg = hermite((tg - ta) / h);
            squares += weights[g] * half * vg * vg;
            re += weights[g] * half * vg * std::cos(w * (tg - from));
            im += weights[g] * half * vg * std::sin(w * (tg - from));
        }
    }
    const double rms = std::sqrt(squares / Ts);
    const double fundamental = 2 * std::hypot(re, im) / Ts;
    const double v1 = fundamental / std::numbers::sqrt2;
    const double thd = 100 * std::sqrt(std::max(0.0, rms * rms - v1 * v1)) / v1;
    qInfo("ngspice against the steady state: largest gap %.3g of the fundamental, RMS %.3g, fundamental %.3g "
          "relative, THD %.6f %% against %.6f %%, peak %.3g relative (%zu points)",
          gap / sim->fundamental, rms / sim->rms - 1, fundamental / sim->fundamental - 1, thd, sim->thdPercent,
          peak / sim->peak - 1, trace.t.size());
    QVERIFY(gap <= waveTolerance * sim->fundamental);
    QVERIFY(std::abs(rms / sim->rms - 1) <= waveTolerance);
    QVERIFY(std::abs(fundamental / sim->fundamental - 1) <= waveTolerance);
    QVERIFY(std::abs(thd - sim->thdPercent) <= thdTolerance);
    // ngspice samples the waveform; the peak between its points can only be higher.
    QVERIFY(peak <= sim->peak * (1 + waveTolerance));
    QVERIFY(peak >= sim->peak * (1 - 10 * waveTolerance));
}

QTEST_APPLESS_MAIN(TestStageSpice)
#include "tst_stagespice.moc"
