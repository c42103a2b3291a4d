// The H-bridge model the tests keep beside the stage's solver (bridgemodel.h), checked
// before anything is checked against it: without dead time it must be the ideal stage the
// solver computes, and with dead time it must give the effect a dead time is known to have,
// the average error -sign(i) V n t_d f_pwm of the textbook estimate, where that estimate
// holds (a load heavy enough that the current's ripple seldom crosses zero), and the
// figures measured for the bridge at 16 kHz with a 1 us dead time.

#include "bridgemodel.h"

#include "core/sampletable.h"
#include "core/stage.h"

#include <QTest>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

using namespace vantrel;

namespace {

struct Setting {
    int atr;
    int dcr;
    int samples;
    int hold;
    bool symmetric;
    double counterHz;
    StageParams params;
};

SampleTable tableOf(const Setting &s)
{
    return *BuildSampleTable(TableInputs{.atrValue = int16_t(s.atr),
                                         .dcrValue = int16_t(s.dcr),
                                         .count = double(s.samples),
                                         .periodLength = 2000,
                                         .symmetric = s.symmetric});
}

bridgemodel::Playback playbackOf(const Setting &s, const SampleTable &table)
{
    bridgemodel::Playback p;
    p.entries.assign(table.begin(), table.end() - 1);
    p.atr = s.atr;
    p.counterHz = s.counterHz;
    p.hold = s.hold;
    return p;
}

bridgemodel::Bridge bridgeOf(const StageParams &p, double deadTime, double diode = 0, double sw = 0)
{
    return {p.busVolts, p.turns, p.inductance, p.capacitance, p.load, p.winding, deadTime, diode, sw};
}

// v_out / v_source of the ladder from its impedances.
std::complex<double> transferOf(const StageParams &p, double w)
{
    const std::complex<double> j(0, 1);
    const std::complex<double> shunt = p.load / (1.0 + j * w * p.load * p.capacitance);
    return shunt / (p.winding + j * w * p.inductance + shunt);
}

double dB(double ratio)
{
    return 20 * std::log10(ratio);
}

const StageParams kInverterFilter{12, 1, 2e-3, 10e-6, 10, 0};
const Setting k16kHz{3596, 4095, 161, 1, true, 8e6, kInverterFilter};

} // namespace

Q_DECLARE_METATYPE(Setting)

class TestBridgeModel : public QObject {
    Q_OBJECT
private slots:
    void withoutDeadTimeIsTheIdealStage_data();
    void withoutDeadTimeIsTheIdealStage();
    void deadTimeAtSixteenKilohertz_data();
    void deadTimeAtSixteenKilohertz();
    void deadTimeAgainstTheAverageEstimate_data();
    void deadTimeAgainstTheAverageEstimate();
    void powerBalances_data();
    void powerBalances();
};

void TestBridgeModel::withoutDeadTimeIsTheIdealStage_data()
{
    QTest::addColumn<Setting>("setting");

    QTest::newRow("start-up: ATRHL 0, N 21, 20 mH 100 uF 10 ohm")
        << Setting{0, 4095, 21, 1, true, 8e6, StageParams{12, 1, 0.02, 1e-4, 10, 0}};
    QTest::newRow("16 kHz 50 Hz: ATRHL 3596, N 161, 2 mH 10 uF 10 ohm") << k16kHz;
    QTest::newRow("32 kHz 50 Hz: ATRHL 3846, N 321, 2 mH 10 uF 10 ohm")
        << Setting{3846, 4095, 321, 1, true, 8e6, kInverterFilter};
    QTest::newRow("plain table, held 3 periods, winding 0.5 ohm, turns 2.5, 4 MHz")
        << Setting{3000, 3900, 31, 3, false, 4e6, StageParams{24, 2.5, 5e-3, 47e-6, 22, 0.5}};
    QTest::newRow("light load: ATRHL 3596, N 161, 100 ohm")
        << Setting{3596, 4095, 161, 1, true, 8e6, StageParams{12, 1, 2e-3, 10e-6, 100, 0}};
}

