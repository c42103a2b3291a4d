// The PWM stage through its filter against an independent computation written here from
// the definitions: the pulse train's Fourier series, pulse by pulse in long double, times the
// filter's transfer function from its impedances, summed until the tail is below 1e-9 of
// the peak. The waveform, RMS, harmonics, phase, THD and peak must agree to 1e-6. Besides:
// the timer's formulas as a table, and the refusals.

#include "core/defaults.h"
#include "core/harmonics.h"
#include "core/sampletable.h"
#include "core/stage.h"
#include "core/timer.h"

#include <QTest>

#include <cmath>
#include <complex>
#include <numbers>

using namespace vantrel;

namespace {

using LComplex = std::complex<long double>;
constexpr long double kPi = 3.141592653589793238462643383279502884L;

struct Case {
    int atr;
    int dcr;
    int samples;
    int hold;
    bool symmetric;
    double counterHz;
    StageParams params;
};

// v_out / v_in of the ladder: series R_L + j w L into C parallel to R.
LComplex transferOf(const StageParams &p, long double w)
{
    const LComplex j(0, 1);
    const LComplex shunt = (long double)p.load / (1.0L + j * w * (long double)p.load * (long double)p.capacitance);
    const LComplex series = (long double)p.winding + j * w * (long double)p.inductance;
    return shunt / (series + shunt);
}

// The source as a list of pulses over one sine period: start and length in seconds, height.
struct Pulse {
    long double start;
    long double length;
    long double height;
};

struct Reference {
    long double sinePeriod = 0;
    std::vector<LComplex> lines; // output coefficient c_h for h = 1 .. H (two-sided, so v = sum 2 Re(c_h e^{jwt}))
    long double rmsSquared = 0;  // sum of 2 |c_h|^2
};

std::vector<Pulse> pulsesOf(const Case &c, const SampleTable &table)
{
    const long double P = 4096 - c.atr;
    const long double T = P / (long double)c.counterHz;
    const long double height = (long double)c.params.busVolts * (long double)c.params.turns;
    std::vector<Pulse> pulses;
    const int entries = int(table.size()) - 1;
    long long k = 0;
    for (int half = 0; half < 2; ++half)
        for (int j = 0; j < entries; ++j)
            for (int m = 0; m < c.hold; ++m, ++k) {
                long double ticks = table[std::size_t(j)] - c.atr;
                ticks = std::clamp(ticks, 0.0L, P);
                pulses.push_back({(long double)k * T, ticks / (long double)c.counterHz, half == 0 ? height : -height});
            }
    return pulses;
}

// c_h = H(j w_h) (1 / T_s) sum over pulses of height * (integral of e^{-j w_h t} over the
// pulse), every order (the even ones too) up to `carriers` carrier bands and a half. Pulse
// by pulse, the phases e^{-j w_h t} step from order to order by one product, taken afresh
// from polar() every 256 orders.
Reference referenceOf(const Case &c, const SampleTable &table, int carriers)
{
    const auto pulses = pulsesOf(c, table);
    const long double T = (long double)(4096 - c.atr) / (long double)c.counterHz;
    Reference r;
    r.sinePeriod = T * (long double)pulses.size();
    const long long perCarrier = (long long)pulses.size();
    const long long highest = perCarrier * carriers + perCarrier / 2;
    std::vector<LComplex> sums(std::size_t(highest + 1), LComplex(0, 0));
    const long double w1 = 2 * kPi / r.sinePeriod;
    for (const Pulse &p : pulses) {
        if (p.length == 0)
            continue;
        const LComplex step0 = std::polar(1.0L, -w1 * p.start);
        const LComplex step1 = std::polar(1.0L, -w1 * (p.start + p.length));
        LComplex e0;
        LComplex e1;
        for (long long h = 1; h <= highest; ++h) {
            if (h % 256 == 1) {
                e0 = std::polar(1.0L, -w1 * (long double)h * p.start);
                e1 = std::polar(1.0L, -w1 * (long double)h * (p.start + p.length));
            } else {
                e0 *= step0;
                e1 *= step1;
            }
            sums[std::size_t(h)] += p.height * (e0 - e1) / (long double)h;
        }
    }
    r.lines.assign(std::size_t(highest + 1), LComplex(0, 0));
    for (long long h = 1; h <= highest; ++h) {
        const long double w = w1 * (long double)h;
        // sum / (j w_1) then / T_s: the 1 / h is in the sums.
        const LComplex line = transferOf(c.params, w) * sums[std::size_t(h)] / LComplex(0, w1) / r.sinePeriod;
        r.lines[std::size_t(h)] = line;
        r.rmsSquared += 2 * std::norm(line);
    }
    return r;
}

long double seriesAt(const Reference &r, long double t)
{
    const long double phase1 = 2 * kPi * t / r.sinePeriod;
    const LComplex step = std::polar(1.0L, phase1);
    LComplex z;
    long double v = 0;
    for (std::size_t h = 1; h < r.lines.size(); ++h) {
        z = h % 256 == 1 ? std::polar(1.0L, phase1 * (long double)h) : z * step;
        v += 2 * (r.lines[h] * z).real();
    }
    return v;
}

SampleTable tableOf(const Case &c)
{
    const auto table = BuildSampleTable(TableInputs{.atrValue = int16_t(c.atr),
                                                    .dcrValue = int16_t(c.dcr),
                                                    .count = double(c.samples),
                                                    .periodLength = 2000,
                                                    .symmetric = c.symmetric});
    return *table;
}

StageParams startupStage()
{
    namespace d = defaults;
    return {d::kBusVolts, d::kTurns, d::kInductance, d::kCapacitance, d::kLoad, d::kWinding};
}

} // namespace

