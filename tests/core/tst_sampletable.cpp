// The half-sine table: the worked start-up tables, the small and odd counts, and the
// inputs the table refuses rather than compute nonsense from.

#include "core/sampletable.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace vantrel;

using Entries = QList<int>;

namespace {

// Widens the 16-bit entries to int, so that a built table compares directly with the literal lists
// and with definitionTable.
Entries entriesOf(const SampleTable &table)
{
    Entries out;
    for (int16_t v : table)
        out << int(v);
    return out;
}

// The register values must fit 16 bits, because the casts would otherwise change them silently.
// The refusal rows therefore use ends such as -2000 and 31000, which fit singly and only fail in
// combination.
TableInputs inputs(int atr, int dcr, double count, double period, bool symmetric)
{
    return TableInputs{
        .atrValue = int16_t(atr),
        .dcrValue = int16_t(dcr),
        .count = count,
        .periodLength = period,
        .symmetric = symmetric,
    };
}

// The table as the definition builds it: every entry 0 first, entries 0 to H (symmetric) or
// 0 to L through the sine, then each entry i from M to L a copy of entry K, with L, H, M and
// K rounded from the unrounded count, ties to even.
Entries definitionTable(int atr, int dcr, double N, double X, bool symmetric)
{
    // nearbyint follows the current rounding mode, which by default takes ties to even: 10.5
    // becomes 10 and 11.5 becomes 12.
    const auto even = [](double v) { return int(std::nearbyint(v)); };
    // M is rounded on its own and not taken as H + 1, which matters for even counts. For N = 6, H
    // is 2.5 rounded to 2 and M is 3.5 rounded to 4, so entry 3 belongs to neither half and keeps
    // its initial 0.
    const int L = even(N - 1), H = even((N - 1) / 2), M = even((N - 1) / 2 + 1);
    // Step and angle come from the same functions the table's own tests call, so a comparison with
    // this list checks the choice of indices, the rounding and the copying. The formulas
    // themselves are pinned by sampleStep and angleUsesThreePointOneFour.
    const double step = SampleStep(X, N);
    Entries e(L + 1, 0);
    for (int i = 0; i <= (symmetric ? H : L); ++i)
        e[i] = atr + even((dcr - atr) * std::sin(SampleAngle(i, step, X)));
    if (symmetric)
        for (int i = M; i <= L; ++i) {
            // For N = 2.5 and i = 2, K is -0.5, which rounds to 0, so the last entry copies the
            // first.
            const int K = even(N - 1 - i);
            if (K >= 0 && K <= L)
                e[i] = e[K];
        }
    return e;
}

} // namespace

// The tests build on each other: step and angle are checked against plain numbers first, then
// short tables against literal lists, and then larger or uneven counts against definitionTable or
// the table's own symmetry. The refusals and the extreme counts come last.
class TestSampleTable : public QObject {
    Q_OBJECT

private slots:
    void sampleStep_data();
    void sampleStep();
    void angleUsesThreePointOneFour();

    void workedTables_data();
    void workedTables();

    void unroundedCountMirrorsRoundedIndices();
    void oddAndUnroundedCountsAsDefined_data();
    void oddAndUnroundedCountsAsDefined();
    void symmetricTableIsExactMirror_data();
    void symmetricTableIsExactMirror();
    void plainDipsBelowBaseAt701();

    void refusals_data();
    void refusals();
    void largestCountBuilds();
    void indicesOfHugeCountsSaturate();
};

// The step is X / (N - 1) rounded half up to two decimals. 2001 / 8 is exactly 250.125, so that
// row tells 250.13 from the 250.12 that ties to even would give.
void TestSampleTable::sampleStep_data()
{
    QTest::addColumn<double>("X");
    QTest::addColumn<double>("N");
    QTest::addColumn<double>("step");

    QTest::newRow("2000/20") << 2000.0 << 21.0 << 100.0;
    QTest::newRow("2000/6") << 2000.0 << 7.0 << 333.33;
    QTest::newRow("2000/3") << 2000.0 << 4.0 << 666.67;
    QTest::newRow("2001/8 half rounds up") << 2001.0 << 9.0 << 250.13;
    QTest::newRow("2000/2") << 2000.0 << 3.0 << 1000.0;
    QTest::newRow("2000/700") << 2000.0 << 701.0 << 2.86;
    QTest::newRow("2000/20.5 unrounded N") << 2000.0 << 21.5 << 97.56;
}