// Stepped tick by tick, the model meets the closed-form steady state to what its own
// stopping rule leaves (consecutive periods within 1e-10) and rounding over some 10^5 steps:
// measured, every figure and the waveform within 1e-12 (relative, or of the fundamental and
// the largest current); the tolerances are 1e-9.
void TestBridgeModel::withoutDeadTimeIsTheIdealStage()
{
    QFETCH(Setting, setting);
    const SampleTable table = tableOf(setting);
    const auto sim = SimulateStage(table, StageTiming{setting.atr, setting.counterHz, setting.hold}, setting.params,
                                   StageWants{.harmonics = true, .waveform = true, .spectrum = {0, 0}});
    QVERIFY(sim.ok());
    const bridgemodel::Figures m = bridgemodel::simulate(bridgeOf(setting.params, 0), playbackOf(setting, table));
    QVERIFY(m.settled);
    QCOMPARE(m.ties, 0);

    const double tol = 1e-9;
    const double A = sim->fundamental;
    double worst = 0;
    const auto near = [&](double got, double want, double scale) {
        worst = std::max(worst, std::abs(got - want) / scale);
        return std::abs(got - want) <= tol * scale;
    };
    QVERIFY2(near(m.fundamental, A, A), qPrintable(QString::number(m.fundamental / A - 1)));
    QVERIFY(near(m.rms, sim->rms, sim->rms));
    QVERIFY(near(m.peak, sim->peak, sim->peak));
    QVERIFY(std::abs(std::remainder(m.phaseDegrees - sim->phaseDegrees, 360.0)) <= 1e-7);
    for (int h = 1; h <= 50; ++h)
        QVERIFY2(near(m.harmonics[std::size_t(h - 1)], sim->harmonics[std::size_t(h - 1)], A),
                 qPrintable(QStringLiteral("harmonic %1").arg(h)));
    QVERIFY(near(m.thd50Percent, sim->thd50Percent, sim->thd50Percent));
    QCOMPARE(int(m.atPeriod.size()), sim->pwmPeriods);
    double iScale = 0;
    for (const StagePeriod &p : sim->periods)
        iScale = std::max(iScale, std::abs(p.current));
    for (int k = 0; k < sim->pwmPeriods; ++k) {
        const StagePeriod &p = sim->periods[std::size_t(k)];
        QVERIFY2(near(m.atPeriod[std::size_t(k)].voltage, p.voltage, A)
                     && near(m.atPeriod[std::size_t(k)].current, p.current, iScale),
                 qPrintable(QStringLiteral("PWM period %1").arg(k)));
    }
    // Within the periods: every 97th step's end, wherever it falls.
    for (std::size_t k = 0; k < m.samples.size(); k += 97)
        QVERIFY(near(m.samples[k].voltage, OutputAt(*sim, setting.params, m.samples[k].t), A));
    qInfo("ideal stage: %d sine periods run, largest gap %.3g relative", m.periodsRun, worst);
}

void TestBridgeModel::deadTimeAtSixteenKilohertz_data()
{
    QTest::addColumn<double>("load");
    QTest::addColumn<double>("deadTime");
    QTest::addColumn<double>("fundamentalChange"); // percent of the ideal
    QTest::addColumn<double>("h3");                // dB of the fundamental
    QTest::addColumn<double>("h5");
    QTest::addColumn<double>("thd50"); // percent; NaN: no figure to meet
    QTest::addColumn<double>("dBTolerance");
    QTest::addColumn<double>("thdTolerance");

    const double none = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("10 ohm, no dead time") << 10.0 << 0.0 << 0.0 << -46.04 << -58.52 << 0.518 << 0.01 << 0.001;
    QTest::newRow("10 ohm, 1 us") << 10.0 << 1e-6 << -2.04 << -41.30 << -47.15 << 1.090 << 0.01 << 0.001;
    // Given to two decimals of a percent.
    QTest::newRow("10 ohm, 2 us") << 10.0 << 2e-6 << none << none << none << 2.00 << 0.01 << 0.005;
    // Given to a tenth of a dB.
    QTest::newRow("100 ohm, 1 us") << 100.0 << 1e-6 << none << -53.6 << none << none << 0.1 << 0.001;
}

