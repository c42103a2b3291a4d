// The corrected table (core/correction.h) from the table to the corrected entries, on one
// core: goals at most 0.5 s up to N 1001 (with dead time as well) and at most 5 s at N 32767.
// 2 mH / 10 uF / 10 ohm, 8 MHz, DCRHL 4095.
// Measure in a Release build: bench_correction -median 3

#include "core/correction.h"
#include "core/sampletable.h"

#include <QTest>

using namespace vantrel;

class BenchCorrection : public QObject {
    Q_OBJECT
private slots:
    void correct_data()
    {
        QTest::addColumn<int>("atr");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("deadTime");
        QTest::newRow("3596/161, 16 kHz") << 3596 << 161 << 0.0;
        QTest::newRow("3846/321, 32 kHz") << 3846 << 321 << 0.0;
        QTest::newRow("3596/1001") << 3596 << 1001 << 0.0;
        QTest::newRow("0/32767") << 0 << 32767 << 0.0;
        QTest::newRow("3000/32767") << 3000 << 32767 << 0.0;
        QTest::newRow("4000/32767") << 4000 << 32767 << 0.0;
        // Through the bridge with 1 us of dead time: the pattern's rounds as well.
        QTest::newRow("3596/161, dead time 1 us") << 3596 << 161 << 1e-6;
        QTest::newRow("3596/1001, dead time 1 us") << 3596 << 1001 << 1e-6;
        QTest::newRow("3596/1001, dead time 3 us") << 3596 << 1001 << 3e-6;
    }
    void correct()
    {
        QFETCH(int, atr);
        QFETCH(int, count);
        QFETCH(double, deadTime);
        const SampleTable table = *BuildSampleTable(TableInputs{.atrValue = int16_t(atr),
                                                                .dcrValue = 4095,
                                                                .count = double(count),
                                                                .periodLength = 2000,
                                                                .symmetric = true});
        StageParams params = defaultStageParams();
        params.inductance = 2e-3;
        params.capacitance = 10e-6;
        params.load = 10;
        params.deadTime = deadTime;
        const CorrectionInputs in{.table = table,
                                  .dcrValue = 4095,
                                  .timing = {.atrValue = atr, .counterHz = 8e6, .hold = 1},
                                  .params = params};
        QBENCHMARK
        {
            const auto corrected = CorrectTable(in);
            QVERIFY2(corrected, qPrintable(corrected ? QString() : corrected.failure().detail));
        }
    }
};

QTEST_APPLESS_MAIN(BenchCorrection)
#include "bench_correction.moc"
