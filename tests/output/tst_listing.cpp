// The data listing: every row character for character, the row order of both modes, the
// address column, and the counts and addresses the listing refuses.

#include "output/listing.h"
#include "output/csvlisting.h"
#include "core/numforms.h"
#include "core/sampletable.h"

#include <QTest>

#include <cmath>

using namespace vantrel;

namespace {

// Carries one listing's inputs from a test row to the code under test: inputsOf takes all but the
// start address, which enters only when the table is listed. The defaults give 21 rows with middle
// index 10 and addresses FA00 to FA28, so a test sets just the fields it varies.
struct Run {
    int atr = 0;
    int dcr = 4095;
    double count = 21;
    double X = 2000;
    bool symmetric = true;
    double start = 64000;
};

// The two levels are narrowed to 16 bits, so a row has to keep them within -32768..32767. The
// start address is left out because the table's entries do not depend on it; listingOf hands it on
// separately.
TableInputs inputsOf(const Run &run)
{
    return TableInputs{
        .atrValue = int16_t(run.atr),
        .dcrValue = int16_t(run.dcr),
        .count = run.count,
        .periodLength = run.X,
        .symmetric = run.symmetric,
    };
}

// Runs both stages, table first and listing second, and passes a refusal from either one on as its
// own result. A caller therefore has to check ok() before it reads the text.
Result<QString> listingOf(const Run &run)
{
    const TableInputs t = inputsOf(run);
    const auto table = BuildSampleTable(t);
    if (!table)
        return table.failure();
    return BuildDataListing(*table, listingInputsFor(t, run.start));
}

// Rows written with single blanks between their fields, for reading; the listing has two.
QString rowsText(const QStringList &rows)
{
    QString text;
    for (const QString &row : rows)
        text += row.split(u' ').join(QStringLiteral("  ")) + QStringLiteral("\r\n");
    return text;
}

// The listing ends its last row with CR LF too, so the split leaves an empty string after it. That
// one is dropped, or every row count would be one too high and last() would be empty.
QStringList rowsOf(const QString &listing)
{
    QStringList rows = listing.split(QStringLiteral("\r\n"));
    if (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast();
    return rows;
}

// Indices 0 to 10 of the start-up table, which both modes list alike. Row 10 is the middle: 64000
// + 2 * 10 = 64020 is FA14, and the full sine gives 4095, FFF.
const QStringList startupFirstHalf = {
    "FA00 000 0.0000 0000 0",   "FA02 001 0.1564 0640 280", "FA04 002 0.3089 1265 4F1", "FA06 003 0.4538 1858 742",
    "FA08 004 0.5875 2406 966", "FA0A 005 0.7068 2894 B4E", "FA0C 006 0.8087 3312 CF0", "FA0E 007 0.8908 3648 E40",
    "FA10 008 0.9509 3894 F36", "FA12 009 0.9876 4044 FCC", "FA14 010 1.0000 4095 FFF",
};

// The listing row by row from the number forms of core/numforms.h, each column on its own,
// with the address summed as a Double and rounded to a Long row by row.
QString listingFromNumberForms(const SampleTable &table, const ListingInputs &in)
{
    // Symmetric mode runs up to the middle and back without repeating it: with middle index 2 the
    // order is 0 1 2 1 0. Plain mode runs 0 to 4. Both give 2 * middleIndex + 1 rows.
    QList<int> order;
    for (int i = 0; i <= (in.symmetric ? in.middleIndex : 2 * in.middleIndex); ++i)
        order << i;
    if (in.symmetric)
        for (int i = in.middleIndex - 1; i >= 0; --i)
            order << i;
    QString text;
    double address = in.startAddress;
    // The address and the entry are read unchecked, so this is for inputs the listing accepts: the
    // table must hold each index in the order, and each address must fit a Long.
    for (int i : order) {
        const int16_t value = table[std::size_t(i)];
        text += hexLong(*toLong(address)) + QStringLiteral("  ") + formatPicture(i, Picture::ThreeDigits)
            + QStringLiteral("  ")
            + formatPicture(std::sin(SampleAngle(i, in.step, in.periodLength)), Picture::FourDecimals)
            + QStringLiteral("  ") + formatPicture(value, Picture::FourDigits) + QStringLiteral("  ")
            + hexInteger(value) + QStringLiteral("\r\n");
        address = address + 2;
    }
    return text;
}

} // namespace

// QFETCH and addColumn carry a whole Run as one column through Qt's meta-type system, which needs
// this declaration. It has to stand at global scope and before the first use of the type.
Q_DECLARE_METATYPE(Run)

class TestListing : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs the slots by name: the one ending in _data fills the rows, then its partner
    // runs once for each. Renaming only one of a pair leaves QFETCH without its columns.
    void wholeListings_data();
    void wholeListings();
    void addressColumn_data();
    void addressColumn();
    void lastRowOfDippingPlainTable();
    void fourDigitIndices();
    void symmetricModeReadsOnlyFirstHalf();
    void rowsAsTheNumberFormsWriteThem_data();
    void rowsAsTheNumberFormsWriteThem();
    void refusals_data();
    void refusals();
};

