// The register panel's arithmetic: the below-half limit, the duty percentage and its label,
// the sample interval and the output frequency.
#include "core/registers.h"

#include <QTest>

using namespace vantrel::registers;

// Checks the register panel's free functions against fixed values, with no widget and no state
// carried from one check to the next. Qt Test calls each _data slot first to fill a table, then
// runs the slot of the same name once for every row. Columns are fetched by name and type, so a
// renamed or retyped column must change in both slots. Where a function may return no value, the
// test maps that to a marker the rows can hold: -1 for a limit, an empty string for a text.
class TestRegisters : public QObject {
    Q_OBJECT
private slots:
    void belowHalfLimit_data();
    void belowHalfLimit();
    void dutyPercent_data();
    void dutyPercent();
    void sampleInterval_data();
    void sampleInterval();
    void outputFrequency_data();
    void outputFrequency();
    void frequencyCeiling();
};

void TestRegisters::belowHalfLimit_data()
{
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<int>("expected"); // -1: the limit does not apply

    // The half is taken exactly: 2047.5 for 0..4095, and the middle rounds ties to even.
    QTest::newRow("min 0: 2047 kept") << 0 << 2047 << true << -1;
    // The limit can apply without moving the position: 2048 lies above 2047.5, so the result is
    // 2048 and not -1.
    QTest::newRow("min 0: 2048 is the middle") << 0 << 2048 << true << 2048;
    QTest::newRow("min 0: 3000 -> 2048") << 0 << 3000 << true << 2048;
    QTest::newRow("min 0: top -> 2048") << 0 << 4095 << true << 2048;
    QTest::newRow("min 1: 2047 kept") << 1 << 2047 << true << -1;
    // Here the half is whole, (1 + 4095) / 2 = 2048, and a position equal to it already counts as
    // limited.
    QTest::newRow("min 1: 2048 -> 2048") << 1 << 2048 << true << 2048;
    QTest::newRow("min 2: 2048 kept") << 2 << 2048 << true << -1;
    QTest::newRow("min 2: 2049 -> 2048 (2048.5 to even)") << 2 << 2049 << true << 2048;
    QTest::newRow("min 1000: 2547 kept") << 1000 << 2547 << true << -1;
    QTest::newRow("min 1000: 2548 -> 2548") << 1000 << 2548 << true << 2548;
    QTest::newRow("min 1000: top -> 2548") << 1000 << 4095 << true << 2548;
    QTest::newRow("unticked: top kept") << 0 << 4095 << false << -1;
}

void TestRegisters::belowHalfLimit()
{
    QFETCH(int, minimum);
    QFETCH(int, position);
    QFETCH(bool, ticked);
    QFETCH(int, expected);
    // No row expects a negative limit, so -1 cannot be mistaken for a real one.
    const auto limited = dutyLimit(position, minimum, kRegisterTop, ticked);
    QCOMPARE(limited.value_or(-1), expected);
}

void TestRegisters::dutyPercent_data()
{
    QTest::addColumn<int>("atr");
    QTest::addColumn<int>("dcr");
    QTest::addColumn<float>("percent");
    QTest::addColumn<QString>("label");

    // The pulse DCRHL - ATRHL ticks of a period of 4096 - ATRHL ticks, worked out by hand.
    QTest::newRow("2048 of 4096 ticks") << 0 << 2048 << 50.0f << "50%";
    QTest::newRow("2047 of 4095") << 1 << 2048 << 49.99f << "49.99%";
    QTest::newRow("2046 of 4094") << 2 << 2048 << 49.98f << "49.98%";
    QTest::newRow("1548 of 3096") << 1000 << 2548 << 50.0f << "50%";
    QTest::newRow("2047 of 4096") << 0 << 2047 << 49.98f << "49.98%";
    QTest::newRow("start-up registers: 4095 of 4096") << 0 << 4095 << 99.98f << "99.98%";
    QTest::newRow("no pulse") << 0 << 0 << 0.0f << "0%";
    QTest::newRow("one eighth: 1 of 8") << 4088 << 4089 << 12.5f << "12.5%";
    QTest::newRow("exactly 25: 1024 of 4096") << 0 << 1024 << 25.0f << "25%";
    QTest::newRow("1023 of 4096") << 0 << 1023 << 24.98f << "24.98%";
    QTest::newRow("255 of 256") << 3840 << 4095 << 99.61f << "99.61%";
    QTest::newRow("ceiling: 2 of 3") << 4093 << 4095 << 66.67f << "66.67%";
    // A negative pulse is not clamped to 0: 100 * -1000 / 1096 = -91.24.
    QTest::newRow("duty below frequency: -1000 of 1096") << 3000 << 2000 << -91.24f << "-91.24%";
}

