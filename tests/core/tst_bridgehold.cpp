// The bridge's figures at holds of 1 to 1000 PWM periods an entry against the bridge stepped
// tick by tick in the test (bridgemodel.h), which knows nothing of entries or of periods that
// repeat: it plays every period of every entry from its edges. Where the current never rests
// at zero in a dead time, the stage's latched signs are the model's exact ones and every
// figure must agree to what the model's stopping rule and its rounding over some 10^7 steps
// leave; where it does, to what latching a stretch's sign at its start leaves. The harmonics
// are checked against the fundamental, as a line far below it carries the fundamental's
// rounding.

#include "bridgemodel.h"

#include "core/sampletable.h"
#include "core/stage.h"

#include <QTest>

#include <algorithm>
#include <cmath>

using namespace vantrel;

namespace {

struct HoldCase {
    int atr;
    int samples;
    int hold;
    StageParams params; // the bridge's members included
};

StageParams bridge(double load, double deadTime, double diode, double sw)
{
    StageParams p{12, 1, 2e-3, 10e-6, load, 0.1};
    p.deadTime = deadTime;
    p.diodeDrop = diode;
    p.switchDrop = sw;
    return p;
}

constexpr double kCounter = 8e6;

} // namespace

Q_DECLARE_METATYPE(HoldCase)

class TestBridgeHold : public QObject {
    Q_OBJECT
private slots:
    void againstTheSteppedBridge_data();
    void againstTheSteppedBridge();
};

void TestBridgeHold::againstTheSteppedBridge_data()
{
    QTest::addColumn<HoldCase>("c");
    QTest::addColumn<double>("tolerance");
    // Measured: without drops every figure within 2e-13 of its scale up to K 100 and 6e-12 at
    // K 1000 (the current rests at zero twice there, briefly); with drops, whose current rests
    // at zero near the sine's zero crossings from K 10 on, within 2e-7 where it does (the
    // latched signs against the exact flips) and 8e-13 where it does not. At K 100 and more
    // the drops' pattern once settled on a current at rest throughout, every figure 0.
    for (const int K : {1, 10, 100, 1000}) {
        QTest::addRow("16 kHz, N 11, 10 ohm, 1 us, K %d", K) << HoldCase{3596, 11, K, bridge(10, 1e-6, 0, 0)} << 1e-10;
        QTest::addRow("32 kHz, N 21, 4 ohm, 2 us, drops 0.7 V and 0.1 V, K %d", K)
            << HoldCase{3846, 21, K, bridge(4, 2e-6, 0.7, 0.1)} << (K == 1 ? 1e-10 : 1e-6);
    }
}

void TestBridgeHold::againstTheSteppedBridge()
{
    QFETCH(HoldCase, c);
    QFETCH(double, tolerance);
    const SampleTable table = *BuildSampleTable(TableInputs{.atrValue = int16_t(c.atr),
                                                            .dcrValue = 4095,
                                                            .count = double(c.samples),
                                                            .periodLength = 2000,
                                                            .symmetric = true});
    const auto sim = SimulateStage(table, StageTiming{c.atr, kCounter, c.hold}, c.params,
                                   StageWants{.harmonics = true, .waveform = false, .spectrum = {0, 0}});
    QVERIFY2(sim.ok(), sim.ok() ? "" : qPrintable(sim.failure().detail));
    const StageParams &p = c.params;
    bridgemodel::Playback play;
    play.entries.assign(table.begin(), table.end() - 1);
    play.atr = c.atr;
    play.counterHz = kCounter;
    play.hold = c.hold;
    const bridgemodel::Figures m = bridgemodel::simulate(
        {p.busVolts, p.turns, p.inductance, p.capacitance, p.load, p.winding, p.deadTime, p.diodeDrop, p.switchDrop},
        play);
    QVERIFY(m.settled);
    QCOMPARE(m.ties, 0);

    const double A = m.fundamental;
    double worst = 0;
    const auto near = [&](double got, double want, double scale) {
        worst = std::max(worst, std::abs(got - want) / scale);
        return std::abs(got - want) <= tolerance * scale;
    };
    QVERIFY(near(sim->fundamental, A, A));
    QVERIFY(near(sim->phaseDegrees, m.phaseDegrees, 180));
    for (int h = 2; h <= bridgemodel::kHarmonics; ++h)
        QVERIFY2(near(sim->harmonics[std::size_t(h - 1)], m.harmonics[std::size_t(h - 1)], A),
                 qPrintable(QString::number(h)));
    QVERIFY(near(sim->rms, m.rms, m.rms));
    QVERIFY(near(sim->thd50Percent, m.thd50Percent, 100));
    QVERIFY(near(sim->peak, m.peak, m.peak));
    QVERIFY(near(sim->inductorCurrentPeak, m.inductorPeak, m.inductorPeak));
    QVERIFY(near(sim->inductorCurrentRms, m.inductorRms, m.inductorRms));
    QVERIFY(near(sim->capacitorCurrentRms, m.capacitorRms, m.capacitorRms));
    QVERIFY(near(sim->loadPower, m.loadPower, m.loadPower));
    QVERIFY(near(sim->sourceCurrentRms, m.sourceRms, m.sourceRms));
    QVERIFY(near(sim->sourceCurrentMean, m.sourceMean, m.sourceRms));
    qInfo("worst %.2e (of each figure's scale), %d solutions, %d sine periods stepped, %d stops", worst,
          sim->bridgeRounds, m.periodsRun, m.stops);
}

QTEST_APPLESS_MAIN(TestBridgeHold)
#include "tst_bridgehold.moc"