void TestListing::wholeListings_data()
{
    QTest::addColumn<double>("count");
    QTest::addColumn<bool>("symmetric");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("start-up symmetric") << 21.0 << true
                                        << (startupFirstHalf
                                            + QStringList{"FA16 009 0.9876 4044 FCC", "FA18 008 0.9509 3894 F36",
                                                          "FA1A 007 0.8908 3648 E40", "FA1C 006 0.8087 3312 CF0",
                                                          "FA1E 005 0.7068 2894 B4E", "FA20 004 0.5875 2406 966",
                                                          "FA22 003 0.4538 1858 742", "FA24 002 0.3089 1265 4F1",
                                                          "FA26 001 0.1564 0640 280", "FA28 000 0.0000 0000 0"});
    // Plain mode works out the second half from its own indices instead of mirroring the first, so
    // the rows differ slightly: index 11 has 4045 where the mirrored index 9 has 4044. The last
    // sine is 0.0016, not 0, and 0.0016 * 4095 is about 6.5, hence the entry 7.
    QTest::newRow("start-up plain") << 21.0 << false
                                    << (startupFirstHalf
                                        + QStringList{"FA16 011 0.9878 4045 FCD", "FA18 012 0.9514 3896 F38",
                                                      "FA1A 013 0.8915 3651 E43", "FA1C 014 0.8097 3316 CF4",
                                                      "FA1E 015 0.7080 2899 B53", "FA20 016 0.5888 2411 96B",
                                                      "FA22 017 0.4552 1864 748", "FA24 018 0.3104 1271 4F7",
                                                      "FA26 019 0.1579 0647 287", "FA28 020 0.0016 0007 7"});
    // The smallest table here, with middle index 1: the modes differ only in the third row, which
    // symmetric mode takes from index 0 and plain mode from index 2.
    QTest::newRow("N=3 symmetric") << 3.0 << true
                                   << QStringList{"FA00 000 0.0000 0000 0", "FA02 001 1.0000 4095 FFF",
                                                  "FA04 000 0.0000 0000 0"};
    QTest::newRow("N=3 plain") << 3.0 << false
                               << QStringList{"FA00 000 0.0000 0000 0", "FA02 001 1.0000 4095 FFF",
                                              "FA04 002 0.0016 0007 7"};
}

void TestListing::wholeListings()
{
    QFETCH(double, count);
    QFETCH(bool, symmetric);
    QFETCH(QStringList, rows);
    Run run;
    run.count = count;
    run.symmetric = symmetric;
    const auto listing = listingOf(run);
    QVERIFY(listing.ok());
    QCOMPARE(*listing, rowsText(rows));
}

void TestListing::addressColumn_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<QStringList>("addresses"); // of the first rows

    QTest::newRow("start 0") << 0.0 << QStringList{"0", "2", "4", "6", "8", "A", "C", "E", "10", "12"};
    QTest::newRow("64000.5 ties to even") << 64000.5 << QStringList{"FA00", "FA02", "FA04"};
    // A tie goes to the even neighbour, here upwards: 64001.5 becomes 64002, FA02, and the next
    // row's 64003.5 becomes 64004, FA04. In the row above, 64000.5 goes down to 64000.
    QTest::newRow("64001.5 ties to even") << 64001.5 << QStringList{"FA02", "FA04", "FA06"};
    // Negative addresses appear as 32-bit two's complement, so -4 is FFFFFFFC, and the column
    // passes through 0 without a break.
    QTest::newRow("negative start") << -4.0 << QStringList{"FFFFFFFC", "FFFFFFFE", "0", "2"};
    QTest::newRow("lowest start") << -2147483648.0 << QStringList{"80000000", "80000002"};
}

