// The PWM stage's steady state at its largest, N = 32767 (65,532 PWM periods: goal at most
// 50 ms of work on one core), with and without the waveform kept; one line of the spectrum
// costs N - 1 terms, measured for the report's 1024 lines; and the frequency design at
// 8 MHz, 50 Hz, PWM from 16 kHz (goal: well under a second), and the searches at the work
// limit's edge: each answers or is refused within a second or two; the design with each
// candidate's table corrected (goal: under a second on all processors); and --simulate
// --json at N 32767 with holds of 1 to 1000 periods an entry.
// Measure in a Release build: bench_stage -median 9

#include "core/design.h"
#include "core/sampletable.h"
#include "core/stage.h"
#include "output/stagereport.h"

#include <QTest>

using namespace vantrel;

namespace {

SampleTable tableOf(int atr, int count)
{
    return *BuildSampleTable(TableInputs{
        .atrValue = int16_t(atr), .dcrValue = 4095, .count = double(count), .periodLength = 2000, .symmetric = true});
}

const StageParams kStage{12, 1, 0.02, 1e-4, 10, 0};

} // namespace

Q_DECLARE_METATYPE(StageParams)

class BenchStage : public QObject {
    Q_OBJECT
private slots:
    void steadyState_data()
    {
        QTest::addColumn<int>("atr");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("harmonics");
        QTest::addColumn<bool>("waveform");
        QTest::addColumn<int>("lines");
        QTest::newRow("N 32767, figures only") << 0 << 32767 << false << false << 0;
        QTest::newRow("N 32767, harmonics, peak, staircase, waveform") << 0 << 32767 << true << true << 0;
        QTest::newRow("N 32767, all that and 1024 spectrum lines") << 0 << 32767 << true << true << 1024;
        QTest::newRow("N 161 at 16 kHz, everything, every line to 3.5 f_pwm") << 3596 << 161 << true << true << 4096;
    }
    void steadyState()
    {
        QFETCH(int, atr);
        QFETCH(int, count);
        QFETCH(bool, harmonics);
        QFETCH(bool, waveform);
        QFETCH(int, lines);
        const SampleTable table = tableOf(atr, count);
        const StageTiming timing{atr, 8e6, 1};
        const double pwm = 8e6 / (4096 - atr);
        double thd = 0;
        QBENCHMARK
        {
            const auto r =
                SimulateStage(table, timing, kStage,
                              StageWants{.harmonics = harmonics, .waveform = waveform, .spectrum = {3.5 * pwm, lines}});
            thd = r->thdPercent;
        }
        QVERIFY(thd > 0);
    }

    // What --simulate prints at N 32767, as text and as JSON (goal: the text at most twice
    // the JSON's time), and the spectrum each asks for alone: the five largest sidebands of
    // the 1024 lines planned, against computing those lines.
    void simulateReport_data()
    {
        QTest::addColumn<int>("atr");
        QTest::addColumn<bool>("json");
        QTest::newRow("N 32767, text") << 0 << false;
        QTest::newRow("N 32767, JSON") << 0 << true;
        QTest::newRow("N 32767 at 16 kHz, text") << 3596 << false;
        QTest::newRow("N 32767 at 16 kHz, JSON") << 3596 << true;
    }
    void simulateReport()
    {
        QFETCH(int, atr);
        QFETCH(bool, json);
        const TableInputs table{
            .atrValue = int16_t(atr), .dcrValue = 4095, .count = 32767, .periodLength = 2000, .symmetric = true};
        const SimulateRequest request{.table = table,
                                      .timing = StageTiming{atr, 8e6, 1},
                                      .params = StageParams{12, 1, 2e-3, 10e-6, 10, 0},
                                      .targetRms = std::nullopt,
                                      .json = json,
                                      .correct = false};
        qsizetype size = 0;
        QBENCHMARK
        {
            size = SimulateOutput(request)->size();
        }
        QVERIFY(size > 0);
    }
    void largestSidebands_data()
    {
        QTest::addColumn<int>("largest");
        QTest::newRow("the 1024 lines planned") << 0;
        QTest::newRow("their five largest sidebands") << 5;
    }
    void largestSidebands()
    {
        QFETCH(int, largest);
        const SampleTable table = tableOf(0, 32767);
        const double pwm = 8e6 / 4096;
        std::size_t lines = 0;
        QBENCHMARK
        {
            const auto r =
                SimulateStage(table, StageTiming{0, 8e6, 1}, StageParams{12, 1, 2e-3, 10e-6, 10, 0},
                              StageWants{.harmonics = true, .waveform = false, .spectrum = {3.5 * pwm, 1024, largest}});
            lines = r->spectrum.size();
        }
        QVERIFY(lines > 0);
    }

