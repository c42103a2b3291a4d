// The search for registers and count against a brute force written here: every ATRHL with
// every odd count from 3 to 32767, kept when its sine frequency lies within the tolerance,
// in exact rational arithmetic (long double for f_counter / ((4096 - ATRHL) 2 K (N - 1))).
// The ranking rule is checked on the answer, and each row's THD against the simulation of
// the table that row names.

#include "core/design.h"
#include "core/sampletable.h"
#include "core/stage.h"

#include <QTest>

#include <cmath>
#include <compare>
#include <set>

using namespace vantrel;

namespace {

struct Hit {
    int atr;
    int samples;
    auto operator<=>(const Hit &) const = default;
};

long double errorPpm(double counter, int atr, int n, int hold, double target)
{
    const long double sine = (long double)counter / (4096 - atr) / ((long double)hold * 2 * (n - 1));
    return (sine - target) / target * 1e6L;
}

std::set<Hit> bruteForce(const DesignQuery &q)
{
    std::set<Hit> hits;
    for (int atr = 0; atr <= 4093; ++atr) {
        const long double pwm = (long double)q.counterHz / (4096 - atr);
        if (pwm < q.pwmMinHz || pwm > q.pwmMaxHz)
            continue;
        for (int n = 3; n <= 32767; n += 2)
            if (std::abs(errorPpm(q.counterHz, atr, n, q.hold, q.targetHz)) <= q.tolerancePpm + 1e-6L)
                hits.insert({atr, n});
    }
    return hits;
}

DesignQuery query(double target, double pwmMin, double pwmMax, double tolerance, int hold)
{
    return DesignQuery{.targetHz = target,
                       .counterHz = 8e6,
                       .hold = hold,
                       .pwmMinHz = pwmMin,
                       .pwmMaxHz = pwmMax,
                       .tolerancePpm = tolerance,
                       .dcrValue = 4095,
                       .periodLength = 2000,
                       .symmetric = true,
                       .count = 100000,
                       .stage = StageParams{12, 1, 0.02, 1e-4, 10, 0}};
}

} // namespace

class TestDesign : public QObject {
    Q_OBJECT
private slots:
    void keepsWhatBruteForceKeeps_data();
    void keepsWhatBruteForceKeeps();
    void exactFiftyHertzSolutions();
    void nearestWhenNoneIsWithin();
    void rowsAndBytes();
    void countsTheBandAboveTheDutyRegister_data();
    void countsTheBandAboveTheDutyRegister();
    void refusals();
};

void TestDesign::keepsWhatBruteForceKeeps_data()
{
    QTest::addColumn<double>("target");
    QTest::addColumn<double>("pwmMin");
    QTest::addColumn<double>("pwmMax");
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<int>("hold");

    QTest::newRow("50 Hz, 16-40 kHz, 100 ppm") << 50.0 << 16e3 << 40e3 << 100.0 << 1;
    QTest::newRow("60 Hz, 16-40 kHz, 2000 ppm") << 60.0 << 16e3 << 40e3 << 2000.0 << 1;
    QTest::newRow("400 Hz, 20-80 kHz, 500 ppm, held twice") << 400.0 << 20e3 << 80e3 << 500.0 << 2;
    QTest::newRow("50 Hz, below 3 kHz, 3000 ppm") << 50.0 << 0.0 << 3e3 << 3000.0 << 1;
    QTest::newRow("50 Hz, 16-20 kHz, exact only") << 50.0 << 16e3 << 20e3 << 0.0 << 1;
}