void TestListing::addressColumn()
{
    QFETCH(double, start);
    QFETCH(QStringList, addresses);
    // The address depends on the row's position and not on the table index, so both modes must
    // show the same column even where symmetric mode counts its indices back down.
    for (bool symmetric : {true, false}) {
        Run run;
        run.start = start;
        run.symmetric = symmetric;
        const auto listing = listingOf(run);
        QVERIFY(listing.ok());
        const QStringList rows = rowsOf(*listing);
        QCOMPARE(rows.size(), 21);
        for (int k = 0; k < addresses.size(); ++k)
            QCOMPARE(rows[k].section(QStringLiteral("  "), 0, 0), addresses[k]);
    }
}

void TestListing::lastRowOfDippingPlainTable()
{
    Run run;
    run.count = 701;
    run.symmetric = false;
    auto listing = listingOf(run);
    QVERIFY(listing.ok());
    QStringList rows = rowsOf(*listing);
    QCOMPARE(rows.size(), 701);
    // 64000 + 2 * 700 = 65400; the angle 3.14314 lies beyond pi.
    QCOMPARE(rows.last(), QStringLiteral("FF78  700  -0.0015  -0006  FFFA"));

    // The same count in symmetric mode never reaches the indices past the middle, so the dip is
    // absent: row 350 holds the peak at 64000 + 700 = 64700, FCBC, and the last row is index 0
    // again.
    run.symmetric = true;
    listing = listingOf(run);
    QVERIFY(listing.ok());
    rows = rowsOf(*listing);
    QCOMPARE(rows.size(), 701);
    QCOMPARE(rows[350], QStringLiteral("FCBC  350  1.0000  4095  FFF"));
    QCOMPARE(rows.last(), QStringLiteral("FF78  000  0.0000  0000  0"));
}

void TestListing::fourDigitIndices()
{
    Run run;
    run.count = 2001;
    run.symmetric = false;
    const auto listing = listingOf(run);
    QVERIFY(listing.ok());
    const QStringList rows = rowsOf(*listing);
    QCOMPARE(rows.size(), 2001);
    // The index picture has three digits but must widen instead of cutting: 999 is followed by
    // 1000. The loop below checks that a wider index leaves the two-blank separators alone, four
    // of them for five fields.
    QCOMPARE(rows[999].section(QStringLiteral("  "), 1, 1), QStringLiteral("999"));
    QCOMPARE(rows[1000].section(QStringLiteral("  "), 1, 1), QStringLiteral("1000"));
    QCOMPARE(rows[2000].section(QStringLiteral("  "), 1, 1), QStringLiteral("2000"));
    for (const QString &row : rows)
        QCOMPARE(row.count(QStringLiteral("  ")), 4);
}

void TestListing::symmetricModeReadsOnlyFirstHalf()
{
    // A table of only entries 0..H lists fully in symmetric mode and is refused in plain mode.
    const SampleTable half = {0, 640, 1265};
    // Middle index 2 needs entries 0 to 2 in symmetric mode and 0 to 4 in plain mode, and the
    // table has three. The step need not match the entries, since the one row compared in full is
    // index 0, whose sine is 0 at any step.
    ListingInputs in{.symmetric = true, .middleIndex = 2, .startAddress = 64000, .step = 1000, .periodLength = 2000};
    const auto listing = BuildDataListing(half, in);
    QVERIFY(listing.ok());
    QCOMPARE(rowsOf(*listing).size(), 5);
    QCOMPARE(rowsOf(*listing)[4].section(QStringLiteral("  "), 1, 4), QStringLiteral("000  0.0000  0000  0"));

    in.symmetric = false;
    const auto plain = BuildDataListing(half, in);
    QVERIFY(!plain.ok());
    QCOMPARE(plain.failure().fault, Fault::CountExceedsTable);
}

