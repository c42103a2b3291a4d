// The plausibility check (ordered warnings and the verdict for "生成数据") and the
// validity percentage of a table.

#include "core/checks.h"
#include "core/sampletable.h"
#include "tests/tablefixture.h"

#include <QTest>

#include <limits>

using namespace vantrel;

namespace {

// Plain ASCII commas; the first two end with one blank, the third with none.
const QString dutyWarning = QStringLiteral("占空比太大或太小,不利于变压器充分工作 ");
const QString axisWarning = QStringLiteral("时间轴长度太短,影响预览效果 ");
const QString intervalWarning = QStringLiteral("采样间隔太短,影响数据有效性,建议不要小于 10");
// Expected for a missing wave option or an unusable full-wave count; a duty register below the
// frequency register has a text of its own.
const QString refusalText = QStringLiteral("请确认 数表单位类型 或 采样点数");

} // namespace

// Qt Test finds the private slots by name, runs each _data slot first and then calls its partner
// once for every row. Column names and types in a _data slot must match the QFETCH lines of its
// partner, or the fetch fails at run time.
class TestChecks : public QObject {
    Q_OBJECT

private slots:
    void plausibility_data();
    void plausibility();

    void dutyBelowFrequency_data();
    void dutyBelowFrequency();

    void validity_data();
    void validity();
    void validityRefusals_data();
    void validityRefusals();

    void playedBelowFrequency_data();
    void playedBelowFrequency();
    void playedBelowFrequencyTexts();
    void checkWarnsAboutPlayedEntryBelow_data();
    void checkWarnsAboutPlayedEntryBelow();
};

// Warnings and verdict have columns of their own because neither decides the other: a row can
// carry three warnings and be allowed, or none and be refused. Rows lie on and just beside each
// limit, so a shift from "below" to "at most" fails here.
void TestChecks::plausibility_data()
{
    QTest::addColumn<float>("duty");
    QTest::addColumn<double>("axis");
    QTest::addColumn<double>("interval");
    QTest::addColumn<bool>("half");
    QTest::addColumn<bool>("full");
    QTest::addColumn<double>("count");
    QTest::addColumn<QStringList>("warnings");
    QTest::addColumn<bool>("enable");

    const QStringList none;
    // Right after start-up: duty 0, axis 2000, interval 204.75, no option chosen.
    QTest::newRow("start-up, no option") << 0.0f << 2000.0 << 204.75 << false << false << 21.0
                                         << QStringList{dutyWarning} << false;
    QTest::newRow("start-up, half wave") << 0.0f << 2000.0 << 204.75 << true << false << 21.0
                                         << QStringList{dutyWarning} << true;
    // 80 is above 75, 999 below 1000 and 9.99 below 10, so each of the three limits is broken
    // once. The list is compared by position, which fixes the order duty, axis, interval.
    QTest::newRow("all three, in order") << 80.0f << 999.0 << 9.99 << true << false << 21.0
                                         << QStringList{dutyWarning, axisWarning, intervalWarning} << true;
    QTest::newRow("axis and interval") << 50.0f << 0.0 << 0.0 << false << true << 21.0
                                       << QStringList{axisWarning, intervalWarning} << true;
    // 25 and 75 are exact as float, so these two rows sit on the limits themselves and show that
    // both ends belong to the accepted range.
    QTest::newRow("duty 25 passes") << 25.0f << 2000.0 << 100.0 << true << false << 21.0 << none << true;
    QTest::newRow("duty 75 passes") << 75.0f << 2000.0 << 100.0 << true << false << 21.0 << none << true;
    QTest::newRow("duty 24.99 warns") << 24.99f << 2000.0 << 100.0 << true << false << 21.0 << QStringList{dutyWarning}
                                      << true;
    QTest::newRow("duty 75.01 warns") << 75.01f << 2000.0 << 100.0 << true << false << 21.0 << QStringList{dutyWarning}
                                      << true;
    QTest::newRow("axis 1000 and interval 10 pass") << 50.0f << 1000.0 << 10.0 << true << false << 21.0 << none << true;
    QTest::newRow("axis 999.99 warns") << 50.0f << 999.99 << 10.0 << true << false << 21.0 << QStringList{axisWarning}
                                       << true;
    QTest::newRow("interval 9.999 warns")
        << 50.0f << 1000.0 << 9.999 << true << false << 21.0 << QStringList{intervalWarning} << true;
    // From here the count matters: with full wave chosen it is rounded first, and the verdict
    // needs a result that is not 0 and fits 32 bits.
    QTest::newRow("full wave, count 21") << 50.0f << 2000.0 << 100.0 << false << true << 21.0 << none << true;
    QTest::newRow("full wave, count 0") << 50.0f << 2000.0 << 100.0 << false << true << 0.0 << none << false;
    // A tie goes to the even neighbour, so 0.5 becomes 0 and is refused; rounding halves away from
    // zero would give 1 and allow it.
    QTest::newRow("full wave, 0.5 rounds to 0") << 50.0f << 2000.0 << 100.0 << false << true << 0.5 << none << false;
    QTest::newRow("full wave, -0.5 rounds to 0") << 50.0f << 2000.0 << 100.0 << false << true << -0.5 << none << false;
    QTest::newRow("full wave, 1.5 rounds to 2") << 50.0f << 2000.0 << 100.0 << false << true << 1.5 << none << true;
    // The sign is not tested: -3 is not 0 and fits 32 bits, so it passes.
    QTest::newRow("full wave, -3") << 50.0f << 2000.0 << 100.0 << false << true << -3.0 << none << true;
    QTest::newRow("full wave, beyond 32 bits") << 50.0f << 2000.0 << 100.0 << false << true << 3e9 << none << false;
    QTest::newRow("half wave ignores count 0") << 50.0f << 2000.0 << 100.0 << true << false << 0.0 << none << true;
    // Full wave would refuse 1e300 as beyond 32 bits; half wave does not look at the count.
    QTest::newRow("half wave ignores huge count") << 50.0f << 2000.0 << 100.0 << true << false << 1e300 << none << true;
    QTest::newRow("neither option") << 50.0f << 2000.0 << 100.0 << false << false << 21.0 << none << false;
}

