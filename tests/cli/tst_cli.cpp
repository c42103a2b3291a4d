// Runs the built vantrel-gen as a user would: its outputs byte for byte, its refusals
// (exit 2, one line naming the option, no file), and its write failures (exit 1, the
// earlier file intact).

#include "tests/cli/genprocess.h"
#include "tests/filefixture.h"
#include "tests/localefixture.h"
#include "tests/startuptexts.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <clocale>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

namespace {

using fixture::Outcome;

// An empty stdoutFile leaves the output in Outcome::out for the test to compare; with a name,
// QProcess sends it to that file and out stays empty. An empty env means the child inherits the
// test's own environment.
Outcome run(const QStringList &args, const std::function<void()> &inChild = {}, const QString &stdoutFile = QString(),
            const QProcessEnvironment &env = QProcessEnvironment())
{
    return fixture::runGenerator(args, {.workDir = {}, .env = env, .inChild = inChild, .stdoutFile = stdoutFile});
}

// A bash script run in dir, with "$G" the program: for what only a shell sets up (a
// closed pipe, ">>", a descriptor group, file-size limits, names that are not UTF-8).
Outcome shell(const QString &script, const QString &dir)
{
    // A non-empty environment replaces the child's whole environment, so it starts as a copy of
    // the test's own: the scripts need its PATH to find head, make and mkfifo.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("G"), QStringLiteral(VANTREL_GEN));
    return fixture::runProgram(QStringLiteral("bash"), {QStringLiteral("-c"), script},
                               {.workDir = dir, .env = env, .inChild = {}, .stdoutFile = {}});
}

// Each string holds one row with its fields parted by single spaces, so a field can hold no space
// itself. "FA00 000 0.0000 0000 0" becomes the same five fields with two spaces between them and
// CR LF at the end, also after the last row.
QByteArray rows(const QList<QByteArray> &fields)
{
    QByteArray text;
    for (const QByteArray &row : fields)
        text += row.split(' ').join("  ") + "\r\n";
    return text;
}

// A number with a picture of `decimals` decimals and at least `integerDigits` digits before
// the point, worked out here from the definition: the value's 15-significant-digit decimal
// form, rounded at the last decimal shown with a remaining half going away from zero.
QByteArray picture(double value, int decimals, int integerDigits)
{
    // "%.14e" gives one digit before the point and 14 after it, which makes the 15 significant
    // digits. The sign is dropped here and put back at the end, so the rounding works on the
    // magnitude alone.
    char form[40];
    std::snprintf(form, sizeof form, "%.14e", std::fabs(value)); // d.dddddddddddddde+XX
    QByteArray digits = QByteArray(form, 1) + QByteArray(form + 2, 14);
    // atoi reads the signed exponent behind the 'e', "+03" as 3 and "-02" as -2.
    const int exponent = std::atoi(std::strchr(form, 'e') + 1);
    // digits stand for 0.digits * 10^(exponent + 1): make the point fall after `point` digits
    int point = exponent + 1;
    // A value below 1 has its point left of the first digit; zeros in front bring it to the place
    // after one whole digit. For 0.05 the exponent is -2 and point is -1, so two zeros go in
    // front: "005..." with point 1 reads 0.05.
    if (point < 1) {
        digits.prepend(QByteArray(1 - point, '0'));
        point = 1;
    }
    // The digits that stay: the whole part and the decimals. The padding below them makes sure
    // that one more digit exists, as the rounding reads digits[kept].
    const int kept = point + decimals;
    if (digits.size() <= kept)
        digits.append(QByteArray(kept + 1 - digits.size(), '0'));
    // The first dropped digit decides alone: 5 or more means at least a half remains. As the sign
    // is off, rounding up the magnitude is rounding away from zero.
    const bool up = digits[kept] >= '5';
    digits.truncate(kept);
    // The carry runs leftwards through nines. The loop goes on to i = -1 for the case that all
    // kept digits were nines: 9.96 with one decimal keeps "99", turns it into "00", gets a '1' in
    // front and its point moved to 2, which reads 10.0.
    for (int i = kept - 1; up && i >= -1; --i) {
        if (i < 0) {
            digits.prepend('1');
            ++point;
            break;
        }
        if (digits[i] == '9') {
            digits[i] = '0';
        } else {
            digits[i] = char(digits[i] + 1);
            break;
        }
    }
    // The zeros put in front above are taken off down to one digit, then the whole part is filled
    // up to the width asked for: 7 with four integer digits gives "0007".
    QByteArray whole = digits.left(point);
    while (whole.size() > 1 && whole.startsWith('0'))
        whole.remove(0, 1);
    if (whole.size() < integerDigits)
        whole.prepend(QByteArray(integerDigits - whole.size(), '0'));
    // Without decimals there is no point either.
    const QByteArray text = decimals ? whole + '.' + digits.mid(point) : whole;
    // The sign follows the value before rounding and stands before the padding: -0.00001 with four
    // decimals gives "-0.0000", and -7 with four integer digits gives "-0007".
    return (value < 0 ? "-" : "") + text;
}

// The inputs of one listing. The defaults are the program's own, as the row "explicit defaults"
// spells them out, so a test row names only what differs from the start-up table. The count must
// be odd and at least 3: the listing divides by count - 1 and mirrors the table at a middle entry.
struct ListingCase {
    int atr = 0;
    int dcr = 4095;
    int count = 21;
    int period = 2000;
    bool plain = false;
    // Wider than the 32 bits shown, because the address is still advanced once after the last row;
    // from the highest start that step goes beyond 2147483647.
    long long start = 64000;
};

// The data listing of the inputs computed here from its definition, field by field.
QByteArray listingByDefinition(const ListingCase &c, const QByteArray &gap = "  ")
{
    // Doubles, so that the divisions below are not whole-number divisions.
    const double X = c.period;
    const double N = c.count;
    // The step is the period over the intervals, rounded to two decimals before it is used, and
    // large tables feel it. Period 800 with 32767 samples gives 0.0244, taken as 0.02, so the
    // middle index 16383 reaches an angle of only about 1.286 instead of a quarter wave.
    const double step = picture(X / (N - 1), 2, 1).toDouble();
    // The index of the middle entry. With 21 samples it is 10: the plain table runs 0 to 20, the
    // symmetric one 0 to 10 and back from 9 to 0, so both have 21 rows.
    const int H = (c.count - 1) / 2;
    QList<int> order;
    for (int i = 0; i <= (c.plain ? 2 * H : H); ++i)
        order << i;
    // The way back starts below H, so the middle entry appears once; the symmetric table therefore
    // ends on index 0 and on the same value as it began.
    if (!c.plain)
        for (int i = H - 1; i >= 0; --i)
            order << i;
    QByteArray text;
    long long address = c.start;
    char field[32];
    for (const int i : order) {
        // The half wave is 3.14 and not pi, so a plain table does not end exactly at zero. The
        // grouping matters too: floating-point products depend on their order in the last bits,
        // which can tip a rounded digit.
        const double sine = std::sin(((i * 3.14) * step) / X);
        // Only the part above atr is rounded, and atr is added as a whole number afterwards. By
        // default nearbyint takes an exact half to the even neighbour, unlike picture(), which
        // rounds a half away from zero.
        const int value = c.atr + int(std::nearbyint((c.dcr - c.atr) * sine));
        // The address is shown as its low 32 bits without leading zeros: -2 appears as FFFFFFFE
        // and the next row's 0 as a single "0".
        std::snprintf(field, sizeof field, "%X", unsigned(uint32_t(int32_t(address))));
        text += field + gap;
        // Three digits are the least, not the most: index 16383 is shown in full.
        std::snprintf(field, sizeof field, "%03d", i);
        text += field + gap + picture(sine, 4, 1) + gap + picture(value, 0, 4) + gap;
        // The last field is the value once more, in hexadecimal as a 16-bit word and unpadded, so
        // 4095 reads FFF and 7 reads 7.
        std::snprintf(field, sizeof field, "%X\r\n", unsigned(uint16_t(int16_t(value))));
        text += field;
        // Each row of the listing stands for a two-byte word.
        address += 2;
    }
    return text;
}
} // namespace