void TestListing::rowsAsTheNumberFormsWriteThem_data()
{
    QTest::addColumn<Run>("run");
    // Negative entries and sines (plain, past pi), five-digit indices, fractional start
    // addresses whose rows round to even, negative and eight-digit addresses.
    QTest::newRow("start-up") << Run{};
    QTest::newRow("plain 701, dips below the base") << Run{.count = 701, .symmetric = false};
    QTest::newRow("plain 32767, period 800") << Run{.count = 32767, .X = 800, .symmetric = false};
    QTest::newRow("symmetric 32767, period 9000") << Run{.count = 32767, .X = 9000};
    QTest::newRow("raised base, duty below it") << Run{.atr = 4000, .dcr = 1000, .count = 1001, .X = 2500};
    // Starting at 100.5 each row is a tie: 100.5, 102.5 and 104.5 become 100, 102 and 104.
    QTest::newRow("start 100.5: ties to even") << Run{.count = 51, .start = 100.5};
    QTest::newRow("start 0.25") << Run{.count = 51, .symmetric = false, .start = 0.25};
    QTest::newRow("negative start") << Run{.count = 101, .start = -70};
    // 101 rows end at 2147483000 + 200 = 2147483200, still below the Long limit of 2147483647, so
    // the listing is accepted.
    QTest::newRow("start near the top of a Long") << Run{.count = 101, .start = 2147483000};
    QTest::newRow("count 21.5") << Run{.count = 21.5};
}

void TestListing::rowsAsTheNumberFormsWriteThem()
{
    QFETCH(Run, run);
    const TableInputs t = inputsOf(run);
    const auto table = BuildSampleTable(t);
    QVERIFY(table);
    const ListingInputs in = listingInputsFor(t, run.start);
    const auto bytes = BuildDataListingBytes(*table, in);
    const auto text = BuildDataListing(*table, in);
    QVERIFY(bytes && text);
    const QString want = listingFromNumberForms(*table, in);
    QCOMPARE(*text, want);
    QCOMPARE(*bytes, want.toLatin1());

    // In pieces of whole rows, into buffers from one longest row up: the same bytes. The CSV
    // is the listing's rows with commas for the two blanks, under its header line.
    QString csv = want;
    // Works because two blanks together occur only between fields.
    csv.replace(QStringLiteral("  "), QStringLiteral(","));
    const QByteArray wantCsv = "address,index,sine,value,hex\r\n" + csv.toLatin1();
    QCOMPARE(*BuildCsvListingBytes(*table, in), wantCsv);
    // A listing piece holds as many rows as fit; a CSV piece is the listing's, its blanks gone.
    const auto inPieces = [](auto rows, qsizetype room, const QByteArray &whole, bool fills) {
        // Taken before the first piece, while everything is still to come; it is an upper bound,
        // so it may exceed the whole but not fall short of it.
        const qsizetype bound = rows.bytesLeftAtMost();
        QByteArray joined;
        QByteArray buffer(room, '\0');
        int pieces = 0;
        for (qsizetype n; (n = rows.next(buffer.data(), room)) > 0; ++pieces) {
            const QByteArray piece = buffer.left(n);
            // A piece that is not the last must be so full that another longest row would not fit.
            // The bytesLeftAtMost() test exempts the last piece, which may end early.
            if (!piece.endsWith("\r\n") || (fills && rows.bytesLeftAtMost() > 0 && n + rows.longestRow() <= room))
                return QStringLiteral("room %1: piece %2 of %3 bytes is no run of whole rows")
                    .arg(room)
                    .arg(pieces)
                    .arg(n);
            joined += piece;
        }
        if (joined != whole)
            return QStringLiteral("room %1: %2 bytes in %3 pieces differ from the whole")
                .arg(room)
                .arg(joined.size())
                .arg(pieces);
        if (bound < whole.size())
            return QStringLiteral("room %1: bound %2 below %3 bytes").arg(room).arg(bound).arg(whole.size());
        return QString();
    };
    const auto rows = ListingRows::of(*table, in);
    const auto csvRows = CsvRows::of(*table, in);
    QVERIFY(rows && csvRows);
    for (const qsizetype room : {rows->longestRow(), qsizetype(100), qsizetype(4096), qsizetype(65536)}) {
        const QString listingFault = inPieces(*rows, room, want.toLatin1(), true);
        QVERIFY2(listingFault.isEmpty(), qPrintable(listingFault));
        // The CSV's longest row may be longer than the listing's, and a buffer that cannot take a
        // row yields nothing. Without the maximum, the smallest room could end the loop before the
        // first piece.
        const QString csvFault = inPieces(*csvRows, std::max(room, csvRows->longestRow()), wantCsv, false);
        QVERIFY2(csvFault.isEmpty(), qPrintable(QStringLiteral("CSV, ") + csvFault));
    }
    // A buffer shorter than a row takes none.
    ListingRows tooSmall = *rows;
    // Eight bytes are too few for any row: the four separators and the CR LF alone take ten. The 0
    // returned is the same value that marks the end of the rows.
    char one[8];
    QCOMPARE(tooSmall.next(one, sizeof one), qsizetype(0));
}

