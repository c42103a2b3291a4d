// The assembler source: the exact start-up text, byte and word rows, both entry orders,
// the last line, the address comments, and what the generator refuses.

#include "output/asmsource.h"
#include "core/sampletable.h"
#include "tests/startuptexts.h"
#include "tests/tablefixture.h"

#include <QRegularExpression>
#include <QTest>

using namespace vantrel;

namespace {

using fixture::tableOf;

// The default start 64000 is FA00 in hex, so a second row of ten words is marked FA14 and one of
// ten bytes FA0A.
AsmInputs asmInputs(double count, bool symmetric, double start = 64000)
{
    return AsmInputs{.count = count, .symmetric = symmetric, .startAddress = start};
}

// Entry i holds first + i; from 10 on the lead hex digits differ (A, B, ...): word rows.
SampleTable ramp(int size, int first)
{
    SampleTable t;
    for (int i = 0; i < size; ++i)
        t.push_back(int16_t(first + i));
    return t;
}

const QString header = QStringLiteral("RSEG RSE?CODE\r\n");

} // namespace

// Checks BuildAsmSource and its helpers on tables of cases. Rows hold ten values; a full word row
// shows start + row x 20 in hex, a full byte row start + row x 10, and the last line shows no
// address. Byte rows come when the entries from the first up to the middle one share their lead
// hex digit, and they hold each entry minus that digit x 256.
class TestAsmSource : public QObject {
    Q_OBJECT

private slots:
    void startupSourceIsExact();
    void sources_data();
    void sources();
    void tableBytes_data() { sources_data(); }
    void tableBytes();
    void hexDigitBase_data();
    void hexDigitBase();
    void wordRowsBeyond16BitOffsets();
    void lastCommentOffset();
    void refusals_data();
    void refusals();
    void sourceValueQueries_data();
    void sourceValueQueries();
    void byteRowsTexts();
};

void TestAsmSource::startupSourceIsExact()
{
    const auto text = BuildAsmSource(tableOf(0, 4095, 21, true), asmInputs(21, true));
    QVERIFY(text.ok());
    QCOMPARE(*text, QString::fromLatin1(startup::source));
    // 15 for the header line, 69 and 72 for the two full rows and 14 for the last: each line end
    // counts two characters, and none follows the last row.
    QCOMPARE(text->size(), 170);
}