Q_DECLARE_METATYPE(Case)
Q_DECLARE_METATYPE(StageParams)

class TestStage : public QObject {
    Q_OBJECT
private slots:
    void timerFormulas_data();
    void timerFormulas();
    void againstFourierSeries_data();
    void againstFourierSeries();
    void spectrumLinesAgainstFourierSeries();
    void largestSidebandsAgainstFourierSeries_data();
    void largestSidebandsAgainstFourierSeries();
    void staircaseThdAgainstAveragedSource();
    void largestTableIsQuick();
    void longHoldKeepsNoWaveform();
    void refusals_data();
    void refusals();
};

void TestStage::timerFormulas_data()
{
    QTest::addColumn<double>("counter");
    QTest::addColumn<int>("atr");
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("hold");
    QTest::addColumn<int>("dcr");

    QTest::newRow("start-up: 8 MHz, ATRHL 0, N 21") << 8e6 << 0 << 21 << 1 << 4095;
    QTest::newRow("16 kHz, 50 Hz: ATRHL 3596, N 161") << 8e6 << 3596 << 161 << 1 << 4095;
    QTest::newRow("20 kHz, 50 Hz: ATRHL 3696, N 201") << 8e6 << 3696 << 201 << 1 << 4095;
    QTest::newRow("held twice: ATRHL 3596, N 81") << 8e6 << 3596 << 81 << 2 << 3800;
    QTest::newRow("top register: ATRHL 4093, N 3, K 1000") << 16e6 << 4093 << 3 << 1000 << 4094;
    QTest::newRow("largest count, 1 Hz counter") << 1.0 << 17 << 32767 << 7 << 17;
}

