// The corrected table (core/correction.h) from the table to the corrected entries, on one
// core: goals at most 0.5 s up to N 1001 and at most 5 s at N 32767. 2 mH / 10 uF / 10 ohm,
// 8 MHz, DCRHL 4095.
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
        QTest::newRow("3596/161, 16 kHz") << 3596 << 161;
        QTest::newRow("3846/321, 32 kHz") << 3846 << 321;
        QTest::newRow("3596/1001") << 3596 << 1001;
        QTest::newRow("0/32767") << 0 << 32767;
        QTest::newRow("3000/32767") << 3000 << 32767;
        QTest::newRow("4000/32767") << 4000 << 32767;
    }
    void correct()
    {
        QFETCH(int, atr);
        QFETCH(int, count);
        const SampleTable table = *BuildSampleTable(TableInputs{.atrValue = int16_t(atr),
                                                                .dcrValue = 4095,
                                                                .count = double(count),
                                                                .periodLength = 2000,
                                                                .symmetric = true});
        StageParams params = defaultStageParams();
        params.inductance = 2e-3;
        params.capacitance = 10e-6;
        params.load = 10;
        const CorrectionInputs in{.table = table,
                                  .dcrValue = 4095,
                                  .timing = {.atrValue = atr, .counterHz = 8e6, .hold = 1},
                                  .params = params};
        QBENCHMARK
        {
            const auto corrected = CorrectTable(in);
            QVERIFY(corrected);
        }
    }
};

QTEST_APPLESS_MAIN(BenchCorrection)
#include "bench_correction.moc"
