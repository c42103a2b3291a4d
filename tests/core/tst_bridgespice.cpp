// The H-bridge model of the tests (bridgemodel.h) against ngspice, Debian's circuit
// simulator, on a real bridge: four voltage-controlled switches, each with its body diode,
// across a 12 V bus, the filter and load between the legs. The gates come from the table:
// in each half wave one leg's pair follows the pulses and the other leg's low switch is on,
// and every gate turns on t_d after its command (both off in between); each gate edge is a
// PWL ramp 1 ns wide centred on the edge (the switches change at its middle), whose corners
// are breakpoints, so ngspice puts time points at every edge. From rest for three sine periods (the transient decays
// below 1e-4 of the output at the lightest load); the last is transformed here: ngspice's own `fourier` reads 10
// harmonics off a 200-point grid.
//
// ngspice's switches and diodes are nearly ideal (1e-4 ohm on, 1e8 ohm off; a diode of
// emission coefficient 0.05 drops about 27 mV at 1 A) and its current stops in a diode of
// its own accord: the light load's discontinuous conduction is the circuit's, not a rule.
// At reltol 1e-6 and below ngspice stops with "Timestep too small" where a diode's current
// ends; at 1e-5, measured: the fundamental within 1.1e-4 (10 ohm) and 7.4e-5 (100 ohm)
// relative, h3 within 0.03 dB, the inductor's RMS and the bus's mean current within 1.1e-4.

#include "bridgemodel.h"

#include "core/sampletable.h"
#include "core/stage.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <complex>
#include <numbers>