void TestStage::timerFormulas()
{
    QFETCH(double, counter);
    QFETCH(int, atr);
    QFETCH(int, samples);
    QFETCH(int, hold);
    QFETCH(int, dcr);
    // One PWM period is 4096 - ATRHL ticks; the pulse DCRHL - ATRHL; f_sine = f_pwm / (K 2 (N - 1)).
    QCOMPARE(timer::periodTicks(atr), 4096 - atr);
    QCOMPARE(timer::pulseTicks(atr, dcr), dcr - atr);
    const long double pwm = (long double)counter / (4096 - atr);
    const long double sine = pwm / ((long double)hold * 2 * (samples - 1));
    QVERIFY(std::abs(timer::pwmFrequency(counter, atr) - pwm) <= 1e-15L * pwm);
    QVERIFY(std::abs(timer::sineFrequency(counter, atr, samples, hold) - sine) <= 1e-15L * sine);
}

void TestStage::againstFourierSeries_data()
{
    QTest::addColumn<Case>("c");
    QTest::addColumn<int>("carriers"); // carrier bands summed by the reference

    const StageParams inverterFilter{12, 1, 2e-3, 10e-6, 10, 0};
    QTest::newRow("start-up table, start-up filter") << Case{0, 4095, 21, 1, true, 8e6, startupStage()} << 400;
    QTest::newRow("16 kHz 50 Hz: ATRHL 3596, N 161, 2 mH 10 uF 10 ohm")
        << Case{3596, 4095, 161, 1, true, 8e6, inverterFilter} << 120;
    QTest::newRow("plain table, held 3 periods, winding 0.5 ohm, turns 2.5")
        << Case{3000, 3900, 31, 3, false, 4e6, StageParams{24, 2.5, 5e-3, 47e-6, 22, 0.5}} << 200;
    QTest::newRow("overdamped: 1 ohm load")
        << Case{2048, 4000, 41, 1, true, 8e6, StageParams{12, 1, 0.02, 1e-4, 1, 0}} << 200;
    QTest::newRow("critically damped: Q 0.5")
        << Case{2048, 4000, 41, 1, true, 8e6, StageParams{12, 1, 0.02, 1e-4, 7.0710678118654755, 0}} << 200;
    // 2.67 MHz PWM, a 667 kHz sine into a 1.13 kHz corner: the output is 3e-6 of the source.
    QTest::newRow("output far below the source: ATRHL 4093, N 3")
        << Case{4093, 4095, 3, 1, true, 8e6, startupStage()} << 2000;
    QTest::newRow("plain table dips below ATRHL, pulses clamp at 0")
        << Case{100, 4095, 701, 1, false, 8e6, StageParams{12, 1, 0.1, 1e-3, 10, 0}} << 10;
}

