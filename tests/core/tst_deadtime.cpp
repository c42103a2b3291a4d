// The stage with the H-bridge's dead time and drops against the bridge stepped in the test
// (bridgemodel.h): its current-sign diodes switch at the current's exact zero crossings and
// stop a current that falls to zero, where the stage latches each stretch's sign at its
// start; and against the textbook estimate of the average error, -sign(i) V n t_d f_pwm.

#include "bridgemodel.h"

#include "core/sampletable.h"
#include "core/stage.h"

#include <QTest>

#include <cmath>
#include <complex>
#include <numbers>

using namespace vantrel;

namespace {

struct Case {
    int atr;
    int samples;
    int hold;
    StageParams params; // the bridge's members included
};

SampleTable tableOf(const Case &c)
{
    return *BuildSampleTable(TableInputs{.atrValue = int16_t(c.atr),
                                         .dcrValue = 4095,
                                         .count = double(c.samples),
                                         .periodLength = 2000,
                                         .symmetric = true});
}

bridgemodel::Figures modelOf(const Case &c, const SampleTable &table)
{
    const StageParams &p = c.params;
    bridgemodel::Playback play;
    play.entries.assign(table.begin(), table.end() - 1);
    play.atr = c.atr;
    play.counterHz = 8e6;
    play.hold = c.hold;
    return bridgemodel::simulate(
        {p.busVolts, p.turns, p.inductance, p.capacitance, p.load, p.winding, p.deadTime, p.diodeDrop, p.switchDrop},
        play);
}

Result<StageResult> stageOf(const Case &c, const SampleTable &table, bool waveform = false)
{
    return SimulateStage(table, StageTiming{c.atr, 8e6, c.hold}, c.params,
                         StageWants{.harmonics = true, .waveform = waveform, .spectrum = {0, 0}});
}

double dB(double ratio)
{
    return 20 * std::log10(ratio);
}

StageParams bridge(double load, double deadTime, double diode = 0, double sw = 0)
{
    StageParams p{12, 1, 2e-3, 10e-6, load, 0};
    p.deadTime = deadTime;
    p.diodeDrop = diode;
    p.switchDrop = sw;
    return p;
}

} // namespace

Q_DECLARE_METATYPE(Case)

class TestDeadTime : public QObject {
    Q_OBJECT
private slots:
    void againstTheSteppedBridge_data();
    void againstTheSteppedBridge();
    void measuredFigures();
    void averageEstimate();
    void refusals();
};

void TestDeadTime::againstTheSteppedBridge_data()
{
    QTest::addColumn<Case>("c");
    QTest::addColumn<double>("dBTolerance"); // for h3 and h5
    QTest::newRow("16 kHz, 10 ohm, 1 us") << Case{3596, 161, 1, bridge(10, 1e-6)} << 0.01;
    QTest::newRow("16 kHz, 10 ohm, 2 us") << Case{3596, 161, 1, bridge(10, 2e-6)} << 0.01;
    // The current stops at zero in many dead times.
    QTest::newRow("16 kHz, 100 ohm, 1 us") << Case{3596, 161, 1, bridge(100, 1e-6)} << 0.01;
    QTest::newRow("16 kHz, 100 ohm, 2 us") << Case{3596, 161, 1, bridge(100, 2e-6)} << 0.01;
    QTest::newRow("16 kHz, 100 ohm, 1.5 us, drops 0.7 V and 0.2 V")
        << Case{3596, 161, 1, bridge(100, 1.5e-6, 0.7, 0.2)} << 0.01;
    QTest::newRow("16 kHz, 1000 ohm, 1 us") << Case{3596, 161, 1, bridge(1000, 1e-6)} << 0.01;
    QTest::newRow("32 kHz, 10 ohm, 1 us") << Case{3846, 321, 1, bridge(10, 1e-6)} << 0.01;
    QTest::newRow("32 kHz, K 2, 10 ohm, 1 us") << Case{3846, 321, 2, bridge(10, 1e-6)} << 0.01;
    QTest::newRow("16 kHz, 10 ohm, 1 us, drops 0.7 V and 0.2 V")
        << Case{3596, 161, 1, bridge(10, 1e-6, 0.7, 0.2)} << 0.01;
    QTest::newRow("16 kHz, 10 ohm, no dead time, switch drop 0.3 V")
        << Case{3596, 161, 1, bridge(10, 0, 0, 0.3)} << 0.01;
    // A long period (185 us) whose current stops at zero for long stretches near its zero
    // crossings.
    Case odd{3000, 31, 3, bridge(22, 0.7e-6, 1, 0.1)};
    odd.params.turns = 2.5;
    odd.params.winding = 0.5;
    odd.params.inductance = 5e-3;
    odd.params.capacitance = 47e-6;
    QTest::newRow("5.4 kHz, K 3, turns 2.5, winding 0.5 ohm, 0.7 us, drops") << odd << 0.01;
}

