// The corrected table against the steady state written here from the definitions: the pulse
// train's Fourier series over the whole sine period, pulse by pulse in long double, times the
// filter's transfer function from its impedances. The goals hold on that; the stage's own
// solver and a time-stepped bridge (bridgemodel.h) give the same figures as second opinions.

#include "bridgemodel.h"

#include "core/correction.h"
#include "core/sampletable.h"
#include "core/stage.h"

#include <QTest>

#include <cmath>
#include <complex>

using namespace vantrel;

namespace {

using LComplex = std::complex<long double>;
constexpr long double kPi = 3.141592653589793238462643383279502884L;
constexpr int kOrders = 49;

StageParams stageOf(double inductance, double capacitance, double load)
{
    StageParams p = defaultStageParams();
    p.inductance = inductance;
    p.capacitance = capacitance;
    p.load = load;
    p.winding = 0;
    return p;
}

// v_out / v_in of the ladder: series R_L + j w L into C parallel to R.
LComplex transferOf(const StageParams &p, long double w)
{
    const LComplex j(0, 1);
    const LComplex shunt = (long double)p.load / (1.0L + j * w * (long double)p.load * (long double)p.capacitance);
    const LComplex series = (long double)p.winding + j * w * (long double)p.inductance;
    return shunt / (series + shunt);
}

struct Spectrum {
    std::vector<double> peak; // peak volts of harmonics 1 .. 49, [h - 1]
    double fundamental() const { return peak[0]; }
    double db(int h) const { return 20 * std::log10(peak[std::size_t(h - 1)] / peak[0]); }
    double worstDb() const
    {
        double worst = -1000;
        for (int h = 2; h <= kOrders; ++h)
            if (peak[std::size_t(h - 1)] > 0)
                worst = std::max(worst, db(h));
        return worst;
    }
    double thd50Percent() const
    {
        long double rest = 0;
        for (int h = 2; h <= kOrders; ++h)
            rest += (long double)peak[std::size_t(h - 1)] * peak[std::size_t(h - 1)];
        return double(100 * std::sqrt(rest) / peak[0]);
    }
};

// Every pulse of the sine period: entry j in PWM periods j K .. j K + K - 1 of the first half
// wave, from the period's start for (entry - ATRHL) ticks; the second half wave the same,
// negated. c_h = (1 / T_s) sum s V n (e^{-j w a} - e^{-j w b}) / (j w); peak = 2 |c_h H|.
Spectrum spectrumOf(const SampleTable &table, int atr, double counterHz, int hold, const StageParams &p)
{
    const long double tick = 1.0L / counterHz;
    const long double T = (4096 - atr) * tick;
    const int entries = int(table.size()) - 1;
    const long double Ts = 2.0L * entries * hold * T;
    const long double height = (long double)p.busVolts * p.turns;
    Spectrum s;
    for (int h = 1; h <= kOrders; ++h) {
        const long double w = 2 * kPi * h / Ts;
        LComplex sum(0, 0);
        for (int half = 0; half < 2; ++half)
            for (int j = 0; j < entries; ++j)
                for (int k = 0; k < hold; ++k) {
                    const long double a = (half * entries * hold + (long double)j * hold + k) * T;
                    const long double b = a + (table[std::size_t(j)] - atr) * tick;
                    const LComplex e = std::polar(1.0L, -w * a) - std::polar(1.0L, -w * b);
                    sum += (half ? -height : height) * e;
                }
        const LComplex c = sum / (LComplex(0, w) * Ts);
        s.peak.push_back(double(2 * std::abs(c * transferOf(p, w))));
    }
    return s;
}

SampleTable tableOf(int atr, int dcr, int samples, bool symmetric)
{
    const auto t = BuildSampleTable(TableInputs{.atrValue = int16_t(atr),
                                                .dcrValue = int16_t(dcr),
                                                .count = SampleCount(samples),
                                                .periodLength = 2000,
                                                .symmetric = symmetric});
    return t ? *t : SampleTable{};
}

} // namespace

class TestCorrection : public QObject {
    Q_OBJECT

private slots:
    void goals_data();
    void goals();
    void secondOpinions();
    void awayFromItsLoad_data();
    void awayFromItsLoad();
    void deterministic();
    void refusals_data();
    void refusals();
};