void TestDesign::keepsWhatBruteForceKeeps()
{
    QFETCH(double, target);
    QFETCH(double, pwmMin);
    QFETCH(double, pwmMax);
    QFETCH(double, tolerance);
    QFETCH(int, hold);
    const DesignQuery q = query(target, pwmMin, pwmMax, tolerance, hold);
    const auto answer = DesignSearch(q);
    QVERIFY(answer.ok());
    const std::set<Hit> expected = bruteForce(q);
    QVERIFY(!expected.empty());
    std::set<Hit> got;
    for (const DesignCandidate &c : answer->candidates) {
        QVERIFY(!c.outside);
        got.insert({c.atrValue, c.samples});
        QVERIFY(std::abs(c.errorPpm - double(errorPpm(q.counterHz, c.atrValue, c.samples, hold, target))) <= 1e-6);
        QVERIFY(c.pwmFrequency >= pwmMin && c.pwmFrequency <= pwmMax);
    }
    QCOMPARE(got.size(), expected.size());
    QVERIFY(got == expected);
    QCOMPARE(answer->withinTolerance, int(expected.size()));

    // Ranked by THD, then by the error, then by more samples.
    for (std::size_t k = 1; k < answer->candidates.size(); ++k) {
        const DesignCandidate &a = answer->candidates[k - 1];
        const DesignCandidate &b = answer->candidates[k];
        const bool ordered = a.thdPercent < b.thdPercent
            || (a.thdPercent == b.thdPercent
                && (std::abs(a.errorPpm) < std::abs(b.errorPpm)
                    || (std::abs(a.errorPpm) == std::abs(b.errorPpm) && a.samples >= b.samples)));
        QVERIFY2(ordered, qPrintable(QStringLiteral("row %1").arg(k)));
    }
    // Each row's THD is that of the table it names, through the query's filter.
    for (std::size_t k = 0; k < answer->candidates.size(); k += 7) {
        const DesignCandidate &c = answer->candidates[k];
        const auto table = BuildSampleTable(TableInputs{.atrValue = int16_t(c.atrValue),
                                                        .dcrValue = 4095,
                                                        .count = double(c.samples),
                                                        .periodLength = 2000,
                                                        .symmetric = true});
        const auto sim =
            SimulateStage(*table, StageTiming{c.atrValue, 8e6, hold}, q.stage, StageWants{false, false, {0, 0}});
        QCOMPARE(c.thdPercent, sim->thdPercent);
        QCOMPARE(c.sineFrequency, sim->sineFrequency);
    }
}

void TestDesign::exactFiftyHertzSolutions()
{
    const auto answer = DesignSearch(query(50, 16000, INFINITY, 100, 1));
    QVERIFY(answer.ok());
    for (const Hit exact : {Hit{3596, 161}, Hit{3696, 201}, Hit{3776, 251}, Hit{3846, 321}}) {
        const auto at = std::find_if(answer->candidates.begin(), answer->candidates.end(), [&](const auto &c) {
            return c.atrValue == exact.atr && c.samples == exact.samples;
        });
        QVERIFY2(at != answer->candidates.end(), qPrintable(QStringLiteral("ATRHL %1").arg(exact.atr)));
        QCOMPARE(at->errorPpm, 0.0);
        QCOMPARE(at->sineFrequency, 50.0);
    }
}

void TestDesign::nearestWhenNoneIsWithin()
{
    // 16-17 kHz holds no 50.0004 Hz within 1 ppm: the nearest of all is shown, outside.
    DesignQuery q = query(50.0004, 16000, 17000, 1, 1);
    const auto answer = DesignSearch(q);
    QVERIFY(answer.ok());
    QCOMPARE(answer->withinTolerance, 0);
    QCOMPARE(int(answer->candidates.size()), 1);
    const DesignCandidate &c = answer->candidates.front();
    QVERIFY(c.outside);
    long double best = INFINITY;
    for (int atr = 0; atr <= 4093; ++atr) {
        const double pwm = 8e6 / (4096 - atr);
        if (pwm < 16000 || pwm > 17000)
            continue;
        for (int n = 3; n <= 32767; n += 2)
            best = std::min(best, std::abs(errorPpm(8e6, atr, n, 1, 50.0004)));
    }
    QVERIFY(std::abs(std::abs(c.errorPpm) - double(best)) <= 1e-9);
    QVERIFY(std::isfinite(c.thdPercent));

    // No register in the band at all: nothing to show.
    q.pwmMinHz = 3e6;
    q.pwmMaxHz = 3.5e6;
    const auto none = DesignSearch(q);
    QVERIFY(none.ok());
    QCOMPARE(none->consideredRegisters, 0);
    QVERIFY(none->candidates.empty());
}