void TestChecks::plausibility()
{
    QFETCH(float, duty);
    QFETCH(double, axis);
    QFETCH(double, interval);
    QFETCH(bool, half);
    QFETCH(bool, full);
    QFETCH(double, count);
    QFETCH(QStringList, warnings);
    QFETCH(bool, enable);

    // Registers 0 and 4095 keep the duty register above the frequency register, so that refusal
    // cannot take the place of the one under test.
    const PlausibilityVerdict verdict = PlausibilityCheck(PlausibilityInputs{
        .atrValue = 0,
        .dcrValue = 4095,
        .dutyPercent = duty,
        .periodLength = axis,
        .sampleInterval = interval,
        .halfWave = half,
        .fullWave = full,
        .count = count,
    });
    QCOMPARE(verdict.warnings, warnings);
    QCOMPARE(verdict.enableGenerate, enable);
    QCOMPARE(verdict.refusal, enable ? QString() : refusalText);
}

void TestChecks::dutyBelowFrequency_data()
{
    QTest::addColumn<int>("atr");
    QTest::addColumn<int>("dcr");
    QTest::addColumn<bool>("halfWave");
    QTest::addColumn<bool>("enable");
    QTest::addColumn<QString>("refusal");

    const QString below = QStringLiteral("占空比寄存器低于频率寄存器,请重新设置占空比");
    QTest::newRow("one below, half wave") << 3000 << 2999 << true << false << below;
    // Two reasons to refuse apply here, the registers and the missing option. One text is
    // returned, and the register one takes precedence.
    QTest::newRow("far below, neither option: the register refusal") << 3840 << 0 << false << false << below;
    QTest::newRow("equal registers pass") << 3000 << 3000 << true << true << QString();
    QTest::newRow("above passes") << 3000 << 3001 << true << true << QString();
}

void TestChecks::dutyBelowFrequency()
{
    QFETCH(int, atr);
    QFETCH(int, dcr);
    QFETCH(bool, halfWave);
    QFETCH(bool, enable);
    QFETCH(QString, refusal);
    const PlausibilityVerdict verdict = PlausibilityCheck(PlausibilityInputs{
        .atrValue = int16_t(atr),
        .dcrValue = int16_t(dcr),
        .dutyPercent = 50.0f,
        .periodLength = 2000,
        .sampleInterval = 100,
        .halfWave = halfWave,
        .fullWave = false,
        .count = 21,
    });
    QCOMPARE(verdict.warnings, QStringList());
    QCOMPARE(verdict.enableGenerate, enable);
    QCOMPARE(verdict.refusal, refusal);
}