// The figures measured for the bridge, ATRHL 3596, N 161, 8 MHz, 2 mH 10 uF, to the digits
// they are given in: the fundamental's change to 0.005 of a percent, the harmonics to 0.01 dB
// (0.1 dB at 100 ohm), THD to a unit of its last digit. Measured: 1 us at 10 ohm takes the
// fundamental down 2.0416 %, h3 -41.295 dB, h5 -47.153 dB, THD 2-50 1.0903 %; 2 us gives
// THD 2-50 1.9955 %; at 100 ohm h3 -53.548 dB.
void TestBridgeModel::deadTimeAtSixteenKilohertz()
{
    QFETCH(double, load);
    QFETCH(double, deadTime);
    QFETCH(double, fundamentalChange);
    QFETCH(double, h3);
    QFETCH(double, h5);
    QFETCH(double, thd50);
    QFETCH(double, dBTolerance);
    QFETCH(double, thdTolerance);
    Setting s = k16kHz;
    s.params.load = load;
    const SampleTable table = tableOf(s);
    const bridgemodel::Figures ideal = bridgemodel::simulate(bridgeOf(s.params, 0), playbackOf(s, table));
    const bridgemodel::Figures m = bridgemodel::simulate(bridgeOf(s.params, deadTime), playbackOf(s, table));
    QVERIFY(ideal.settled && m.settled);
    QCOMPARE(m.ties, 0);
    const double change = 100 * (m.fundamental / ideal.fundamental - 1);
    const double got3 = dB(m.harmonics[2] / m.fundamental);
    const double got5 = dB(m.harmonics[4] / m.fundamental);
    qInfo("%g ohm, %g us: fundamental %+.4f %%, h3 %.3f dB (ideal %.3f), h5 %.3f dB (ideal %.3f), THD 2-50 %.4f %% "
          "(ideal %.4f %%), i_L peak %.4f A, %d periods",
          load, deadTime * 1e6, change, got3, dB(ideal.harmonics[2] / ideal.fundamental), got5,
          dB(ideal.harmonics[4] / ideal.fundamental), m.thd50Percent, ideal.thd50Percent, m.inductorPeak, m.periodsRun);
    // A NaN figure compares false either way: it is skipped, not passed.
    QVERIFY2(std::isnan(fundamentalChange) || std::abs(change - fundamentalChange) <= 0.005,
             qPrintable(QString::number(change)));
    QVERIFY2(std::isnan(h3) || std::abs(got3 - h3) <= dBTolerance, qPrintable(QString::number(got3)));
    QVERIFY2(std::isnan(h5) || std::abs(got5 - h5) <= dBTolerance, qPrintable(QString::number(got5)));
    QVERIFY2(std::isnan(thd50) || std::abs(m.thd50Percent - thd50) <= thdTolerance,
             qPrintable(QString::number(m.thd50Percent)));
}

void TestBridgeModel::deadTimeAgainstTheAverageEstimate_data()
{
    QTest::addColumn<double>("load");
    QTest::addColumn<double>("deadTime");
    QTest::addColumn<bool>("estimateHolds");

    QTest::newRow("10 ohm, 0.5 us") << 10.0 << 0.5e-6 << true;
    QTest::newRow("10 ohm, 1 us") << 10.0 << 1e-6 << true;
    QTest::newRow("10 ohm, 2 us") << 10.0 << 2e-6 << true;
    QTest::newRow("100 ohm, 1 us") << 100.0 << 1e-6 << false;
}

// The estimate: each PWM period the dead time loses V n t_d against the current, on average
// a square wave -sign(i_1) V n t_d f_pwm in phase with the current's fundamental, added to
// the ideal source; its harmonics 1 and 3 through the filter, added to the ideal output's.
// It holds while the ripple seldom drives the current through zero: at 10 ohm the model must
// meet it to 0.5 % of the dead time's effect on the fundamental and 0.5 dB in h3. At 100 ohm the
// ripple crosses zero around every current zero and the dead time loses much less: the
// estimate's h3 is at least 5 dB too high there. Measured at 10 ohm: the loss within 0.04 %
// of the estimate's, h3 within 0.4 dB; at 100 ohm h3 6.7 dB below it.
void TestBridgeModel::deadTimeAgainstTheAverageEstimate()
{
    QFETCH(double, load);
    QFETCH(double, deadTime);
    QFETCH(bool, estimateHolds);
    Setting s = k16kHz;
    s.params.load = load;
    const SampleTable table = tableOf(s);
    const bridgemodel::Figures ideal = bridgemodel::simulate(bridgeOf(s.params, 0), playbackOf(s, table));
    const bridgemodel::Figures m = bridgemodel::simulate(bridgeOf(s.params, deadTime), playbackOf(s, table));
    QVERIFY(ideal.settled && m.settled);

    // The square wave -E sign(sin(w t + psi)), psi the current's phase: harmonic k (odd) is
    // -(4 E / (pi k)) sin(k (w t + psi)), as a_k + j b_k: -(4 E / (pi k)) (sin(k psi) + j cos(k psi)).
    const std::complex<double> i1 = m.currentPhasors[0];
    const double psi = std::atan2(i1.real(), i1.imag());
    const double pwm = s.counterHz / (4096 - s.atr);
    const double E = s.params.busVolts * s.params.turns * deadTime * pwm;
    const double w = 2 * std::numbers::pi / m.sineSeconds;
    const auto estimate = [&](int k) {
        const std::complex<double> square =
            -(4 * E / (std::numbers::pi * k)) * std::complex<double>(std::sin(k * psi), std::cos(k * psi));
        // H acts on e^{j w t}; a cos + b sin is Re((a - j b) e^{j w t}), so on the conjugate.
        const std::complex<double> out = std::conj(transferOf(s.params, k * w) * std::conj(square));
        return ideal.phasors[std::size_t(k - 1)] + out;
    };
    const double loss = ideal.fundamental - m.fundamental;
    const double estimatedLoss = ideal.fundamental - std::abs(estimate(1));
    const double h3 = dB(m.harmonics[2] / m.fundamental);
    const double estimatedH3 = dB(std::abs(estimate(3)) / std::abs(estimate(1)));
    qInfo("%g ohm, %g us: fundamental loss %.4f %% (estimate %.4f %%, 4/pi V n t_d f_pwm / V_1 %.4f %%), h3 %.3f dB "
          "(estimate %.3f dB), THD 2-50 %.4f %%",
          load, deadTime * 1e6, 100 * loss / ideal.fundamental, 100 * estimatedLoss / ideal.fundamental,
          100 * 4 / std::numbers::pi * E * std::abs(transferOf(s.params, w)) / ideal.fundamental, h3, estimatedH3,
          m.thd50Percent);
    if (estimateHolds) {
        QVERIFY(std::abs(loss - estimatedLoss) <= 0.005 * estimatedLoss);
        QVERIFY(std::abs(h3 - estimatedH3) <= 0.5);
    } else {
        QVERIFY(loss < estimatedLoss);
        QVERIFY(h3 <= estimatedH3 - 5);
    }
}