void TestAsmSource::sources_data()
{
    QTest::addColumn<SampleTable>("table");
    QTest::addColumn<double>("count");
    QTest::addColumn<bool>("symmetric");
    QTest::addColumn<double>("start");
    QTest::addColumn<QString>("body"); // the text after the header

    // Entry 20 is 7 and not 0, since the plain table's angle ends at 3.14, short of pi: 4095 x
    // sin(3.14) = 6.52. The plain order writes that entry; the symmetric order ends on entry 0
    // instead.
    QTest::newRow("start-up plain table, plain order")
        << tableOf(0, 4095, 21, false) << 21.0 << false << 64000.0
        << "DCRHL0:   DW 0,640,1265,1858,2406,2894,3312,3648,3894,4044    ;FA00\r\n"
           "DCRHL1:   DW 4095,4045,3896,3651,3316,2899,2411,1864,1271,647    ;FA14\r\n"
           "DCRHL2:   DW 7";
    // The symmetric order never reads the second half, so a plain table gives the same text.
    QTest::newRow("start-up plain table, symmetric order")
        << tableOf(0, 4095, 21, false) << 21.0 << true << 64000.0
        << "DCRHL0:   DW 0,640,1265,1858,2406,2894,3312,3648,3894,4044    ;FA00\r\n"
           "DCRHL1:   DW 4095,4044,3894,3648,3312,2894,2406,1858,1265,640    ;FA14\r\n"
           "DCRHL2:   DW 0";
    // 3840 to 4095 is F00 to FFF, so the digit F gives base 3840 and 3880 is written as 40. Ten
    // bytes a row move the address from FA00 to FA0A.
    QTest::newRow("3840..4095: byte rows") << tableOf(3840, 4095, 21, true) << 21.0 << true << 64000.0
                                           << "DCRHL0:   DB 0,40,79,116,150,180,206,227,242,252     ;FA00\r\n"
                                              "DCRHL1:   DB 255,252,242,227,206,180,150,116,79,40     ;FA0A\r\n"
                                              "DCRHL2:   DB 0";
    QTest::newRow("all zero: byte rows, base 0") << SampleTable(21, 0) << 21.0 << true << 64000.0
                                                 << "DCRHL0:   DB 0,0,0,0,0,0,0,0,0,0     ;FA00\r\n"
                                                    "DCRHL1:   DB 0,0,0,0,0,0,0,0,0,0     ;FA0A\r\n"
                                                    "DCRHL2:   DB 0";
    // The hex is taken without leading zeros: 32 is 20 and 592 is 250, so both lead with 2 though
    // only 592 has three digits. Less 512 they become -480 and 80.
    QTest::newRow("32, 592, 32: lead digit 2, base 512")
        << tableOf(32, 592, 3, true) << 3.0 << true << 64000.0 << "DCRHL0:   DB -480,80,-480";
    QTest::newRow("100.. share the lead digit 6: base 1536")
        << ramp(3, 100) << 3.0 << false << 64000.0 << "DCRHL0:   DB -1436,-1435,-1434";
    QTest::newRow("1 and 256 share the lead digit")
        << SampleTable{1, 256, 1} << 3.0 << true << 64000.0 << "DCRHL0:   DB -255,0,-255";
    // -6 is FFFA as a 16-bit hex number, so F gives the base 3840 and -6 - 3840 = -3846.
    QTest::newRow("negative entries: lead F")
        << SampleTable{-6, -5, -4} << 3.0 << false << 64000.0 << "DCRHL0:   DB -3846,-3845,-3844";
    // Entries 0 to 2 lead with F and settle the width; 100 and 50 lead with 6 and 3 but are still
    // written against 3840, as -3740 and -3790.
    QTest::newRow("second half not in the width test")
        << SampleTable{3840, 3900, 4000, 100, 50} << 5.0 << false << 0.0 << "DCRHL0:   DB 0,60,160,-3740,-3790";
    QTest::newRow("N=3 symmetric: 0, 1, 0")
        << tableOf(0, 4095, 3, false) << 3.0 << true << 64000.0 << "DCRHL0:   DW 0,4095,0";
    QTest::newRow("N=3 plain: 0, 1, 2") << tableOf(0, 4095, 3, false) << 3.0 << false << 64000.0
                                        << "DCRHL0:   DW 0,4095,7";
    // A count that fills its rows still gets one more label, with nothing after DW; tableBytes()
    // has to skip it.
    QTest::newRow("ten values: bare last label") << ramp(10, 10) << 10.0 << false << 64000.0
                                                 << "DCRHL0:   DW 10,11,12,13,14,15,16,17,18,19    ;FA00\r\n"
                                                    "DCRHL1:   DW";
    QTest::newRow("byte rows from start 0") << SampleTable(21, 0) << 21.0 << false << 0.0
                                            << "DCRHL0:   DB 0,0,0,0,0,0,0,0,0,0     ;0\r\n"
                                               "DCRHL1:   DB 0,0,0,0,0,0,0,0,0,0     ;A\r\n"
                                               "DCRHL2:   DB 0";
    // A negative address shows as 32-bit two's complement, FFFFFFF6 for -10; ten bytes on it is 0.
    QTest::newRow("negative start address") << SampleTable(21, 0) << 21.0 << false << -10.0
                                            << "DCRHL0:   DB 0,0,0,0,0,0,0,0,0,0     ;FFFFFFF6\r\n"
                                               "DCRHL1:   DB 0,0,0,0,0,0,0,0,0,0     ;0\r\n"
                                               "DCRHL2:   DB 0";
    // 64000.5 rounds to 64000 and 64020.5 to 64020, the even neighbour both times, so the half
    // leaves no trace in FA00 and FA14.
    QTest::newRow("start 64000.5 ties to even") << ramp(21, 10) << 21.0 << false << 64000.5
                                                << "DCRHL0:   DW 10,11,12,13,14,15,16,17,18,19    ;FA00\r\n"
                                                   "DCRHL1:   DW 20,21,22,23,24,25,26,27,28,29    ;FA14\r\n"
                                                   "DCRHL2:   DW 30";
    // Even and fractional counts: the walk stops where it would ask for the entry before 0.
    QTest::newRow("N=20 symmetric stops at entry 0") << ramp(20, 10) << 20.0 << true << 64000.0
                                                     << "DCRHL0:   DW 10,11,12,13,14,15,16,17,18,19    ;FA00\r\n"
                                                        "DCRHL1:   DW 18,17,16,15,14,13,12,11,10";
    // Up to entry 10 and back to 0 makes 21 values, with entry 10 written once. The table holds
    // just 11 entries, so the case also shows that no later one is needed.
    QTest::newRow("N=21.5 symmetric, only entries 0..10 exist")
        << ramp(11, 10) << 21.5 << true << 64000.0
        << "DCRHL0:   DW 10,11,12,13,14,15,16,17,18,19    ;FA00\r\n"
           "DCRHL1:   DW 20,19,18,17,16,15,14,13,12,11    ;FA14\r\n"
           "DCRHL2:   DW 10";
    QTest::newRow("N=4 symmetric") << ramp(4, 10) << 4.0 << true << 64000.0 << "DCRHL0:   DW 10,11,10";
    QTest::newRow("N=2 symmetric") << ramp(2, 10) << 2.0 << true << 64000.0 << "DCRHL0:   DW 10";
}

