// A StageCache kept from one steady state to the next: every figure is the one a steady
// state without it gives, bit for bit, whether the widths' forms it holds were made for the
// same filter and timing (a search's tables) or for others (a cache handed on to a
// different stage must start afresh), and whichever of the RMS alone and every figure was
// asked for first.

#include "core/dutysearch.h"
#include "core/sampletable.h"
#include "core/stage.h"

#include <QTest>

#include <bit>
#include <cmath>

using namespace vantrel;

namespace {

struct Setting {
    int atr = 3596;
    int dcr = 4095;
    int samples = 201;
    int hold = 30;
    double counter = 8e6;
    StageParams params{12, 1, 2e-3, 10e-6, 10, 0};
};

SampleTable tableOf(const Setting &s)
{
    return *BuildSampleTable(TableInputs{.atrValue = int16_t(s.atr),
                                         .dcrValue = int16_t(s.dcr),
                                         .count = double(s.samples),
                                         .periodLength = 2000,
                                         .symmetric = true});
}

StageTiming timingOf(const Setting &s)
{
    return StageTiming{s.atr, s.counter, s.hold};
}

bool same(double a, double b)
{
    return std::bit_cast<unsigned long long>(a) == std::bit_cast<unsigned long long>(b);
}

// The figures that differ from the reference's, by name.
QString differences(const StageResult &got, const StageResult &want)
{
    QStringList out;
    const auto check = [&](const char *name, double a, double b) {
        if (!same(a, b))
            out << QStringLiteral("%1 %2 != %3").arg(QLatin1String(name)).arg(a, 0, 'g', 17).arg(b, 0, 'g', 17);
    };
    check("rms", got.rms, want.rms);
    check("fundamental", got.fundamental, want.fundamental);
    check("phase", got.phaseDegrees, want.phaseDegrees);
    check("thd", got.thdPercent, want.thdPercent);
    check("thd50", got.thd50Percent, want.thd50Percent);
    check("peak", got.peak, want.peak);
    check("inductor rms", got.inductorCurrentRms, want.inductorCurrentRms);
    check("inductor peak", got.inductorCurrentPeak, want.inductorCurrentPeak);
    check("capacitor rms", got.capacitorCurrentRms, want.capacitorCurrentRms);
    check("source mean", got.sourceCurrentMean, want.sourceCurrentMean);
    check("source rms", got.sourceCurrentRms, want.sourceCurrentRms);
    check("staircase thd", got.staircaseThdPercent, want.staircaseThdPercent);
    if (got.resolved != want.resolved || got.capacitorResolved != want.capacitorResolved)
        out << QStringLiteral("resolution");
    if (got.harmonics.size() != want.harmonics.size())
        out << QStringLiteral("harmonics' count");
    else
        for (std::size_t h = 0; h < got.harmonics.size(); ++h)
            check("harmonic", got.harmonics[h], want.harmonics[h]);
    return out.join(QStringLiteral("; "));
}

const StageWants kEverything{.harmonics = true, .waveform = false, .spectrum = {0, 0}};

} // namespace

Q_DECLARE_METATYPE(Setting)

class TestStageCache : public QObject {
    Q_OBJECT
private slots:
    void secondStateIsUnchanged_data();
    void secondStateIsUnchanged();
    void searchWithTheCacheHandedOn();
};