// QTest calls each private slot as a test, and a slot named like another with _data at the end
// fills the table whose rows that other is run with. The helpers therefore stand outside the
// class. There are no fields: each test starts its own processes and makes its own scratch folder
// where it needs one, so no test relies on another having run.
class TestCli : public QObject {
    Q_OBJECT

private slots:
    void printsExactText_data();
    void printsExactText();
    void leadingZerosAreDecimal_data();
    void leadingZerosAreDecimal();
    void listingAsDefined_data();
    void listingAsDefined();
    void writesFileInsteadOfPrinting_data();
    void writesFileInsteadOfPrinting();
    void refusesBadArguments_data();
    void refusesBadArguments();
    void missingFolderExitsOne();
    void cutShortWriteKeepsEarlierFile();
    void fullStdoutExitsOne_data();
    void fullStdoutExitsOne();
    void outputToStandardOutputDevice();
    void sameBytesUnderDecimalCommaLocale();
    void reasonsInTheLocaleEncoding_data();
    void reasonsInTheLocaleEncoding();
    void versionAndHelp();
    void everyHelpOptionNamedInItsRefusals();
    void throughTheShell_data();
    void throughTheShell();
    void refusalsShowValuesEscaped();
    void analysisReport();
    void analysisJson_data();
    void analysisJson();
    void sweepMatchesAnalysis();
};

// Each row pairs arguments with the exact bytes on standard output. Printed text is not what -o
// saves: the validity ends in LF here, and the source ends without a line end.
void TestCli::printsExactText_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("out");

    QTest::newRow("defaults: listing") << QStringList{} << startup::listing;
    // The listing is what the program prints when no mode is named, hence the same text as the row
    // above.
    QTest::newRow("--listing") << QStringList{"--listing"} << startup::listing;
    QTest::newRow("--asm") << QStringList{"--asm"} << startup::source;
    QTest::newRow("--plain --listing") << QStringList{"--plain", "--listing"} << startup::plainListing;
    QTest::newRow("--validity") << QStringList{"--validity"} << QByteArray("100.00\n");
    QTest::newRow("explicit defaults") << QStringList{"--atr",    "0",    "--dcr",   "4095",  "--samples", "21",
                                                      "--period", "2000", "--start", "64000", "--asm"}
                                       << startup::source;
    // Ten values go on a line, and only a full line carries the address of its first value. Ten
    // words are 20 bytes, so FA00 is followed by FA14, and the single last value has no address.
    QTest::newRow("--plain --asm") << QStringList{"--plain", "--asm"}
                                   << QByteArray(
                                          "RSEG RSE?CODE\r\n"
                                          "DCRHL0:   DW 0,640,1265,1858,2406,2894,3312,3648,3894,4044    ;FA00\r\n"
                                          "DCRHL1:   DW 4095,4045,3896,3651,3316,2899,2411,1864,1271,647    ;FA14\r\n"
                                          "DCRHL2:   DW 7");
    // The values are written less 3840, so the peak 4095 becomes 255 and a byte holds each. With
    // DB a value takes one byte, so the second line begins at FA0A, ten bytes after FA00.
    QTest::newRow("byte rows from atr 3840")
        << QStringList{"--atr", "3840", "--asm"}
        << QByteArray("RSEG RSE?CODE\r\n"
                      "DCRHL0:   DB 0,40,79,116,150,180,206,227,242,252     ;FA00\r\n"
                      "DCRHL1:   DB 255,252,242,227,206,180,150,116,79,40     ;FA0A\r\n"
                      "DCRHL2:   DB 0");
    // The smallest table shows the effect of 3.14: the step is 1000, index 2 has the angle 3.14
    // and the sine 0.0016, and 4095 times that is about 6.5, which gives 7 instead of 0.
    QTest::newRow("N=3 plain listing") << QStringList{"--samples", "3", "--plain"}
                                       << rows({"FA00 000 0.0000 0000 0", "FA02 001 1.0000 4095 FFF",
                                                "FA04 002 0.0016 0007 7"});
    // The three values 32, 592 and 32 come out 512 lower, as -480, 80 and -480. No byte holds
    // -480, so this row relies on the warnings that printsExactText lets pass.
    QTest::newRow("32..592 source") << QStringList{"--atr", "32", "--dcr", "592", "--samples", "3", "--asm"}
                                    << QByteArray("RSEG RSE?CODE\r\nDCRHL0:   DB -480,80,-480");
    QTest::newRow("dcr equal to atr") << QStringList{"--atr", "100", "--dcr", "100", "--samples", "3", "--asm"}
                                      << QByteArray("RSEG RSE?CODE\r\nDCRHL0:   DB -1436,-1436,-1436");
    // 91/101 in percent is 90.099, shown with two decimals as 90.10.
    QTest::newRow("validity 0..100, N=101")
        << QStringList{"--dcr", "100", "--samples", "101", "--validity"} << QByteArray("90.10\n");
    // 39/41 in percent, 95.12.
    QTest::newRow("validity 4000..4095, N=41")
        << QStringList{"--atr", "4000", "--samples", "41", "--validity"} << QByteArray("95.12\n");
    // The validity accepts a span of 0, which the analysis and the sweep refuse (see
    // refusesBadArguments_data).
    QTest::newRow("validity span 0: 100/21")
        << QStringList{"--atr", "7", "--dcr", "7", "--validity"} << QByteArray("4.76\n");
    // The addresses run from -2 through 0 to 2, so the 32-bit pattern goes from FFFFFFFE to a bare
    // 0.
    QTest::newRow("negative start, = form")
        << QStringList{"--samples", "3", "--start=-2"}
        << rows({"FFFFFFFE 000 0.0000 0000 0", "0 001 1.0000 4095 FFF", "2 000 0.0000 0000 0"});
    // Here "-2" must be read as the value of --start although it begins with a dash like an
    // option.
    QTest::newRow("negative start, separate value")
        << QStringList{"--samples", "3", "--start", "-2"}
        << rows({"FFFFFFFE 000 0.0000 0000 0", "0 001 1.0000 4095 FFF", "2 000 0.0000 0000 0"});
    // The limit is on the last address shown: three words end at start + 4, which is exactly
    // 2147483647.
    QTest::newRow("highest start of the listing")
        << QStringList{"--samples", "3", "--start", "2147483643"}
        << rows({"7FFFFFFB 000 0.0000 0000 0", "7FFFFFFD 001 1.0000 4095 FFF", "7FFFFFFF 000 0.0000 0000 0"});
    QTest::newRow("lowest start") << QStringList{"--samples", "3", "--start", "-2147483648"}
                                  << rows({"80000000 000 0.0000 0000 0", "80000002 001 1.0000 4095 FFF",
                                           "80000004 000 0.0000 0000 0"});
    // The source shows the addresses of its two full lines only, so the limit is on the second,
    // start + 20 = 2147483647. The third line has one value and no address and does not count.
    QTest::newRow("highest start of the source")
        << QStringList{"--asm", "--start", "2147483627"}
        << QByteArray(startup::source).replace("FA00", "7FFFFFEB").replace("FA14", "7FFFFFFF");
    // Fewer than ten values show no address, so the source takes any whole start.
    QTest::newRow("source without address") << QStringList{"--asm", "--samples", "3", "--start", "99999999999"}
                                            << QByteArray("RSEG RSE?CODE\r\nDCRHL0:   DW 0,4095,0");
    QTest::newRow("validity shows no address")
        << QStringList{"--validity", "--start", "-99999999999999"} << QByteArray("100.00\n");
    QTest::newRow("leading zeros are decimal")
        << QStringList{"--samples", "003", "--validity"} << QByteArray("100.00\n");
}

// Output and exit code must be exact, while stderr may hold warnings of two known kinds and
// nothing else.
void TestCli::printsExactText()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, out);
    const Outcome o = run(args);
    // Tables outside the 16-bit address space, and byte rows no byte holds, are printed with
    // a warning line each (tst_firmware).
    for (const QByteArray &line : o.err.split('\n').mid(0, o.err.count('\n')))
        QVERIFY2(line.startsWith("vantrel-gen: warning: the table runs from ")
                     || (line.startsWith("vantrel-gen: warning: value ") && line.endsWith(": no byte holds it")),
                 o.err.constData());
    // The loop above sees finished lines only; this catches text left over after the last line
    // end.
    QVERIFY2(o.err.isEmpty() || o.err.endsWith('\n'), o.err.constData());
    QCOMPARE(o.exitCode, 0);
    QCOMPARE(o.out, out);
}