// The expected figures follow (N - 2 * repeats) * 100 / N. Repeats are looked for among entries 0
// to H, where H is (N - 1) / 2 with ties rounded to even; the second half is not compared, and
// each repeat costs two entries. For N = 5, H is 2, and two repeats leave (5 - 4) * 100 / 5 =
// 20.00.
void TestChecks::validity_data()
{
    QTest::addColumn<SampleTable>("entries");
    QTest::addColumn<double>("count");
    QTest::addColumn<QString>("message");

    QTest::newRow("start-up symmetric") << fixture::tableOf(0, 4095, 21, true) << 21.0 << "数据有效性为100.00";
    QTest::newRow("start-up plain") << fixture::tableOf(0, 4095, 21, false) << 21.0 << "数据有效性为100.00";
    // 98 twice, 99 twice, 100 four times among entries 0..50: count 5, 91 * 100 / 101.
    QTest::newRow("0..100, N=101") << fixture::tableOf(0, 100, 101, true) << 101.0 << "数据有效性为90.10";
    // 4095 at entries 19 and 20: count 1, 39 * 100 / 41.
    QTest::newRow("4000..4095, N=41") << fixture::tableOf(4000, 4095, 41, true) << 41.0 << "数据有效性为95.12";
    // All entries are 7 and H is 10, so entries 0 to 9 each have an equal one after them: 10
    // repeats leave (21 - 20) * 100 / 21.
    QTest::newRow("span 0, N=21: 100/21") << fixture::tableOf(7, 7, 21, true) << 21.0 << "数据有效性为4.76";
    QTest::newRow("span 0, N=3: 100/3") << fixture::tableOf(7, 7, 3, true) << 3.0 << "数据有效性为33.33";
    // H = 0 compares nothing and reads no entry, so no table is needed.
    QTest::newRow("N=1, no table") << SampleTable{} << 1.0 << "数据有效性为100.00";
    // H is 0.5 before rounding and the tie goes to 0, so again no entry is read. Rounding up to 1
    // would ask an empty table for entry 1.
    QTest::newRow("N=2, no table") << SampleTable{} << 2.0 << "数据有效性为100.00";
    // H is 0.75 and rounds to 1, which gives one repeat. The count itself goes into the percentage
    // unrounded: (2.5 - 2) * 100 / 2.5 = 20.
    QTest::newRow("N=2.5 rounds H to 1") << SampleTable{5, 5} << 2.5 << "数据有效性为20.00";
    // A smaller count than the table's reads only its own first half.
    QTest::newRow("count below table's") << fixture::tableOf(7, 7, 21, true) << 5.0 << "数据有效性为20.00";
    // Repeats are counted once per earlier entry: 1,1,1 at entries 0..2 of N = 5 gives 2.
    QTest::newRow("three equal") << SampleTable{1, 1, 1, 9, 9} << 5.0 << "数据有效性为20.00";
    // The two -6 are not neighbours, so comparing each entry with just the next one would miss
    // them. One repeat leaves (5 - 2) * 100 / 5 = 60.
    QTest::newRow("negative entries repeat") << SampleTable{-6, 3, -6, 0, 0} << 5.0 << "数据有效性为60.00";
}

void TestChecks::validity()
{
    QFETCH(SampleTable, entries);
    QFETCH(double, count);
    QFETCH(QString, message);
    const auto percent = ValidityPercent(entries, count);
    QVERIFY(percent.ok());
    QCOMPARE(validityMessage(*percent), message);
}