void TestAsmSource::sources()
{
    QFETCH(SampleTable, table);
    QFETCH(double, count);
    QFETCH(bool, symmetric);
    QFETCH(double, start);
    QFETCH(QString, body);
    const auto text = BuildAsmSource(table, asmInputs(count, symmetric, start));
    // The ternary keeps failure() from being read on an accepted text, as the message can be built
    // even when the check holds.
    QVERIFY2(text.ok(), qPrintable(text.ok() ? QString() : text.failure().detail));
    QCOMPARE(*text, header + body);
}

void TestAsmSource::tableBytes()
{
    // The bytes the source declares, counted in its text: the values after DB (one byte
    // each) or DW (two).
    QFETCH(SampleTable, table);
    QFETCH(double, count);
    QFETCH(bool, symmetric);
    QFETCH(QString, body);
    int values = 0;
    bool words = false;
    for (const QString &line : body.split(QStringLiteral("\r\n"))) {
        // Drops the address comment and the spaces before it. A bare label then ends in DW with no
        // space after it, so the pattern below finds no separator and the list is empty.
        const QString declared = line.section(u';', 0, 0).trimmed();
        const QString list = declared.section(QRegularExpression(QStringLiteral(" D[BW] ")), 1);
        if (list.isEmpty())
            continue; // a label without values
        // Set anew by each row with values; the expected bodies never mix DB and DW, so the last
        // row speaks for the table.
        words = declared.contains(QStringLiteral(" DW "));
        values += int(list.split(u',').size());
    }
    const TableInputs in{.atrValue = 0, .dcrValue = 4095, .count = count, .periodLength = 2000, .symmetric = symmetric};
    // The start-up row gives 21 values of two bytes, so (42, true); the 3840..4095 row gives (21,
    // false).
    QCOMPARE(AsmTableBytes(table, in), std::make_pair(values * (words ? 2 : 1), words));
}

void TestAsmSource::hexDigitBase_data()
{
    QTest::addColumn<QChar>("digit");
    QTest::addColumn<int>("base");
    const char digits[] = "0123456789ABCDEF";
    for (int k = 0; k < 16; ++k)
        QTest::addRow("%c", digits[k]) << QChar(QLatin1Char(digits[k])) << k * 256;
}