// Decimal digits with leading zeros are the number they spell, for every whole-number
// option and both ends of a sweep alike.
void TestCli::leadingZerosAreDecimal_data()
{
    // Two argument lists per row that must give the same output, one with leading zeros and one
    // without.
    QTest::addColumn<QStringList>("zeros");
    QTest::addColumn<QStringList>("plain");
    // Read as octal, 0000000021 would be 17, which is also a valid odd count: the mistake would
    // give a different table and no refusal, so only comparing the outputs shows it.
    QTest::newRow("--samples 0000000021") << QStringList{"--samples", "0000000021"} << QStringList{"--samples", "21"};
    QTest::newRow("--atr 0000000100") << QStringList{"--atr", "0000000100", "--asm"}
                                      << QStringList{"--atr", "100", "--asm"};
    QTest::newRow("--period 0002500") << QStringList{"--period", "0002500", "--info"}
                                      << QStringList{"--period", "2500", "--info"};
    QTest::newRow("--start 000064002") << QStringList{"--start", "000064002"} << QStringList{"--start", "64002"};
    // A sweep from a count to itself is allowed and covers that one count.
    QTest::newRow("--sweep 000021:21") << QStringList{"--sweep", "000021:21"} << QStringList{"--sweep", "21:21"};
    QTest::newRow("--sweep 0000000003:0000000041")
        << QStringList{"--sweep", "0000000003:0000000041", "--json"} << QStringList{"--sweep", "3:41", "--json"};
}

void TestCli::leadingZerosAreDecimal()
{
    QFETCH(QStringList, zeros);
    QFETCH(QStringList, plain);
    const Outcome withZeros = run(zeros);
    const Outcome without = run(plain);
    QCOMPARE(withZeros.err, QByteArray());
    QCOMPARE(withZeros.exitCode, 0);
    QCOMPARE(without.exitCode, 0);
    // Two empty outputs would be equal as well, so this makes sure there is something to compare.
    QVERIFY(!without.out.isEmpty());
    QCOMPARE(withZeros.out, without.out);
}

// Lets addColumn and QFETCH carry a ListingCase. The macro specializes a Qt template, so it must
// stand outside the unnamed namespace, after the struct and before the first use in a data column.
Q_DECLARE_METATYPE(ListingCase)

// The listing and its CSV of tables small and large, plain and symmetric, from odd, negative
// and high start addresses, printed, saved and saved to standard output, against the
// listing worked out here from its definition.
void TestCli::listingAsDefined_data()
{
    // The rows name only the fields that differ from the defaults, in the order in which the
    // struct declares them, as designated initializers require.
    QTest::addColumn<ListingCase>("inputs");
    QTest::newRow("N 3") << ListingCase{.count = 3};
    // An odd start stays odd: the addresses are 1, 3 and 5.
    QTest::newRow("N 3, plain, start 1") << ListingCase{.count = 3, .plain = true, .start = 1};
    QTest::newRow("start-up") << ListingCase{};
    // From -7 the addresses cross zero without touching it: FFFFFFFF is followed by 1.
    QTest::newRow("N 1001, start -7") << ListingCase{.count = 1001, .start = -7};
    // The raised base checks that the sine scales the span of 3000 and not the peak of 4000. The
    // step, 2500/1000, is exact at two decimals.
    QTest::newRow("N 1001, plain, raised base, period 2500")
        << ListingCase{.atr = 1000, .dcr = 4000, .count = 1001, .period = 2500, .plain = true};
    QTest::newRow("N 32767") << ListingCase{.count = 32767};
    // The coarse step of 0.02 stops the plain wave early: the last angle is about 2.57 and its
    // sine about 0.54, far from zero. The last address is 7FFFFFFD, just within the positive
    // 32-bit range.
    QTest::newRow("N 32767, plain, period 800, start 0x7FFF0001")
        << ListingCase{.count = 32767, .period = 800, .plain = true, .start = 0x7FFF0001};
    // 32767 rows are 32766 steps of two bytes, so the last row falls on 7FFFFFFF.
    QTest::newRow("N 32767, highest start") << ListingCase{.count = 32767, .start = 2147483647LL - 2 * 32766};
    QTest::newRow("N 32767, lowest start, period 9000")
        << ListingCase{.atr = 7, .dcr = 4095, .count = 32767, .period = 9000, .start = -2147483648LL};
}

// Each table is produced six times, as listing and as CSV, each of them printed, sent to "-" and
// saved, and compared with text that listingByDefinition works out without the program.
void TestCli::listingAsDefined()
{
    QFETCH(ListingCase, inputs);
    const QStringList args{"--atr",     QString::number(inputs.atr),   "--dcr",    QString::number(inputs.dcr),
                           "--samples", QString::number(inputs.count), "--period", QString::number(inputs.period),
                           "--start",   QString::number(inputs.start)};
    const QStringList mode = inputs.plain ? QStringList{"--plain"} : QStringList{};
    const QByteArray listing = listingByDefinition(inputs);
    // The CSV has the same five fields and the same CR LF rows, with a comma as the gap and a line
    // of column names on top.
    const QByteArray csv = "address,index,sine,value,hex\r\n" + listingByDefinition(inputs, ",");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("TABLE.INC"));
    // An empty list stands for the default mode, the listing.
    for (const auto &[output, want] : {std::pair{QStringList{}, listing}, std::pair{QStringList{"--csv"}, csv}}) {
        const QStringList all = args + mode + output;
        const Outcome printed = run(all);
        QCOMPARE(printed.exitCode, 0);
        QVERIFY(printed.out == want);
        // With "-" the text goes to standard output in the form of a saved file, which has one
        // more CR LF than the printed one. As the last row already ends in CR LF, a saved table
        // closes with an empty line.
        const Outcome toStdout = run(all + QStringList{"-o", "-"});
        QCOMPARE(toStdout.exitCode, 0);
        QVERIFY(toStdout.out == want + "\r\n");
        // Filled anew for both outputs, so that each save meets foreign content; for the small
        // tables it is longer than the new text, and a file merely written over from its start
        // would keep a tail of x.
        QVERIFY(fixture::writeBytes(path, QByteArray(4000, 'x')));
        const Outcome saved = run(all + QStringList{"-o", path});
        QCOMPARE(saved.exitCode, 0);
        QCOMPARE(saved.out, QByteArray());
        QVERIFY(fixture::fileBytes(path) == want + "\r\n");
    }
}

// The bytes a file must hold. The source and the listing get a CR LF after their printed text,
// whereas the validity has its printed LF turned into CR LF.
void TestCli::writesFileInsteadOfPrinting_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("--asm: 172 bytes") << QStringList{"--asm"} << startup::source + "\r\n";
    QTest::newRow("listing ends with an empty line") << QStringList{} << startup::listing + "\r\n";
    QTest::newRow("--validity") << QStringList{"--validity"} << QByteArray("100.00\r\n");
}

// Both spellings of the option must write the same file and leave both output channels silent.
void TestCli::writesFileInsteadOfPrinting()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("TABLE.INC"));
    QVERIFY(fixture::writeBytes(path, QByteArray(4000, 'x'))); // a longer earlier file is replaced whole
    for (const QString &flag : {QStringLiteral("-o"), QStringLiteral("--output")}) {
        const Outcome o = run(args + QStringList{flag, path});
        QCOMPARE(o.exitCode, 0);
        QCOMPARE(o.out, QByteArray());
        QCOMPARE(o.err, QByteArray());
        QCOMPARE(fixture::fileBytes(path), bytes);
    }
    // The size is also given as a plain number, so that a change in the shared start-up text does
    // not carry the expectation along unnoticed.
    if (args == QStringList{"--asm"})
        QCOMPARE(fixture::fileBytes(path).size(), 172);
}