void TestSampleTable::sampleStep()
{
    QFETCH(double, X);
    QFETCH(double, N);
    QFETCH(double, step);
    QCOMPARE(SampleStep(X, N), step);
}

void TestSampleTable::angleUsesThreePointOneFour()
{
    // Not pi: the last index of the start-up table sits at 3.14 exactly, the middle at 1.57.
    QCOMPARE(SampleAngle(20, 100, 2000), 20 * 3.14 * 100 / 2000);
    QVERIFY(qFuzzyCompare(SampleAngle(20, 100, 2000), 3.14));
    QVERIFY(qFuzzyCompare(SampleAngle(10, 100, 2000), 1.57));
    // The rounded step overshoots: 700 * 2.86 is 2002, more than the period of 2000. The angle
    // therefore passes pi and the sine turns negative, which plainDipsBelowBaseAt701 relies on.
    QVERIFY(qFuzzyCompare(SampleAngle(700, 2.86, 2000), 3.14314));
}

void TestSampleTable::workedTables_data()
{
    QTest::addColumn<int>("atr");
    QTest::addColumn<int>("dcr");
    QTest::addColumn<double>("count");
    QTest::addColumn<bool>("symmetric");
    QTest::addColumn<Entries>("expected");

    QTest::newRow("start-up symmetric") << 0 << 4095 << 21.0 << true
                                        << Entries{0,    640,  1265, 1858, 2406, 2894, 3312, 3648, 3894, 4044, 4095,
                                                   4044, 3894, 3648, 3312, 2894, 2406, 1858, 1265, 640,  0};
    // The plain table runs the sine to the end, and because 3.14 falls short of pi it does not
    // return to the base: 4095 * sin(3.14) is 6.52, rounded to 7. The symmetric table ends on a
    // copy of entry 0 instead.
    QTest::newRow("start-up plain") << 0 << 4095 << 21.0 << false
                                    << Entries{0,    640,  1265, 1858, 2406, 2894, 3312, 3648, 3894, 4044, 4095,
                                               4045, 3896, 3651, 3316, 2899, 2411, 1864, 1271, 647,  7};
    QTest::newRow("N=3 symmetric") << 0 << 4095 << 3.0 << true << Entries{0, 4095, 0};
    QTest::newRow("N=3 plain") << 0 << 4095 << 3.0 << false << Entries{0, 4095, 7};
    QTest::newRow("32..592, N=3") << 32 << 592 << 3.0 << true << Entries{32, 592, 32};
    QTest::newRow("span 0 symmetric") << 1234 << 1234 << 21.0 << true << Entries(21, 1234);
    QTest::newRow("span 0 plain") << 1234 << 1234 << 21.0 << false << Entries(21, 1234);
    // With a span of -4095 the last sine part is -6.52, rounded to -7, so the table ends at 4095 -
    // 7 = 4088.
    QTest::newRow("negative span") << 4095 << 0 << 3.0 << false << Entries{4095, 0, 4088};
}

void TestSampleTable::workedTables()
{
    QFETCH(int, atr);
    QFETCH(int, dcr);
    QFETCH(double, count);
    QFETCH(bool, symmetric);
    QFETCH(Entries, expected);

    const auto table = BuildSampleTable(inputs(atr, dcr, count, 2000, symmetric));
    // A failed QVERIFY2 leaves the test, so the table is not dereferenced after a refusal. The
    // message can be evaluated even when the check passes, hence the condition around failure().
    QVERIFY2(table.ok(), qPrintable(table.ok() ? QString() : table.failure().detail));
    QCOMPARE(entriesOf(*table), expected);
}