void TestStage::againstFourierSeries()
{
    QFETCH(Case, c);
    QFETCH(int, carriers);
    const SampleTable table = tableOf(c);
    const auto sim = SimulateStage(table, StageTiming{c.atr, c.counterHz, c.hold}, c.params,
                                   StageWants{.harmonics = true, .waveform = true, .spectrum = {0, 0}});
    QVERIFY2(sim.ok(), qPrintable(sim.ok() ? QString() : sim.failure().detail));
    const Reference ref = referenceOf(c, table, carriers);

    const long double fundamental = 2 * std::abs(ref.lines[1]);
    const double tol = 1e-6 * double(fundamental);
    QCOMPARE(sim->pwmPeriods, 2 * (c.samples - 1) * c.hold);
    QVERIFY(std::abs(sim->sineFrequency - double(1 / ref.sinePeriod)) <= 1e-12 * sim->sineFrequency);
    QVERIFY2(std::abs(sim->fundamental - double(fundamental)) <= tol,
             qPrintable(QStringLiteral("%1 against %2").arg(sim->fundamental).arg(double(fundamental))));
    QVERIFY(std::abs(sim->fundamentalRms - double(fundamental / std::sqrt(2.0L))) <= tol);
    // v_1 = A sin(w t + phase) = A cos(w t + phase - 90 degrees) and c_1 = A/2 e^{j(phase - 90)}.
    const long double phase = std::arg(ref.lines[1]) * 180 / kPi + 90;
    const double phaseGap = std::remainder(sim->phaseDegrees - double(phase), 360.0);
    QVERIFY2(std::abs(phaseGap) <= 1e-6, qPrintable(QString::number(phaseGap)));

    const long double rms = std::sqrt(ref.rmsSquared);
    QVERIFY2(std::abs(sim->rms - double(rms)) <= tol,
             qPrintable(QStringLiteral("%1 against %2").arg(sim->rms, 0, 'g', 12).arg(double(rms), 0, 'g', 12)));
    QCOMPARE(int(sim->harmonics.size()), 50);
    long double rest50 = 0;
    for (int h = 1; h <= 50; ++h) {
        const long double a = 2 * std::abs(ref.lines[std::size_t(h)]);
        QVERIFY2(
            std::abs(sim->harmonics[std::size_t(h - 1)] - double(a)) <= tol,
            qPrintable(QStringLiteral("harmonic %1: %2 against %3").arg(h).arg(sim->harmonics[h - 1]).arg(double(a))));
        if (h > 1)
            rest50 += a * a;
    }
    // THD from the exact RMS: the reference's sum is that of the lines it summed.
    const long double v1 = fundamental / std::sqrt(2.0L);
    const long double thd = 100 * std::sqrt(std::max(0.0L, ref.rmsSquared - v1 * v1)) / v1;
    const long double thd50 = 100 * std::sqrt(rest50) / fundamental;
    QVERIFY2(std::abs(sim->thdPercent - double(thd)) <= 1e-6 * double(thd) + 1e-7,
             qPrintable(QStringLiteral("%1 against %2").arg(sim->thdPercent, 0, 'g', 12).arg(double(thd), 0, 'g', 12)));
    QVERIFY(std::abs(sim->thd50Percent - double(thd50)) <= 1e-6 * double(thd50) + 1e-9);

    // The waveform: at each PWM period's start and just inside each pulse's end, in both
    // half waves, and at the odd places between.
    const double T = sim->periodSeconds;
    std::vector<double> times;
    const int step = std::max(1, sim->pwmPeriods / 23);
    for (int k = 0; k < sim->pwmPeriods; k += step) {
        const double pulse = sim->periods[std::size_t(k)].pulseSeconds;
        times.push_back(k * T);
        times.push_back(k * T + 0.37 * pulse);
        times.push_back(k * T + pulse + 0.5 * (T - pulse));
    }
    long double largest = 0;
    for (const double t : times) {
        const long double expected = seriesAt(ref, t);
        largest = std::max(largest, std::abs(expected));
        const double got = OutputAt(*sim, c.params, t);
        QVERIFY2(std::abs(got - double(expected)) <= tol,
                 qPrintable(QStringLiteral("v(%1 s) = %2, series %3")
                                .arg(t)
                                .arg(got, 0, 'g', 12)
                                .arg(double(expected), 0, 'g', 12)));
    }
    // Evenly spaced samples over a stretch that crosses the half wave and the period's end.
    const double Ts = 1 / sim->sineFrequency;
    const double from = 0.45 * Ts;
    const double to = 1.3 * Ts;
    const std::vector<double> samples = OutputSamples(*sim, c.params, from, to, 11);
    QCOMPARE(int(samples.size()), 11);
    for (int k = 0; k < 11; ++k) {
        const double t = from + (to - from) * k / 10;
        QVERIFY2(std::abs(samples[std::size_t(k)] - double(seriesAt(ref, t))) <= tol, qPrintable(QString::number(k)));
    }
    // The stored period starts are the waveform too.
    QVERIFY(std::abs(sim->periods[std::size_t(step)].voltage - double(seriesAt(ref, step * T))) <= tol);

    // The peak: no sampled value of the series lies above it, and a dense sampling around
    // the crest comes within the sampling's own error.
    QVERIFY(sim->peak >= double(largest) - tol);
    long double dense = 0;
    const double crest = std::fmod((90 - sim->phaseDegrees) / 360.0 + 1.0, 1.0) / sim->sineFrequency;
    const int crestPeriod = int(crest / T);
    for (int k = crestPeriod - 3; k <= crestPeriod + 3; ++k)
        for (int s = 0; s < 200; ++s)
            dense = std::max(dense, std::abs(seriesAt(ref, (k + s / 200.0) * T)));
    QVERIFY2(sim->peak >= double(dense) - tol && sim->peak <= double(dense) * (1 + 1e-4) + tol,
             qPrintable(
                 QStringLiteral("peak %1, dense series %2").arg(sim->peak, 0, 'g', 12).arg(double(dense), 0, 'g', 12)));
}