// Each row holds arguments to refuse and two pieces of text the message must contain: what it
// complains about, which is an option or a quoted value, and what would be accepted.
void TestCli::refusesBadArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("named"); // the option the message must name
    QTest::addColumn<QString>("range"); // and what it accepts

    const QString atr = QStringLiteral("from 0 to 4093");
    const QString dcr = QStringLiteral("from 0 to 4095");
    const QString samples = QStringLiteral("odd whole number from 3 to 32767");
    const QString period = QStringLiteral("from 800 to 9000");
    QTest::newRow("atr 4094") << QStringList{"--atr", "4094"} << "--atr" << atr;
    QTest::newRow("atr -1") << QStringList{"--atr", "-1"} << "--atr" << atr;
    // A sign is refused even where the number behind it would be in range, and so are blanks
    // around it in the next rows.
    QTest::newRow("atr +5") << QStringList{"--atr", "+5"} << "--atr" << atr;
    QTest::newRow("atr blank") << QStringList{"--atr", " 5"} << "--atr" << atr;
    QTest::newRow("atr trailing blank") << QStringList{"--atr", "5 "} << "--atr" << atr;
    QTest::newRow("atr hex without digits") << QStringList{"--atr", "0x"} << "--atr" << atr;
    QTest::newRow("atr empty") << QStringList{"--atr="} << "--atr" << atr;
    QTest::newRow("atr missing value") << QStringList{"--atr"} << "--atr" << atr;
    // A repeated option is refused; neither the first nor the last value wins quietly.
    QTest::newRow("atr twice") << QStringList{"--atr", "1", "--atr", "2"} << "--atr" << atr;
    // "-o" is not swallowed as the value of --atr, so the message is about the missing value and
    // not about a stray "x.txt".
    QTest::newRow("atr takes -o as its value") << QStringList{"--atr", "-o", "x.txt"} << "--atr" << atr;
    // Although --start takes values that begin with a dash, a known option after --samples still
    // means that the value is missing.
    QTest::newRow("samples before a negative start")
        << QStringList{"--samples", "--start", "-10"} << "--samples needs a value" << samples;
    QTest::newRow("-o before an output") << QStringList{"-o", "--asm"} << "-o needs a file name"
                                         << "file name";
    QTest::newRow("dcr 4096") << QStringList{"--dcr", "4096"} << "--dcr" << dcr;
    QTest::newRow("dcr fraction") << QStringList{"--dcr", "100.5"} << "--dcr" << dcr;
    // An even count has no middle entry. The row with 32769 is odd, so there only the upper limit
    // can be the reason.
    QTest::newRow("samples 20 even") << QStringList{"--samples", "20"} << "--samples" << samples;
    QTest::newRow("samples 1") << QStringList{"--samples", "1"} << "--samples" << samples;
    QTest::newRow("samples 32769") << QStringList{"--samples", "32769"} << "--samples" << samples;
    // The form counts, not only the number: 21.0 and 2.1e1 equal a valid 21 and are refused all
    // the same.
    QTest::newRow("samples 21.0") << QStringList{"--samples", "21.0"} << "--samples" << samples;
    QTest::newRow("samples 2.1e1") << QStringList{"--samples", "2.1e1"} << "--samples" << samples;
    // Far above what 64 bits hold, about 1.8e19: it must be refused as out of range and not wrap
    // round to some smaller count.
    QTest::newRow("samples beyond 64 bits")
        << QStringList{"--samples", "99999999999999999999999"} << "--samples" << samples;
    QTest::newRow("period 799") << QStringList{"--period", "799"} << "--period" << period;
    QTest::newRow("period 9001") << QStringList{"--period", "9001"} << "--period" << period;
    QTest::newRow("period 0") << QStringList{"--period", "0"} << "--period" << period;
    // The upper limit depends on what is shown. The last of the 21 listing rows lies 40 bytes
    // after the start, so 2147483647 - 40 = 2147483607 is the highest.
    QTest::newRow("start one beyond the listing") << QStringList{"--start", "2147483608"} << "--start"
                                                  << "from -2147483648 to 2147483607";
    QTest::newRow("start below Long") << QStringList{"--start", "-2147483649"} << "--start"
                                      << "from -2147483648 to 2147483607";
    // The source shows its last address 20 bytes after the start, which allows 20 more than the
    // listing does.
    QTest::newRow("start beyond the source") << QStringList{"--asm", "--start", "2147483628"} << "--start"
                                             << "from -2147483648 to 2147483627";
    // With one byte per value the second line lies only 10 bytes after the start, so the limit is
    // 2147483637. The message must give the range for this table, not a fixed one.
    QTest::newRow("start byte rows beyond")
        << QStringList{"--asm", "--atr", "3840", "--start", "2147483638"} << "--start"
        << "from -2147483648 to 2147483637";
    QTest::newRow("start missing value") << QStringList{"--start"} << "--start"
                                         << "hexadecimal after 0x";
    // 0x10 and 16 are the same number; giving the option twice is refused even when the values
    // agree.
    QTest::newRow("start twice") << QStringList{"--start", "0x10", "--start", "16"} << "--start"
                                 << "hexadecimal after 0x";
    QTest::newRow("start fraction") << QStringList{"--start", "64000.5"} << "--start"
                                    << "whole number";
    QTest::newRow("start exponent") << QStringList{"--start", "6.4e4"} << "--start"
                                    << "whole number";
    QTest::newRow("start plus") << QStringList{"--start", "+64000"} << "--start"
                                << "whole number";
    // No address is shown, so the range is free (see printsExactText_data), but the text must
    // still be a whole number.
    QTest::newRow("start text, no address shown") << QStringList{"--validity", "--start", "abc"} << "--start"
                                                  << "whole decimal number";
    QTest::newRow("two modes") << QStringList{"--asm", "--validity"} << "--validity"
                               << "one of";
    QTest::newRow("three modes") << QStringList{"--listing", "--asm", "--validity"} << "--listing"
                                 << "one of";
    QTest::newRow("unknown option") << QStringList{"--samplez", "21"} << "--samplez"
                                    << "--samples";
    QTest::newRow("unknown short option") << QStringList{"-x"} << "-x"
                                          << "--atr";
    // With a single dash the letters count as short options, so the message is about -a and must
    // lead to --atr.
    QTest::newRow("single-dash long option") << QStringList{"-atr", "5"} << "-a"
                                             << "--atr";
    QTest::newRow("value for a flag") << QStringList{"--plain=yes"} << "--plain"
                                      << "no value";
    // A stray argument belongs to no option, so the message quotes the argument itself.
    QTest::newRow("stray argument") << QStringList{"21"} << "\"21\""
                                    << "options only";
    QTest::newRow("-o without file") << QStringList{"--asm", "-o"} << "-o"
                                     << "file name";
    QTest::newRow("-o empty") << QStringList{"--asm", "-o", ""} << "-o"
                              << "file name";
    // The whole rule for a sweep in one text: both ends in range and in order. That both must be
    // odd is covered by the next two rows, whose messages must quote the value given.
    const QString sweepRange = QStringLiteral("3 <= FROM <= TO <= 32767");
    QTest::newRow("sweep even first") << QStringList{"--sweep", "4:21"} << "\"4:21\"" << sweepRange;
    QTest::newRow("sweep even last") << QStringList{"--sweep", "3:20"} << "\"3:20\"" << sweepRange;
    QTest::newRow("sweep reversed") << QStringList{"--sweep", "21:3"} << "--sweep" << sweepRange;
    QTest::newRow("sweep from 1") << QStringList{"--sweep", "1:21"} << "--sweep" << sweepRange;
    QTest::newRow("sweep beyond 32767") << QStringList{"--sweep", "3:32769"} << "--sweep" << sweepRange;
    QTest::newRow("sweep one count alone") << QStringList{"--sweep", "21"} << "--sweep" << sweepRange;
    QTest::newRow("sweep missing value") << QStringList{"--sweep"} << "--sweep" << sweepRange;
    QTest::newRow("sweep twice") << QStringList{"--sweep", "3:5", "--sweep", "3:5"} << "--sweep"
                                 << "once";
    // The sweep sets the counts itself, so a --samples beside it would contradict it.
    QTest::newRow("sweep with samples") << QStringList{"--sweep", "3:21", "--samples", "5"} << "--samples"
                                        << "--sweep";
    QTest::newRow("analysis and sweep") << QStringList{"--analysis", "--sweep", "3:5"} << "--analysis"
                                        << "one of";
    QTest::newRow("analysis and asm") << QStringList{"--analysis", "--asm"} << "--asm"
                                      << "one of";
    // JSON belongs to certain modes only; with the default listing or with the validity there is
    // nothing it could apply to.
    QTest::newRow("json alone") << QStringList{"--json"} << "--json"
                                << "--info, --analysis, --sweep, --design or --simulate";
    QTest::newRow("json with validity") << QStringList{"--json", "--validity"} << "--json"
                                        << "--info, --analysis, --sweep, --design or --simulate";
    // The analysis writes to standard output only, and the message must point to redirecting it.
    QTest::newRow("analysis to a file") << QStringList{"--analysis", "-o", "a.txt"} << "-o"
                                        << "redirect";
    // An address has no influence on the analysis, so the option is refused and not ignored.
    QTest::newRow("analysis with start") << QStringList{"--analysis", "--start", "0"} << "--start"
                                         << "does not change";
    // The analysis gives amplitudes as parts of the span dcr - atr, which has no meaning when the
    // span is 0.
    QTest::newRow("analysis, span 0") << QStringList{"--analysis", "--atr", "7", "--dcr", "7"} << "span"
                                      << "is 0";
    QTest::newRow("sweep, span 0") << QStringList{"--sweep", "3:5", "--atr", "7", "--dcr", "7"} << "span"
                                   << "is 0";
}