namespace {

struct Case {
    double load;
    double deadTime;
};

constexpr int kAtr = 3596;
constexpr int kSamples = 161;
constexpr double kCounterHz = 8e6;
constexpr double kBus = 12;
constexpr double kL = 2e-3;
constexpr double kC = 10e-6;
constexpr int kPeriods = 3;

struct Trace {
    std::vector<double> t;
    std::vector<double> v;   // across the load
    std::vector<double> i;   // the inductor's current
    std::vector<double> bus; // delivered by the bus
};

std::vector<int> playedEntries()
{
    const auto table = vantrel::BuildSampleTable(vantrel::TableInputs{
        .atrValue = kAtr, .dcrValue = 4095, .count = double(kSamples), .periodLength = 2000, .symmetric = true});
    return {table->begin(), table->end() - 1};
}

// A gate's PWL points from its command's changes: (time, on) pairs in increasing time.
QByteArray pwlOf(const std::vector<std::pair<double, bool>> &changes, double stop)
{
    const double edge = 1e-9;
    QByteArray points;
    const auto point = [&points](double t, double v) {
        points += "+ " + QByteArray::number(t, 'e', 15) + ' ' + QByteArray::number(v, 'e', 15) + '\n';
    };
    bool on = !changes.empty() && changes.front().first == 0 && changes.front().second;
    point(0, on ? 1 : 0);
    for (const auto &[t, to] : changes) {
        if (to == on || t >= stop)
            continue;
        point(t - edge / 2, on ? 1 : 0);
        point(t + edge / 2, to ? 1 : 0);
        on = to;
    }
    point(stop, on ? 1 : 0);
    return points;
}

QByteArray netlistOf(const Case &c, const std::vector<int> &entries)
{
    const int P = 4096 - kAtr;
    const double tick = 1 / kCounterHz;
    const int perHalf = int(entries.size());
    const long long periods = 2LL * perHalf * kPeriods;
    const double stop = double(periods) * P * tick;
    // The commands of legs A and B: high (true) or low, as runs.
    std::vector<std::vector<std::pair<double, bool>>> command(2);
    for (long long k = 0; k < periods; ++k) {
        const int half = int((k / perHalf) % 2);
        const int w = std::clamp(entries[std::size_t(k % perHalf)] - kAtr, 0, P);
        for (int leg = 0; leg < 2; ++leg) {
            auto &runs = command[std::size_t(leg)];
            const auto push = [&runs](double t, bool high) {
                if (runs.empty() || runs.back().second != high)
                    runs.push_back({t, high});
            };
            const double start = double(k) * P * tick;
            if (leg == half && w > 0)
                push(start, true);
            if (leg != half || w < P)
                push(start + (leg == half ? w : 0) * tick, false);
        }
    }
    // Each gate: off at its command's end, on t_d after its command's start (if it lasts).
    QByteArray gates;
    const char *names[2][2] = {{"gah", "gal"}, {"gbh", "gbl"}};
    for (int leg = 0; leg < 2; ++leg) {
        const auto &runs = command[std::size_t(leg)];
        for (int high = 0; high < 2; ++high) {
            std::vector<std::pair<double, bool>> changes;
            for (std::size_t r = 0; r < runs.size(); ++r) {
                const double end = r + 1 < runs.size() ? runs[r + 1].first : stop;
                if (runs[r].second != bool(high))
                    continue;
                // The run from t = 0 has its switch on from the start, as in the steady state,
                // where it goes on from the period before.
                const double on = runs[r].first == 0 ? 0 : runs[r].first + c.deadTime;
                if (on < end) {
                    changes.push_back({on, true});
                    changes.push_back({end, false});
                }
            }
            const char *name = names[leg][high == 1 ? 0 : 1];
            gates += QByteArray("V") + name + ' ' + name + " 0 PWL(\n" + pwlOf(changes, stop) + "+ )\n";
        }
    }
    QByteArray n = "* H-bridge with dead time\n";
    n += "VBUS bus 0 DC " + QByteArray::number(kBus, 'e', 15) + '\n';
    n += gates;
    n += "SAH bus a gah 0 swm\nSAL a 0 gal 0 swm\nSBH bus b gbh 0 swm\nSBL b 0 gbl 0 swm\n";
    n += "DAH a bus dm\nDAL 0 a dm\nDBH b bus dm\nDBL 0 b dm\n";
    // A snubber on each leg, 10 pF through 14 kohm (about sqrt(L / C) of L and the snubber),
    // gives the leg a voltage of its own when both its devices are off and the current has
    // stopped: without it ngspice cannot step through a diode's current ending in the
    // inductor ("Timestep too small"). It holds 1 nJ at most.
    n += "RSA a sa 1.4e4\nCSA sa 0 1e-11\nRSB b sb 1.4e4\nCSB sb 0 1e-11\n";
    n += "L1 a out " + QByteArray::number(kL, 'e', 15) + '\n';
    n += "C1 out b " + QByteArray::number(kC, 'e', 15) + '\n';
    n += "R1 out b " + QByteArray::number(c.load, 'e', 15) + '\n';
    n += ".model swm sw(vt=0.5 vh=0 ron=1e-4 roff=1e8)\n";
    n += ".model dm d(is=1e-9 n=0.05 rs=1e-5)\n";
    n += ".options reltol=1e-5 rshunt=1e7 method=trap\n";
    const double tmax = P * tick / 40;
    n += ".tran " + QByteArray::number(tmax, 'e', 15) + ' ' + QByteArray::number(stop, 'e', 15) + " 0 "
        + QByteArray::number(tmax, 'e', 15) + '\n';
    n += ".control\nset wr_singlescale\nset wr_vecnames\noption numdgt=15\nrun\n"
         "wrdata out.txt v(out)-v(b) i(L1) i(VBUS)\nquit\n.endc\n.end\n";
    return n;
}

Trace runSpice(const QString &dir, const QByteArray &netlist)
{
    QFile f(dir + QStringLiteral("/bridge.cir"));
    if (!f.open(QIODevice::WriteOnly) || f.write(netlist) != netlist.size())
        return {};
    f.close();
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(QStandardPaths::findExecutable(QStringLiteral("ngspice")),
            {QStringLiteral("-b"), QStringLiteral("bridge.cir")});
    if (!p.waitForFinished(300000) || p.exitCode() != 0) {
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
        trace.i.push_back(cols[2].toDouble());
        trace.bus.push_back(-cols[3].toDouble()); // ngspice: into the source's + terminal
    }
    return trace;
}

struct Measured {
    std::complex<double> h1; // a + j b of v_1 = a cos + b sin
    std::complex<double> h3;
    double inductorRms = 0;
    double busMean = 0;
};

// The last sine period of the trace. Between ngspice's points v is the cubic with the values
// and slopes it reports (dv/dt = (i_L - v / R) / C), integrated by 3-point Gauss-Legendre;
// the currents, which kink at the edges, by the trapezoid between points.
Measured transform(const Trace &tr, double sineSeconds, double R)
{
    Measured m;
    const double from = tr.t.back() - sineSeconds;
    const double w = 2 * std::numbers::pi / sineSeconds;
    const double nodes[3] = {-std::sqrt(0.6), 0, std::sqrt(0.6)};
    const double weights[3] = {5.0 / 9, 8.0 / 9, 5.0 / 9};
    double ii = 0;
    double bus = 0;
    for (std::size_t k = 1; k < tr.t.size(); ++k) {
        if (tr.t[k] <= from)
            continue;
        const double ta = tr.t[k - 1];
        const double tb = tr.t[k];
        const double h = tb - ta;
        if (h <= 0)
            continue;
        const double va = tr.v[k - 1];
        const double vb = tr.v[k];
        const double sa = (tr.i[k - 1] - va / R) / kC * h;
        const double sb = (tr.i[k] - vb / R) / kC * h;
        const auto hermite = [&](double x) {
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
            const std::complex<double> z1 = std::polar(1.0, w * (tg - from));
            m.h1 += weights[g] * half * vg * z1;
            m.h3 += weights[g] * half * vg * z1 * z1 * z1;
        }
        // The trapezoid on [lo, tb], the value at lo interpolated.
        const double x = (lo - ta) / h;
        const double ilo = tr.i[k - 1] + x * (tr.i[k] - tr.i[k - 1]);
        const double blo = tr.bus[k - 1] + x * (tr.bus[k] - tr.bus[k - 1]);
        const double span = tb - lo;
        ii += span * (ilo * ilo + ilo * tr.i[k] + tr.i[k] * tr.i[k]) / 3; // exact for the line
        bus += span * (blo + tr.bus[k]) / 2;
    }
    m.h1 *= 2 / sineSeconds;
    m.h3 *= 2 / sineSeconds;
    m.inductorRms = std::sqrt(ii / sineSeconds);
    m.busMean = bus / sineSeconds;
    return m;
}

} // namespace