    // The corners of the accepted inputs at N 32767, K 1 (goal: at most 100 ms each, with the
    // harmonics, peak and staircase; before the ripple's energy was taken from the deviation
    // state, a 1e-4 ohm load took 20 s, a 1 Hz counter 5 s and a 1 pH / 1 fF filter did not end).
    void corners_data()
    {
        QTest::addColumn<double>("counter");
        QTest::addColumn<StageParams>("params");
        const auto with = [](auto member, double value) {
            StageParams p{12, 1, 2e-3, 10e-6, 10, 0};
            p.*member = value;
            return p;
        };
        QTest::newRow("2 mH 10 uF 10 ohm") << 8e6 << StageParams{12, 1, 2e-3, 10e-6, 10, 0};
        QTest::newRow("L 1e-12 H") << 8e6 << with(&StageParams::inductance, 1e-12);
        QTest::newRow("L 1e3 H") << 8e6 << with(&StageParams::inductance, 1e3);
        QTest::newRow("C 1e-15 F") << 8e6 << with(&StageParams::capacitance, 1e-15);
        QTest::newRow("C 1e3 F") << 8e6 << with(&StageParams::capacitance, 1e3);
        QTest::newRow("load 1e-6 ohm") << 8e6 << with(&StageParams::load, 1e-6);
        QTest::newRow("load 1e9 ohm") << 8e6 << with(&StageParams::load, 1e9);
        QTest::newRow("winding 1e-6 ohm") << 8e6 << with(&StageParams::winding, 1e-6);
        QTest::newRow("winding 1e9 ohm") << 8e6 << with(&StageParams::winding, 1e9);
        QTest::newRow("counter 1 Hz") << 1.0 << StageParams{12, 1, 2e-3, 10e-6, 10, 0};
        QTest::newRow("counter 1e12 Hz") << 1e12 << StageParams{12, 1, 2e-3, 10e-6, 10, 0};
        QTest::newRow("1 pH 1 fF") << 8e6 << StageParams{12, 1, 1e-12, 1e-15, 10, 0};
        QTest::newRow("1 pH 1 fF, load 1e-6, winding 1e-6") << 8e6 << StageParams{12, 1, 1e-12, 1e-15, 1e-6, 1e-6};
        QTest::newRow("1 pH 1 fF, load 1e9") << 8e6 << StageParams{12, 1, 1e-12, 1e-15, 1e9, 0};
        QTest::newRow("1e3 H 1e3 F, load 1e9") << 8e6 << StageParams{12, 1, 1e3, 1e3, 1e9, 0};
        QTest::newRow("1e3 H 1e-15 F, load 1e-6") << 8e6 << StageParams{12, 1, 1e3, 1e-15, 1e-6, 0};
        QTest::newRow("1e-12 H 1e3 F, load 1e-6") << 8e6 << StageParams{12, 1, 1e-12, 1e3, 1e-6, 0};
        QTest::newRow("1e-12 H 1e3 F, load 1e9, counter 1 Hz") << 1.0 << StageParams{12, 1, 1e-12, 1e3, 1e9, 0};
    }
    void corners()
    {
        QFETCH(double, counter);
        QFETCH(StageParams, params);
        const SampleTable table = tableOf(0, 32767);
        const StageTiming timing{0, counter, 1};
        double thd = 0;
        QBENCHMARK
        {
            const auto r = SimulateStage(table, timing, params,
                                         StageWants{.harmonics = true, .waveform = false, .spectrum = {0, 0}});
            thd = r->thdPercent;
        }
        QVERIFY(std::isfinite(thd));
    }