// Runs the arguments alone for the message, then once with -o to a new file and once to an
// existing one. Rows with their own -o stop after the first part, since a second -o would be one
// more reason to refuse.
void TestCli::refusesBadArguments()
{
    QFETCH(QStringList, args);
    QFETCH(QString, named);
    QFETCH(QString, range);

    // Alone, the message goes to stderr and nothing to stdout.
    const Outcome alone = run(args);
    QCOMPARE(alone.exitCode, 2);
    QCOMPARE(alone.out, QByteArray());
    QVERIFY2(alone.err.startsWith("vantrel-gen: "), alone.err.constData());
    // One line end, and it is the last character: exactly one line.
    QVERIFY2(alone.err.endsWith('\n') && alone.err.count('\n') == 1, alone.err.constData());
    QVERIFY2(alone.err.contains(named.toUtf8()), alone.err.constData());
    QVERIFY2(alone.err.contains(range.toUtf8()), alone.err.constData());

    // With -o, no file is created and an existing one is left as it was.
    if (args.contains(QStringLiteral("-o")))
        return;
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("new.txt"));
    const QString kept = dir.filePath(QStringLiteral("kept.INC"));
    QVERIFY(fixture::writeBytes(kept, "earlier\r\n"));
    // The -o goes in front, so that a row ending in an option without its value still ends in it.
    for (const QString &path : {fresh, kept}) {
        // Options after a stray argument or a missing value still count as given.
        const Outcome o = run(QStringList{QStringLiteral("-o"), path} + args);
        QCOMPARE(o.exitCode, 2);
        QCOMPARE(o.out, QByteArray());
    }
    QVERIFY(!QFile::exists(fresh));
    QCOMPARE(fixture::fileBytes(kept), QByteArray("earlier\r\n"));
    // The folder is listed with hidden files too, so a temporary file left behind by the refused
    // run would show up.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kept.INC")});
}

// The arguments are valid and only the write fails, hence exit code 1 and not the 2 of a refusal.
// The message must name the path, and the folders are not created.
void TestCli::missingFolderExitsOne()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("no/such/folder/table.INC"));
    const Outcome o = run({QStringLiteral("--asm"), QStringLiteral("-o"), path});
    QCOMPARE(o.exitCode, 1);
    QCOMPARE(o.out, QByteArray());
    QVERIFY2(o.err.contains(path.toUtf8()), o.err.constData());
    QCOMPARE(o.err.count('\n'), 1);
    QVERIFY(!QFile::exists(path));
}

// A write that breaks off halfway must not cost the user the earlier file: it stays byte for byte,
// and nothing half-written is left beside it.
void TestCli::cutShortWriteKeepsEarlierFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("table.INC"));
    const QByteArray earlier = "RSEG RSE?CODE\r\nDCRHL0:   DW 1\r\n";
    QVERIFY(fixture::writeBytes(path, earlier));
    // Files of the child may not grow beyond 1000 bytes; the largest listing is far longer.
    const auto limitFileSize = [] {
        // The default action of SIGXFSZ would end the child at the limit. An ignored signal stays
        // ignored across exec, so the program gets EFBIG from its write and can report it.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit rl{1000, 1000};
        // This runs in the child between fork and exec, so the limit does not touch the test
        // process, which still writes files itself.
        setrlimit(RLIMIT_FSIZE, &rl);
    };
    const Outcome o =
        run({QStringLiteral("--samples"), QStringLiteral("32767"), QStringLiteral("-o"), path}, limitFileSize);
    QCOMPARE(o.exitCode, 1);
    QVERIFY2(o.err.contains(path.toUtf8()), o.err.constData());
    QCOMPARE(fixture::fileBytes(path), earlier);
    // Hidden files count as well: a temporary file with the first 1000 bytes must be gone.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("table.INC")});

    // The same limit lets the 172-byte source through.
    const Outcome small = run({QStringLiteral("--asm"), QStringLiteral("-o"), path}, limitFileSize);
    QCOMPARE(small.exitCode, 0);
    QCOMPARE(fixture::fileBytes(path), startup::source + "\r\n");
}

// One long output and three short ones. A short text may sit in a buffer until the very end, so
// the failure can first show when that is flushed and must still reach the exit code.
void TestCli::fullStdoutExitsOne_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("listing") << QStringList{"--samples", "32767"};
    QTest::newRow("--help") << QStringList{"--help"};
    QTest::newRow("--help-all") << QStringList{"--help-all"};
    QTest::newRow("--version") << QStringList{"--version"};
}

void TestCli::fullStdoutExitsOne()
{
    QFETCH(QStringList, args);
    // /dev/full accepts being opened and fails each write with "no space left". It is not present
    // on every Unix.
    if (!QFile::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full here");
    const Outcome o = run(args, {}, QStringLiteral("/dev/full"));
    QCOMPARE(o.exitCode, 1);
    QVERIFY2(o.err.contains("standard output"), o.err.constData());
}

// `-o /dev/stdout` in a build script: the file is the pipe the caller reads, written into,
// with the CR LF of a saved file.
void TestCli::outputToStandardOutputDevice()
{
    // The device stands for the child's standard output, here the pipe that QProcess reads, so the
    // saved bytes arrive in Outcome::out.
    if (!QFile::exists(QStringLiteral("/dev/stdout")))
        QSKIP("no /dev/stdout here");
    const Outcome o = run({QStringLiteral("--validity"), QStringLiteral("-o"), QStringLiteral("/dev/stdout")});
    QCOMPARE(o.exitCode, 0);
    // CR LF, where the plainly printed validity ends in LF.
    QCOMPARE(o.out, QByteArray("100.00\r\n"));
    QCOMPARE(o.err, QByteArray());
}

void TestCli::sameBytesUnderDecimalCommaLocale()
{
    // QCoreApplication takes the C library's locale from the environment; a German desktop
    // must still get decimal points.
    QTemporaryDir dir;
    // The scratch folder is handed over for a locale that may have to be made there, so it must
    // outlive the runs below.
    const auto comma = fixture::commaLocale(dir.path());
    if (!comma)
        QSKIP("no decimal-comma locale available");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LC_ALL outranks LANG and the single LC_ variables, whatever the test was started with.
    env.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(comma->name));
    // LOCPATH tells glibc in which folder to look for locales; it is set only when this one is not
    // among the installed.
    if (!comma->locPath.isEmpty())
        env.insert(QStringLiteral("LOCPATH"), comma->locPath);

    // The listing has sines and the validity a percentage, where a comma could slip in; the source
    // checks that its whole numbers are not changed either.
    QCOMPARE(run({}, {}, {}, env).out, startup::listing);
    QCOMPARE(run({QStringLiteral("--asm")}, {}, {}, env).out, startup::source);
    QCOMPARE(run({QStringLiteral("--dcr"), QStringLiteral("100"), QStringLiteral("--samples"), QStringLiteral("101"),
                  QStringLiteral("--validity")},
                 {}, {}, env)
                 .out,
             QByteArray("90.10\n"));
}