void TestChecks::validityRefusals_data()
{
    QTest::addColumn<SampleTable>("entries");
    QTest::addColumn<double>("count");
    QTest::addColumn<int>("fault");

    const int range = int(Fault::CountOutOfRange);
    const int exceeds = int(Fault::CountExceedsTable);
    QTest::newRow("count 0: zero by zero") << SampleTable{} << 0.0 << range;
    QTest::newRow("count 0.5") << SampleTable{0} << 0.5 << range;
    QTest::newRow("negative count") << SampleTable{0, 0, 0} << -3.0 << range;
    // NaN compares false with every number, so a range test that only rejects counts too small or
    // too large would let it through.
    QTest::newRow("nan count") << SampleTable{0, 0, 0} << std::numeric_limits<double>::quiet_NaN() << range;
    // Parentheses make 32767 entries of 0; braces would make a table of two. H is 16383.5, rounded
    // to 16384, which lies inside the table, so the limit on the count is what refuses this row.
    QTest::newRow("count above 32767") << SampleTable(32767, 0) << 32768.0 << range;
    QTest::newRow("no table, N=3") << SampleTable{} << 3.0 << exceeds;
    QTest::newRow("raised count, H past the end") << fixture::tableOf(0, 4095, 21, true) << 43.0 << exceeds;
    QTest::newRow("huge count") << fixture::tableOf(0, 4095, 21, true) << 1e300 << range;
}

void TestChecks::validityRefusals()
{
    QFETCH(SampleTable, entries);
    QFETCH(double, count);
    QFETCH(int, fault);
    const auto percent = ValidityPercent(entries, count);
    QVERIFY(!percent.ok());
    QCOMPARE(int(percent.failure().fault), fault);
}

void TestChecks::playedBelowFrequency_data()
{
    QTest::addColumn<SampleTable>("entries");
    QTest::addColumn<double>("count");
    QTest::addColumn<int>("atr");
    QTest::addColumn<int>("index"); // -1: none
    QTest::addColumn<int>("value");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("none below") << SampleTable{0, 5, 9, 5, 0} << 5.0 << 0 << -1 << 0;
    QTest::newRow("at ATRHL is not below") << SampleTable{5, 9, 5, 9, 5} << 5.0 << 5 << -1 << 0;
    // With ATRHL 3, entry 0 equals it and passes, and entry 1 is the first below. Entry 2 is lower
    // still but comes later, so a search for the minimum would fail here.
    QTest::newRow("the first of two") << SampleTable{3, 2, 1, 9, 9} << 5.0 << 3 << 1 << 2;
    QTest::newRow("a negative entry") << SampleTable{0, -9, 0} << 3.0 << 0 << 1 << -9;
    // L = N - 1 entries are played: entry N - 1 never is.
    QTest::newRow("the last entry, unplayed") << SampleTable{5, 9, 4} << 3.0 << 5 << -1 << 0;
    QTest::newRow("the last played entry") << SampleTable{5, 9, 4, 9} << 4.0 << 5 << 2 << 4;
    // L = round-even(N - 1): 2.5 rounds to 2, 2.6 to 3.
    QTest::newRow("N 3.5 plays two") << SampleTable{5, 9, 4, 9} << 3.5 << 5 << -1 << 0;
    QTest::newRow("N 3.6 plays three") << SampleTable{5, 9, 4, 9} << 3.6 << 5 << 2 << 4;
    // L would be 8, but the table ends after three entries; the search stops there and still finds
    // entry 2.
    QTest::newRow("a count past the table reads what it holds") << SampleTable{5, 9, 4} << 9.0 << 5 << 2 << 4;
    QTest::newRow("no table") << SampleTable{} << 21.0 << 0 << -1 << 0;
    QTest::newRow("count 0.5 plays none") << SampleTable{0, -1, 0} << 0.5 << 0 << -1 << 0;
    QTest::newRow("a NaN count plays none") << SampleTable{0, -1, 0} << nan << 0 << -1 << 0;
    // Unlike the count of 9 above, this one is not cut down to the table's length: entry 1, which
    // is -1, would be found then.
    QTest::newRow("a count beyond every table plays none") << SampleTable{0, -1, 0} << 1e300 << 0 << -1 << 0;
}

void TestChecks::playedBelowFrequency()
{
    QFETCH(SampleTable, entries);
    QFETCH(double, count);
    QFETCH(int, atr);
    QFETCH(int, index);
    QFETCH(int, value);
    const auto found = FirstPlayedBelowFrequency(entries, count, atr);
    // Rows with index -1 carry a value that means nothing, so index and value are compared only
    // when an entry was found.
    QCOMPARE(found.has_value(), index >= 0);
    if (found) {
        QCOMPARE(found->index, index);
        QCOMPARE(found->value, value);
    }
}