    // vantrel-gen --simulate --json --samples 32767 with the defaults (2 mH 10 uF 10 ohm,
    // 1953 Hz PWM) at holds of 1 to 1000 periods an entry, and --target-rms 6 at K 100: an
    // entry's K periods are taken whole, so the hold costs little beyond K 1's time.
    void simulateHeld_data()
    {
        QTest::addColumn<int>("hold");
        QTest::addColumn<double>("target");
        for (const int K : {1, 10, 100, 1000})
            QTest::addRow("K %d", K) << K << -1.0;
        QTest::newRow("K 100, target RMS 6") << 100 << 6.0;
    }
    void simulateHeld()
    {
        QFETCH(int, hold);
        QFETCH(double, target);
        const SimulateRequest request{
            .table =
                TableInputs{.atrValue = 0, .dcrValue = 4095, .count = 32767, .periodLength = 2000, .symmetric = true},
            .timing = StageTiming{0, 8e6, hold},
            .params = StageParams{12, 1, 2e-3, 10e-6, 10, 0},
            .targetRms = target < 0 ? std::nullopt : std::optional<double>(target),
            .json = true,
            .correct = false};
        qsizetype bytes = 0;
        QBENCHMARK
        {
            bytes = SimulateOutput(request)->size();
        }
        QVERIFY(bytes > 0);
    }

    // The bridge's --simulate --json with a 1 us dead time: N 32767 at K 100 (1953 Hz PWM),
    // and N 321 at K 1000 at 32 kHz. Runs of equal PWM periods are taken whole in the
    // source's spectrum; the state, the ripple and the peaks are still stepped period by period.
    void simulateBridgeHeld_data()
    {
        QTest::addColumn<int>("atr");
        QTest::addColumn<int>("samples");
        QTest::addColumn<int>("hold");
        QTest::newRow("N 32767, K 100") << 0 << 32767 << 100;
        QTest::newRow("ATRHL 3846, N 321, K 1000") << 3846 << 321 << 1000;
    }
    void simulateBridgeHeld()
    {
        QFETCH(int, atr);
        QFETCH(int, samples);
        QFETCH(int, hold);
        StageParams params{12, 1, 2e-3, 10e-6, 10, 0};
        params.deadTime = 1e-6;
        const SimulateRequest request{.table = TableInputs{.atrValue = int16_t(atr),
                                                           .dcrValue = 4095,
                                                           .count = double(samples),
                                                           .periodLength = 2000,
                                                           .symmetric = true},
                                      .timing = StageTiming{atr, 8e6, hold},
                                      .params = params,
                                      .targetRms = std::nullopt,
                                      .json = true,
                                      .correct = false};
        qsizetype bytes = 0;
        QBENCHMARK
        {
            bytes = SimulateOutput(request)->size();
        }
        QVERIFY(bytes > 0);
    }

    // The search alone (FindDutyForRms, goal at K 100: at most 50 ms on one core): some 30
    // tables of N 32767 differing in their entries only, the widths' forms made once.
    void rmsSearch_data()
    {
        QTest::addColumn<int>("hold");
        for (const int K : {1, 100, 1000})
            QTest::addRow("K %d, target RMS 6", K) << K;
    }
    void rmsSearch()
    {
        QFETCH(int, hold);
        const TableInputs base{
            .atrValue = 0, .dcrValue = 4095, .count = 32767, .periodLength = 2000, .symmetric = true};
        int dcr = 0;
        QBENCHMARK
        {
            dcr = FindDutyForRms(base, StageTiming{0, 8e6, hold}, StageParams{12, 1, 2e-3, 10e-6, 10, 0}, 6)->dcrValue;
        }
        QVERIFY(dcr > 0);
    }

    void design()
    {
        const DesignQuery q{.targetHz = 50,
                            .counterHz = 8e6,
                            .hold = 1,
                            .pwmMinHz = 16000,
                            .pwmMaxHz = std::numeric_limits<double>::infinity(),
                            .tolerancePpm = 100,
                            .dcrValue = 4095,
                            .periodLength = 2000,
                            .symmetric = true,
                            .count = 10,
                            .stage = kStage};
        int rows = 0;
        QBENCHMARK
        {
            rows = int(RunDesign(q)->candidates.size());
        }
        QCOMPARE(rows, 10);
    }