void TestListing::refusals_data()
{
    QTest::addColumn<int>("tableSize");
    QTest::addColumn<int>("middle");
    QTest::addColumn<bool>("symmetric");
    QTest::addColumn<double>("start");
    QTest::addColumn<int>("fault"); // -1: accepted

    const int exceeds = int(Fault::CountExceedsTable);
    const int address = int(Fault::AddressOutOfRange);
    QTest::newRow("negative H") << 21 << -1 << true << 64000.0 << int(Fault::CountOutOfRange);
    // Plain mode needs index 2 * 11 = 22 and the table ends at 20. Symmetric mode reads only up to
    // the middle, so there a middle index of 20 passes and gives 41 rows.
    QTest::newRow("plain, 2H past the end") << 21 << 11 << false << 64000.0 << exceeds;
    QTest::newRow("symmetric, H past the end") << 21 << 21 << true << 64000.0 << exceeds;
    QTest::newRow("symmetric, H at the end") << 21 << 20 << true << 64000.0 << -1;
    QTest::newRow("empty table") << 0 << 0 << true << 64000.0 << exceeds;
    QTest::newRow("H of a huge count") << 21 << middleIndexOf(1e300) << true << 64000.0 << exceeds;
    // 21 rows: the last address is start + 40.
    QTest::newRow("last address 7FFFFFFF") << 21 << 10 << true << 2147483607.0 << -1;
    QTest::newRow("last address one beyond") << 21 << 10 << true << 2147483608.0 << address;
    // The limit applies to the rounded address: 2147483607.5 + 40 is a tie between 2147483647 and
    // 2147483648, and the even one is out of range. One lower, 2147483646.5 goes down to
    // 2147483646 and fits.
    QTest::newRow("last address ties up beyond") << 21 << 10 << false << 2147483607.5 << address;
    QTest::newRow("last address ties down inside") << 21 << 10 << false << 2147483606.5 << -1;
    QTest::newRow("first address below Long") << 21 << 10 << true << -2147483649.0 << address;
    // At the lower end the tie helps: -2147483648.5 rounds to the even -2147483648, the lowest
    // Long, shown as 80000000.
    QTest::newRow("first address ties up inside") << 21 << 10 << true << -2147483648.5 << -1;
    QTest::newRow("start huge") << 21 << 10 << true << 1e300 << address;
}

void TestListing::refusals()
{
    QFETCH(int, tableSize);
    QFETCH(int, middle);
    QFETCH(bool, symmetric);
    QFETCH(double, start);
    QFETCH(int, fault);
    // Every entry is 5, since only the table's size matters for a refusal.
    const SampleTable table(std::size_t(tableSize), 5);
    const ListingInputs in{
        .symmetric = symmetric, .middleIndex = middle, .startAddress = start, .step = 100, .periodLength = 2000};
    const auto listing = BuildDataListing(table, in);
    if (fault < 0) {
        QVERIFY(listing.ok());
        const QStringList rows = rowsOf(*listing);
        QCOMPARE(rows.size(), 2 * middle + 1);
        // The accepted starts at the two limits must also show the right address, not merely be
        // let through: the last row near the top, the first row near the bottom.
        if (start > 2147483000.0)
            QVERIFY(rows.last().startsWith(QStringLiteral("7FFFFF")));
        if (start < -2147483000.0)
            QVERIFY(rows.first().startsWith(QStringLiteral("80000000  ")));
    } else {
        QVERIFY(!listing.ok());
        QCOMPARE(int(listing.failure().fault), fault);
    }
}

QTEST_GUILESS_MAIN(TestListing)
#include "tst_listing.moc"