void TestStageCache::secondStateIsUnchanged_data()
{
    QTest::addColumn<Setting>("first");
    QTest::addColumn<bool>("firstRmsOnly");
    QTest::addColumn<Setting>("second");
    QTest::addColumn<bool>("secondRmsOnly");

    const Setting base;
    const auto with = [&](auto change) {
        Setting s = base;
        change(s);
        return s;
    };
    // Forms the second may share (its heights differ only), and forms it must not.
    QTest::newRow("another duty register") << base << true << with([](Setting &s) { s.dcr = 3900; }) << true;
    QTest::newRow("another duty register, every figure")
        << base << false << with([](Setting &s) { s.dcr = 3700; }) << false;
    QTest::newRow("another bus") << base << false << with([](Setting &s) { s.params.busVolts = 24; }) << false;
    QTest::newRow("RMS alone, then every figure") << base << true << base << false;
    QTest::newRow("every figure, then the RMS alone") << base << false << base << true;
    QTest::newRow("another hold") << base << false << with([](Setting &s) { s.hold = 31; }) << false;
    QTest::newRow("hold 30, then 1") << base << true << with([](Setting &s) { s.hold = 1; }) << true;
    QTest::newRow("another counter") << base << false << with([](Setting &s) { s.counter = 4e6; }) << false;
    QTest::newRow("another ATRHL") << base << false << with([](Setting &s) { s.atr = 3597; }) << false;
    QTest::newRow("another count") << base << true << with([](Setting &s) { s.samples = 203; }) << true;
    QTest::newRow("another inductance") << base << false << with([](Setting &s) { s.params.inductance = 3e-3; })
                                        << false;
    QTest::newRow("another capacitance") << base << true << with([](Setting &s) { s.params.capacitance = 22e-6; })
                                         << true;
    QTest::newRow("another load") << base << false << with([](Setting &s) { s.params.load = 4.7; }) << false;
    // The winding alone: the same load and L, C, so only the winding tells the filters apart.
    QTest::newRow("another winding") << base << false << with([](Setting &s) { s.params.winding = 0.5; }) << false;
    // K 1 with entries enough that the widths near the crest play 25 periods and more.
    const Setting single = with([](Setting &s) {
        s.hold = 1;
        s.samples = 1001;
    });
    QTest::newRow("K 1, another duty register") << single << true << with([](Setting &s) {
        s.hold = 1;
        s.samples = 1001;
        s.dcr = 3800;
    }) << false;
}

void TestStageCache::secondStateIsUnchanged()
{
    QFETCH(Setting, first);
    QFETCH(bool, firstRmsOnly);
    QFETCH(Setting, second);
    QFETCH(bool, secondRmsOnly);
    StageCache cache;
    if (firstRmsOnly)
        QVERIFY(SimulateStageRms(tableOf(first), timingOf(first), first.params, cache).ok());
    else
        QVERIFY(SimulateStage(tableOf(first), timingOf(first), first.params, kEverything, cache).ok());
    const auto alone = SimulateStage(tableOf(second), timingOf(second), second.params, kEverything);
    QVERIFY(alone.ok());
    if (secondRmsOnly) {
        // The RMS without the harmonics is the one SimulateStage gives when not asked for them.
        const auto plain = SimulateStage(tableOf(second), timingOf(second), second.params,
                                         StageWants{.harmonics = false, .waveform = false, .spectrum = {0, 0}});
        const auto rms = SimulateStageRms(tableOf(second), timingOf(second), second.params, cache);
        QVERIFY(rms.ok());
        QVERIFY2(same(*rms, plain->rms),
                 qPrintable(QStringLiteral("%1 != %2").arg(*rms, 0, 'g', 17).arg(plain->rms, 0, 'g', 17)));
    } else {
        const auto kept = SimulateStage(tableOf(second), timingOf(second), second.params, kEverything, cache);
        QVERIFY(kept.ok());
        const QString diff = differences(*kept, *alone);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }
}

// The search with the cache handed on, then the chosen table's steady state through it (as
// vantrel-gen --simulate --target-rms runs them): the register and its RMS those of the
// search on its own, every figure that of the table alone.
void TestStageCache::searchWithTheCacheHandedOn()
{
    const Setting s;
    const TableInputs base{
        .atrValue = int16_t(s.atr), .dcrValue = 4095, .count = 201, .periodLength = 2000, .symmetric = true};
    StageCache cache;
    const auto shared = FindDutyForRms(base, timingOf(s), s.params, 6, &cache);
    const auto own = FindDutyForRms(base, timingOf(s), s.params, 6);
    QVERIFY(shared.ok() && own.ok());
    QCOMPARE(shared->dcrValue, own->dcrValue);
    QVERIFY(same(shared->rms, own->rms));
    Setting chosen = s;
    chosen.dcr = shared->dcrValue;
    const auto kept = SimulateStage(tableOf(chosen), timingOf(chosen), chosen.params, kEverything, cache);
    const auto alone = SimulateStage(tableOf(chosen), timingOf(chosen), chosen.params, kEverything);
    QVERIFY(kept.ok() && alone.ok());
    const QString diff = differences(*kept, *alone);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    QVERIFY(same(kept->rms, shared->rms));
}

QTEST_APPLESS_MAIN(TestStageCache)
#include "tst_stagecache.moc"