void TestAsmSource::hexDigitBase()
{
    QFETCH(QChar, digit);
    QFETCH(int, base);
    QCOMPARE(int(HexDigitBase(digit)), base);
}

void TestAsmSource::wordRowsBeyond16BitOffsets()
{
    // From row 1639 on the word-row offset (row x 20) no longer fits 16 bits.
    const double count = 16411;
    // Start 0 makes each comment the plain row offset: row 1638 is at 32760, the last below 32768,
    // and row 1639 at 32780, which a signed 16-bit number cannot hold.
    const auto text = BuildAsmSource(tableOf(0, 4095, count, true), asmInputs(count, true, 0));
    QVERIFY(text.ok());
    const QStringList lines = text->split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 1 + 1641 + 1);
    QVERIFY(lines[1639 + 1].startsWith(QStringLiteral("DCRHL1639:   DW ")));
    QVERIFY(lines[1639 + 1].endsWith(QStringLiteral("    ;800C"))); // 32780
    QVERIFY(lines[1640 + 1].startsWith(QStringLiteral("DCRHL1640:   DW ")));
    QVERIFY(lines[1640 + 1].endsWith(QStringLiteral("    ;8020"))); // 32800
    QCOMPARE(lines.last(), QStringLiteral("DCRHL1641:   DW 0"));

    // The largest count: 3276 full rows, the last at 3275 x 20 = 65500 above 64000: 129500.
    const auto largest = BuildAsmSource(tableOf(0, 4095, 32767, true), asmInputs(32767, true));
    // 32767 values leave 7 for row 3276, which shows no address, so 1F9DC is looked for just
    // before its label. 129500 also needs more than 16 bits.
    QVERIFY(largest.ok());
    QVERIFY(largest->contains(QStringLiteral("\r\nDCRHL3275:   DW ")));
    QVERIFY(largest->contains(QStringLiteral("    ;1F9DC\r\nDCRHL3276:   DW ")));
}

void TestAsmSource::lastCommentOffset()
{
    // The offset counts from the start address, so 64000 plays no part: 21 words fill rows 0 and
    // 1, and row 1 starts 20 bytes in.
    auto offset = AsmLastCommentOffset(tableOf(0, 4095, 21, true), asmInputs(21, true));
    QVERIFY(offset.ok());
    QCOMPARE(*offset, std::optional<double>(20));
    offset = AsmLastCommentOffset(SampleTable(21, 0), asmInputs(21, true));
    QVERIFY(offset.ok());
    QCOMPARE(*offset, std::optional<double>(10));
    // Nine values fill no row of ten, so there is no comment and the result holds nullopt, which
    // is not a failure; the empty table further down is one.
    offset = AsmLastCommentOffset(tableOf(0, 4095, 9, true), asmInputs(9, true));
    QVERIFY(offset.ok());
    QCOMPARE(*offset, std::nullopt);
    offset = AsmLastCommentOffset(tableOf(0, 4095, 16411, true), asmInputs(16411, true));
    QVERIFY(offset.ok());
    QCOMPARE(*offset, std::optional<double>(32800));
    offset = AsmLastCommentOffset(SampleTable{}, asmInputs(21, true));
    QVERIFY(!offset.ok());
}

