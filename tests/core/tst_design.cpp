// The search for registers and count against a brute force written here: every ATRHL with
// every odd count from 3 to 32767, kept when its sine frequency lies within the tolerance,
// in exact rational arithmetic (long double for f_counter / ((4096 - ATRHL) 2 K (N - 1))),
// the budget and the duty register in integers. The ranking rule is checked on the answer,
// each row's THD against the simulation of the table that row names, and the shown rows'
// THD, third harmonic and ripple against Fourier series of the pulse trains times the
// filter's H(jw), written here; with the correction, those of the corrected tables.

#include "core/design.h"
#include "core/sampletable.h"
#include "core/stage.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <complex>
#include <compare>
#include <numbers>
#include <set>

using namespace vantrel;

Q_DECLARE_METATYPE(vantrel::StageParams)

namespace {

// The defaulted comparison orders by atr, then samples, which std::set needs, and also supplies
// the equality used to compare whole sets.
struct Hit {
    int atr;
    int samples;
    auto operator<=>(const Hit &) const = default;
};

// Signed relative error in parts per million. One sine takes 2 * hold * (n - 1) PWM periods: ATRHL
// 3596 at 8 MHz gives 16000 Hz, and n = 161 with hold 1 divides that by 320, which is 50 Hz and
// error 0 for a 50 Hz target.
long double errorPpm(double counter, int atr, int n, int hold, double target)
{
    // The cast on hold makes the whole product long double, so it cannot overflow int.
    const long double sine = (long double)counter / (4096 - atr) / ((long double)hold * 2 * (n - 1));
    return (sine - target) / target * 1e6L;
}

std::set<Hit> bruteForce(const DesignQuery &q)
{
    std::set<Hit> hits;
    // Stopping at 4093 keeps the divisor 4096 - atr at 3 or more.
    for (int atr = 0; atr <= 4093; ++atr) {
        // The band is inclusive at both ends, and testing it first skips 16383 counts for each
        // register outside it.
        const long double pwm = (long double)q.counterHz / (4096 - atr);
        if (pwm < q.pwmMinHz || pwm > q.pwmMaxHz)
            continue;
        // The slack of 1e-6 ppm keeps rounding from dropping a hit that lies right on the
        // tolerance, which matters most when the tolerance is 0.
        for (int n = 3; n <= 32767; n += 2)
            if (std::abs(errorPpm(q.counterHz, atr, n, q.hold, q.targetHz)) <= q.tolerancePpm + 1e-6L)
                hits.insert({atr, n});
    }
    return hits;
}

// The row limit of 100000 is meant to exceed the number of hits, so the comparison sees them all;
// rowsAndBytes() lowers it. The register 4095, period 2000 and symmetric flag are repeated where a
// table is rebuilt, so change them together.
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

// The filter's v_out / v_source: the load R parallel to C, behind L and R_L.
std::complex<double> filterH(const StageParams &p, double w)
{
    const std::complex<double> j(0, 1);
    const std::complex<double> shunt = p.load / (1.0 + j * w * p.load * p.capacitance);
    return shunt / (j * w * p.inductance + p.winding + shunt);
}

struct Series {
    double thdPercent = 0;
    double h3Db = 0;
};

// The output's harmonics from the pulse train over one sine period: entry j of 0 .. N - 2
// drives K periods of T with +V n from each period's start for (entry - ATRHL) / f_counter,
// the second half wave the same negated. c_h = (1 / T_s) integral of u e^{-j w_h t}, summed
// for every pulse; Y_h = H(j w_h) c_h for the odd orders up to 24 times the carrier (the
// lines fall as 1 / h^3, so the rest adds below 1e-8 of the THD).
Series outputSeries(const SampleTable &table, int atr, double counter, int hold, const StageParams &p)
{
    const int ticks = 4096 - atr;
    const double T = ticks / counter;
    const int entries = int(table.size()) - 1;
    const long long periods = 2LL * entries * hold;
    const double Ts = double(periods) * T;
    const double V = p.busVolts * p.turns;
    std::vector<double> starts, widths, signs;
    for (long long k = 0; k < periods; ++k) {
        const long long j = (k / hold) % entries;
        starts.push_back(double(k) * T);
        widths.push_back(std::clamp(table[std::size_t(j)] - atr, 0, ticks) / counter);
        signs.push_back(k < periods / 2 ? 1.0 : -1.0);
    }
    double fundamental = 0;
    double h3 = 0;
    double rest = 0;
    for (long long h = 1; h <= 24 * periods; h += 2) {
        const double w = 2 * std::numbers::pi * double(h) / Ts;
        std::complex<double> c = 0;
        for (std::size_t k = 0; k < starts.size(); ++k)
            c += signs[k] * (std::polar(1.0, -w * starts[k]) - std::polar(1.0, -w * (starts[k] + widths[k])));
        c *= V / (std::complex<double>(0, w) * Ts);
        const double y = 2 * std::abs(filterH(p, w) * c);
        if (h == 1)
            fundamental = y;
        else
            rest += y * y;
        if (h == 3)
            h3 = y;
    }
    return Series{100 * std::sqrt(rest) / fundamental, 20 * std::log10(h3 / fundamental)};
}

// Peak to peak of the steady state of one constant duty, from its Fourier series: pulses of V
// for w seconds every T, c_0 = V w / T, c_m = V (1 - e^{-j m w0 w}) / (j m w0 T).
double constantDutyRipple(const StageParams &p, double T, double w, double V)
{
    const double w0 = 2 * std::numbers::pi / T;
    std::vector<std::complex<double>> y;
    for (int m = 1; m <= 300; ++m) {
        const std::complex<double> c = V * (1.0 - std::polar(1.0, -m * w0 * w)) / (std::complex<double>(0, m * w0) * T);
        y.push_back(filterH(p, m * w0) * c);
    }
    double low = INFINITY, high = -INFINITY;
    for (int s = 0; s < 1500; ++s) {
        const double t = T * s / 1500;
        double v = 0;
        for (std::size_t m = 0; m < y.size(); ++m)
            v += 2 * (y[m] * std::polar(1.0, double(m + 1) * w0 * t)).real();
        low = std::min(low, v);
        high = std::max(high, v);
    }
    return high - low;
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
    void budgetLeavesOutWhatTheCpuCannotRun_data();
    void budgetLeavesOutWhatTheCpuCannotRun();
    void dutyRegisterFromThePercentage_data();
    void dutyRegisterFromThePercentage();
    void flatTablesAreNeverListed();
    void rmsTargetGivesEachRowItsRegister();
    void shownColumnsAgainstTheirDefinitions_data();
    void shownColumnsAgainstTheirDefinitions();
    void workBeyondTheLimitIsRefused();
    void correctedSearch();
    void correctionsBeyondTheLimitAreRefused();
    void uncorrectableTablesAreLeftOut();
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
    // With hold 2 a sine takes 4 * (N - 1) PWM periods instead of 2 * (N - 1).
    QTest::newRow("400 Hz, 20-80 kHz, 500 ppm, held twice") << 400.0 << 20e3 << 80e3 << 500.0 << 2;
    // The lower bound 0 is open in practice: the slowest PWM at 8 MHz is 8e6 / 4096, about 1953
    // Hz.
    QTest::newRow("50 Hz, below 3 kHz, 3000 ppm") << 50.0 << 0.0 << 3e3 << 3000.0 << 1;
    // Tolerance 0 is a valid query. In this band it leaves two hits, ATRHL 3596 with 161 samples
    // and ATRHL 3696 with 201.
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
    // Without this, a search that finds nothing would match an empty brute force and the row would
    // prove nothing.
    QVERIFY(!expected.empty());
    std::set<Hit> got;
    for (const DesignCandidate &c : answer->candidates) {
        QVERIFY(!c.outside);
        got.insert({c.atrValue, c.samples});
        QVERIFY(std::abs(c.errorPpm - double(errorPpm(q.counterHz, c.atrValue, c.samples, hold, target))) <= 1e-6);
        QVERIFY(c.pwmFrequency >= pwmMin && c.pwmFrequency <= pwmMax);
    }
    // Comparing sizes first prints both numbers on a mismatch, which the plain set equality below
    // cannot do.
    QCOMPARE(got.size(), expected.size());
    QVERIFY(got == expected);
    QCOMPARE(answer->withinTolerance, int(expected.size()));

    // Ranked by THD, then by the error, then by more samples.
    for (std::size_t k = 1; k < answer->candidates.size(); ++k) {
        const DesignCandidate &a = answer->candidates[k - 1];
        const DesignCandidate &b = answer->candidates[k];
        // Equal sample counts are accepted in the last step, so the check demands no order between
        // rows that tie on all three keys.
        const bool ordered = a.thdPercent < b.thdPercent
            || (a.thdPercent == b.thdPercent
                && (std::abs(a.errorPpm) < std::abs(b.errorPpm)
                    || (std::abs(a.errorPpm) == std::abs(b.errorPpm) && a.samples >= b.samples)));
        QVERIFY2(ordered, qPrintable(QStringLiteral("row %1").arg(k)));
    }
    // Each row's THD is that of the table it names, through the query's filter.
    for (std::size_t k = 0; k < answer->candidates.size(); k += 7) {
        // Every seventh row is simulated again, starting with the best one, which limits the
        // number of simulations.
        const DesignCandidate &c = answer->candidates[k];
        const auto table = BuildSampleTable(TableInputs{.atrValue = int16_t(c.atrValue),
                                                        .dcrValue = 4095,
                                                        .count = double(c.samples),
                                                        .periodLength = 2000,
                                                        .symmetric = true});
        // Counter, hold and stage must be those of the query, since the comparison below expects
        // the same THD and sine frequency.
        const auto sim =
            SimulateStage(*table, StageTiming{c.atrValue, 8e6, hold}, q.stage, StageWants{false, false, {0, 0}});
        QCOMPARE(c.thdPercent, sim->thdPercent);
        QCOMPARE(c.sineFrequency, sim->sineFrequency);
    }
}

void TestDesign::exactFiftyHertzSolutions()
{
    // The infinite upper bound leaves the PWM band open at the top; the search must accept it.
    const auto answer = DesignSearch(query(50, 16000, INFINITY, 100, 1));
    QVERIFY(answer.ok());
    // Each pair divides out exactly: the divisors 500, 400, 320 and 250 give 16000, 20000, 25000
    // and 32000 Hz, over 320, 400, 500 and 640 periods.
    for (const Hit exact : {Hit{3596, 161}, Hit{3696, 201}, Hit{3776, 251}, Hit{3846, 321}}) {
        const auto at = std::find_if(answer->candidates.begin(), answer->candidates.end(), [&](const auto &c) {
            return c.atrValue == exact.atr && c.samples == exact.samples;
        });
        QVERIFY2(at != answer->candidates.end(), qPrintable(QStringLiteral("ATRHL %1").arg(exact.atr)));
        // QCOMPARE on doubles uses a relative margin, which vanishes at zero, so the error must be
        // exactly 0.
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
    // The fallback row is not counted as within tolerance, so the counter and the length of the
    // list differ here.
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
    // Magnitudes are compared because the nearest frequency may lie on either side of the target.
    QVERIFY(std::abs(std::abs(c.errorPpm) - double(best)) <= 1e-9);
    QVERIFY(std::isfinite(c.thdPercent));

    // No register in the band at all: nothing to show.
    q.pwmMinHz = 3e6;
    // ATRHL 4093 gives about 2.67 MHz and 4094 gives 4 MHz, so no register falls between 3 and 3.5
    // MHz. The band is still well formed, hence an empty answer and not a refusal.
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
        // Adding the table length to the register value ties each result to its own row: ATRHL
        // 3596 with 161 samples must come back as 3757. The pair's second value is expected in
        // wordRows.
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
    QTest::newRow("DCRHL at the ceiling: the ceiling's table is flat") << 4093 << 16000.0 << double(INFINITY);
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
            ++(atr >= dcr ? above : below);
    }
    const auto answer = DesignSearch(q);
    QVERIFY(answer.ok());
    QCOMPARE(answer->aboveDutyRegister, above);
    QCOMPARE(answer->consideredRegisters, below);
}

void TestDesign::refusals()
{
    const DesignQuery good = query(50, 16000, INFINITY, 100, 1);
    // The unchanged query has to succeed, or the refusals below would not show that the single
    // change caused them.
    QVERIFY(DesignSearch(good).ok());
    // Each change is applied to a fresh copy, so the cases do not build on one another.
    const auto refused = [&](auto change) {
        DesignQuery q = good;
        change(q);
        return !DesignSearch(q).ok();
    };
    QVERIFY(refused([](DesignQuery &q) { q.targetHz = 0; }));
    // NaN compares false with everything, so a plain test for a target at or below zero would let
    // it through.
    QVERIFY(refused([](DesignQuery &q) { q.targetHz = NAN; }));
    QVERIFY(refused([](DesignQuery &q) { q.tolerancePpm = -1; }));
    // Reversed bounds are refused, unlike a valid band that merely contains no register.
    QVERIFY(refused([](DesignQuery &q) { q.pwmMinHz = 30000, q.pwmMaxHz = 20000; }));
    QVERIFY(refused([](DesignQuery &q) { q.hold = 0; }));
    QVERIFY(refused([](DesignQuery &q) { q.count = 0; }));
    QVERIFY(refused([](DesignQuery &q) { q.stage.load = 0; }));
    // Infinity is refused for the counter although the good query itself uses it as the upper PWM
    // bound.
    QVERIFY(refused([](DesignQuery &q) { q.counterHz = INFINITY; }));
}

void TestDesign::budgetLeavesOutWhatTheCpuCannotRun_data()
{
    QTest::addColumn<double>("target");
    QTest::addColumn<double>("counter");
    QTest::addColumn<double>("cpu"); // 0: the counter's
    QTest::addColumn<int>("cycles");
    QTest::addColumn<int>("share");
    QTest::addColumn<int>("hold");
    QTest::addColumn<double>("pwmMin");
    QTest::addColumn<double>("pwmMax");
    QTest::addColumn<double>("tolerance");
    // The bands end where two odd counts are more than the tolerance apart, so that the
    // tolerance holds no count beyond the two neighbours of the exact one.
    QTest::newRow("50 Hz, CPU at the counter's 8 MHz, 100 cycles, 50 %")
        << 50.0 << 8e6 << 0.0 << 100 << 50 << 1 << 0.0 << 1e6 << 100.0;
    QTest::newRow("60 Hz, 16 MHz CPU, 250 cycles, 30 %, K 2")
        << 60.0 << 8e6 << 16e6 << 250 << 30 << 2 << 16e3 << 80e3 << 2000.0;
    QTest::newRow("400 Hz, 24 MHz CPU, 80 cycles, 10 %")
        << 400.0 << 16e6 << 24e6 << 80 << 10 << 1 << 20e3 << 1.5e6 << 500.0;
}

void TestDesign::budgetLeavesOutWhatTheCpuCannotRun()
{
    QFETCH(double, target);
    QFETCH(double, counter);
    QFETCH(double, cpu);
    QFETCH(int, cycles);
    QFETCH(int, share);
    QFETCH(int, hold);
    QFETCH(double, pwmMin);
    QFETCH(double, pwmMax);
    QFETCH(double, tolerance);
    DesignQuery q = query(target, pwmMin, pwmMax, tolerance, hold);
    q.counterHz = counter;
    q.budget = DesignBudget{.cpuHz = cpu, .isrCycles = double(cycles), .maxSharePercent = double(share)};
    const auto answer = DesignSearch(q);
    QVERIFY(answer.ok());
    // cycles f_pwm / (K f_cpu) <= share / 100, f_pwm = f_counter / (4096 - ATRHL): in integers.
    const long long cpuHz = (long long)(cpu > 0 ? cpu : counter);
    std::set<Hit> fit;
    int over = 0;
    for (const Hit &h : bruteForce(q)) {
        if ((long long)cycles * (long long)counter * 100 <= (long long)share * hold * cpuHz * (4096 - h.atr))
            fit.insert(h);
        else
            ++over;
    }
    QVERIFY(!fit.empty());
    QVERIFY(over > 0);
    std::set<Hit> got;
    for (const DesignCandidate &c : answer->candidates) {
        got.insert({c.atrValue, c.samples});
        const long double rate = (long double)counter / (4096 - c.atrValue) / hold;
        QVERIFY(std::abs(c.updateRate - double(rate)) <= 1e-12 * double(rate));
        const long double percent = cycles * rate / cpuHz * 100;
        QVERIFY(std::abs(c.cpuSharePercent - double(percent)) <= 1e-12 * double(percent));
    }
    QVERIFY(got == fit);
    QCOMPARE(answer->overBudget, over);
    QCOMPARE(answer->withinTolerance, int(fit.size()));
}

void TestDesign::dutyRegisterFromThePercentage_data()
{
    // P = num / den percent; DCRHL = ATRHL + floor(P (4096 - ATRHL) / 100 + 1/2), at most 4095.
    QTest::addColumn<int>("num");
    QTest::addColumn<int>("den");
    QTest::newRow("46.88 %") << 4688 << 100;
    QTest::newRow("50 %") << 50 << 1;
    QTest::newRow("25.5 %: a half at 100 ticks goes up") << 255 << 10;
    QTest::newRow("99.98 %, the window's start-up duty") << 9998 << 100;
    QTest::newRow("100 %") << 100 << 1;
}

void TestDesign::dutyRegisterFromThePercentage()
{
    QFETCH(int, num);
    QFETCH(int, den);
    // 16 MHz, 20-160 kHz: every register from 100 to 800 ticks, so 100 ticks' half is in.
    DesignQuery q = query(1000, 20000, 160000, 5000, 1);
    q.counterHz = 16e6;
    q.dutyRule = DutyRule::Percentage;
    q.dutyPercent = double(num) / den;
    const auto answer = DesignSearch(q);
    QVERIFY(answer.ok());
    QVERIFY(answer->candidates.size() > 20);
    for (const DesignCandidate &c : answer->candidates) {
        const long long ticks = 4096 - c.atrValue;
        const long long step = (2LL * num * ticks + 100LL * den) / (200LL * den);
        QCOMPARE(c.dcrValue, int(std::min<long long>(4095, c.atrValue + step)));
        QCOMPARE(c.dutyLevels, int(ticks));
        QCOMPARE(DesignDutyRegister(c.atrValue, q.dutyPercent), c.dcrValue);
    }
    QCOMPARE(DesignDutyRegister(3996, double(num) / den),
             int(std::min(4095LL, 3996 + (2LL * num * 100 + 100LL * den) / (200LL * den))));
}

void TestDesign::flatTablesAreNeverListed()
{
    // DCRHL 256 at 1 kHz: ATRHL 256 = DCRHL would be the nearest, a table of no height.
    DesignQuery q = query(1000, 0, INFINITY, 100, 1);
    q.dcrValue = 256;
    q.count = 100000;
    auto answer = DesignSearch(q);
    QVERIFY(answer.ok());
    QVERIFY(!answer->candidates.empty());
    for (const DesignCandidate &c : answer->candidates) {
        QVERIFY2(c.atrValue < 256, qPrintable(QString::number(c.atrValue)));
        QCOMPARE(c.dcrValue, 256);
    }
    QCOMPARE(answer->aboveDutyRegister, 4094 - 256);
    QCOMPARE(answer->consideredRegisters, 256);

    // DCRHL 0: no register has a table; nothing is listed, not even as the nearest.
    q = query(48.828125, 0, INFINITY, 100, 1);
    q.dcrValue = 0;
    answer = DesignSearch(q);
    QVERIFY(answer.ok());
    QVERIFY(answer->candidates.empty());
    QCOMPARE(answer->consideredRegisters, 0);
    QCOMPARE(answer->aboveDutyRegister, 4094);

    // A duty too small for any pulse: 0.01 % of fewer than 5000 ticks rounds to none.
    q.dutyRule = DutyRule::Percentage;
    q.dutyPercent = 0.01;
    answer = DesignSearch(q);
    QVERIFY(answer.ok());
    QVERIFY(answer->candidates.empty());
    QCOMPARE(answer->aboveDutyRegister, 4094);
}

void TestDesign::rmsTargetGivesEachRowItsRegister()
{
    DesignQuery q = query(400, 20000, 24000, 2000, 1);
    q.dutyRule = DutyRule::TargetRms;
    q.targetRms = 5;
    q.count = 3;
    const auto answer = DesignSearch(q);
    QVERIFY(answer.ok());
    QCOMPARE(int(answer->candidates.size()), 3);
    for (const DesignCandidate &c : answer->candidates) {
        // Every duty register of the row, simulated: the row's has the RMS nearest to 5 V.
        double bestGap = INFINITY;
        int best = -1;
        for (int dcr = c.atrValue; dcr <= 4095; ++dcr) {
            const auto table = BuildSampleTable(TableInputs{.atrValue = int16_t(c.atrValue),
                                                            .dcrValue = int16_t(dcr),
                                                            .count = double(c.samples),
                                                            .periodLength = 2000,
                                                            .symmetric = true});
            const auto sim = SimulateStage(*table, StageTiming{c.atrValue, 8e6, 1}, q.stage, {false, false, {0, 0}});
            if (std::abs(sim->rms - 5) < bestGap)
                bestGap = std::abs(sim->rms - 5), best = dcr;
        }
        QCOMPARE(c.dcrValue, best);
    }
}

void TestDesign::shownColumnsAgainstTheirDefinitions_data()
{
    QTest::addColumn<double>("target");
    QTest::addColumn<double>("pwm"); // the band holds this one register
    QTest::addColumn<int>("hold");
    QTest::addColumn<int>("dcr");
    QTest::addColumn<StageParams>("stage");
    const StageParams start{12, 1, 0.02, 1e-4, 10, 0};
    QTest::newRow("ATRHL 3846, N 321, 32 kHz") << 50.0 << 32000.0 << 1 << 4095 << start;
    QTest::newRow("ATRHL 3696, N 201, DCRHL 3950, 2 mH / 10 uF, R_L 0.3")
        << 50.0 << 20000.0 << 1 << 3950 << StageParams{12, 1, 2e-3, 1e-5, 10, 0.3};
    QTest::newRow("ATRHL 3896, N 21, 500 Hz held 2, 24 V, turns 2")
        << 500.0 << 40000.0 << 2 << 4000 << StageParams{24, 2, 1e-3, 4.7e-6, 8, 0.1};
}

void TestDesign::shownColumnsAgainstTheirDefinitions()
{
    QFETCH(double, target);
    QFETCH(double, pwm);
    QFETCH(int, hold);
    QFETCH(int, dcr);
    QFETCH(StageParams, stage);
    DesignQuery q = query(target, pwm, pwm, 0, hold);
    q.dcrValue = dcr;
    q.stage = stage;
    const auto answer = DesignSearch(q);
    QVERIFY(answer.ok());
    QCOMPARE(int(answer->candidates.size()), 1);
    const DesignCandidate &c = answer->candidates.front();
    QCOMPARE(c.errorPpm, 0.0);
    const auto table = BuildSampleTable(TableInputs{.atrValue = int16_t(c.atrValue),
                                                    .dcrValue = int16_t(dcr),
                                                    .count = double(c.samples),
                                                    .periodLength = 2000,
                                                    .symmetric = true});
    QVERIFY(table.ok());

    const Series series = outputSeries(*table, c.atrValue, 8e6, hold, stage);
    QVERIFY2(
        std::abs(c.thdPercent - series.thdPercent) <= 1e-6 * series.thdPercent,
        qPrintable(QStringLiteral("%1 against %2").arg(c.thdPercent, 0, 'g', 12).arg(series.thdPercent, 0, 'g', 12)));
    QVERIFY2(std::abs(c.h3Db - series.h3Db) <= 1e-6,
             qPrintable(QStringLiteral("%1 against %2").arg(c.h3Db, 0, 'g', 12).arg(series.h3Db, 0, 'g', 12)));

    // The ripple: the largest of the constant-duty steady states over the widths played.
    const double T = (4096 - c.atrValue) / 8e6;
    std::set<int> widths;
    for (std::size_t j = 0; j + 1 < table->size(); ++j)
        widths.insert((*table)[j] - c.atrValue);
    double ripple = 0;
    for (const int w : widths)
        ripple = std::max(ripple, constantDutyRipple(stage, T, w / 8e6, stage.busVolts * stage.turns));
    QVERIFY2(std::abs(c.ripplePeakToPeak - ripple) <= 1e-4 * ripple,
             qPrintable(QStringLiteral("%1 against %2").arg(c.ripplePeakToPeak, 0, 'g', 12).arg(ripple, 0, 'g', 12)));

    // Validity: (N - 2 repeats) 100 / N over entries 0 .. H, H = round-even((N - 1) / 2).
    const int n = c.samples;
    const int H = int(std::nearbyint((n - 1) / 2.0));
    std::set<int> distinct;
    for (int i = 0; i <= H; ++i)
        distinct.insert((*table)[std::size_t(i)]);
    const int repeats = H + 1 - int(distinct.size());
    QCOMPARE(c.validityPercent, (n - 2.0 * repeats) * 100 / n);
    // Plausible: a duty of 25 to 75 %, a sample interval of 10 or more, the period of 2000.
    const double duty = std::round((dcr - c.atrValue) * 100.0 / (4096 - c.atrValue) * 100) / 100;
    const double interval = std::round((dcr - c.atrValue) / double(n - 1) * 100) / 100;
    QCOMPARE(c.plausible, duty >= 25 && duty <= 75 && interval >= 10);
    QCOMPARE(c.dutyLevels, 4096 - c.atrValue);
    QCOMPARE(c.audible, pwm < 20000);
}

void TestDesign::workBeyondTheLimitIsRefused()
{
    // 0.0002 Hz with K 1000 and a tolerance of 100 %: thousands of candidates of 65 million
    // PWM periods each. Refused before any is simulated, saying how big it would be.
    DesignQuery q = query(0.0002, 0, INFINITY, 1e6, 1000);
    const auto refused = DesignSearch(q);
    QVERIFY(!refused.ok());
    QVERIFY2(refused.failure().detail.contains(QStringLiteral("candidates")), qPrintable(refused.failure().detail));
    QVERIFY(refused.failure().detail.contains(QStringLiteral("narrow the tolerance or the PWM band")));
    // A limit just above the work a small search takes lets it run.
    q = query(50, 16000, 32000, 100, 1);
    const auto small = DesignSearch(q);
    QVERIFY(small.ok());
    QVERIFY(small->simulatedPeriods > 0);
    q.workLimit = small->simulatedPeriods / 100;
    QVERIFY(!DesignSearch(q).ok());
}

// The same candidates as uncorrected, each ranked by the THD of its corrected table (the
// Fourier series of its pulse train through H(jw)), its uncorrected THD the search's own
// without the correction.
void TestDesign::correctedSearch()
{
    DesignQuery q = query(50, 16000, 32000, 100, 1);
    const auto plain = DesignSearch(q);
    QVERIFY(plain.ok());
    q.correct = true;
    const auto corrected = DesignSearch(q);
    QVERIFY(corrected.ok());
    QCOMPARE(corrected->candidates.size(), plain->candidates.size());
    QCOMPARE(corrected->uncorrectable, 0);
    double previous = 0;
    for (const DesignCandidate &c : corrected->candidates) {
        const auto same = std::find_if(plain->candidates.begin(), plain->candidates.end(), [&](const auto &p) {
            return p.atrValue == c.atrValue && p.samples == c.samples;
        });
        QVERIFY(same != plain->candidates.end());
        QCOMPARE(c.uncorrectedThdPercent, same->thdPercent);
        QCOMPARE(int(c.correctedTable.size()), c.samples);
        const Series series = outputSeries(c.correctedTable, c.atrValue, q.counterHz, q.hold, q.stage);
        QVERIFY2(std::abs(c.thdPercent - series.thdPercent) <= 1e-5 * series.thdPercent,
                 qPrintable(QStringLiteral("%1/%2: %3 against %4")
                                .arg(c.atrValue)
                                .arg(c.samples)
                                .arg(c.thdPercent)
                                .arg(series.thdPercent)));
        QVERIFY(std::abs(c.h3Db - series.h3Db) <= 0.01);
        QVERIFY(c.thdPercent < c.uncorrectedThdPercent);
        QVERIFY(c.thdPercent >= previous);
        previous = c.thdPercent;
    }
}

// The corrections count in the work: a limit of 1e7 periods, which the nine uncorrected
// candidates fit (some 1e6 with their shown rows) but not their corrections (each about as
// long as 1e7 periods' simulations), refuses the corrected search, saying so.
void TestDesign::correctionsBeyondTheLimitAreRefused()
{
    DesignQuery q = query(50, 16000, 32000, 100, 1);
    q.workLimit = 1e7;
    const auto plain = DesignSearch(q);
    QVERIFY(plain.ok());
    QCOMPARE(plain->candidates.size(), std::size_t(9));
    q.correct = true;
    const auto refused = DesignSearch(q);
    QVERIFY(!refused.ok());
    QCOMPARE(refused.failure().fault, Fault::CountOutOfRange);
    QVERIFY2(refused.failure().detail.contains(QStringLiteral("correct and simulate")),
             qPrintable(refused.failure().detail));
    QVERIFY(refused.failure().detail.contains(QStringLiteral("rank the tables uncorrected")));
}

// 444 Hz around 16 kHz, N 19, through a bridge with 1 us of dead time: some tables' diode
// patterns keep latching either way and cannot be corrected. They are counted and left
// out, the rest ranked; every candidate is one or the other.
void TestDesign::uncorrectableTablesAreLeftOut()
{
    DesignQuery q = query(4000.0 / 9, 15000, 17000, 20000, 1);
    q.stage = StageParams{12, 1, 2e-3, 10e-6, 10, 0, 1e-6};
    const auto plain = DesignSearch(q);
    QVERIFY(plain.ok());
    q.correct = true;
    const auto corrected = DesignSearch(q);
    QVERIFY(corrected.ok());
    QVERIFY(corrected->uncorrectable > 0);
    QVERIFY2(corrected->uncorrectableWhy.contains(QStringLiteral("did not settle")),
             qPrintable(corrected->uncorrectableWhy));
    QCOMPARE(corrected->withinTolerance + corrected->uncorrectable, plain->withinTolerance);
    QCOMPARE(int(corrected->candidates.size()), corrected->withinTolerance);
}

QTEST_APPLESS_MAIN(TestDesign)
#include "tst_design.moc"