void TestCorrection::goals_data()
{
    QTest::addColumn<int>("atr");
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("hold");
    QTest::addColumn<bool>("symmetric");
    QTest::addColumn<double>("h3Db");    // at most
    QTest::addColumn<double>("worstDb"); // every harmonic 3 .. 49 at most
    QTest::addColumn<double>("thd");     // THD 2-50 at most, percent

    // 16 kHz and 32 kHz PWM at 8 MHz, 2 mH / 10 uF / 10 ohm: the corrected table's goals.
    QTest::newRow("3596/161 symmetric") << 3596 << 161 << 1 << true << -95.0 << -90.0 << 0.005;
    QTest::newRow("3596/161 plain") << 3596 << 161 << 1 << false << -95.0 << -90.0 << 0.005;
    QTest::newRow("3846/321 symmetric") << 3846 << 321 << 1 << true << -95.0 << -90.0 << 0.003;
    // Each entry held for 3 periods: the hold's own sum weights the harmonics (0.51 % before).
    QTest::newRow("3596/55 hold 3") << 3596 << 55 << 3 << true << -85.0 << -75.0 << 0.04;
    // 20 entries for 24 harmonics: the images of the entry rate at 39 and 41 (-34 dB) stay
    // whatever the widths; the rest falls (THD 2-50 5.46 % before, h3 -28 dB).
    QTest::newRow("2000/21") << 2000 << 21 << 1 << true << -75.0 << -30.0 << 4.0;
}

void TestCorrection::goals()
{
    QFETCH(int, atr);
    QFETCH(int, samples);
    QFETCH(int, hold);
    QFETCH(bool, symmetric);
    QFETCH(double, h3Db);
    QFETCH(double, worstDb);
    QFETCH(double, thd);
    const StageParams p = stageOf(2e-3, 10e-6, 10);
    const SampleTable plain = tableOf(atr, 4095, samples, symmetric);
    QVERIFY(!plain.empty());
    const StageTiming timing{.atrValue = atr, .counterHz = 8e6, .hold = hold};
    const auto corrected = CorrectTable({.table = plain, .dcrValue = 4095, .timing = timing, .params = p});
    QVERIFY2(corrected, qPrintable(corrected ? QString() : corrected.failure().detail));
    const SampleTable &table = corrected->entries;
    QCOMPARE(table.size(), plain.size());
    QCOMPARE(table.back(), plain.back());
    for (const int16_t v : table)
        QVERIFY(v >= atr && v <= 4095);

    const Spectrum before = spectrumOf(plain, atr, 8e6, hold, p);
    const Spectrum after = spectrumOf(table, atr, 8e6, hold, p);
    qInfo("%d/%d K %d: h3 %.2f -> %.2f dB, worst %.2f -> %.2f dB, THD 2-50 %.5f -> %.5f %%, fundamental %+.2e", atr,
          samples, hold, before.db(3), after.db(3), before.worstDb(), after.worstDb(), before.thd50Percent(),
          after.thd50Percent(), after.fundamental() / before.fundamental() - 1);
    QVERIFY(std::abs(after.fundamental() / before.fundamental() - 1) <= 1e-4);
    QVERIFY2(after.db(3) <= h3Db, qPrintable(QString::number(after.db(3))));
    QVERIFY2(after.worstDb() <= worstDb, qPrintable(QString::number(after.worstDb())));
    QVERIFY2(after.thd50Percent() <= thd, qPrintable(QString::number(after.thd50Percent())));
    // The even harmonics are 0 for every table: the half waves are each other's negative.
    QVERIFY(after.peak[1] < 1e-12 * after.fundamental());
}