void TestSampleTable::unroundedCountMirrorsRoundedIndices()
{
    // N = 21.5: step 97.56, 21 entries, entries 0..10 through the sine, and entries 11..20
    // copy the entries at K = 9.5, 8.5, ..., 0.5 rounded to even.
    const auto sym = BuildSampleTable(inputs(0, 4095, 21.5, 2000, true));
    const auto plain = BuildSampleTable(inputs(0, 4095, 21.5, 2000, false));
    QVERIFY(sym.ok() && plain.ok());
    // The last index is 20.5 rounded to the even 20, which makes 21 entries although the count
    // itself would round to 22.
    QCOMPARE(sym->size(), std::size_t(21));
    QCOMPARE(plain->size(), std::size_t(21));
    QCOMPARE((*sym)[1], int16_t(625));   // 4095 * sin(1 * 3.14 * 97.56 / 2000) = 624.78
    QCOMPARE((*sym)[10], int16_t(4092)); // 4095 * sin(10 * 3.14 * 97.56 / 2000) = 4091.87
    for (int i = 0; i <= 10; ++i)
        QCOMPARE((*sym)[std::size_t(i)], (*plain)[std::size_t(i)]);
    // Element i - 11 is the source of entry i. Ties to even leave only even sources: 8, 6, 4 and 2
    // serve twice, while the odd entries are not copied at all.
    const int copies[] = {10, 8, 8, 6, 6, 4, 4, 2, 2, 0};
    for (int i = 11; i <= 20; ++i)
        QCOMPARE((*sym)[std::size_t(i)], (*sym)[std::size_t(copies[i - 11])]);
    QVERIFY((*sym)[11] != (*sym)[9]); // the copy of 10 is not the mirror of an odd count
}

void TestSampleTable::oddAndUnroundedCountsAsDefined_data()
{
    QTest::addColumn<double>("count");
    QTest::addColumn<bool>("symmetric");
    // 4: M rounds down onto H, whose entry the mirror then replaces; 22: M = 12 leaves
    // entry 11 to neither the sine nor the mirror, so it stays 0; 2.5, 21.5, 7.25: counts
    // that are not whole; 32767: the largest.
    for (double n : {2.0, 2.5, 4.0, 6.0, 7.25, 21.5, 22.0, 23.0, 1000.0, 32767.0})
        for (bool symmetric : {true, false})
            QTest::addRow("N=%g %s", n, symmetric ? "symmetric" : "plain") << n << symmetric;
}

void TestSampleTable::oddAndUnroundedCountsAsDefined()
{
    QFETCH(double, count);
    QFETCH(bool, symmetric);
    // The base of 100 makes a skipped entry visible: it stays 0, while an entry computed at angle
    // 0 would be 100.
    const auto table = BuildSampleTable(inputs(100, 3900, count, 2000, symmetric));
    QVERIFY(table.ok());
    QCOMPARE(entriesOf(*table), definitionTable(100, 3900, count, 2000, symmetric));
}

// With odd whole counts every index is exact, so entry i of the second half copies entry N - 1 -
// i. The symmetry then holds for any of these periods, even where rounding the step moves the last
// angle away from 3.14.
void TestSampleTable::symmetricTableIsExactMirror_data()
{
    QTest::addColumn<double>("count");
    QTest::addColumn<double>("period");
    for (double n : {3.0, 5.0, 21.0, 101.0, 701.0, 1001.0})
        for (double x : {800.0, 2001.0, 9000.0})
            QTest::addRow("N=%g X=%g", n, x) << n << x;
}

void TestSampleTable::symmetricTableIsExactMirror()
{
    QFETCH(double, count);
    QFETCH(double, period);
    const auto sym = BuildSampleTable(inputs(7, 3000, count, period, true));
    const auto plain = BuildSampleTable(inputs(7, 3000, count, period, false));
    QVERIFY(sym.ok() && plain.ok());
    const int n = int(count);
    QCOMPARE(int(sym->size()), n);
    QCOMPARE(int(plain->size()), n);
    for (int i = 0; i < n; ++i)
        QCOMPARE((*sym)[std::size_t(i)], (*sym)[std::size_t(n - 1 - i)]);
    // Only the second half differs between the modes.
    for (int i = 0; i <= (n - 1) / 2; ++i)
        QCOMPARE((*sym)[std::size_t(i)], (*plain)[std::size_t(i)]);
    // The sine of angle 0 is 0, so the first entry is the ATRHL value itself.
    QCOMPARE((*sym)[0], int16_t(7));
}

void TestSampleTable::plainDipsBelowBaseAt701()
{
    const auto plain = BuildSampleTable(inputs(0, 4095, 701, 2000, false));
    const auto sym = BuildSampleTable(inputs(0, 4095, 701, 2000, true));
    QVERIFY(plain.ok() && sym.ok());
    QCOMPARE(plain->size(), std::size_t(701));
    // The last angle is 3.14314, and 4095 * sin(3.14314) is about -6.3, which rounds to -6.
    QCOMPARE(plain->back(), int16_t(-6));
    QCOMPARE(sym->back(), int16_t(0));
    QCOMPARE((*sym)[350], int16_t(4095));
}