void TestBridgeModel::powerBalances_data()
{
    QTest::addColumn<double>("deadTime");
    QTest::addColumn<double>("diodeDrop");
    QTest::addColumn<double>("switchDrop");
    QTest::addColumn<double>("load");

    QTest::newRow("no dead time") << 0.0 << 0.0 << 0.0 << 10.0;
    QTest::newRow("1 us") << 1e-6 << 0.0 << 0.0 << 10.0;
    QTest::newRow("1 us, diodes 0.7 V, switches 0.1 V") << 1e-6 << 0.7 << 0.1 << 10.0;
    QTest::newRow("2 us, light load: the current stops in the diodes") << 2e-6 << 0.0 << 0.0 << 100.0;
    QTest::newRow("2 us, diodes 0.7 V, light load") << 2e-6 << 0.7 << 0.0 << 100.0;
}

// What the bus delivers goes into the load, the winding and the drops: V mean(i_bus) =
// P_load + R_L rms(i_L)^2 + n (V_d or V_s) mean(|i_L|) over the devices conducting. Without
// drops that is exact; with them the loss is bounded by the two devices in the path at the
// larger drop, from below by the smaller.
void TestBridgeModel::powerBalances()
{
    QFETCH(double, deadTime);
    QFETCH(double, diodeDrop);
    QFETCH(double, switchDrop);
    QFETCH(double, load);
    Setting s = k16kHz;
    s.params.load = load;
    s.params.winding = 0.2;
    s.params.turns = 2;
    const SampleTable table = tableOf(s);
    const bridgemodel::Figures m =
        bridgemodel::simulate(bridgeOf(s.params, deadTime, diodeDrop, switchDrop), playbackOf(s, table));
    QVERIFY(m.settled);
    QCOMPARE(m.ties, 0);
    qInfo("%d stretches with the current stopped", m.stops);
    if (load == 100 && diodeDrop == 0)
        QVERIFY(m.stops > 0);
    const double delivered = s.params.busVolts * m.sourceMean;
    const double used = m.loadPower + s.params.winding * m.inductorRms * m.inductorRms;
    QVERIFY(std::abs(m.loadRms * m.loadRms * load - m.loadPower) <= 1e-12 * m.loadPower);
    // mean |i| <= rms i: the drops' share is at most 2 n max(V_d, V_s) rms(i_L).
    const double dropsAtMost = 2 * s.params.turns * std::max(diodeDrop, switchDrop) * m.inductorRms;
    qInfo("bus %.9g W, load and winding %.9g W, drops at most %.6g W", delivered, used, dropsAtMost);
    if (diodeDrop == 0 && switchDrop == 0)
        QVERIFY(std::abs(delivered - used) <= 1e-8 * delivered);
    else
        QVERIFY(delivered > used && delivered - used <= dropsAtMost);
    // i_C = i_L - v / R: the capacitor's and the load's shares of the current's square.
    QVERIFY(m.capacitorRms > 0 && m.capacitorRms < m.inductorRms + m.loadRms);
    QVERIFY(m.inductorPeak >= std::sqrt(2.0) * m.inductorRms * 0.9);
    QVERIFY(m.sourceRms >= std::abs(m.sourceMean));
}

QTEST_APPLESS_MAIN(TestBridgeModel)
#include "tst_bridgemodel.moc"