    // The design with each candidate's table corrected for the stage (--design --correct, the
    // window's 校正数表), 2 mH / 10 uF / 10 ohm, 8 MHz: the corrections on the processors'
    // threads (goal: under a second, as the uncorrected design at the work limit's edge).
    void designCorrected_data()
    {
        QTest::addColumn<double>("pwmMin");
        QTest::addColumn<double>("pwmMax");
        QTest::addColumn<double>("deadTime");
        QTest::addColumn<double>("cpu");
        QTest::addColumn<int>("rows");
        const double none = std::numeric_limits<double>::infinity();
        QTest::newRow("50 Hz from 20 kHz, 12 candidates") << 20000.0 << none << 0.0 << 0.0 << 10;
        QTest::newRow("50 Hz, 16 to 32 kHz, dead time 1 us") << 16000.0 << 32000.0 << 1e-6 << 0.0 << 9;
        // Within the work limit by a little: 17 candidates (up to 50 kHz) are refused.
        QTest::newRow("50 Hz, 16 to 45 kHz, 16 MHz CPU, 15 candidates") << 16000.0 << 45000.0 << 0.0 << 16e6 << 10;
    }
    void designCorrected()
    {
        QFETCH(double, pwmMin);
        QFETCH(double, pwmMax);
        QFETCH(double, deadTime);
        QFETCH(double, cpu);
        QFETCH(int, rows);
        StageParams stage = defaultStageParams();
        stage.deadTime = deadTime;
        const DesignQuery q{.targetHz = 50,
                            .counterHz = 8e6,
                            .hold = 1,
                            .pwmMinHz = pwmMin,
                            .pwmMaxHz = pwmMax,
                            .tolerancePpm = 100,
                            .dcrValue = 4095,
                            .periodLength = 2000,
                            .symmetric = true,
                            .count = 10,
                            .stage = stage,
                            .dutyRule = DutyRule::Percentage,
                            .dutyPercent = 99.98,
                            .budget = DesignBudget{.cpuHz = cpu},
                            .correct = true};
        int shown = 0;
        QBENCHMARK
        {
            const auto answer = RunDesign(q);
            QVERIFY2(answer, qPrintable(answer ? QString() : answer.failure().detail));
            shown = int(answer->candidates.size());
        }
        QCOMPARE(shown, rows);
    }

    // Queries that simulated for minutes: thousands of candidates of up to 65 million PWM
    // periods each. Beyond the limit they are refused before any simulation; just within it
    // they are answered.
    void designAtTheWorkLimit_data()
    {
        QTest::addColumn<double>("target");
        QTest::addColumn<int>("hold");
        QTest::addColumn<double>("pwmMax");
        QTest::addColumn<double>("tolerance");
        QTest::addColumn<bool>("answered");
        const double none = std::numeric_limits<double>::infinity();
        QTest::newRow("0.0002 Hz, K 1000, 1e6 ppm: refused") << 0.0002 << 1000 << none << 1e6 << false;
        QTest::newRow("0.03 Hz, K 1000, 1e6 ppm: refused") << 0.03 << 1000 << none << 1e6 << false;
        QTest::newRow("0.03 Hz, K 1000, 1e6 ppm, PWM up to 2.5 kHz") << 0.03 << 1000 << 2500.0 << 1e6 << true;
        QTest::newRow("1 Hz, K 1, 1e6 ppm, PWM up to 20 kHz") << 1.0 << 1 << 20000.0 << 1e6 << true;
    }
    void designAtTheWorkLimit()
    {
        QFETCH(double, target);
        QFETCH(int, hold);
        QFETCH(double, pwmMax);
        QFETCH(double, tolerance);
        QFETCH(bool, answered);
        const DesignQuery q{.targetHz = target,
                            .counterHz = 8e6,
                            .hold = hold,
                            .pwmMinHz = 0,
                            .pwmMaxHz = pwmMax,
                            .tolerancePpm = tolerance,
                            .dcrValue = 4095,
                            .periodLength = 2000,
                            .symmetric = true,
                            .count = 10,
                            .stage = kStage};
        bool ok = false;
        QBENCHMARK_ONCE
        {
            ok = RunDesign(q).ok();
        }
        QCOMPARE(ok, answered);
    }
};

QTEST_APPLESS_MAIN(BenchStage)
#include "bench_stage.moc"