void TestAsmSource::refusals_data()
{
    QTest::addColumn<SampleTable>("table");
    QTest::addColumn<double>("count");
    QTest::addColumn<bool>("symmetric");
    QTest::addColumn<double>("start");
    QTest::addColumn<int>("fault");           // -1: accepted
    QTest::addColumn<QString>("lastComment"); // of an accepted text; empty: none shown

    const int range = int(Fault::CountOutOfRange);
    const int exceeds = int(Fault::CountExceedsTable);
    const int address = int(Fault::AddressOutOfRange);
    const SampleTable startup = tableOf(0, 4095, 21, true);
    const SampleTable zeros(21, 0);
    QTest::newRow("count 0.5") << startup << 0.5 << true << 64000.0 << range << QString();
    // The table is long enough, so the count alone is at fault; 32767 still passes in
    // wordRowsBeyond16BitOffsets().
    QTest::newRow("count 32768") << SampleTable(32768, 0) << 32768.0 << false << 64000.0 << range << QString();
    QTest::newRow("empty table") << SampleTable{} << 3.0 << true << 64000.0 << exceeds << QString();
    QTest::newRow("plain, count past the end") << startup << 23.0 << false << 64000.0 << exceeds << QString();
    // The middle entry of 43 is 42 / 2 = 21, one past the end; for the 23 of the next case it is
    // 11 and fits.
    QTest::newRow("symmetric, half past the end") << startup << 43.0 << true << 64000.0 << exceeds << QString();
    QTest::newRow("symmetric, count above table's half fits") << startup << 23.0 << true << 64000.0 << -1 << ";FA14";
    // Only entry 0 would be written, yet choosing between DB and DW reads entry 1 too.
    QTest::newRow("N=2 width test needs entry 1") << SampleTable{5} << 2.0 << true << 64000.0 << exceeds << QString();
    // Word rows: comments at start and start + 20.
    QTest::newRow("word rows, last comment 7FFFFFFF") << startup << 21.0 << true << 2147483627.0 << -1 << ";7FFFFFFF";
    QTest::newRow("word rows, last comment beyond") << startup << 21.0 << true << 2147483628.0 << address << QString();
    // Byte rows: comments at start and start + 10.
    QTest::newRow("byte rows, last comment 7FFFFFFF") << zeros << 21.0 << true << 2147483637.0 << -1 << ";7FFFFFFF";
    QTest::newRow("byte rows, last comment beyond") << zeros << 21.0 << true << 2147483638.0 << address << QString();
    // The last address is 2147483647.5, and the tie goes to the even 2147483648, one above the
    // largest signed 32-bit number.
    QTest::newRow("byte rows, ties up beyond") << zeros << 21.0 << true << 2147483637.5 << address << QString();
    QTest::newRow("first comment below Long") << zeros << 21.0 << true << -2147483649.0 << address << QString();
    QTest::newRow("lowest start") << zeros << 21.0 << true << -2147483648.0 << -1 << ";8000000A";
    // Without a full row there is no address to write, so even 1e12 is accepted.
    QTest::newRow("no full row shows no address") << SampleTable(9, 0) << 9.0 << true << 1e12 << -1 << "";
}

void TestAsmSource::refusals()
{
    QFETCH(SampleTable, table);
    QFETCH(double, count);
    QFETCH(bool, symmetric);
    QFETCH(double, start);
    QFETCH(int, fault);
    QFETCH(QString, lastComment);
    const auto text = BuildAsmSource(table, asmInputs(count, symmetric, start));
    if (fault < 0) {
        QVERIFY(text.ok());
        QVERIFY(text->startsWith(header));
        // The last line end closes the last full row and the last line has no comment, so the text
        // from the last semicolon to it is the final address.
        const qsizetype end = text->lastIndexOf(QStringLiteral("\r\n"));
        const qsizetype mark = text->lastIndexOf(u';');
        if (lastComment.isEmpty())
            QCOMPARE(mark, -1);
        else
            QCOMPARE(text->mid(mark, end - mark), lastComment);
    } else {
        QVERIFY(!text.ok());
        QCOMPARE(int(text.failure().fault), fault);
    }
}

// "position entry value" of a SourceValue the queries find, or "none".
using Found = QString;

namespace {

// Takes duty or shown for the third number, so one helper serves both queries: entry 1983 is
// reported as -1 by one and as 3839 by the other.
Found described(const std::optional<SourceValue> &v, bool duty)
{
    if (!v)
        return QStringLiteral("none");
    return QStringLiteral("%1 %2 %3").arg(v->position).arg(v->entry).arg(duty ? v->duty : v->shown);
}

} // namespace