void TestStage::spectrumLinesAgainstFourierSeries()
{
    const Case c{3596, 4095, 161, 1, true, 8e6, StageParams{12, 1, 2e-3, 10e-6, 10, 0}};
    const SampleTable table = tableOf(c);
    const Reference ref = referenceOf(c, table, 4);
    const double pwm = timer::pwmFrequency(c.counterHz, c.atr);
    // Everything up to 3.5 f_pwm fits the budget: every odd line, baseband and sidebands.
    const auto all = SimulateStage(table, StageTiming{c.atr, c.counterHz, c.hold}, c.params,
                                   StageWants{.harmonics = false, .waveform = false, .spectrum = {3.5 * pwm, 4096}});
    QVERIFY(all.ok());
    const int M = 2 * (c.samples - 1);
    QCOMPARE(int(all->spectrum.size()), (int(3.5 * M) + 1) / 2);
    for (const SpectrumLine &line : all->spectrum) {
        QVERIFY(line.order % 2 == 1);
        const long double a = 2 * std::abs(ref.lines[std::size_t(line.order)]);
        QVERIFY2(std::abs(line.peakVolts - double(a)) <= 1e-9 * 12 + 1e-7 * double(a),
                 qPrintable(QStringLiteral("order %1").arg(line.order)));
        QCOMPARE(line.carrier * M + line.offset, line.order);
        QVERIFY(std::abs(line.offset) <= M / 2);
        QVERIFY(std::abs(line.frequency - line.order * all->sineFrequency) <= 1e-9 * line.frequency);
    }
    // The even lines the series holds are 0: the source is half-wave antisymmetric.
    for (int h = 2; h < 3 * M; h += 2)
        QVERIFY(std::abs(ref.lines[std::size_t(h)]) < 1e-12L);

    // A budget too small for every line: the baseband, then blocks around each carrier,
    // each line still exact.
    const auto some = SimulateStage(table, StageTiming{c.atr, c.counterHz, c.hold}, c.params,
                                    StageWants{.harmonics = false, .waveform = false, .spectrum = {3.5 * pwm, 100}});
    QVERIFY(some.ok());
    QVERIFY(some->spectrum.size() <= 100);
    QVERIFY(some->spectrum.front().order == 1);
    for (int m = 1; m <= 3; ++m) {
        const auto at = std::find_if(some->spectrum.begin(), some->spectrum.end(),
                                     [&](const SpectrumLine &l) { return l.order == m * M + 1; });
        QVERIFY2(at != some->spectrum.end(), qPrintable(QStringLiteral("sideband m = %1").arg(m)));
        QCOMPARE(at->carrier, m);
        QCOMPARE(at->offset, 1);
        QVERIFY(std::abs(at->peakVolts - double(2 * std::abs(ref.lines[std::size_t(m * M + 1)]))) <= 1e-9);
    }
    for (std::size_t k = 1; k < some->spectrum.size(); ++k)
        QVERIFY(some->spectrum[k].order > some->spectrum[k - 1].order);
}