void TestChecks::playedBelowFrequencyTexts()
{
    const TableEntry entry{.index = 949, .value = -9};
    QCOMPARE(playedBelowFrequencyNotice(entry, 0),
             QStringLiteral("数表第 949 项为 -9,低于频率寄存器 ATRHL 的 0,播放到这一项时 PWM 输出整个周期宽的脉冲;"
                            "勾选“严格对称”(默认) 或换一个采样点数可以避免"));
    QCOMPARE(playedBelowFrequencyWarning(entry, 0),
             QStringLiteral("warning: entry 949 of the table (played) is -9, below ATRHL 0: the PWM gives a full-width "
                            "pulse there; strict symmetry (the default) or another count avoids it"));
}

void TestChecks::checkWarnsAboutPlayedEntryBelow_data()
{
    QTest::addColumn<int>("atr");
    QTest::addColumn<int>("dcr");
    QTest::addColumn<double>("count");
    QTest::addColumn<std::optional<bool>>("symmetric");
    QTest::addColumn<float>("duty");
    QTest::addColumn<QStringList>("warnings");

    // Plain, N 951: the step is 2000 / 950 = 2.105... rounded to 2.11, so entry 949 sits at
    // 949 * 3.14 * 2.11 / 2000 = 3.14375 rad, past pi: 4095 sin(3.14375) = -8.84, rounds to -9.
    const QString entry949 = playedBelowFrequencyNotice(TableEntry{.index = 949, .value = -9}, 0);
    QTest::newRow("plain N 951") << 0 << 4095 << 951.0 << std::optional<bool>(false) << 50.0f << QStringList{entry949};
    QTest::newRow("after the other warnings")
        << 0 << 4095 << 951.0 << std::optional<bool>(false) << 100.0f << QStringList{dutyWarning, entry949};
    QTest::newRow("symmetric N 951: a mirror, no dip")
        << 0 << 4095 << 951.0 << std::optional<bool>(true) << 50.0f << QStringList();
    // Registers and count are those of the first row, but without the tick the check cannot tell
    // which table would be made, so it gives no warning.
    QTest::newRow("the tick not given: no table known")
        << 0 << 4095 << 951.0 << std::optional<bool>() << 50.0f << QStringList();
    // Entry 700 of the plain table is -6, but only entries 0 to 699 are played.
    QTest::newRow("plain N 701: the dip is unplayed")
        << 0 << 4095 << 701.0 << std::optional<bool>(false) << 50.0f << QStringList();
    // Half wave is chosen, so the count does not refuse; a table that cannot be built leads to
    // neither a warning nor a refusal.
    QTest::newRow("a count that builds no table")
        << 0 << 4095 << 1e300 << std::optional<bool>(false) << 50.0f << QStringList();
    QTest::newRow("DCRHL below ATRHL: refused, not warned")
        << 100 << 0 << 951.0 << std::optional<bool>(false) << 50.0f << QStringList();
}

// The check computes the table "生成数据" would make; its warning comes after the others.
void TestChecks::checkWarnsAboutPlayedEntryBelow()
{
    QFETCH(int, atr);
    QFETCH(int, dcr);
    QFETCH(double, count);
    QFETCH(std::optional<bool>, symmetric);
    QFETCH(float, duty);
    QFETCH(QStringList, warnings);
    const PlausibilityVerdict verdict = PlausibilityCheck(PlausibilityInputs{
        .atrValue = int16_t(atr),
        .dcrValue = int16_t(dcr),
        .dutyPercent = duty,
        .periodLength = 2000,
        .sampleInterval = 100,
        .halfWave = true,
        .fullWave = false,
        .count = count,
        .symmetric = symmetric,
    });
    QCOMPARE(verdict.warnings, warnings);
    // The expectation is read off the list: a last warning other than the duty one must be the
    // entry notice. An empty list means that no entry was reported.
    QCOMPARE(verdict.playedBelowFrequency.has_value(), !warnings.isEmpty() && warnings.last() != dutyWarning);
    // Half wave is set for all rows, so the registers alone decide; a played entry below ATRHL
    // warns but does not refuse.
    QCOMPARE(verdict.enableGenerate, dcr >= atr);
}

QTEST_GUILESS_MAIN(TestChecks)
#include "tst_checks.moc"
