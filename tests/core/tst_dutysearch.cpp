// The duty register for an output RMS against every duty register tried one by one, and
// its refusals.

#include "core/dutysearch.h"
#include "core/sampletable.h"
#include "core/stage.h"

#include <QTest>

#include <cmath>

using namespace vantrel;

// Checks FindDutyForRms by exhaustive comparison and by rejected input. Each _data slot fills the
// rows that Qt Test feeds to the slot of the same name, where QFETCH reads the columns by name.
// The search and the scan get the same base, timing and stage, so they can differ only in how they
// pick the register.
class TestDutySearch : public QObject {
    Q_OBJECT
private slots:
    void rmsTargetIsTheNearest_data();
    void rmsTargetIsTheNearest();
    void refusals_data();
    void refusals();
};

void TestDutySearch::rmsTargetIsTheNearest_data()
{
    QTest::addColumn<int>("atr");
    QTest::addColumn<int>("samples");
    QTest::addColumn<double>("target");

    QTest::newRow("16 kHz, 6 V") << 3596 << 21 << 6.0;
    QTest::newRow("16 kHz, 0.3 V") << 3596 << 21 << 0.3;
    QTest::newRow("ATRHL 3900, 8.1 V") << 3900 << 41 << 8.1;
    // The expected answer is the register with the largest RMS, not a refusal.
    QTest::newRow("beyond the largest RMS") << 3900 << 41 << 100.0;
    // With a zero target the gap is the RMS itself, so the smallest RMS wins.
    QTest::newRow("0 V") << 3900 << 41 << 0.0;
}

void TestDutySearch::rmsTargetIsTheNearest()
{
    QFETCH(int, atr);
    QFETCH(int, samples);
    QFETCH(double, target);
    const TableInputs base{
        .atrValue = int16_t(atr), .dcrValue = 4095, .count = double(samples), .periodLength = 2000, .symmetric = true};
    const StageTiming timing{atr, 8e6, 1};
    const StageParams params{12, 1, 2e-3, 10e-6, 10, 0};
    const auto found = FindDutyForRms(base, timing, params, target);
    // A failed check leaves the slot here, before found is dereferenced below.
    QVERIFY(found.ok());
    // Every duty register, one by one.
    int best = -1;
    double bestGap = INFINITY;
    double bestRms = 0;
    // Both ends count: 500 candidates from 3596, 196 from 3900.
    for (int dcr = atr; dcr <= 4095; ++dcr) {
        TableInputs in = base;
        in.dcrValue = int16_t(dcr);
        const auto sim = SimulateStage(*BuildSampleTable(in), timing, params, StageWants{false, false, {0, 0}});
        const double gap = std::abs(sim->rms - target);
        // Strictly less, so on a tie the lowest register stays and the search must choose it too.
        if (gap < bestGap) {
            bestGap = gap;
            best = dcr;
            bestRms = sim->rms;
        }
    }
    QCOMPARE(found->dcrValue, best);
    QCOMPARE(found->rms, bestRms);
}

void TestDutySearch::refusals_data()
{
    QTest::addColumn<int>("tableAtr");
    QTest::addColumn<int>("timingAtr");
    QTest::addColumn<double>("target");
    QTest::addColumn<double>("load");

    // Each row changes one value of 3596, 3596, 6.0, 10.0, which the nearest-RMS test expects to
    // succeed, so a refusal has a single cause.
    QTest::newRow("target NaN") << 3596 << 3596 << double(NAN) << 10.0;
    QTest::newRow("target infinite") << 3596 << 3596 << double(INFINITY) << 10.0;
    QTest::newRow("target negative") << 3596 << 3596 << -0.1 << 10.0;
    QTest::newRow("table and timing on different ATRHL") << 3596 << 3000 << 6.0 << 10.0;
    QTest::newRow("a stage the simulation refuses") << 3596 << 3596 << 6.0 << 0.0;
}

void TestDutySearch::refusals()
{
    QFETCH(int, tableAtr);
    QFETCH(int, timingAtr);
    QFETCH(double, target);
    QFETCH(double, load);
    const TableInputs base{
        .atrValue = int16_t(tableAtr), .dcrValue = 4095, .count = 21, .periodLength = 2000, .symmetric = true};
    const auto found =
        FindDutyForRms(base, StageTiming{timingAtr, 8e6, 1}, StageParams{12, 1, 2e-3, 10e-6, load, 0}, target);
    QVERIFY(!found.ok());
    // A stage that fails to simulate must report the same fault as a bad target.
    QCOMPARE(found.failure().fault, Fault::ValueOutOfRange);
}

QTEST_APPLESS_MAIN(TestDutySearch)
#include "tst_dutysearch.moc"