void TestAsmSource::sourceValueQueries_data()
{
    QTest::addColumn<SampleTable>("table");
    QTest::addColumn<double>("count");
    QTest::addColumn<bool>("symmetric");
    QTest::addColumn<int>("atr");
    QTest::addColumn<Found>("outsideByte"); // position, entry, the value the row shows
    QTest::addColumn<Found>("playedBelow"); // position, entry, the duty register value

    // 0x10 shares the lead digit 1 with 0x100 and up: base 256, and 16 shows as -240.
    QTest::newRow("16..31, N 21: DB -240 first")
        << tableOf(16, 31, 21, true) << 21.0 << true << 16 << Found("0 0 -240") << Found("none");
    QTest::newRow("32, 592, 32: DB -480 first")
        << SampleTable{32, 592, 32} << 3.0 << true << 32 << Found("0 0 -480") << Found("none");
    // Step 2000 / 1990 rounds to 1.01: entry i is 3840 + round-even(255 sin(i 3.14 1.01 / 2000)),
    // which first falls below 3840 at i = 1983 (sin -0.0029, 255 sin = -0.74, rounds to -1).
    QTest::newRow("0xF00 plain N 1991: DB -1 at entry 1983")
        << tableOf(3840, 4095, 1991, false) << 1991.0 << false << 3840 << Found("1983 1983 -1")
        << Found("1983 1983 3839");
    // Base 3840: the rows hold 5, 60, 3, 60, 5, all bytes; entry 2 lies below ATRHL all the same.
    QTest::newRow("bytes that fit, one played below ATRHL")
        << SampleTable{3845, 3900, 3843, 3900, 3845} << 5.0 << false << 3845 << Found("none") << Found("2 2 3843");
    // Entry 4 is below 3845 but is the last value, and a half wave of 5 plays entries 0 to 3.
    QTest::newRow("bytes below ATRHL only at the unplayed end")
        << SampleTable{3845, 3900, 3845, 3900, 3843} << 5.0 << false << 3845 << Found("none") << Found("none");
    // Step 2000 / 950 rounds to 2.11: entry 949 is round-even(4095 sin(3.14375)) = -9.
    QTest::newRow("plain N 951, plain order: word rows")
        << tableOf(0, 4095, 951, false) << 951.0 << false << 0 << Found("none") << Found("949 949 -9");
    // The symmetric order writes entries 0 to 475 and back: the source holds no dip.
    QTest::newRow("plain N 951, symmetric order")
        << tableOf(0, 4095, 951, false) << 951.0 << true << 0 << Found("none") << Found("none");
    QTest::newRow("start-up values") << tableOf(0, 4095, 21, true) << 21.0 << true << 0 << Found("none")
                                     << Found("none");
}

void TestAsmSource::sourceValueQueries()
{
    QFETCH(SampleTable, table);
    QFETCH(double, count);
    QFETCH(bool, symmetric);
    QFETCH(int, atr);
    QFETCH(Found, outsideByte);
    QFETCH(Found, playedBelow);
    const auto image = AsmMemoryImage(table, asmInputs(count, symmetric));
    QVERIFY(image.ok());
    QCOMPARE(described(FirstValueOutsideByte(*image), false), outsideByte);
    // Needs the count to leave out the last value, which a half wave does not play.
    QCOMPARE(described(FirstPlayedBelowFrequency(*image, count, atr), true), playedBelow);
}

void TestAsmSource::byteRowsTexts()
{
    // Position 13 is row 1, and the 3 left over is the fourth value when counted from 1. Duty 3837
    // is the base 3840 less 3.
    const SourceValue value{.position = 13, .entry = 13, .shown = -3, .duty = 3837};
    QCOMPARE(byteRowsNotice(value), QStringLiteral("DCRHL1 行第 4 个值 DB -3 超出 0 到 255,一个字节存不下"));
    QCOMPARE(byteRowsWarning(value),
             QStringLiteral("warning: value 4 of row DCRHL1 is DB -3, outside 0 to 255: no byte holds it"));
}

QTEST_GUILESS_MAIN(TestAsmSource)
#include "tst_asmsource.moc"