void TestSampleTable::refusals_data()
{
    QTest::addColumn<double>("count");
    QTest::addColumn<double>("period");
    QTest::addColumn<int>("atr");
    QTest::addColumn<int>("dcr");
    QTest::addColumn<bool>("symmetric");
    QTest::addColumn<int>("fault");

    // In the rows below, count, period and value are the expected fault codes and not inputs; they
    // are held as int to match the fault column.
    const int count = int(Fault::CountOutOfRange);
    const int period = int(Fault::PeriodOutOfRange);
    const int value = int(Fault::ValueOutOfRange);
    QTest::newRow("count 0") << 0.0 << 2000.0 << 0 << 4095 << true << count;
    QTest::newRow("count 0.99") << 0.99 << 2000.0 << 0 << 4095 << true << count;
    QTest::newRow("count -3") << -3.0 << 2000.0 << 0 << 4095 << true << count;
    QTest::newRow("count 1: step divides by zero") << 1.0 << 2000.0 << 0 << 4095 << true << count;
    QTest::newRow("count 32768") << 32768.0 << 2000.0 << 0 << 4095 << true << count;
    // The last index would round to 32766 and still fit, so the limit must apply to the unrounded
    // count.
    QTest::newRow("count 32767.5") << 32767.5 << 2000.0 << 0 << 4095 << false << count;
    QTest::newRow("count huge") << 1e300 << 2000.0 << 0 << 4095 << true << count;
    QTest::newRow("count nan") << std::numeric_limits<double>::quiet_NaN() << 2000.0 << 0 << 4095 << true << count;
    QTest::newRow("X 0") << 21.0 << 0.0 << 0 << 4095 << true << period;
    QTest::newRow("X 0.4 rounds to 0") << 21.0 << 0.4 << 0 << 4095 << true << period;
    QTest::newRow("X beyond Integer") << 21.0 << 32768.0 << 0 << 4095 << true << period;
    // Both ends fit 16 bits, but their difference of 33000 exceeds 32767.
    QTest::newRow("span beyond Integer") << 21.0 << 2000.0 << -2000 << 31000 << true << value;
    // The plain table dips 6 below its base at N = 701, out of the 16-bit range here.
    QTest::newRow("entry beyond Integer") << 701.0 << 2000.0 << -32768 << -28673 << false << value;
}

void TestSampleTable::refusals()
{
    QFETCH(double, count);
    QFETCH(double, period);
    QFETCH(int, atr);
    QFETCH(int, dcr);
    QFETCH(bool, symmetric);
    QFETCH(int, fault);
    const auto table = BuildSampleTable(inputs(atr, dcr, count, period, symmetric));
    QVERIFY(!table.ok());
    QCOMPARE(int(table.failure().fault), fault);
    // The detail must not be empty, because workedTables prints it when a table is refused
    // unexpectedly.
    QVERIFY(!table.failure().detail.isEmpty());
}

void TestSampleTable::largestCountBuilds()
{
    const auto table = BuildSampleTable(inputs(0, 4095, 32767, 9000, true));
    QVERIFY(table.ok());
    // At this count the last index is 32766, so both the count and its indices still fit a signed
    // 16-bit integer.
    QCOMPARE(table->size(), std::size_t(32767));
    QCOMPARE(table->front(), int16_t(0));
    QCOMPARE(table->back(), int16_t(0));
    // The step 9000 / 32766 rounds to 0.27, so the middle stops short of the peak: 4093.45.
    QCOMPARE((*table)[16383], int16_t(4093));
}

// Converting a double outside the range of int is undefined in C++, so the index functions have to
// clamp before they convert. The small counts pin ties to even: 0.5 goes to 0 and 1.5 to 2.
void TestSampleTable::indicesOfHugeCountsSaturate()
{
    QCOMPARE(lastIndexOf(21), 20);
    QCOMPARE(middleIndexOf(21), 10);
    QCOMPARE(lastIndexOf(21.5), 20);
    QCOMPARE(middleIndexOf(21.5), 10);
    QCOMPARE(middleIndexOf(2), 0);
    QCOMPARE(middleIndexOf(4), 2);
    // A count typed as 1e300 must not wrap round to a small or negative index.
    QCOMPARE(middleIndexOf(1e300), std::numeric_limits<int>::max());
    // The lower end is clamped too, so a hugely negative count stays negative and cannot turn into
    // a usable index.
    QCOMPARE(lastIndexOf(-1e300), std::numeric_limits<int>::min());
}

QTEST_GUILESS_MAIN(TestSampleTable)
#include "tst_sampletable.moc"