void TestStage::largestSidebandsAgainstFourierSeries_data()
{
    QTest::addColumn<Case>("c");

    const StageParams inverterFilter{12, 1, 2e-3, 10e-6, 10, 0};
    QTest::newRow("16 kHz 50 Hz: ATRHL 3596, N 161") << Case{3596, 4095, 161, 1, true, 8e6, inverterFilter};
    QTest::newRow("plain table, held 3 periods, winding 0.5 ohm")
        << Case{3000, 3900, 31, 3, false, 4e6, StageParams{24, 2.5, 5e-3, 47e-6, 22, 0.5}};
    QTest::newRow("overdamped: 1 ohm load") << Case{2048, 4000, 41, 1, true, 8e6, StageParams{12, 1, 0.02, 1e-4, 1, 0}};
    QTest::newRow("resonance near f_pwm: wide clusters")
        << Case{0, 2600, 101, 1, true, 8e6, StageParams{12, 1, 1e-4, 2e-5, 50, 0}};
    QTest::newRow("plain table dips below ATRHL") << Case{100, 4095, 201, 2, false, 8e6, startupStage()};
    QTest::newRow("seven lines: N 3") << Case{4093, 4095, 3, 1, true, 8e6, startupStage()};
}

void TestStage::largestSidebandsAgainstFourierSeries()
{
    // The five largest carrier sidebands up to 3.5 f_pwm, where the budget plans every line,
    // against the series' own five largest: the same orders in the same order, and the
    // ripple's energy (RMS^2 - V1_rms^2), the bound the search stops by, at least the sum of
    // every line's peak^2 / 2 the series holds above the fundamental.
    QFETCH(Case, c);
    const SampleTable table = tableOf(c);
    const Reference ref = referenceOf(c, table, 4);
    const double pwm = timer::pwmFrequency(c.counterHz, c.atr);
    const auto sim = SimulateStage(table, StageTiming{c.atr, c.counterHz, c.hold}, c.params,
                                   StageWants{.harmonics = true, .waveform = false, .spectrum = {3.5 * pwm, 4096, 5}});
    QVERIFY(sim.ok());
    const long long MK = 2LL * (c.samples - 1) * c.hold;
    const long long highest = (long long)std::floor(3.5 * double(MK));
    QVERIFY(highest < (long long)ref.lines.size());
    struct Line {
        long long order;
        long double peak;
    };
    std::vector<Line> series;
    long double energy = 0;
    for (long long h = 3; h < (long long)ref.lines.size(); h += 2)
        energy += 2 * std::norm(ref.lines[std::size_t(h)]);
    for (long long h = MK / 2 + 1; h <= highest; h += 2)
        if ((h + MK / 2) / MK >= 1)
            series.push_back({h, 2 * std::abs(ref.lines[std::size_t(h)])});
    std::stable_sort(series.begin(), series.end(), [](const Line &x, const Line &y) { return x.peak > y.peak; });
    series.resize(std::min<std::size_t>(5, series.size()));
    std::sort(series.begin(), series.end(), [](const Line &x, const Line &y) { return x.order < y.order; });

    const double ripple = sim->rms * sim->rms - sim->fundamentalRms * sim->fundamentalRms;
    QVERIFY2(double(energy) <= ripple * (1 + 1e-6) + 1e-12 * sim->rms * sim->rms,
             qPrintable(QStringLiteral("lines %1 V^2, ripple %2 V^2").arg(double(energy)).arg(ripple)));
    QCOMPARE(sim->spectrum.size(), series.size());
    for (std::size_t k = 0; k < series.size(); ++k) {
        const SpectrumLine &line = sim->spectrum[k];
        QCOMPARE((long long)line.order, series[k].order);
        QVERIFY(line.carrier >= 1);
        QCOMPARE((long long)line.carrier * MK + line.offset, (long long)line.order);
        QVERIFY2(std::abs(line.peakVolts - double(series[k].peak)) <= 1e-7 * double(series[k].peak) + 1e-12,
                 qPrintable(QStringLiteral("order %1: %2 V against %3 V")
                                .arg(line.order)
                                .arg(line.peakVolts, 0, 'g', 12)
                                .arg(double(series[k].peak), 0, 'g', 12)));
    }
}