// The stage's own steady state and a bridge stepped tick by tick agree with the series on
// the corrected table's figures.
void TestCorrection::secondOpinions()
{
    const int atr = 3596;
    const StageParams p = stageOf(2e-3, 10e-6, 10);
    const StageTiming timing{.atrValue = atr, .counterHz = 8e6, .hold = 1};
    const SampleTable plain = tableOf(atr, 4095, 161, true);
    const auto corrected = CorrectTable({.table = plain, .dcrValue = 4095, .timing = timing, .params = p});
    QVERIFY(corrected);
    const Spectrum series = spectrumOf(corrected->entries, atr, 8e6, 1, p);

    const auto stage = SimulateStage(corrected->entries, timing, p,
                                     StageWants{.harmonics = true, .waveform = false, .spectrum = {0, 0}});
    QVERIFY(stage);
    QVERIFY(std::abs(stage->fundamental / series.fundamental() - 1) < 1e-9);
    QVERIFY(std::abs(stage->thd50Percent / series.thd50Percent() - 1) < 1e-4);
    QVERIFY(std::abs(stage->harmonics[2] - series.peak[2]) < 1e-6 * series.fundamental());

    bridgemodel::Playback play{.entries = {}, .atr = atr, .counterHz = 8e6, .hold = 1};
    play.entries.assign(corrected->entries.begin(), corrected->entries.end() - 1);
    const bridgemodel::Bridge bridge{.busVolts = p.busVolts,
                                     .turns = p.turns,
                                     .inductance = p.inductance,
                                     .capacitance = p.capacitance,
                                     .load = p.load,
                                     .winding = p.winding,
                                     .deadTime = 0,
                                     .diodeDrop = 0,
                                     .switchDrop = 0};
    const bridgemodel::Figures stepped = bridgemodel::simulate(bridge, play);
    QVERIFY(stepped.settled);
    QVERIFY(std::abs(stepped.fundamental / series.fundamental() - 1) < 1e-7);
    // THD 2-50 of about 3e-5 from harmonics near 1e-6 of the fundamental: the stepping agrees
    // to a few parts in a thousand of that.
    QVERIFY2(std::abs(stepped.thd50Percent / series.thd50Percent() - 1) < 1e-2,
             qPrintable(QStringLiteral("%1 %2").arg(stepped.thd50Percent).arg(series.thd50Percent())));
}

void TestCorrection::awayFromItsLoad_data()
{
    QTest::addColumn<double>("load");
    QTest::addColumn<double>("capacitance");
    QTest::newRow("half the load") << 5.0 << 10e-6;
    QTest::newRow("double the load") << 20.0 << 10e-6;
    QTest::newRow("twice the capacitance") << 10.0 << 20e-6;
}

// Made for 10 ohm, played into another filter: still far cleaner than the samples of a sine.
void TestCorrection::awayFromItsLoad()
{
    QFETCH(double, load);
    QFETCH(double, capacitance);
    const int atr = 3596;
    const StageTiming timing{.atrValue = atr, .counterHz = 8e6, .hold = 1};
    const SampleTable plain = tableOf(atr, 4095, 161, true);
    const auto corrected =
        CorrectTable({.table = plain, .dcrValue = 4095, .timing = timing, .params = stageOf(2e-3, 10e-6, 10)});
    QVERIFY(corrected);
    const StageParams other = stageOf(2e-3, capacitance, load);
    const double before = spectrumOf(plain, atr, 8e6, 1, other).thd50Percent();
    const double after = spectrumOf(corrected->entries, atr, 8e6, 1, other).thd50Percent();
    qInfo("THD 2-50 %.5f -> %.5f %%", before, after);
    QVERIFY(after < before / 10);
}

void TestCorrection::deterministic()
{
    const int atr = 3846;
    const StageTiming timing{.atrValue = atr, .counterHz = 8e6, .hold = 1};
    const CorrectionInputs in{.table = tableOf(atr, 4000, 321, false),
                              .dcrValue = 4000,
                              .timing = timing,
                              .params = stageOf(2e-3, 10e-6, 10)};
    const auto first = CorrectTable(in);
    const auto second = CorrectTable(in);
    QVERIFY(first && second);
    QCOMPARE(first->entries, second->entries);
    QVERIFY(first->entries != in.table);
}

void TestCorrection::refusals_data()
{
    QTest::addColumn<int>("atr");
    QTest::addColumn<int>("dcr");
    QTest::addColumn<int>("samples");
    QTest::addColumn<double>("load");
    QTest::newRow("duty register at the frequency register") << 3596 << 3596 << 161 << 10.0;
    QTest::newRow("two entries") << 3596 << 4095 << 2 << 10.0;
    QTest::newRow("load of 0") << 3596 << 4095 << 161 << 0.0;
}

void TestCorrection::refusals()
{
    QFETCH(int, atr);
    QFETCH(int, dcr);
    QFETCH(int, samples);
    QFETCH(double, load);
    SampleTable table(static_cast<std::size_t>(samples), int16_t(atr));
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = int16_t(atr + (dcr - atr) * std::sin(double(i) * 3.14159 / double(samples - 1)));
    const auto corrected = CorrectTable({.table = table,
                                         .dcrValue = dcr,
                                         .timing = {.atrValue = atr, .counterHz = 8e6, .hold = 1},
                                         .params = stageOf(2e-3, 10e-6, load)});
    QVERIFY(!corrected);
    QVERIFY(!corrected.failure().detail.isEmpty());
}

QTEST_APPLESS_MAIN(TestCorrection)
#include "tst_correction.moc"