// The latched pattern against the exact zero crossings. Measured: where the current never
// stops (10 ohm) every figure within 3e-14; where it stops at zero in the dead times (100 and
// 1000 ohm) the fundamental within 2e-7 relative, h3 and h5 within 0.003 dB, the waveform
// within 7e-6 of the fundamental; with drops, whose stopped current can restart within a
// stretch, the fundamental within 1e-6, h3 and h5 within 0.004 dB, the waveform within 6e-4.
// The tolerances are a few times that.
void TestDeadTime::againstTheSteppedBridge()
{
    QFETCH(Case, c);
    QFETCH(double, dBTolerance);
    const SampleTable table = tableOf(c);
    const auto sim = stageOf(c, table, true);
    QVERIFY2(sim.ok(), sim.ok() ? "" : qPrintable(sim.failure().detail));
    const bridgemodel::Figures m = modelOf(c, table);
    QVERIFY(m.settled);
    const double A = m.fundamental;
    const double fundamentalGap = sim->fundamental / A - 1;
    const double gap3 = dB(sim->harmonics[2] / sim->fundamental) - dB(m.harmonics[2] / A);
    const double gap5 = dB(sim->harmonics[4] / sim->fundamental) - dB(m.harmonics[4] / A);
    double waveGap = 0;
    for (std::size_t k = 0; k < m.samples.size(); k += 7)
        waveGap = std::max(waveGap, std::abs(OutputAt(*sim, c.params, m.samples[k].t) - m.samples[k].voltage) / A);
    qInfo("fundamental %+.2e relative, h3 %+.4f dB (%.3f), h5 %+.4f dB (%.3f), THD 2-50 %.4f %% (%.4f %%), "
          "waveform %.2e of the fundamental, %d solutions",
          fundamentalGap, gap3, dB(m.harmonics[2] / A), gap5, dB(m.harmonics[4] / A), sim->thd50Percent, m.thd50Percent,
          waveGap, sim->bridgeRounds);
    QVERIFY(std::abs(fundamentalGap) <= 1e-5);
    QVERIFY(std::abs(gap3) <= dBTolerance);
    QVERIFY(std::abs(gap5) <= dBTolerance);
    QVERIFY(std::abs(sim->rms / m.rms - 1) <= 1e-4);
    QVERIFY(std::abs(sim->peak / m.peak - 1) <= 1e-4);
    QVERIFY(waveGap <= 2e-3);
    // The currents, from the stepped bridge's own integrals of i_L, i_C and the bus current.
    const auto near = [](double got, double want, double scale) { return std::abs(got - want) <= 1e-4 * scale; };
    qInfo("inductor %.6g A RMS (%.6g), %.6g A peak (%.6g), capacitor %.6g A RMS (%.6g), load %.6g W (%.6g), "
          "bus %.6g A mean (%.6g), %.6g A RMS (%.6g)",
          sim->inductorCurrentRms, m.inductorRms, sim->inductorCurrentPeak, m.inductorPeak, sim->capacitorCurrentRms,
          m.capacitorRms, sim->loadPower, m.loadPower, sim->sourceCurrentMean, m.sourceMean, sim->sourceCurrentRms,
          m.sourceRms);
    QVERIFY(near(sim->inductorCurrentRms, m.inductorRms, m.inductorRms));
    QVERIFY(near(sim->inductorCurrentPeak, m.inductorPeak, m.inductorPeak));
    // The capacitor carries the ripple, where a drop's sign, latched per stretch against the
    // model's exact flips, shows most (8e-5 measured with drops).
    QVERIFY(std::abs(sim->capacitorCurrentRms / m.capacitorRms - 1) <= 3e-4);
    QVERIFY(near(sim->loadCurrentRms, m.loadRms, m.loadRms));
    QVERIFY(near(sim->loadPower, m.loadPower, m.loadPower));
    QVERIFY(near(sim->sourceCurrentRms, m.sourceRms, m.sourceRms));
    // The mean can be a small difference of the charge delivered and returned: against the RMS.
    QVERIFY(near(sim->sourceCurrentMean, m.sourceMean, m.sourceRms));
    // The period starts the waveform keeps.
    QCOMPARE(int(m.atPeriod.size()), sim->pwmPeriods);
    for (int k = 0; k < sim->pwmPeriods; k += 5)
        QVERIFY(std::abs(sim->periods[std::size_t(k)].voltage - m.atPeriod[std::size_t(k)].voltage) <= 2e-3 * A);
}