void TestStage::staircaseThdAgainstAveragedSource()
{
    // The staircase the table describes: each PWM period's average held over the whole
    // period. Its output through the same filter, as a Fourier series of its own.
    const Case c{3596, 4095, 161, 1, true, 8e6, StageParams{12, 1, 2e-3, 10e-6, 10, 0}};
    const SampleTable table = tableOf(c);
    const auto sim = SimulateStage(table, StageTiming{c.atr, c.counterHz, c.hold}, c.params,
                                   StageWants{.harmonics = true, .waveform = false, .spectrum = {0, 0}});
    QVERIFY(sim.ok());
    Case stairs = c;
    auto pulses = pulsesOf(c, table);
    const long double P = 4096 - c.atr;
    const long double T = P / (long double)c.counterHz;
    for (Pulse &p : pulses) {
        p.height *= p.length / T;
        p.length = T;
    }
    const long double Ts = T * (long double)pulses.size();
    long double squares = 0;
    long double v1 = 0;
    for (long long h = 1; h <= 320 * 60; h += 2) {
        const long double w = 2 * kPi * (long double)h / Ts;
        LComplex sum(0, 0);
        for (const Pulse &p : pulses)
            sum += p.height * (std::polar(1.0L, -w * p.start) - std::polar(1.0L, -w * (p.start + p.length)))
                / LComplex(0, w);
        const LComplex line = transferOf(stairs.params, w) * sum / Ts;
        squares += 2 * std::norm(line);
        if (h == 1)
            v1 = std::sqrt(2.0L) * std::abs(line);
    }
    const long double thd = 100 * std::sqrt(squares - v1 * v1) / v1;
    QVERIFY2(std::abs(sim->staircaseThdPercent - double(thd)) <= 1e-5 * double(thd),
             qPrintable(QStringLiteral("%1 against %2").arg(sim->staircaseThdPercent).arg(double(thd))));
    // The pulses' placement, not the table, makes most of this setting's distortion.
    QVERIFY(sim->staircaseThdPercent < 0.2 * sim->thdPercent);
}

void TestStage::largestTableIsQuick()
{
    // Not a timing test (bench/bench_stage measures it): the largest table must give
    // finite figures, a waveform of every PWM period, and the antisymmetric second half.
    const Case c{0, 4095, 32767, 1, true, 8e6, startupStage()};
    const SampleTable table = tableOf(c);
    const auto sim = SimulateStage(table, StageTiming{c.atr, c.counterHz, c.hold}, c.params,
                                   StageWants{.harmonics = true, .waveform = true, .spectrum = {0, 0}});
    QVERIFY(sim.ok());
    QCOMPARE(sim->pwmPeriods, 65532);
    QCOMPARE(int(sim->periods.size()), 65532);
    QVERIFY(std::isfinite(sim->thdPercent) && std::isfinite(sim->peak));
    for (int k = 0; k < 32766; k += 997)
        QCOMPARE(sim->periods[std::size_t(k + 32766)].voltage, -sim->periods[std::size_t(k)].voltage);
}

void TestStage::longHoldKeepsNoWaveform()
{
    // 2 * 2100 * 1000 PWM periods: more than a waveform may hold (32 bytes each), so it is
    // refused; the figures come without it, stepping through every period.
    const Case c{3000, 4095, 2101, 1000, true, 8e6, startupStage()};
    const SampleTable table = tableOf(c);
    const StageTiming timing{c.atr, c.counterHz, c.hold};
    QVERIFY(2LL * 2100 * 1000 > kWaveformPeriodsMaximum);
    QVERIFY(!SimulateStage(table, timing, c.params, StageWants{false, true, {0, 0}}).ok());
    const auto figures = SimulateStage(table, timing, c.params, StageWants{false, false, {0, 0}});
    QVERIFY(figures.ok());
    QCOMPARE(figures->pwmPeriods, 4200000);
    QVERIFY(figures->periods.empty());
    // At 1.7 mHz the filter passes the fundamental whole and the pulses' placement is a
    // phase of 1e-7 degrees: the fundamental is the staircase's, V (dcr - atr) / (4096 - atr)
    // times the table's own A_1 (the harmonic analysis of the table).
    const double expected = 12.0 * 1095 / 1096 * TablePurity(table, c.atr, c.dcr)->fundamental;
    QVERIFY2(
        std::abs(figures->fundamental - expected) < 1e-6 * expected,
        qPrintable(QStringLiteral("%1 against %2").arg(figures->fundamental, 0, 'g', 12).arg(expected, 0, 'g', 12)));
}