void TestDesign::rowsAndBytes()
{
    DesignQuery q = query(50, 16000, INFINITY, 100, 1);
    q.count = 3;
    int calls = 0;
    const auto answer = DesignSearch(q, [&](const SampleTable &table, const TableInputs &in) {
        ++calls;
        return std::pair<int, bool>{int(table.size()) + in.atrValue, true};
    });
    QVERIFY(answer.ok());
    QCOMPARE(int(answer->candidates.size()), 3);
    QCOMPARE(calls, 3); // only the rows shown
    for (const DesignCandidate &c : answer->candidates) {
        QCOMPARE(c.tableBytes, c.samples + c.atrValue);
        QVERIFY(c.wordRows);
    }
}

void TestDesign::countsTheBandAboveTheDutyRegister_data()
{
    QTest::addColumn<int>("dcr");
    QTest::addColumn<double>("pwmMin");
    QTest::addColumn<double>("pwmMax");
    QTest::newRow("DCRHL at the top: none above") << 4095 << 16000.0 << double(INFINITY);
    QTest::newRow("DCRHL at the ceiling: none above") << 4093 << 16000.0 << double(INFINITY);
    QTest::newRow("DCRHL 800 hex, 16 kHz and up") << 0x800 << 16000.0 << double(INFINITY);
    QTest::newRow("DCRHL 800 hex, a band below it") << 0x800 << 2000.0 << 3000.0;
    QTest::newRow("DCRHL 0, every register") << 0 << 0.0 << double(INFINITY);
}

void TestDesign::countsTheBandAboveTheDutyRegister()
{
    QFETCH(int, dcr);
    QFETCH(double, pwmMin);
    QFETCH(double, pwmMax);
    DesignQuery q = query(50, pwmMin, pwmMax, 100, 1);
    q.dcrValue = dcr;
    q.count = 1;
    int above = 0, below = 0;
    for (int atr = 0; atr <= 4093; ++atr) {
        const long double pwm = 8e6L / (4096 - atr);
        if (pwm >= pwmMin && pwm <= pwmMax)
            ++(atr > dcr ? above : below);
    }
    const auto answer = DesignSearch(q);
    QVERIFY(answer.ok());
    QCOMPARE(answer->aboveDutyRegister, above);
    QCOMPARE(answer->consideredRegisters, below);
}

void TestDesign::refusals()
{
    const DesignQuery good = query(50, 16000, INFINITY, 100, 1);
    QVERIFY(DesignSearch(good).ok());
    const auto refused = [&](auto change) {
        DesignQuery q = good;
        change(q);
        return !DesignSearch(q).ok();
    };
    QVERIFY(refused([](DesignQuery &q) { q.targetHz = 0; }));
    QVERIFY(refused([](DesignQuery &q) { q.targetHz = NAN; }));
    QVERIFY(refused([](DesignQuery &q) { q.tolerancePpm = -1; }));
    QVERIFY(refused([](DesignQuery &q) { q.pwmMinHz = 30000, q.pwmMaxHz = 20000; }));
    QVERIFY(refused([](DesignQuery &q) { q.hold = 0; }));
    QVERIFY(refused([](DesignQuery &q) { q.count = 0; }));
    QVERIFY(refused([](DesignQuery &q) { q.stage.load = 0; }));
    QVERIFY(refused([](DesignQuery &q) { q.counterHz = INFINITY; }));
}

QTEST_APPLESS_MAIN(TestDesign)
#include "tst_design.moc"