// A Chinese desktop of the GBK era: the C library gives its reasons in GBK, and the
// terminal shows GBK. Read as UTF-8 they used to come out as a row of U+FFFD.
void TestCli::reasonsInTheLocaleEncoding_data()
{
    // The same full device is reached in two ways, opened by the program as a file or given to it
    // as standard output, and each has its own wording before the reason.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("stdoutFile");
    QTest::addColumn<QByteArray>("before"); // what the line says before the reason

    QTest::newRow("saved with -o") << QStringList{"--validity", "-o", "/dev/full"} << QString()
                                   << QByteArray("vantrel-gen: cannot write \"/dev/full\": ");
    QTest::newRow("printed") << QStringList{"--validity"} << QStringLiteral("/dev/full")
                             << QByteArray("vantrel-gen: cannot write to standard output: ");
}

// Works out in the test process what the C library says for a full device in GBK, then expects
// exactly these bytes from the program. It skips where no such locale or no translated message is
// to be had.
void TestCli::reasonsInTheLocaleEncoding()
{
    QFETCH(QStringList, args);
    QFETCH(QString, stdoutFile);
    QFETCH(QByteArray, before);
    if (!QFile::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full here");

    // The C library's reason in an installed GBK locale, or in one compiled into a scratch
    // folder (setlocale, not newlocale: glibc's newlocale leaks the LOCPATH it reads).
    QTemporaryDir dir;
    const QByteArray name = "zh_CN.GBK";
    // setlocale returns a pointer into storage that a later call may overwrite; the QByteArray
    // takes a copy before that.
    const QByteArray previous = std::setlocale(LC_ALL, nullptr);
    // Gives the reason's bytes, or nothing when the locale cannot be set. The text is copied while
    // the locale is active, and the test's own locale is put back on either path. ENOSPC is the
    // error /dev/full gives.
    const auto reasonIn = [&] {
        QByteArray reason;
        if (std::setlocale(LC_ALL, name.constData()))
            reason = std::strerror(ENOSPC);
        std::setlocale(LC_ALL, previous.constData());
        return reason;
    };
    // Stays empty when the locale is installed; the child then needs no LOCPATH.
    QString locPath;
    QByteArray reason = reasonIn();
    const QString localedef = QStandardPaths::findExecutable(QStringLiteral("localedef"));
    // Compiles a locale only if none is installed and both the tool and the source are there.
    if (reason.isEmpty() && !localedef.isEmpty() && QFile::exists(QStringLiteral("/usr/share/i18n/locales/zh_CN"))) {
        // The result is not looked at: if the compilation brings nothing usable, reasonIn() gives
        // an empty reason again and the test skips.
        QProcess::execute(localedef,
                          {QStringLiteral("-i"), QStringLiteral("zh_CN"), QStringLiteral("-f"), QStringLiteral("GBK"),
                           dir.filePath(QString::fromLatin1(name))});
        locPath = dir.path();
        // An unset variable gives a null array and an empty one does not, so the restoring below
        // can tell them apart and leave the environment as it was.
        const QByteArray saved = qgetenv("LOCPATH");
        qputenv("LOCPATH", QFile::encodeName(locPath));
        reason = reasonIn();
        if (saved.isNull())
            qunsetenv("LOCPATH");
        else
            qputenv("LOCPATH", saved);
    }
    if (reason.isEmpty())
        QSKIP("no GBK locale available");
    // Both decodings agree only when the bytes are plain ASCII. The library then gave its
    // untranslated English text, which looks the same in GBK and UTF-8 and would prove nothing.
    if (QString::fromLatin1(reason) == QString::fromUtf8(reason))
        QSKIP("the C library has no Chinese reasons here");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(name));
    // LANGUAGE ranks above LC_ALL when gettext chooses the language of messages and could bring
    // back another one.
    env.remove(QStringLiteral("LANGUAGE"));
    if (!locPath.isEmpty())
        env.insert(QStringLiteral("LOCPATH"), locPath);
    const Outcome o = run(args, {}, stdoutFile, env);
    QCOMPARE(o.exitCode, 1);
    // Compared as bytes without decoding, since the GBK bytes must pass through unchanged.
    QCOMPARE(o.err, before + reason + '\n');
}

void TestCli::versionAndHelp()
{
    const Outcome version = run({QStringLiteral("--version")});
    QCOMPARE(version.exitCode, 0);
    // The macro is a string literal that the compiler joins with its neighbours, so the version
    // printed must be the one the build was given.
    QCOMPARE(version.out, QByteArray("vantrel-gen " VANTREL_VERSION "\n"));

    // --help advertises --help-all: both give the help, not the listing.
    for (const QString &flag : {QStringLiteral("--help"), QStringLiteral("--help-all")}) {
        const Outcome help = run({flag});
        QCOMPARE(help.exitCode, 0);
        QVERIFY2(help.out.startsWith("Usage: "), help.out.left(200).constData());
        // FA00 is the first address of the default listing; its absence shows that the help
        // replaced the listing and did not just precede it.
        QVERIFY(!help.out.contains("FA00"));
        for (const char *option : {"--atr", "--dcr", "--samples", "--period", "--start", "--plain", "--listing",
                                   "--asm", "--validity", "--analysis", "--sweep", "--json", "-o"})
            QVERIFY2(help.out.contains(option), option);
        // The C header's option with its long name as it is typed, not only as Qt's "-c".
        QVERIFY2(help.out.contains("\n  -c, --c-header  "), help.out.constData());
    }
}