void TestStage::refusals_data()
{
    QTest::addColumn<StageParams>("params");
    QTest::addColumn<int>("atr");
    QTest::addColumn<double>("counter");
    QTest::addColumn<int>("hold");
    QTest::addColumn<QString>("named"); // empty: accepted

    const StageParams ok = startupStage();
    const auto with = [&](auto member, double value) {
        StageParams p = ok;
        p.*member = value;
        return p;
    };
    QTest::newRow("start-up values") << ok << 0 << 8e6 << 1 << QString();
    QTest::newRow("winding 0 is a perfect inductor") << with(&StageParams::winding, 0) << 0 << 8e6 << 1 << QString();
    QTest::newRow("bus 0") << with(&StageParams::busVolts, 0) << 0 << 8e6 << 1 << "bus";
    QTest::newRow("bus negative") << with(&StageParams::busVolts, -12) << 0 << 8e6 << 1 << "bus";
    QTest::newRow("turns NaN") << with(&StageParams::turns, NAN) << 0 << 8e6 << 1 << "turns";
    QTest::newRow("inductance 0") << with(&StageParams::inductance, 0) << 0 << 8e6 << 1 << "inductance";
    QTest::newRow("inductance 2e3 H") << with(&StageParams::inductance, 2e3) << 0 << 8e6 << 1 << "inductance";
    QTest::newRow("capacitance infinite")
        << with(&StageParams::capacitance, INFINITY) << 0 << 8e6 << 1 << "capacitance";
    QTest::newRow("load negative") << with(&StageParams::load, -1) << 0 << 8e6 << 1 << "load";
    QTest::newRow("load 1e12 ohm") << with(&StageParams::load, 1e12) << 0 << 8e6 << 1 << "load";
    QTest::newRow("winding negative") << with(&StageParams::winding, -0.1) << 0 << 8e6 << 1 << "winding";
    QTest::newRow("ATRHL 4094") << ok << 4094 << 8e6 << 1 << "timing";
    QTest::newRow("counter 0") << ok << 0 << 0.0 << 1 << "timing";
    QTest::newRow("hold 0") << ok << 0 << 8e6 << 0 << "timing";
    QTest::newRow("hold 1001") << ok << 0 << 8e6 << 1001 << "timing";
}

void TestStage::refusals()
{
    QFETCH(StageParams, params);
    QFETCH(int, atr);
    QFETCH(double, counter);
    QFETCH(int, hold);
    QFETCH(QString, named);
    const StageTiming timing{atr, counter, hold};
    const auto fault = StageRefusal(params, timing);
    const auto sim = SimulateStage(tableOf(Case{0, 4095, 21, 1, true, 8e6, params}), timing, params,
                                   StageWants{true, true, {1e5, 10}});
    if (named.isEmpty()) {
        QVERIFY(!fault);
        QVERIFY(sim.ok());
        QVERIFY(std::isfinite(sim->rms) && sim->rms > 0);
    } else {
        QVERIFY(fault);
        QCOMPARE(QString::fromLatin1(fault->parameter), named);
        QVERIFY(!sim.ok());
    }
}

QTEST_APPLESS_MAIN(TestStage)
#include "tst_stage.moc"