Q_DECLARE_METATYPE(Case)

class TestBridgeSpice : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void deadTimeAgainstNgspice_data();
    void deadTimeAgainstNgspice();
};

void TestBridgeSpice::initTestCase()
{
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("ngspice")).isEmpty(),
             "ngspice is missing; scripts/deps --test installs it");
}

void TestBridgeSpice::deadTimeAgainstNgspice_data()
{
    QTest::addColumn<Case>("c");

    QTest::newRow("ATRHL 3596, N 161, 2 mH 10 uF 10 ohm, 1 us") << Case{10, 1e-6};
    QTest::newRow("light load, the ripple through zero: 100 ohm, 1 us") << Case{100, 1e-6};
}

// The fundamental within 1e-3 relative, h3 within 0.5 dB, the inductor's RMS current and the
// bus's mean current within 1e-3: the light load's row is the one where the model's rule for
// a current that stops in a diode decides the figures.
void TestBridgeSpice::deadTimeAgainstNgspice()
{
    QFETCH(Case, c);
    const std::vector<int> entries = playedEntries();
    bridgemodel::Playback play;
    play.entries = entries;
    play.atr = kAtr;
    play.counterHz = kCounterHz;
    play.hold = 1;
    const bridgemodel::Figures model =
        bridgemodel::simulate(bridgemodel::Bridge{kBus, 1, kL, kC, c.load, 0, c.deadTime, 0, 0}, play);
    QVERIFY(model.settled);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    const Trace trace = runSpice(dir.path(), netlistOf(c, entries));
    QVERIFY2(trace.t.size() > 1000, "ngspice gave no waveform");
    // ngspice ends with status 0 when it gives up halfway ("Timestep too small").
    QVERIFY2(trace.t.back() >= kPeriods * model.sineSeconds * (1 - 1e-12), "ngspice stopped short");
    const Measured spice = transform(trace, model.sineSeconds, c.load);

    const double fundamental = std::abs(spice.h1);
    const double h3 = 20 * std::log10(std::abs(spice.h3) / fundamental);
    const double modelH3 = 20 * std::log10(model.harmonics[2] / model.fundamental);
    qInfo("ngspice (%zu points) against the model: fundamental %.6f V against %.6f V (%.3g relative), h3 %.3f dB "
          "against %.3f dB, i_L RMS %.6f A against %.6f A, bus mean %.6f A against %.6f A",
          trace.t.size(), fundamental, model.fundamental, fundamental / model.fundamental - 1, h3, modelH3,
          spice.inductorRms, model.inductorRms, spice.busMean, model.sourceMean);
    QVERIFY(std::abs(fundamental / model.fundamental - 1) <= 1e-3);
    QVERIFY(std::abs(h3 - modelH3) <= 0.5);
    QVERIFY(std::abs(spice.inductorRms / model.inductorRms - 1) <= 1e-3);
    QVERIFY(std::abs(spice.busMean / model.sourceMean - 1) <= 1e-3);

    // The program's own steady state of the same bridge, by its latched signs, against the
    // same run of ngspice.
    const auto table = vantrel::BuildSampleTable(vantrel::TableInputs{
        .atrValue = kAtr, .dcrValue = 4095, .count = double(kSamples), .periodLength = 2000, .symmetric = true});
    QVERIFY(table.ok());
    vantrel::StageParams params{kBus, 1, kL, kC, c.load, 0};
    params.deadTime = c.deadTime;
    const auto solved = vantrel::SimulateStage(
        *table, vantrel::StageTiming{.atrValue = kAtr, .counterHz = kCounterHz, .hold = 1}, params,
        vantrel::StageWants{.harmonics = true, .waveform = false, .spectrum = {.highestHz = 0, .maxLines = 0}});
    QVERIFY(solved.ok());
    const double solvedH3 = 20 * std::log10(solved->harmonics[2] / solved->fundamental);
    qInfo("ngspice against the program: fundamental %.6f V against %.6f V, h3 %.3f dB against %.3f dB", fundamental,
          solved->fundamental, h3, solvedH3);
    QVERIFY(std::abs(fundamental / solved->fundamental - 1) <= 1e-3);
    QVERIFY(std::abs(h3 - solvedH3) <= 0.5);
}

QTEST_APPLESS_MAIN(TestBridgeSpice)
#include "tst_bridgespice.moc"