// Every option --help lists is refused in one line that names it: one with a value when
// the value is missing or is another option, a flag when it is given a value.
void TestCli::everyHelpOptionNamedInItsRefusals()
{
    // The options are taken from the help text itself, so a newly listed option is tested without
    // being added here.
    const Outcome help = run({QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    // Checks one refusal. A failing QVERIFY2 returns from this lambda only: the test is marked as
    // failed, but the loop goes on and can report further options.
    const auto refused = [](const QStringList &args, const QString &says) {
        const Outcome o = run(args);
        QVERIFY2(o.exitCode == 2 && o.out.isEmpty(), qPrintable(args.join(u' ')));
        QVERIFY2(o.err.startsWith("vantrel-gen: " + says.toUtf8()) && o.err.count('\n') == 1,
                 qPrintable(args.join(u' ') + QStringLiteral(": ") + QString::fromUtf8(o.err)));
    };
    // Matches a help entry: two spaces, perhaps a short name with a comma, the long name and
    // perhaps a value in angle brackets. "  -c, --c-header  " gives "-c", "--c-header" and an
    // empty third part, so it counts as a flag. Other lines, such as the usage, do not match and
    // are passed over.
    static const QRegularExpression entry(QStringLiteral("^  (?:(-\\w), )?(--[\\w-]+)(?: <(\\S+)>)?"));
    int options = 0;
    for (const QString &line : QString::fromUtf8(help.out).split(u'\n')) {
        const auto m = entry.match(line);
        if (!m.hasMatch())
            continue;
        ++options;
        const QString shortName = m.captured(1);
        const QString option = m.captured(2);
        // Without a value in brackets the option is a flag, and the mistake to try is giving it
        // one.
        if (m.captured(3).isEmpty()) {
            // Named as typed.
            refused({option + QStringLiteral("=1")}, option + QStringLiteral(" takes no value"));
            if (!shortName.isEmpty())
                refused({shortName + QStringLiteral("=1")}, shortName + QStringLiteral(" takes no value"));
            continue;
        }
        // -o is named by its short name, also when typed as --output.
        const QString needs = shortName == QLatin1String("-o") ? QStringLiteral("-o needs a file name")
                                                               : option + QStringLiteral(" needs a value: ");
        // The value is missing at the end of the line, first with the option alone and then after
        // another option.
        refused({option}, needs);
        refused({QStringLiteral("--plain"), option}, needs);
        // The second occurrence lacks its value, and that must be the complaint, not that the
        // option was given twice.
        refused({option + QStringLiteral("=1"), option}, needs);
        // The next option is not taken as the value, whatever the arguments after it.
        refused({option, QStringLiteral("--plain")}, needs);
        refused({option, QStringLiteral("-o"), QStringLiteral("x.txt")}, needs);
        refused({option, QStringLiteral("--start"), QStringLiteral("-10")}, needs);
    }
    // Should the layout of the help change so that the pattern no longer matches, the loop would
    // test nothing and pass; the least number of options guards against that.
    QVERIFY(options >= 20);
}

// Each row: a shell script, its exit status (the script's last command), what stderr must
// hold, and what the folder holds afterwards, file by file (name=bytes, sorted by name).
void TestCli::throughTheShell_data()
{
    // The files column is the complete content of the folder, so an empty list also asserts that
    // the run left nothing behind.
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("err"); // part of stderr; empty: stderr is empty
    QTest::addColumn<QStringList>("files");

    const QByteArray source = startup::source + "\r\n";
    // PIPESTATUS[0] is the status of the program, not of head. It must be 1, where a process ended
    // by SIGPIPE would show 141. The table is far larger than a pipe's buffer, so the write does
    // meet the closed end. --start 0 keeps its 65534 bytes within 16-bit addresses, as a warning
    // about them would add a second line to stderr.
    QTest::newRow("reader of the pipe goes away: exit 1") << "$G --samples 32767 --start 0 | head -c1 >/dev/null; "
                                                             "exit ${PIPESTATUS[0]}"
                                                          << 1 << QByteArray("Broken pipe") << QStringList{};
    // The earlier line must survive: the program has to write into the open descriptor and may
    // neither truncate nor replace the file behind it.
    QTest::newRow(">> through /dev/stdout appends") << "echo old > log; $G --validity -o /dev/stdout >> log" << 0
                                                    << QByteArray() << QStringList{"log=old\n100.00\r\n"};
    // Three writers share one descriptor and its position. Writing from the file's beginning, or
    // to a new file under the same name, would lose the header or the footer.
    QTest::newRow("group through /dev/stdout keeps all")
        << "{ echo header; $G --validity -o /dev/stdout; echo footer; } > k" << 0 << QByteArray()
        << QStringList{"k=header\n100.00\r\nfooter\n"};
    // The file has no name any more but is still open as descriptor 3. The write must succeed
    // without creating a file, neither "f" nor one named after the link's text.
    QTest::newRow("/proc/self/fd/3 into a deleted file")
        << "exec 3>f; rm f; $G --validity -o /proc/self/fd/3" << 0 << QByteArray() << QStringList{};
    QTest::newRow("-o - is standard output")
        << "$G --validity -o - > out" << 0 << QByteArray() << QStringList{"out=100.00\r\n"};
    // Decoded leniently, the byte B1 would become U+FFFD, and that is the name of the other,
    // precious file. The name must be refused before anything is opened.
    QTest::newRow("name not UTF-8 refused, other file kept")
        << "echo precious > $'\\xef\\xbf\\xbd.INC'; $G --asm -o $'\\xb1.INC'" << 2
        << QByteArray("\"\\xB1.INC\" is not valid UTF-8") << QStringList{QString::fromUtf8("\uFFFD.INC=precious\n")};
    // Opening a named pipe for writing normally waits until somebody reads. If the program waited,
    // timeout would end it with status 124 instead of 1.
    QTest::newRow("pipe without a reader fails at once")
        << "mkfifo p; timeout 10 $G --asm -o p" << 1 << QByteArray("no process is reading") << QStringList{"p=<pipe>"};
    // In bash the unit of ulimit -f is 1024 bytes. Unlike in cutShortWriteKeepsEarlierFile,
    // SIGXFSZ is not ignored for the program, which still has to end with 1 and its message and
    // not by the signal.
    QTest::newRow("ulimit -f: exit 1, earlier kept")
        << "echo earlier > t; ulimit -f 1; $G --samples 32767 --start 0 -o t" << 1 << QByteArray(std::strerror(EFBIG))
        << QStringList{"t=earlier\n"};
    // The shell opened the file, so there is no earlier content to keep and the first 1024 bytes
    // remain. The stars stand for them: throughTheShell compares only their number.
    QTest::newRow("ulimit -f on standard output")
        << "ulimit -f 1; $G --samples 32767 --start 0 > t" << 1 << QByteArray(std::strerror(EFBIG))
        << QStringList{"t=" + QString(1024, u'*')};
    // ">&-" starts the program without a descriptor 1, so its write has nowhere to go and must not
    // count as a success.
    QTest::newRow("closed standard output")
        << "$G --validity >&-" << 1 << QByteArray("Bad file descriptor") << QStringList{};
    QTest::newRow("-o /dev/stdout closed")
        << "$G --validity -o /dev/stdout >&-" << 1 << QByteArray("Bad file descriptor") << QStringList{};
    QTest::newRow("symlink loop refused")
        << "ln -s loop loop; $G --asm -o loop" << 1 << QByteArray(std::strerror(ELOOP)) << QStringList{"loop=<link>"};
    // The link itself stays and the file appears where it points, in the saved form with CR LF at
    // the end.
    QTest::newRow("dangling symlink creates its target")
        << "ln -s target dangling; $G --asm -o dangling" << 0 << QByteArray()
        << QStringList{"dangling=<link>", "target=" + source};
    // make offers environment variables as its own, so $(G) is the program, and $@ is the target
    // T.INC. The Makefile is removed so that only the result is listed. The exit status is that of
    // rm; a failed make would show in stderr or in the missing file.
    QTest::newRow("from a Makefile") << "printf 'T.INC:\\n\\t$(G) --asm -o $@\\n' > Makefile; make -s; rm Makefile" << 0
                                     << QByteArray() << QStringList{"T.INC=" + source};
}

void TestCli::throughTheShell()
{
    QFETCH(QString, script);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, err);
    QFETCH(QStringList, files);
    // The blank after "make" picks the script that calls it.
    if (script.contains(QStringLiteral("make ")) && QStandardPaths::findExecutable(QStringLiteral("make")).isEmpty())
        QSKIP("no make here");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Outcome o = shell(script, dir.path());
    QCOMPARE(o.exitCode, exitCode);
    // An expected error is one line with the program's prefix; an expected silence must be
    // complete.
    if (err.isEmpty())
        QCOMPARE(o.err, QByteArray());
    else
        QVERIFY2(o.err.startsWith("vantrel-gen: ") && o.err.contains(err) && o.err.count('\n') == 1, o.err.constData());

    // The folder is turned into lines like those of the table. QDir::System is needed for the
    // named pipe to be listed, and the sorting by name makes the order comparable.
    QStringList found;
    for (const QFileInfo &entry :
         QDir(dir.path())
             .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        QString shown;
        // Links and the pipe are recognized before anything is read: a link to itself has no
        // content, and opening a pipe without a writer would block the test.
        if (entry.isSymLink())
            shown = QStringLiteral("<link>");
        else if (entry.fileName() == QLatin1String("p"))
            shown = QStringLiteral("<pipe>");
        else
            shown = QString::fromLatin1(fixture::fileBytes(entry.filePath()));
        found << entry.fileName() + u'=' + shown;
    }
    // Only the name with its '=' ("t=", two characters) and the length are kept, to match the
    // row's 1024 stars.
    if (QByteArray(QTest::currentDataTag()).startsWith("ulimit -f on standard output"))
        for (QString &f : found)
            f = f.left(2) + QString(f.size() - 2, u'*'); // its first KiB, whatever it holds
    QCOMPARE(found, files);
}

// The value holds a line break, an escape sequence for red text, a right-to-left override and a
// DEL character. Shown raw, they could break the one-line message or change how the terminal
// displays it.
void TestCli::refusalsShowValuesEscaped()
{
    const Outcome o = run({QStringLiteral("--atr"), QString::fromUtf8("1\n\x1b[31mred\u202e\x7f")});
    QCOMPARE(o.exitCode, 2);
    QCOMPARE(o.err.count('\n'), 1);
    // In the raw string the backslashes are real characters: the message must spell the escapes
    // out.
    QVERIFY2(o.err.contains(R"((got "1\n\x1B[31mred\u202E\x7F"))"), o.err.constData());
    QVERIFY(!o.err.contains('\x1b'));
}

// Checks the report of the start-up table against fixed figures, line by line where the numbers
// matter.
void TestCli::analysisReport()
{
    const Outcome o = run({QStringLiteral("--analysis")});
    QCOMPARE(o.exitCode, 0);
    QCOMPARE(o.err, QByteArray());
    const QList<QByteArray> lines = o.out.split('\n');
    QVERIFY2(lines.first().contains("table alone") && lines.first().contains("carrier")
                 && lines.first().contains("filter"),
             lines.first().constData());
    QVERIFY(o.out.contains("samples N:              21\n"));
    // Twice the 20 steps between the 21 samples.
    QVERIFY(o.out.contains("intervals per period M: 40\n"));
    // 8 MHz / 4096 and that over 40 steps: the timer's own arithmetic.
    QVERIFY(o.out.contains("pwm frequency:          1953.125 Hz\n"));
    QVERIFY(o.out.contains("sine frequency:         48.828125 Hz\n"));
    QVERIFY(o.out.contains("fundamental A_1:        0.998733 of the span\n"));
    QVERIFY(o.out.contains("THD:                    4.53733 %\n"));
    // The steps put their images around the 40 intervals of the period far above the rest.
    const qsizetype largest = o.out.indexOf("(dB against the fundamental):\n");
    // The heading must be there before the text is cut at it, as indexOf gives -1 otherwise.
    QVERIFY(largest > 0);
    // The three lines after the heading, largest first: 39 and 41 are the neighbours of the 40
    // intervals, and the third harmonic follows far below.
    QCOMPARE(o.out.mid(largest).split('\n').mid(1, 3),
             (QList<QByteArray>{"   39: -31.82 dB", "   41: -32.26 dB", "    3: -76.52 dB"}));
    QCOMPARE(o.out.count('\n'), 13);
    // The report uses LF alone, unlike the listing with its CR LF.
    QVERIFY(!o.out.contains('\r'));
}

void TestCli::analysisJson_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("samples");
    QTest::newRow("start-up table") << QStringList{} << 21;
    QTest::newRow("plain, 701 samples") << QStringList{"--plain", "--samples", "701"} << 701;
    // The largest count the options allow, here with a narrower span.
    QTest::newRow("largest count") << QStringList{"--samples", "32767", "--atr", "100", "--dcr", "900"} << 32767;
}

void TestCli::analysisJson()
{
    QFETCH(QStringList, args);
    QFETCH(int, samples);
    const Outcome o = run(QStringList{QStringLiteral("--analysis"), QStringLiteral("--json")} + args);
    QCOMPARE(o.exitCode, 0);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(o.out, &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    const QJsonObject json = doc.object();
    // QJsonObject gives its keys sorted, so the list is in alphabetical order. Comparing it whole
    // also fails on an additional key.
    QCOMPARE(json.keys(),
             (QStringList{"dc", "fundamental", "harmonics", "intervals_per_period", "pwm_frequency", "samples",
                          "sine_frequency", "thd_percent"}));
    QCOMPARE(json.value("samples").toInt(), samples);
    // Twice the steps of the table: 40 for 21 samples, 1400 for 701.
    QCOMPARE(json.value("intervals_per_period").toInt(), 2 * (samples - 1));
    const QJsonArray harmonics = json.value("harmonics").toArray();
    QCOMPARE(harmonics.size(), 50);
    // The list begins with the fundamental itself, so the first entry repeats that field.
    QCOMPARE(harmonics.first().toDouble(), json.value("fundamental").toDouble());
    QVERIFY(json.value("thd_percent").toDouble() > 0);
    // Numbers carry at most 12 significant digits.
    static const QRegularExpression number(QStringLiteral("-?[0-9][0-9.]*(e[-+]?[0-9]+)?"));
    // Searches the raw text, because a parsed number no longer shows how many digits it was
    // written with. The exponent, sign, point and leading zeros are taken off before counting:
    // 0.0123 leaves "123", three digits.
    for (auto it = number.globalMatch(QString::fromUtf8(o.out)); it.hasNext();) {
        QString digits = it.next().captured(0);
        digits = digits.left(digits.indexOf(u'e') < 0 ? digits.size() : digits.indexOf(u'e')).remove(u'-').remove(u'.');
        while (digits.startsWith(u'0'))
            digits.remove(0, 1);
        QVERIFY2(digits.size() <= 12, qPrintable(digits));
    }
    // The same fundamental that the report rounds to 0.998733, here with its full 12 digits.
    if (samples == 21)
        QCOMPARE(json.value("fundamental").toDouble(), 0.998733116875);
}

// Each point of a sweep must equal an analysis of that single count, and the text rows must be the
// same numbers in short form.
void TestCli::sweepMatchesAnalysis()
{
    // Values away from the defaults, passed to each run alike, so that a sweep that dropped one of
    // them would differ.
    const QStringList registers{QStringLiteral("--atr"), QStringLiteral("150"),     QStringLiteral("--dcr"),
                                QStringLiteral("3900"),  QStringLiteral("--plain"), QStringLiteral("--period"),
                                QStringLiteral("2500")};
    const Outcome lines = run(QStringList{QStringLiteral("--sweep"), QStringLiteral("3:41")} + registers);
    QCOMPARE(lines.exitCode, 0);
    const Outcome json =
        run(QStringList{QStringLiteral("--sweep"), QStringLiteral("3:41"), QStringLiteral("--json")} + registers);
    QCOMPARE(json.exitCode, 0);
    const QJsonArray points = QJsonDocument::fromJson(json.out).array();
    // Only odd counts: from 3 to 41 in steps of two makes (41 - 3) / 2 + 1 = 20 points.
    QCOMPARE(points.size(), 20);
    // Trimming removes the last line end, which would otherwise split off an empty extra row.
    const QList<QByteArray> rows = lines.out.trimmed().split('\n');
    QCOMPARE(rows.size(), 20);
    for (int i = 0; i < points.size(); ++i) {
        // The count expected at this place, from 3 at i = 0 to 41 at i = 19, which also checks the
        // order.
        const int count = 3 + 2 * i;
        const QJsonObject p = points[i].toObject();
        QCOMPARE(p.keys(), (QStringList{"fundamental", "samples", "thd_percent"}));
        QCOMPARE(p.value("samples").toInt(), count);
        // A separate run of the analysis mode for this count; --samples is allowed here, while
        // beside --sweep it is refused.
        const Outcome one = run(QStringList{QStringLiteral("--analysis"), QStringLiteral("--json"),
                                            QStringLiteral("--samples"), QString::number(count)}
                                + registers);
        const QJsonObject a = QJsonDocument::fromJson(one.out).object();
        QCOMPARE(p.value("fundamental").toDouble(), a.value("fundamental").toDouble());
        QCOMPARE(p.value("thd_percent").toDouble(), a.value("thd_percent").toDouble());
        // A text row is the count, the fundamental and the distortion, parted by single spaces.
        const QList<QByteArray> fields = rows[i].split(' ');
        QCOMPARE(fields.size(), 3);
        QCOMPARE(fields[0].toInt(), count);
        // Six significant digits, formed here from the JSON number of the analysis.
        QCOMPARE(fields[1], QByteArray::number(a.value("fundamental").toDouble(), 'g', 6));
        QCOMPARE(fields[2], QByteArray::number(a.value("thd_percent").toDouble(), 'g', 6));
    }
}

// Makes a main with a QCoreApplication, so the tests run without a display. The include after it
// brings in the meta-object code, needed because the Q_OBJECT class is declared in a source file
// and not in a header.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