// The bridge's figures as measured at ATRHL 3596, N 161, 8 MHz, 2 mH / 10 uF, to the digits
// they are given in (the latched signs meet them to within that).
void TestDeadTime::measuredFigures()
{
    const Case ideal{3596, 161, 1, bridge(10, 0)};
    const Case dead{3596, 161, 1, bridge(10, 1e-6)};
    const Case light{3596, 161, 1, bridge(100, 1e-6)};
    const SampleTable table = tableOf(ideal);
    const auto a = stageOf(ideal, table);
    const auto b = stageOf(dead, table);
    const auto l = stageOf(light, table);
    QVERIFY(a.ok() && b.ok() && l.ok());
    const double change = 100 * (b->fundamental / a->fundamental - 1);
    qInfo("fundamental %+.4f %%, h3 %.3f dB, THD 2-50 %.4f %%, 100 ohm h3 %.3f dB", change,
          dB(b->harmonics[2] / b->fundamental), b->thd50Percent, dB(l->harmonics[2] / l->fundamental));
    QVERIFY(std::abs(change - -2.0416) <= 0.005);
    QVERIFY(std::abs(dB(b->harmonics[2] / b->fundamental) - -41.295) <= 0.05);
    QVERIFY(std::abs(b->thd50Percent - 1.0903) <= 0.005);
    QVERIFY(std::abs(dB(l->harmonics[2] / l->fundamental) - -53.548) <= 0.2);
}

// At 10 ohm the current's ripple seldom crosses zero: the dead time is then a square wave of
// -V n t_d f_pwm in phase with the current, whose fundamental 4/pi of that passes the filter.
// The loss of the fundamental is that square wave's fundamental through H, projected on
// the output's fundamental.
void TestDeadTime::averageEstimate()
{
    for (const double td : {0.5e-6, 1e-6, 2e-6}) {
        const Case ideal{3596, 161, 1, bridge(10, 0)};
        const Case dead{3596, 161, 1, bridge(10, td)};
        const SampleTable table = tableOf(ideal);
        const auto a = stageOf(ideal, table);
        const auto b = stageOf(dead, table);
        QVERIFY(a.ok() && b.ok());
        const StageParams &p = ideal.params;
        const double w = 2 * std::numbers::pi * a->sineFrequency;
        const std::complex<double> j(0, 1);
        const std::complex<double> shunt = p.load / (1.0 + j * w * p.load * p.capacitance);
        const std::complex<double> H = shunt / (j * w * p.inductance + shunt);
        // The current's fundamental against the source's: i = v_source / Z.
        const std::complex<double> Z = j * w * p.inductance + shunt;
        const double square = 4 / std::numbers::pi * p.busVolts * p.turns * td * a->pwmFrequency;
        // The error's fundamental has the current's phase; its part along the output's.
        const double loss = square * std::abs(H) * std::cos(std::arg(1.0 / Z));
        const double got = a->fundamental - b->fundamental;
        qInfo("t_d %g us: fundamental loss %.5f V, estimate %.5f V", td * 1e6, got, loss);
        QVERIFY(std::abs(got / loss - 1) <= 0.02);
    }
}

void TestDeadTime::refusals()
{
    Case c{3596, 161, 1, bridge(10, 1e-6)};
    const SampleTable table = tableOf(c);
    // A quarter of the 62.5 us period is 15.625 us.
    c.params.deadTime = 15.625e-6;
    QVERIFY(stageOf(c, table).ok());
    c.params.deadTime = 15.7e-6;
    const auto refused = stageOf(c, table);
    QVERIFY(!refused.ok());
    QVERIFY(refused.failure().detail.startsWith(QStringLiteral("dead-time must be at most a quarter")));
    c.params.deadTime = 1e-6;
    c.params.diodeDrop = 12;
    QVERIFY(!stageOf(c, table).ok());
}

QTEST_APPLESS_MAIN(TestDeadTime)
#include "tst_deadtime.moc"