void TestRegisters::dutyPercent()
{
    QFETCH(int, atr);
    QFETCH(int, dcr);
    QFETCH(float, percent);
    QFETCH(QString, label);
    const float stored = dutyPercentFor(int16_t(atr), int16_t(dcr));
    // The float comparison is relative, about 1 part in 100000, so the stored value must itself be
    // rounded to two decimals: an unrounded 49.9878 would fail against 49.99.
    QCOMPARE(stored, percent);
    QCOMPARE(dutyLabelText(stored), label);
    // The comparison is strict: the row with both registers at 0 expects false.
    QCOMPARE(dutyBelowFrequency(atr, dcr), dcr < atr);
}

void TestRegisters::sampleInterval_data()
{
    QTest::addColumn<int>("atr");
    QTest::addColumn<int>("dcr");
    QTest::addColumn<double>("count");
    QTest::addColumn<QString>("expected"); // empty: the box keeps its text

    QTest::newRow("start-up") << 0 << 4095 << 21.0 << "204.75";
    QTest::newRow("three samples") << 0 << 4095 << 3.0 << "2047.50";
    QTest::newRow("frequency above duty") << 3000 << 2000 << 21.0 << "-50.00";
    // 4095 / (2.5 - 1) = 2730; rounding the count first would give 4095.00 or 2047.50.
    QTest::newRow("unrounded count 2.5") << 0 << 4095 << 2.5 << "2730.00";
    // The divisor is count - 1, which is 0 here and negative in the two rows below.
    QTest::newRow("count 1 keeps the text") << 0 << 4095 << 1.0 << "";
    QTest::newRow("count 0 keeps the text") << 0 << 4095 << 0.0 << "";
    QTest::newRow("negative count keeps the text") << 0 << 4095 << -5.0 << "";
    // Trailing zeros stay in this text, while the duty label drops them.
    QTest::newRow("exactly 10") << 0 << 200 << 21.0 << "10.00";
}

void TestRegisters::sampleInterval()
{
    QFETCH(int, atr);
    QFETCH(int, dcr);
    QFETCH(double, count);
    QFETCH(QString, expected);
    // DCRHL comes before ATRHL here, the reverse of dutyPercentFor; both are int16_t, so a swap
    // would compile and flip the sign.
    QCOMPARE(sampleIntervalText(int16_t(dcr), int16_t(atr), count).value_or(QString()), expected);
}

void TestRegisters::outputFrequency_data()
{
    QTest::addColumn<double>("counter");
    QTest::addColumn<int>("atr");
    QTest::addColumn<QString>("expected");

    // A period of 4096 - ATRHL counter ticks.
    QTest::newRow("ceiling 4093: 3 ticks") << 8e6 << 4093 << "2666666.67";
    // 8e6 / 4096 is exactly 1953.125, and the tie goes up to .13, not to the even .12.
    QTest::newRow("register 0: 4096 ticks") << 8e6 << 0 << "1953.13";
    QTest::newRow("register 1000: 3096 ticks") << 8e6 << 1000 << "2583.98";
    QTest::newRow("register F00: 256 ticks") << 8e6 << 3840 << "31250.00";
    QTest::newRow("no counter number") << 0.0 << 1000 << "0.00";
}

void TestRegisters::outputFrequency()
{
    QFETCH(double, counter);
    QFETCH(int, atr);
    QFETCH(QString, expected);
    QCOMPARE(outputFrequencyText(counter, int16_t(atr)), expected);
}

// Position 4093 leaves a period of 3 ticks; higher positions are pulled back to it, lower ones
// pass unchanged.
void TestRegisters::frequencyCeiling()
{
    QCOMPARE(frequencyPosition(4093), 4093);
    QCOMPARE(frequencyPosition(4094), 4093);
    QCOMPARE(frequencyPosition(4095), 4093);
    QCOMPARE(frequencyPosition(0), 0);
}

QTEST_GUILESS_MAIN(TestRegisters)
#include "tst_registers.moc"
