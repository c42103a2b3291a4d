// vantrel-gen's outputs for firmware builds, used as a build uses them: the C header
// compiled by gcc, g++ and sdcc and read back by a program, the CSV against the listing,
// hexadecimal arguments against decimal ones, the new refusals and the address warning.

#include "tests/filefixture.h"
#include "tests/cli/genprocess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <numeric>
#include <utility>

using fixture::Outcome;
using fixture::runGenerator;
using fixture::runProgram;

namespace {

// The values of the source's rows in their order, and whether the rows are DW rows.
struct SourceValues {
    // Every further line of the source sets this anew, so the last row decides it; tables do not
    // mix widths, so one flag stands for all rows.
    bool wordRows = false;
    // Kept signed, as written in the source: a DW row may say -6 where the header's unsigned array
    // holds 65530.
    QList<long> values;
};

// Reads the text of --asm back into numbers. The caller must pass a source whose last line is a
// row: a blank line at the end has no directive, adds no value and would turn wordRows to false.
SourceValues parseSource(const QByteArray &source)
{
    SourceValues parsed;
    const QList<QByteArray> lines = source.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        // Splitting at '\n' leaves the '\r' of a CRLF line behind; it goes first, so that the last
        // value of a row without a comment ends in its own digits.
        if (line.endsWith('\r'))
            line.chop(1);
        // The offsets count from the colon: three blanks, 'D' at 4, 'B' or 'W' at 5, a blank at 6
        // and the first value at 7. In "DCRHL0:   DW 0,4095,0" the colon is at 6, so the width
        // letter is read at 11 and the values from 13.
        const qsizetype directive = line.indexOf(":   D");
        parsed.wordRows = line.mid(directive + 5, 1) == "W";
        QByteArray values = line.mid(directive + 7); // after ":   DB "
        // Values are joined by commas without blanks, so the first blank ends them and what
        // follows is padding and the address comment, as in "5,-9    ;". A row without a comment
        // has no blank and stays whole.
        if (const qsizetype comment = values.indexOf(" "); comment >= 0)
            values.truncate(comment);
        // An empty piece would read as 0 and add an entry the table does not have, so it is passed
        // over.
        for (const QByteArray &value : values.split(','))
            if (!value.isEmpty())
                parsed.values << value.toLong();
    }
    return parsed;
}

// The listing's rows, each split into its fields.
QList<QList<QByteArray>> listingFields(const QByteArray &listing)
{
    QList<QList<QByteArray>> rows;
    // simplified() turns each run of blanks into one and drops the '\r', so a row gives exactly
    // its fields: "76A  949  -0.0022  -0009  FFF7" becomes address, index, sine, value and hex.
    // The other tests rely on the value being field 3.
    for (const QByteArray &line : listing.split('\n'))
        if (!line.trimmed().isEmpty())
            rows << line.simplified().split(' ');
    return rows;
}

// The value of "#define NAME value" in a header; -1 when it is not defined so.
long long macro(const QByteArray &header, const QString &name)
{
    // The line break right after the digits is part of the pattern, so a value with a suffix, an
    // expression or a line ending in '\n' alone does not match. The name goes into the pattern
    // unescaped and must hold letters, digits and underscores only.
    const QRegularExpression re(QStringLiteral("#define %1 (\\d+)\r\n").arg(name));
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(header));
    // The pattern takes digits without a sign, so no macro it matches can be mistaken for the -1
    // that stands for "not found".
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

// The listing's value column: the table's entries.
QList<long> listingEntries(const QByteArray &listing)
{
    QList<long> entries;
    // toLong() reads base 10 whatever the leading zeros, so the padded "-0009" gives -9. A row
    // with fewer than four fields would break the index here.
    for (const QList<QByteArray> &row : listingFields(listing))
        entries << row[3].toLong();
    return entries;
}

// Gives the full path, or an empty string when the program is not on the PATH; initTestCase()
// turns the empty case into a failure before a test uses the path.
QString compiler(const char *name)
{
    return QStandardPaths::findExecutable(QLatin1String(name));
}

} // namespace

// Runs the generator as a separate process for each check and judges its exit code, stdout and
// stderr. QTest calls initTestCase() first, then each test once per row of the _data slot that
// bears its name. The class has no fields, so tests share nothing and may be run singly. Expected
// values come from three sources: texts written out in the rows, arithmetic done in the tests, and
// a second output of the generator that must agree with the first.
class TestFirmware : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cHeaderHoldsTheSourceValues_data();
    void cHeaderHoldsTheSourceValues();
    void cHeaderText_data();
    void cHeaderText();
    void csvRowsAreTheListingRows_data();
    void csvRowsAreTheListingRows();
    void hexEqualsDecimal_data();
    void hexEqualsDecimal();
    void refuses_data();
    void refuses();
    void warnsOutsideSixteenBitAddresses_data();
    void warnsOutsideSixteenBitAddresses();
    void warningWithOutputFile();
    void cHeaderCarriesTheTiming_data();
    void cHeaderCarriesTheTiming();
    void warnsAboutValuesFirmwareCannotTake_data();
    void warnsAboutValuesFirmwareCannotTake();
    void infoJson_data();
    void infoJson();
};

// QTest runs no test when this fails, so a machine without one of the compilers gets one clear
// message instead of a failure in every header row.
void TestFirmware::initTestCase()
{
    for (const char *name : {"gcc", "g++", "sdcc"})
        QVERIFY2(!compiler(name).isEmpty(),
                 qPrintable(QStringLiteral("%1 is missing; scripts/deps installs it").arg(name)));
}

// The rows pair both row widths with the symmetric and the plain table, from the smallest count,
// 3, to the largest, 32767, so that the sign, the base and the array length are each met at their
// limits.
void TestFirmware::cHeaderHoldsTheSourceValues_data()
{
    QTest::addColumn<QStringList>("args"); // the table's inputs, the same for --c and --asm
    QTest::addColumn<QString>("name");
    // In these rows DB goes with an --atr and --dcr whose hexadecimal forms begin with the same
    // digit, and the base is that digit times 256. 4000 and 4095 are 0xFA0 and 0xFFF: base 0xF00,
    // or 3840. 0 and 100 are 0x0 and 0x64: two digits, so DW.
    QTest::addColumn<bool>("wordRows");

    const QString defaultName = QStringLiteral("dcrhl_table");
    QTest::newRow("DW symmetric N=3") << QStringList{"--samples", "3"} << defaultName << true;
    QTest::newRow("DW symmetric N=21") << QStringList{} << defaultName << true;
    QTest::newRow("DW plain N=21") << QStringList{"--plain"} << defaultName << true;
    QTest::newRow("DW symmetric N=101, 0..100")
        << QStringList{"--dcr", "100", "--samples", "101"} << defaultName << true;
    QTest::newRow("DW plain N=101") << QStringList{"--plain", "--samples", "101"} << defaultName << true;
    // The step 2000 / 700 rounds to 2.86, so the last entry sits at 700 3.14 2.86 / 2000 = 3.14314
    // rad, just past pi: 4095 sin(3.14314) = -6.3, rounded -6. STEPS = 700 does not play entry
    // 700, so --c accepts the table, unlike N 951 in refuses_data().
    QTest::newRow("DW plain N=701 dips below atr") << QStringList{"--plain", "--samples", "701"} << defaultName << true;
    QTest::newRow("DW symmetric N=32767") << QStringList{"--samples", "32767"} << defaultName << true;
    QTest::newRow("DW plain N=32767 from 1000")
        << QStringList{"--plain", "--atr", "1000", "--samples", "32767"} << defaultName << true;
    QTest::newRow("DB symmetric N=3") << QStringList{"--atr", "3840", "--samples", "3"} << defaultName << false;
    QTest::newRow("DB plain N=3") << QStringList{"--plain", "--atr", "3840", "--samples", "3"} << defaultName << false;
    QTest::newRow("DB symmetric N=21") << QStringList{"--atr", "3840"} << defaultName << false;
    QTest::newRow("DB plain N=21") << QStringList{"--plain", "--atr", "3840"} << defaultName << false;
    QTest::newRow("DB symmetric N=101 from 4000")
        << QStringList{"--atr", "4000", "--samples", "101"} << defaultName << false;
    QTest::newRow("DB plain N=101") << QStringList{"--plain", "--atr", "3840", "--samples", "101"} << defaultName
                                    << false;
    QTest::newRow("DB symmetric N=32767") << QStringList{"--atr", "3840", "--samples", "32767"} << defaultName << false;
    // The step 2000 / 32766 rounds to 0.06 and the last entry sits at 3.087 rad, short of pi: 3840
    // + 160 sin(3.087) is about 3849. No entry falls below the base, so byte rows hold this plain
    // table.
    QTest::newRow("DB plain N=32767") << QStringList{"--plain", "--atr", "3840", "--dcr", "4000", "--samples", "32767"}
                                      << defaultName << false;
    // With both registers 0 every entry is 0, the common digit is 0 and so is the base: the one DB
    // table here whose bytes are the entries themselves.
    QTest::newRow("DB all zeros, base 0") << QStringList{"--dcr", "0"} << defaultName << false;
    // 512 to 767 is 0x200 to 0x2FF, exactly the 256 values that bytes over base 512 can hold, so
    // both 0 and 255 occur as the outermost byte values.
    QTest::newRow("DB base 512: lead digit 2")
        << QStringList{"--atr", "512", "--dcr", "767", "--samples", "41"} << defaultName << false;
    QTest::newRow("DB named sine_q") << QStringList{"--atr", "0xF00", "--samples", "41", "--name", "sine_q"}
                                     << QStringLiteral("sine_q") << false;
}

// A C program includes the header and prints the array; what it prints is the source's
// memory image: the DB values with the base that restores the duty register, or the DW
// words. The same header compiles cleanly as C99, as C++17 and for the STM8.
void TestFirmware::cHeaderHoldsTheSourceValues()
{
    QFETCH(QStringList, args);
    QFETCH(QString, name);
    QFETCH(bool, wordRows);

    // --name is refused without --c, so the source and listing runs get the arguments without it.
    // remove(n, 2) takes the option and its value together; the name changes no entry, so the
    // tables still match.
    QStringList tableArgs = args;
    if (const qsizetype n = tableArgs.indexOf(QStringLiteral("--name")); n >= 0)
        tableArgs.remove(n, 2);
    const Outcome source = runGenerator(tableArgs + QStringList{"--asm"});
    const Outcome listing = runGenerator(tableArgs);
    QCOMPARE(source.exitCode, 0);
    QCOMPARE(listing.exitCode, 0);
    const SourceValues expected = parseSource(source.out);
    QCOMPARE(expected.wordRows, wordRows);
    const QList<QList<QByteArray>> rows = listingFields(listing.out);
    QCOMPARE(rows.size(), expected.values.size()); // both write the entries in one order

    const Outcome header = runGenerator(args + QStringList{"--c"});
    // An empty stderr is part of the demand: a table that --c has to warn about does not belong in
    // these rows.
    QCOMPARE(header.err, QByteArray());
    QCOMPARE(header.exitCode, 0);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(fixture::writeBytes(dir.filePath(QStringLiteral("table.h")), header.out));
    const QByteArray upper = name.toUpper().toLatin1();
    // The program prints base, length, steps, atrhl and then one element per line, and the checks
    // below take the lines off in that order, so both must change together. The macros go to "%d",
    // which under -Wall -Werror also checks that each is a plain int.
    const QByteArray program = "#include <stdio.h>\n"
                               "#define "
        + upper
        + "_DEFINE\n" // the one file that holds the array
          "#include \"table.h\"\n"
          "#include \"table.h\"\n" // the guard makes a second include harmless
          "int main(void)\n"
          "{\n"
          "    unsigned long i;\n"
          "    printf(\"base %d\\n\", "
        + upper
        + "_BASE);\n"
          "    printf(\"length %d\\n\", "
        + upper
        + "_LENGTH);\n"
          "    printf(\"steps %d\\n\", "
        + upper
        + "_STEPS);\n"
          "    printf(\"atrhl %d\\n\", "
        + upper
        + "_ATRHL);\n"
          "    for (i = 0; i < sizeof "
        + name.toLatin1() + " / sizeof " + name.toLatin1()
        + "[0]; ++i)\n"
          "        printf(\"%u\\n\", (unsigned)"
        + name.toLatin1()
        + "[i]);\n"
          "    return 0;\n"
          "}\n";
    QVERIFY(fixture::writeBytes(dir.filePath(QStringLiteral("print.c")), program));
    // This file does not define the _DEFINE macro, so it sees the array only as declared, as every
    // firmware file but one does. It is compiled and never linked. The prototype before the
    // function keeps it clear of warnings about undeclared functions.
    const QByteArray firmware = "#include \"table.h\"\n"
                                "unsigned int pick(unsigned int i);\n"
                                "unsigned int pick(unsigned int i) { return "
        + name.toLatin1() + "[i]; }\n";
    QVERIFY(fixture::writeBytes(dir.filePath(QStringLiteral("pick.c")), firmware));

    // -Werror makes each warning a failed build, and the checks on stderr below also catch notes
    // that do not change the exit code.
    const QStringList strict{"-Wall", "-Wextra", "-pedantic", "-Werror"};
    const Outcome cBuild = runProgram(
        compiler("gcc"), QStringList{"-std=c99"} + strict + QStringList{"print.c", "-o", "print"}, dir.path());
    QVERIFY2(cBuild.exitCode == 0 && cBuild.err.isEmpty(), cBuild.err.constData());
    // The same print.c is built as C++ by naming the language; its output has its own name, so the
    // C build stays in place for the comparison of the two programs.
    const Outcome cxxBuild = runProgram(
        compiler("g++"), QStringList{"-std=c++17"} + strict + QStringList{"-x", "c++", "print.c", "-o", "printxx"},
        dir.path());
    QVERIFY2(cxxBuild.exitCode == 0 && cxxBuild.err.isEmpty(), cxxBuild.err.constData());
    // -c stops after compiling, so no start-up code or memory layout for the chip is needed: the
    // check is that sdcc accepts the header and the element type.
    const Outcome stm8 = runProgram(compiler("sdcc"), {"-mstm8", "-c", "pick.c"}, dir.path());
    QVERIFY2(stm8.exitCode == 0 && stm8.err.trimmed().isEmpty(), (stm8.err + stm8.out).constData());

    const Outcome printed = runProgram(dir.filePath(QStringLiteral("print")), {});
    QCOMPARE(printed.exitCode, 0);
    // Both builds must print the same bytes, so the checks that follow read the C program's output
    // only and hold for C++ too.
    QCOMPARE(runProgram(dir.filePath(QStringLiteral("printxx")), {}).out, printed.out);
    QList<QByteArray> lines = printed.out.split('\n');
    // The last piece after the split is empty when the output ends in a line break; taking it off
    // here leaves just the printed values to be counted.
    QCOMPARE(lines.takeLast(), QByteArray());
    QVERIFY2(lines.first().startsWith("base "), lines.first().constData());
    // "base " is five characters; what follows is the number firmware adds to an element.
    const long base = lines.takeFirst().mid(5).toLong();
    if (wordRows)
        QCOMPARE(base, 0L); // firmware adding the base back works for both widths
    QCOMPARE(lines.takeFirst(), "length " + QByteArray::number(expected.values.size()));
    // One half wave plays N - 1 entries; the frequency register is the one given (0 by default).
    const qsizetype samplesAt = args.indexOf(QStringLiteral("--samples"));
    // 21 is the generator's default count. --samples is refused in hexadecimal, so reading it as
    // decimal is enough.
    const int samples = samplesAt < 0 ? 21 : args.at(samplesAt + 1).toInt();
    QCOMPARE(lines.takeFirst(), "steps " + QByteArray::number(samples - 1));
    const qsizetype atrAt = args.indexOf(QStringLiteral("--atr"));
    // Base 0 lets the prefix decide, since one row writes 0xF00 and others 3840; both must give
    // atrhl 3840.
    const int atr = atrAt < 0 ? 0 : int(args.at(atrAt + 1).toInt(nullptr, 0));
    QCOMPARE(lines.takeFirst(), "atrhl " + QByteArray::number(atr));
    QCOMPARE(lines.size(), expected.values.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const long value = lines[i].toLong();
        // The element is held against two outputs made by separate runs, the source's value at the
        // same place and the listing's entry, so an error common to the header and the source
        // would still show.
        const long entry = rows[i][3].toLong(); // the listing's value column: the entry itself
        if (wordRows) {
            // A negative DW value is stored as its 16-bit two's complement.
            QCOMPARE(value, (expected.values[i] + 65536) % 65536);
            // Adding 65536 before the remainder leaves 4095 as 4095 and turns -6 into 65530, the
            // value an unsigned short holds for it.
            QCOMPARE(value, (entry + 65536) % 65536);
        } else {
            QCOMPARE(value, expected.values[i]);
            // For a byte table this is the sum the firmware makes: byte 255 with base 3840 has to
            // give the entry 4095.
            QCOMPARE(value + base, entry);
        }
    }
}

// Both texts are compared byte for byte, CRLF line ends included, so a change of wording in the
// header has to be made here too. The extern declaration stands before the definition for a
// reason: in C++ a const array without it would have internal linkage and other files could not
// link to it.
void TestFirmware::cHeaderText_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("text");

    // The figures follow from the registers: 4096 - 3840 = 256 ticks, 4095 - 3840 = 255 span,
    // 8000000 / 256 = 31250 / 1 Hz, and 31250 / (1 2 2) = 7812.5 = 15625 / 2 Hz. The command in
    // the first line writes 0xF00 as 3840 and spells out the defaults, so it does not depend on
    // them.
    QTest::newRow("byte rows, N=3")
        << QStringList{"--c", "--atr", "0xF00", "--samples", "3"}
        << QByteArray("/* vantrel-gen --c --atr 3840 --dcr 4095 --samples 3 --period 2000 --name dcrhl_table --hold 1 "
                      "--counter 8000000 */\r\n"
                      "#ifndef DCRHL_TABLE_H\r\n"
                      "#define DCRHL_TABLE_H\r\n"
                      "\r\n"
                      "/* The duty register value is dcrhl_table[i] + DCRHL_TABLE_BASE; byte rows hold the values "
                      "less the base. */\r\n"
                      "#define DCRHL_TABLE_LENGTH 3\r\n"
                      "#define DCRHL_TABLE_BASE 3840\r\n"
                      "/* DCRHL_TABLE_ATRHL is the frequency register the table was made for. */\r\n"
                      "/* DCRHL_TABLE_STEPS = N - 1 entries make one half wave (the next plays them with the "
                      "opposite sign): wrap at it, not at DCRHL_TABLE_LENGTH. */\r\n"
                      "#define DCRHL_TABLE_ATRHL 3840\r\n"
                      "#define DCRHL_TABLE_STEPS 2\r\n"
                      "/* The timing: a PWM period is DCRHL_TABLE_PERIOD_TICKS = 4096 - ATRHL ticks of the counter, "
                      "which runs at DCRHL_TABLE_COUNTER_HZ Hz; the peak pulse is DCRHL_TABLE_SPAN = DCRHL - ATRHL "
                      "ticks, and each entry is played for DCRHL_TABLE_HOLD periods. */\r\n"
                      "#define DCRHL_TABLE_PERIOD_TICKS 256\r\n"
                      "#define DCRHL_TABLE_SPAN 255\r\n"
                      "#define DCRHL_TABLE_HOLD 1\r\n"
                      "#define DCRHL_TABLE_COUNTER_HZ 8000000\r\n"
                      "/* f_pwm = DCRHL_TABLE_COUNTER_HZ / DCRHL_TABLE_PERIOD_TICKS = DCRHL_TABLE_PWM_HZ_NUM / "
                      "DCRHL_TABLE_PWM_HZ_DEN Hz: 31250 Hz. */\r\n"
                      "#define DCRHL_TABLE_PWM_HZ_NUM 31250\r\n"
                      "#define DCRHL_TABLE_PWM_HZ_DEN 1\r\n"
                      "/* f_sine = f_pwm / (DCRHL_TABLE_HOLD * 2 * DCRHL_TABLE_STEPS) = DCRHL_TABLE_SINE_HZ_NUM / "
                      "DCRHL_TABLE_SINE_HZ_DEN Hz: 7812.5 Hz. */\r\n"
                      "#define DCRHL_TABLE_SINE_HZ_NUM 15625\r\n"
                      "#define DCRHL_TABLE_SINE_HZ_DEN 2\r\n"
                      "/* DCRHL_TABLE_MADE_FOR(atr, dcr, steps) is 1 for the registers and steps the table was made "
                      "for, else 0: _Static_assert(DCRHL_TABLE_MADE_FOR(ATR, DCR, STEPS), \"another table\"); */\r\n"
                      "#define DCRHL_TABLE_MADE_FOR(atr, dcr, steps) ((atr) == DCRHL_TABLE_ATRHL && (dcr) == "
                      "DCRHL_TABLE_ATRHL + DCRHL_TABLE_SPAN && (steps) == DCRHL_TABLE_STEPS)\r\n"
                      "\r\n"
                      "/* One copy in flash: the source file that defines DCRHL_TABLE_DEFINE before it includes this "
                      "header holds the array; the others see it declared. */\r\n"
                      "#ifdef __cplusplus\r\n"
                      "extern \"C\" {\r\n"
                      "#endif\r\n"
                      "extern const unsigned char dcrhl_table[DCRHL_TABLE_LENGTH];\r\n"
                      "#ifdef DCRHL_TABLE_DEFINE\r\n"
                      "const unsigned char dcrhl_table[DCRHL_TABLE_LENGTH] = {\r\n"
                      "    0, 255, 0\r\n"
                      "};\r\n"
                      "#endif\r\n"
                      "#ifdef __cplusplus\r\n"
                      "}\r\n"
                      "#endif\r\n"
                      "\r\n"
                      "#endif /* DCRHL_TABLE_H */\r\n");
    // 8000000 / 4096 = 15625 / 8 Hz, and divided by 2 20 it gives 3125 / 64 Hz. The plain table
    // takes pi as 3.14, so it ends at 4095 sin(3.14) = 6.5, rounded 7, and its halves differ: 640
    // going up, 647 coming down. The array keeps the case of the name given; the macros are in
    // capitals.
    QTest::newRow("word rows, plain, named, ten to a row")
        << QStringList{"--c", "--plain", "--name", "Sine2"}
        << QByteArray(
               "/* vantrel-gen --c --atr 0 --dcr 4095 --samples 21 --period 2000 --plain --name Sine2 --hold 1 "
               "--counter "
               "8000000 */\r\n"
               "#ifndef SINE2_H\r\n"
               "#define SINE2_H\r\n"
               "\r\n"
               "/* The duty register value is Sine2[i] + SINE2_BASE; word rows hold the values themselves. */\r\n"
               "#define SINE2_LENGTH 21\r\n"
               "#define SINE2_BASE 0\r\n"
               "/* SINE2_ATRHL is the frequency register the table was made for. */\r\n"
               "/* SINE2_STEPS = N - 1 entries make one half wave (the next plays them with the opposite sign): "
               "wrap at it, not at SINE2_LENGTH. */\r\n"
               "#define SINE2_ATRHL 0\r\n"
               "#define SINE2_STEPS 20\r\n"
               "/* The timing: a PWM period is SINE2_PERIOD_TICKS = 4096 - ATRHL ticks of the counter, which runs at "
               "SINE2_COUNTER_HZ Hz; the peak pulse is SINE2_SPAN = DCRHL - ATRHL ticks, and each entry is played for "
               "SINE2_HOLD periods. */\r\n"
               "#define SINE2_PERIOD_TICKS 4096\r\n"
               "#define SINE2_SPAN 4095\r\n"
               "#define SINE2_HOLD 1\r\n"
               "#define SINE2_COUNTER_HZ 8000000\r\n"
               "/* f_pwm = SINE2_COUNTER_HZ / SINE2_PERIOD_TICKS = SINE2_PWM_HZ_NUM / SINE2_PWM_HZ_DEN Hz: 1953.125 "
               "Hz. */\r\n"
               "#define SINE2_PWM_HZ_NUM 15625\r\n"
               "#define SINE2_PWM_HZ_DEN 8\r\n"
               "/* f_sine = f_pwm / (SINE2_HOLD * 2 * SINE2_STEPS) = SINE2_SINE_HZ_NUM / SINE2_SINE_HZ_DEN Hz: "
               "48.828125 Hz. */\r\n"
               "#define SINE2_SINE_HZ_NUM 3125\r\n"
               "#define SINE2_SINE_HZ_DEN 64\r\n"
               "/* SINE2_MADE_FOR(atr, dcr, steps) is 1 for the registers and steps the table was made for, else 0: "
               "_Static_assert(SINE2_MADE_FOR(ATR, DCR, STEPS), \"another table\"); */\r\n"
               "#define SINE2_MADE_FOR(atr, dcr, steps) ((atr) == SINE2_ATRHL && (dcr) == SINE2_ATRHL + SINE2_SPAN && "
               "(steps) == SINE2_STEPS)\r\n"
               "\r\n"
               "/* One copy in flash: the source file that defines SINE2_DEFINE before it includes this header holds "
               "the array; the others see it declared. */\r\n"
               "#ifdef __cplusplus\r\n"
               "extern \"C\" {\r\n"
               "#endif\r\n"
               "extern const unsigned short Sine2[SINE2_LENGTH];\r\n"
               "#ifdef SINE2_DEFINE\r\n"
               "const unsigned short Sine2[SINE2_LENGTH] = {\r\n"
               "    0, 640, 1265, 1858, 2406, 2894, 3312, 3648, 3894, 4044,\r\n"
               "    4095, 4045, 3896, 3651, 3316, 2899, 2411, 1864, 1271, 647,\r\n"
               "    7\r\n"
               "};\r\n"
               "#endif\r\n"
               "#ifdef __cplusplus\r\n"
               "}\r\n"
               "#endif\r\n"
               "\r\n"
               "#endif /* SINE2_H */\r\n");
}

// The first comment line is a command that makes the same header again. --c-header is the
// name --help shows; --c and -c, which Makefiles use, are the same option.
void TestFirmware::cHeaderText()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, text);
    for (const QString &spelling : {QStringLiteral("--c"), QStringLiteral("--c-header"), QStringLiteral("-c")}) {
        // Each turn starts from a fresh copy, since the replacement changes the list in place and
        // the next spelling would no longer find "--c".
        QStringList spelled = args;
        // The anchors limit the replacement to an argument that is "--c" as a whole; without them
        // an option such as --counter would be changed as well. The expected text stays one for
        // all three, so its first line says --c whichever spelling was used.
        spelled.replaceInStrings(QRegularExpression(QStringLiteral("\\A--c\\z")), spelling);
        const Outcome o = runGenerator(spelled);
        QCOMPARE(o.err, QByteArray());
        QCOMPARE(o.exitCode, 0);
        QCOMPARE(o.out, text);
    }
    const Outcome o = runGenerator(args);

    const QByteArray comment = o.out.left(o.out.indexOf("\r\n"));
    const QStringList remake = QProcess::splitCommand(QString::fromLatin1(comment.mid(3, comment.size() - 6)));
    QCOMPARE(remake.first(), QStringLiteral("vantrel-gen"));
    QCOMPARE(runGenerator(remake.mid(1)).out, text);
}

void TestFirmware::csvRowsAreTheListingRows_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("start-up values") << QStringList{};
    QTest::newRow("plain") << QStringList{"--plain"};
    QTest::newRow("N=3") << QStringList{"--samples", "3"};
    QTest::newRow("plain N=701: a negative value") << QStringList{"--plain", "--samples", "701"};
    QTest::newRow("start 0: short addresses") << QStringList{"--start", "0"};
    // A negative start is shown as a 32-bit pattern, -2 as FFFFFFFE, so this row compares
    // addresses of eight digits with the short ones that follow them.
    QTest::newRow("start -2: negative addresses") << QStringList{"--start", "-2", "--samples", "5"};
    QTest::newRow("N=1001: four-digit indices") << QStringList{"--samples", "1001", "--atr", "100"};
    QTest::newRow("N=32767") << QStringList{"--samples", "32767"};
}

// Every CSV field is the listing's field as it stands, so the two never disagree.
void TestFirmware::csvRowsAreTheListingRows()
{
    QFETCH(QStringList, args);
    const Outcome csv = runGenerator(args + QStringList{"--csv"});
    const Outcome listing = runGenerator(args);
    // stderr is compared and not required to be empty: the row that starts at -2 and the one with
    // 32767 entries leave the 16-bit address space, and both outputs must then say so alike.
    QCOMPARE(csv.err, listing.err); // the same addresses, the same warning if any
    QCOMPARE(csv.exitCode, 0);
    QVERIFY(csv.out.endsWith("\r\n"));
    // Equal counts mean that each '\n' has its '\r'; a single bare '\n' would make the second
    // count larger.
    QCOMPARE(csv.out.count("\r\n"), csv.out.count('\n'));

    QList<QByteArray> lines = csv.out.split('\n');
    QCOMPARE(lines.takeLast(), QByteArray());
    // The lines were split at '\n' only, so the heading still ends in '\r' here, as do the rows
    // until the loop takes it off.
    QCOMPARE(lines.takeFirst(), QByteArray("address,index,sine,value,hex\r"));
    const QList<QList<QByteArray>> rows = listingFields(listing.out);
    QCOMPARE(lines.size(), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QByteArray line = lines[i];
        line.chop(1);
        // No field may carry the listing's padding or be quoted; this is what lets the next check
        // split at the commas without a CSV reader.
        QVERIFY2(!line.contains(' ') && !line.contains('"'), line.constData());
        QCOMPARE(line.split(','), rows[i]);
    }
}

void TestFirmware::hexEqualsDecimal_data()
{
    QTest::addColumn<QStringList>("hex");
    QTest::addColumn<QStringList>("decimal");

    QTest::newRow("--atr 0xF00, source") << QStringList{"--atr", "0xF00", "--asm"}
                                         << QStringList{"--atr", "3840", "--asm"};
    QTest::newRow("--atr 0XF00") << QStringList{"--atr", "0XF00", "--asm"} << QStringList{"--atr", "3840", "--asm"};
    QTest::newRow("--atr 0x0f00: lower case, leading zero")
        << QStringList{"--atr", "0x0f00", "--asm"} << QStringList{"--atr", "3840", "--asm"};
    // 0xFFD is 4093, the highest --atr the generator takes; refuses_data() has 0xFFE, the value
    // after it.
    QTest::newRow("--atr 0xFFD, the ceiling")
        << QStringList{"--atr", "0xFFD", "--info"} << QStringList{"--atr", "4093", "--info"};
    QTest::newRow("--dcr 0x64, header") << QStringList{"--dcr", "0x64", "--c"} << QStringList{"--dcr", "100", "--c"};
    // 0x0 and 0xFFF are the defaults 0 and 4095, so the decimal side needs neither option.
    QTest::newRow("--atr 0x0 --dcr 0xFFF, CSV")
        << QStringList{"--atr", "0x0", "--dcr", "0xFFF", "--csv"} << QStringList{"--csv"};
    QTest::newRow("--start 0xFA00, listing") << QStringList{"--start", "0xFA00"} << QStringList{"--start", "64000"};
    QTest::newRow("--start 0x0") << QStringList{"--start", "0x0"} << QStringList{"--start", "0"};
    // The last address a 21-entry word source shows lies 20 above the start: 0x7FFFFFEB + 20 =
    // 0x7FFFFFFF, the largest signed 32-bit number. One more and the address would no longer fit.
    QTest::newRow("--start 0x7FFFFFEB, highest of the source")
        << QStringList{"--asm", "--start", "0x7FFFFFEB"} << QStringList{"--asm", "--start", "2147483627"};
    QTest::newRow("--start=0x1000") << QStringList{"--start=0x1000", "--csv"}
                                    << QStringList{"--start", "4096", "--csv"};
}

void TestFirmware::hexEqualsDecimal()
{
    QFETCH(QStringList, hex);
    QFETCH(QStringList, decimal);
    const Outcome fromHex = runGenerator(hex);
    const Outcome fromDecimal = runGenerator(decimal);
    // The two runs must give the same messages, not none: a start such as 0x7FFFFFEB lies far
    // outside 16 bits.
    QCOMPARE(fromHex.err, fromDecimal.err);
    QCOMPARE(fromHex.exitCode, 0);
    QCOMPARE(fromDecimal.exitCode, 0);
    // Without this, two runs that both printed nothing would count as equal.
    QVERIFY(!fromHex.out.isEmpty());
    QCOMPARE(fromHex.out, fromDecimal.out);
}

// Each row gives one bad command line and two pieces its message must contain. The hexadecimal
// rows show what the reader of numbers rejects: no digits after 0x, a sign before or after the
// prefix, a blank, a fraction, a foreign letter, and more digits than 64 bits hold, which must not
// wrap to a small value.
void TestFirmware::refuses_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("named");   // the option the message must name
    QTest::addColumn<QString>("accepts"); // and what it says about it

    const QString atr = QStringLiteral("from 0 to 4093");
    QTest::newRow("atr 0x: no digits") << QStringList{"--atr", "0x"} << "--atr" << atr;
    QTest::newRow("atr 0xFFE") << QStringList{"--atr", "0xFFE"} << "--atr" << atr;
    QTest::newRow("atr -0x1") << QStringList{"--atr", "-0x1"} << "--atr" << atr;
    QTest::newRow("atr 0x-1") << QStringList{"--atr", "0x-1"} << "--atr" << atr;
    QTest::newRow("atr +0x1") << QStringList{"--atr", "+0x1"} << "--atr" << atr;
    QTest::newRow("atr 0x1G") << QStringList{"--atr", "0x1G"} << "--atr" << atr;
    QTest::newRow("atr blank before 0x") << QStringList{"--atr", " 0x10"} << "--atr" << atr;
    QTest::newRow("atr 0x10.0") << QStringList{"--atr", "0x10.0"} << "--atr" << atr;
    QTest::newRow("atr x10") << QStringList{"--atr", "x10"} << "--atr" << atr;
    QTest::newRow("atr 0x beyond 64 bits") << QStringList{"--atr", "0xFFFFFFFFFFFFFFFFFFFF"} << "--atr" << atr;
    QTest::newRow("dcr 0x1000") << QStringList{"--dcr", "0x1000"} << "--dcr"
                                << "to 4095";
    QTest::newRow("samples in hex") << QStringList{"--samples", "0x15"} << "--samples"
                                    << "from 3 to 32767";
    QTest::newRow("period in hex") << QStringList{"--period", "0x7D0"} << "--period"
                                   << "from 800 to 9000";
    QTest::newRow("start -0x10") << QStringList{"--start", "-0x10"} << "--start"
                                 << "whole number";
    // 0x80000000 is one above the largest signed 32-bit number; it is refused and not taken as a
    // negative start.
    QTest::newRow("start 0x80000000 beyond Long") << QStringList{"--start", "0x80000000"} << "--start"
                                                  << "whole number";
    // The C header shows no address, yet a bad --start is refused with it: an option is checked
    // even where the output has no use for it.
    QTest::newRow("start 0x, C header") << QStringList{"--c", "--start", "0x"} << "--start"
                                        << "0x";

    // 99 against 100 is the nearest refused pair; equal registers are accepted, as the row with
    // --dcr 0 and the default --atr 0 shows in cHeaderHoldsTheSourceValues_data().
    QTest::newRow("dcr one below atr") << QStringList{"--atr", "100", "--dcr", "99"} << "--dcr"
                                       << "below --atr";
    QTest::newRow("dcr below atr, hex") << QStringList{"--atr", "0xF00", "--dcr", "0xEFF", "--c"} << "--dcr"
                                        << "below --atr";
    QTest::newRow("dcr 0 below atr 1, validity") << QStringList{"--atr", "1", "--dcr", "0", "--validity"} << "--dcr"
                                                 << "below --atr";

    const QString identifier = QStringLiteral("C identifier");
    // The header is read by C and C++ compilers, so a name must suit both: "class" and "and" are
    // words of C++ only. The others start with an underscore or a digit, hold a dash, a blank or a
    // letter outside ASCII, or are empty. fromUtf8() is needed for the accented one.
    for (const char *name : {"int", "class", "bool", "static_assert", "and", "_table", "__x", "9lives", "dcr-table",
                             "tab le", "tablé", ""})
        QTest::newRow(qPrintable(QStringLiteral("--name \"%1\"").arg(QString::fromUtf8(name))))
            << QStringList{"--c", "--name", QString::fromUtf8(name)} << "--name" << identifier;
    QTest::newRow("--name without --c") << QStringList{"--asm", "--name", "t"} << "--name"
                                        << "--c only";
    QTest::newRow("--name twice") << QStringList{"--c", "--name", "a", "--name", "b"} << "--name"
                                  << "once";
    QTest::newRow("--name without a value") << QStringList{"--c", "--name"} << "--name"
                                            << "C identifier";
    // 2 and 600 are 0x2 and 0x258 and share the digit 2, so the base is 512 and the first byte
    // would be 2 - 512 = -510. An unsigned char cannot hold that, so --c refuses, while --asm
    // prints such a table and warns.
    QTest::newRow("byte rows below the base")
        << QStringList{"--c", "--atr", "2", "--dcr", "600", "--samples", "3"} << "--c"
        << "-510";
    // Entry 949 of the plain table is -9, and STEPS = 950 plays it.
    QTest::newRow("a played entry below ATRHL")
        << QStringList{"--c", "--plain", "--samples", "951"} << "--c"
        << "dcrhl_table[949] is played and stands for the duty register value -9, below ATRHL 0";
    // 0x10 and 0x1F share the lead digit 1 with 0x100: base 256.
    QTest::newRow("byte rows of two-digit values")
        << QStringList{"--c", "--atr", "16", "--dcr", "31", "--samples", "3"} << "--c"
        << "-240";

    const QString counter = QStringLiteral("above 0");
    // 0x7A1200 is 8000000 in hexadecimal and 8e6 the same with an exponent: --counter takes plain
    // decimals only. The trailing blank is refused too, and so is 1000000000001, for its size.
    for (const char *hz : {"0", "-5", "abc", "8e6", "8000000 ", "0x7A1200", "1000000000001", ""})
        QTest::newRow(qPrintable(QStringLiteral("--counter \"%1\"").arg(QLatin1String(hz))))
            << QStringList{"--info", "--counter", QLatin1String(hz)} << "--counter" << counter;
    QTest::newRow("--counter with the listing") << QStringList{"--counter", "8000000"} << "--counter"
                                                << "--c, --info, --analysis, --design or --simulate only";
    // The header writes the clock as an integer macro and builds its fractions from it, so half a
    // hertz has no place there.
    QTest::newRow("--counter of no whole Hz with --c") << QStringList{"--c", "--counter", "8000000.5"} << "--counter"
                                                       << "whole number of Hz with --c";
    QTest::newRow("--hold 0 with --c") << QStringList{"--c", "--hold", "0"} << "--hold"
                                       << "from 1 to 1000";
    QTest::newRow("two of the new outputs") << QStringList{"--c", "--csv"} << "--csv"
                                            << "one of";
    // The user typed --c-header, but the message lists the option as "--c,": the comma in the
    // expected text tells it from the longer spelling.
    QTest::newRow("--c-header and --info") << QStringList{"--c-header", "--info"} << "--c,"
                                           << "one of";
    QTest::newRow("--c-header takes no value") << QStringList{"--c-header=yes"} << "--c-header"
                                               << "takes no value";
    // -c and --c-header name one option and may both be given; what is refused is the second
    // --name.
    QTest::newRow("--name with --c-header twice")
        << QStringList{"--c-header", "--name", "a", "-c", "--name", "b"} << "--name"
        << "once";
    QTest::newRow("old and new output") << QStringList{"--asm", "--info"} << "--info"
                                        << "one of";
}

// A refusal exits with 2, writes nothing to stdout and says why in a single line on stderr. The
// empty stdout matters to a build that redirects it: no part of a table can end up in the file.
void TestFirmware::refuses()
{
    QFETCH(QStringList, args);
    QFETCH(QString, named);
    QFETCH(QString, accepts);
    const Outcome o = runGenerator(args);
    QCOMPARE(o.exitCode, 2);
    QCOMPARE(o.out, QByteArray());
    QVERIFY2(o.err.startsWith("vantrel-gen: ") && o.err.count('\n') == 1 && o.err.endsWith('\n'), o.err.constData());
    QVERIFY2(o.err.contains(named.toUtf8()), o.err.constData());
    QVERIFY2(o.err.contains(accepts.toUtf8()), o.err.constData());
}

// The rows sit on both sides of the limit. The listing shows an address for every entry, two
// apart, so 21 entries end 40 above the start: 65495 ends at 65535 = 0xFFFF without a warning,
// 65496 at 0x10000 with one.
void TestFirmware::warnsOutsideSixteenBitAddresses_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("warning"); // empty: none
    QTest::addColumn<QByteArray>("begins");  // the text is printed all the same

    // Builds the whole line, so the rows give only the first and last address as the warning
    // prints them, in hexadecimal without padding.
    const auto warning = [](const char *first, const char *last) {
        return "vantrel-gen: warning: the table runs from " + QByteArray(first) + " to " + QByteArray(last)
            + ", outside the 16-bit address space\n";
    };
    QTest::newRow("start-up listing") << QStringList{} << QByteArray() << QByteArray("FA00  000");
    QTest::newRow("listing ends at 0xFFFF")
        << QStringList{"--start", "65495"} << QByteArray() << QByteArray("FFD7  000");
    QTest::newRow("listing reaches 0x10000")
        << QStringList{"--start", "65496"} << warning("0xFFD8", "0x10000") << QByteArray("FFD8  000");
    QTest::newRow("listing from 0xFFFE, N=3") << QStringList{"--start", "0xFFFE", "--samples", "3"}
                                              << warning("0xFFFE", "0x10002") << QByteArray("FFFE  000");
    // The addresses run -2, 0, 2. The warning gives the first as the 32-bit pattern 0xFFFFFFFE and
    // the last as 0x2, so the last looks smaller than the first.
    QTest::newRow("listing starts below 0") << QStringList{"--start", "-2", "--samples", "3"}
                                            << warning("0xFFFFFFFE", "0x2") << QByteArray("FFFFFFFE  000");
    QTest::newRow("listing from 0") << QStringList{"--start", "0"} << QByteArray() << QByteArray("0  000");
    QTest::newRow("CSV as the listing") << QStringList{"--csv", "--start", "65496"} << warning("0xFFD8", "0x10000")
                                        << QByteArray("address,index,sine,value,hex\r\nFFD8,000");
    // Only addresses that the text shows count. The source's last comment stands 20 above the
    // start for 21 word entries: 65515 + 20 = 65535, still inside.
    QTest::newRow("source's last comment at 0xFFFF")
        << QStringList{"--asm", "--start", "65515"} << QByteArray() << QByteArray("RSEG RSE?CODE\r\nDCRHL0:");
    QTest::newRow("source's last comment at 0x10000")
        << QStringList{"--asm", "--start", "65516"} << warning("0xFFEC", "0x10000")
        << QByteArray("RSEG RSE?CODE\r\nDCRHL0:");
    // Ten bytes to a row instead of ten words: the last comment is 10 above the start, and 65526 +
    // 10 = 65536 is the first address outside.
    QTest::newRow("byte rows step by 10")
        << QStringList{"--asm", "--atr", "3840", "--start", "65526"} << warning("0xFFF6", "0x10000")
        << QByteArray("RSEG RSE?CODE\r\nDCRHL0:   DB");
    QTest::newRow("byte rows end at 0xFFFF") << QStringList{"--asm", "--atr", "3840", "--start", "65525"}
                                             << QByteArray() << QByteArray("RSEG RSE?CODE\r\nDCRHL0:   DB");
    // Three entries make a single row without an address comment, so even a start of 70000 appears
    // nowhere and there is nothing to warn about.
    QTest::newRow("source without address") << QStringList{"--asm", "--samples", "3", "--start", "70000"}
                                            << QByteArray() << QByteArray("RSEG RSE?CODE\r\nDCRHL0:   DW 0,4095,0");
    QTest::newRow("C header shows no address")
        << QStringList{"--c", "--start", "70000"} << QByteArray() << QByteArray("/* vantrel-gen --c");
    QTest::newRow("validity shows no address")
        << QStringList{"--validity", "--start", "-5"} << QByteArray() << QByteArray("100.00\n");
    QTest::newRow("figures show no address")
        << QStringList{"--info", "--start", "70000"} << QByteArray() << QByteArray("pwm frequency: ");
}

void TestFirmware::warnsOutsideSixteenBitAddresses()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, warning);
    QFETCH(QByteArray, begins);
    const Outcome o = runGenerator(args);
    QCOMPARE(o.exitCode, 0);
    // The exact comparison also covers the rows without a warning: stderr must then be empty.
    QCOMPARE(o.err, warning);
    QVERIFY2(o.out.startsWith(begins), o.out.left(80).constData());
}

// A build that saves the text still sees the warning, and the file is complete.
void TestFirmware::warningWithOutputFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("TABLE.INC"));
    const QStringList args{"--asm", "--start", "65516"};
    const Outcome saved = runGenerator(args + QStringList{"-o", path});
    QCOMPARE(saved.exitCode, 0);
    QCOMPARE(saved.out, QByteArray());
    QVERIFY2(saved.err.contains("warning: the table runs from 0xFFEC to 0x10000"), saved.err.constData());
    // With -o the file gets the printed text and a final CRLF, which stdout does not have; the
    // comparison adds it by hand.
    QCOMPARE(fixture::fileBytes(path), runGenerator(args).out + "\r\n");
}

void TestFirmware::cHeaderCarriesTheTiming_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("atr");
    QTest::addColumn<int>("dcr");
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("hold");
    QTest::addColumn<long long>("counterHz");

    QTest::newRow("defaults") << QStringList{} << 0 << 4095 << 21 << 1 << 8000000LL;
    QTest::newRow("bytes, K 2") << QStringList{"--atr", "0xF00", "--samples", "41", "--hold", "2"} << 3840 << 4095 << 41
                                << 2 << 8000000LL;
    // 4096 - 2048 = 2048 ticks, so f_pwm = 16000000 / 2048 = 15625 / 2 Hz, and with K 3 and 100
    // steps f_sine = 15625 / 1200 = 625 / 48 Hz: both fractions have to be reduced.
    QTest::newRow("words 0x800..0xE00, K 3, 16 MHz")
        << QStringList{"--atr", "0x800", "--dcr", "0xE00", "--samples", "101", "--hold", "3", "--counter", "16000000"}
        << 2048 << 3584 << 101 << 3 << 16000000LL;
    // The slowest case: 3 ticks at 1 Hz give 1 / 3 Hz, and 1 / (3 1000 2 2) = 1 / 12000 Hz for the
    // sine. Neither has a finite decimal, which is why the header keeps a numerator and a
    // denominator.
    QTest::newRow("a counter of 1 Hz, K 1000")
        << QStringList{"--atr", "4093", "--samples", "3", "--hold", "1000", "--counter", "1"} << 4093 << 4095 << 3
        << 1000 << 1LL;
}

// The hold and the counter clock given to --c reach the header's macros, which this test
// works out from the timer's definition, and its first comment, which makes the header again.
void TestFirmware::cHeaderCarriesTheTiming()
{
    QFETCH(QStringList, args);
    QFETCH(int, atr);
    QFETCH(int, dcr);
    QFETCH(int, samples);
    QFETCH(int, hold);
    QFETCH(long long, counterHz);
    const Outcome o = runGenerator(args + QStringList{"--c"});
    QCOMPARE(o.err, QByteArray());
    QCOMPARE(o.exitCode, 0);
    // A macro that is absent or not a plain number comes back as -1, which equals none of the
    // values expected below.
    const auto value = [&o](const char *name) { return macro(o.out, QStringLiteral("DCRHL_TABLE_") + name); };
    const long long ticks = 4096 - atr;
    QCOMPARE(value("PERIOD_TICKS"), ticks);
    QCOMPARE(value("SPAN"), (long long)(dcr - atr));
    QCOMPARE(value("HOLD"), (long long)hold);
    QCOMPARE(value("COUNTER_HZ"), counterHz);
    // f_pwm = f_counter / ticks and f_sine = f_pwm / (K 2 (N - 1)), in lowest terms.
    const auto lowest = [](long long num, long long den) {
        const long long g = std::gcd(num, den);
        return std::pair(num / g, den / g);
    };
    QCOMPARE(std::pair(value("PWM_HZ_NUM"), value("PWM_HZ_DEN")), lowest(counterHz, ticks));
    // The sine's fraction is worked out from the clock and not from the reduced PWM fraction. For
    // 0xF00, N 41, K 2: 8000000 / (256 2 2 40) = 8000000 / 40960 = 3125 / 16. long long is needed,
    // as the product of all factors can outgrow an int.
    QCOMPARE(std::pair(value("SINE_HZ_NUM"), value("SINE_HZ_DEN")),
             lowest(counterHz, ticks * hold * 2 * (samples - 1)));

    const QByteArray comment = o.out.left(o.out.indexOf("\r\n"));
    // The blank in front and the fixed order hold the two options to the place where the header's
    // command writes them.
    QVERIFY2(comment.contains(" --hold " + QByteArray::number(hold) + " --counter " + QByteArray::number(counterHz)),
             comment.constData());
    const QStringList remake = QProcess::splitCommand(QString::fromLatin1(comment.mid(3, comment.size() - 6)));
    QCOMPARE(runGenerator(remake.mid(1)).out, o.out);
}

void TestFirmware::warnsAboutValuesFirmwareCannotTake_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QList<QByteArray>>("warnings"); // after "vantrel-gen: warning: "
    QTest::addColumn<QByteArray>("shows");           // what the text shows all the same: the formula's table

    // Shared by the listing and the CSV and by the source in the plain order: the warning is about
    // the table, so its words do not depend on the output.
    const auto entry949 =
        QByteArray("entry 949 of the table (played) is -9, below ATRHL 0: the PWM gives a "
                   "full-width pulse there; strict symmetry (the default) or another count avoids it");
    // Plain, N 951: the step 2000 / 950 rounds to 2.11, and entry 949 sits at 949 3.14 2.11 / 2000
    // = 3.14375 rad, past pi: 4095 sin(3.14375) = -8.84, rounded -9; STEPS = 950 plays it.
    QTest::newRow("listing, plain N 951")
        << QStringList{"--plain", "--samples", "951", "--start", "0"} << QList<QByteArray>{entry949}
        << QByteArray("\r\n76A  949  -0.0022  -0009  FFF7\r\n");
    QTest::newRow("CSV, plain N 951") << QStringList{"--csv", "--plain", "--samples", "951", "--start", "0"}
                                      << QList<QByteArray>{entry949}
                                      << QByteArray("\r\n76A,949,-0.0022,-0009,FFF7\r\n");
    QTest::newRow("source, plain N 951 in the plain order")
        << QStringList{"--asm", "--plain", "--samples", "951", "--start", "0"} << QList<QByteArray>{entry949}
        << QByteArray(",5,-9    ;");
    QTest::newRow("source, plain N 951 in the symmetric order") // entries 0 to 475 and back: no dip
        << QStringList{"--asm", "--samples", "951", "--start", "0"} << QList<QByteArray>{} << QByteArray("DW 0,");
    // Step 2000 / 1990 rounds to 1.01: entry 1983 is 3840 + round(255 sin(1983 3.14 1.01 / 2000))
    // = 3840 + round(-0.74) = 3839, DB -1 in row 198.
    QTest::newRow("source, 0xF00 plain N 1991: both")
        << QStringList{"--asm", "--atr", "0xF00", "--plain", "--samples", "1991", "--start", "0"}
        << QList<QByteArray>{"entry 1983 of the table (played) is 3839, below ATRHL 3840: the PWM gives a full-width "
                             "pulse there; strict symmetry (the default) or another count avoids it",
                             "value 4 of row DCRHL198 is DB -1, outside 0 to 255: no byte holds it"}
        << QByteArray("DCRHL198:   DB 0,0,0,-1,-1,");
    // 16 and 31 share the lead digit 1 with 0x100 and up: base 256.
    QTest::newRow("source, 16..31: DB -240")
        << QStringList{"--asm", "--atr", "16", "--dcr", "31", "--samples", "21", "--start", "0"}
        << QList<QByteArray>{"value 1 of row DCRHL0 is DB -240, outside 0 to 255: no byte holds it"}
        << QByteArray("DCRHL0:   DB -240,");
    // 32 is 0x20 and 592 is 0x250, so both begin with 2 and the base is 512: 32 - 512 = -480 and
    // 592 - 512 = 80. No entry lies below ATRHL, so this is the only warning.
    QTest::newRow("source, 32, 592, 32: DB -480")
        << QStringList{"--asm", "--atr", "32", "--dcr", "592", "--samples", "3", "--start", "0"}
        << QList<QByteArray>{"value 1 of row DCRHL0 is DB -480, outside 0 to 255: no byte holds it"}
        << QByteArray("DCRHL0:   DB -480,80,-480");
    QTest::newRow("start-up listing: nothing")
        << QStringList{"--start", "0"} << QList<QByteArray>{} << QByteArray("0  000 ");
}

// The text is the formula's, printed all the same; stderr names what firmware would play
// wrongly or what no byte holds.
void TestFirmware::warnsAboutValuesFirmwareCannotTake()
{
    QFETCH(QStringList, args);
    QFETCH(QList<QByteArray>, warnings);
    QFETCH(QByteArray, shows);
    const Outcome o = runGenerator(args);
    QCOMPARE(o.exitCode, 0);
    // The warnings are joined in the order the row lists them, so a table with both kinds must
    // name the entry below ATRHL before the byte that does not fit.
    QByteArray expected;
    for (const QByteArray &warning : warnings)
        expected += "vantrel-gen: warning: " + warning + '\n';
    QCOMPARE(o.err, expected);
    QVERIFY2(o.out.contains(shows), o.out.left(200).constData());
    // Saved to a file, the text is the one printed, and the warnings are said the same.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.txt"));
    const Outcome saved = runGenerator(args + QStringList{"-o", path});
    QCOMPARE(saved.err, expected);
    QCOMPARE(fixture::fileBytes(path), o.out + "\r\n");
}

void TestFirmware::infoJson_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("atr");
    QTest::addColumn<int>("dcr");
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("hold");
    QTest::addColumn<double>("counterHz");

    QTest::newRow("defaults: 48.828125 Hz") << QStringList{} << 0 << 4095 << 21 << 1 << 8e6;
    QTest::newRow("plain N 951: warned") << QStringList{"--plain", "--samples", "951"} << 0 << 4095 << 951 << 1 << 8e6;
    QTest::newRow("0xF00, N 41, K 2") << QStringList{"--atr", "0xF00", "--samples", "41", "--hold", "2"} << 3840 << 4095
                                      << 41 << 2 << 8e6;
    // 0xFD1 leaves 4096 - 4049 = 47 ticks, and 8000000 / 47 = 170212.765957... never ends, so this
    // row shows whether the figures are rounded at the twelfth digit.
    QTest::newRow("the design's 0xFD1, N 1703: no short decimal")
        << QStringList{"--atr", "0xFD1", "--samples", "1703"} << 4049 << 4095 << 1703 << 1 << 8e6;
    // The entries are 4000 or 4001 only. Of entries 0 to 1500 all but the last of each value are
    // met again, r = 1501 - 2 = 1499, so the validity is (3001 - 2998) 100 / 3001, about 0.1 %.
    QTest::newRow("4000..4001, N 3001, K 7 at 11.0592 MHz")
        << QStringList{"--atr", "4000", "--dcr", "4001", "--samples", "3001", "--hold", "7", "--counter", "11059200"}
        << 4000 << 4001 << 3001 << 7 << 11059200.0;
}

// Every figure of --info at 12 significant digits, from the definitions: f_pwm = f_counter /
// (4096 - ATRHL), f_sine = f_pwm / (K 2 (N - 1)), the interval (DCRHL - ATRHL) / (N - 1), the
// duty (DCRHL - ATRHL) 100 / (4096 - ATRHL), the validity (N - 2 r) 100 / N with r the entries
// 0 to H - 1 met again up to H = (N - 1) / 2; the warnings and the verdict as the sheet says them.
void TestFirmware::infoJson()
{
    QFETCH(QStringList, args);
    QFETCH(int, atr);
    QFETCH(int, dcr);
    QFETCH(int, samples);
    QFETCH(int, hold);
    QFETCH(double, counterHz);
    const Outcome o = runGenerator(args + QStringList{"--info", "--json"});
    QCOMPARE(o.err, QByteArray());
    QCOMPARE(o.exitCode, 0);
    // The JSON is one line closed by a single '\n', so a script can read it as a line.
    QVERIFY(o.out.endsWith("}\n") && o.out.count('\n') == 1);
    QJsonParseError error;
    const QJsonObject json = QJsonDocument::fromJson(o.out, &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    // QJsonObject gives its keys sorted, so the list here has to stay in alphabetical order; a new
    // figure in the output fails until it is added.
    QCOMPARE(json.keys(),
             (QStringList{"atr", "counter_frequency", "dcr", "duty_percent", "hold", "pwm_frequency", "sample_interval",
                          "samples", "sine_frequency", "validity_percent", "verdict", "warnings"}));
    QCOMPARE(json["atr"].toInt(), atr);
    QCOMPARE(json["dcr"].toInt(), dcr);
    QCOMPARE(json["samples"].toInt(), samples);
    QCOMPARE(json["hold"].toInt(), hold);

    // The exact value, rounded to 12 significant digits by the test's own formatting.
    const auto twelve = [](long double exact) { return QString::number(double(exact), 'g', 12).toDouble(); };
    const long double ticks = 4096 - atr;
    const long double pwm = counterHz / ticks;
    QCOMPARE(json["counter_frequency"].toDouble(), counterHz);
    QCOMPARE(json["pwm_frequency"].toDouble(), twelve(pwm));
    QCOMPARE(json["sine_frequency"].toDouble(), twelve(pwm / (hold * 2.0L * (samples - 1))));
    // The 1.0L makes the division a floating one; with integers, 4095 / 20 would give 204 instead
    // of 204.75.
    QCOMPARE(json["sample_interval"].toDouble(), twelve((dcr - atr) / (samples - 1.0L)));
    QCOMPARE(json["duty_percent"].toDouble(), twelve((dcr - atr) * 100.0L / ticks));

    // The listing refuses --counter, so each timing option goes out with its value; neither
    // changes an entry.
    QStringList tableArgs = args; // the listing takes no hold or counter
    for (const QString &option : {QStringLiteral("--hold"), QStringLiteral("--counter")})
        if (const qsizetype at = tableArgs.indexOf(option); at >= 0)
            tableArgs.remove(at, 2);
    const QList<long> entries = listingEntries(runGenerator(tableArgs).out);
    QCOMPARE(entries.size(), samples);
    // H is the index of the peak, 10 for N 21 and 475 for N 951. The second half repeats the first
    // by symmetry, so only entries 0 to H are searched for repeats.
    const int middle = (samples - 1) / 2;
    int repeated = 0;
    for (int i = 0; i < middle; ++i)
        for (int j = i + 1; j <= middle; ++j)
            if (entries[i] == entries[j]) {
                ++repeated;
                // Each entry counts once however often its value returns: three equal entries add
                // 2 to r, where counting pairs would add 3.
                break;
            }
    QCOMPARE(json["validity_percent"].toDouble(), twelve((samples - 2.0L * repeated) * 100.0L / samples));

    // The sheet's warning and verdict lines, word for word.
    const Outcome sheet = runGenerator(args + QStringList{"--info"});
    QStringList warnings;
    QString verdict;
    for (const QString &line : QString::fromUtf8(sheet.out).split(u'\n')) {
        // "warning: " and "verdict: " are both nine characters long, so mid(9) leaves the bare
        // text that the JSON holds.
        if (line.startsWith(QLatin1String("warning: ")))
            warnings << line.mid(9);
        if (line.startsWith(QLatin1String("verdict: ")))
            verdict = line.mid(9);
    }
    QStringList fromJson;
    for (const QJsonValue &warning : json["warnings"].toArray())
        fromJson << warning.toString();
    // Compared as lists, the warnings must agree in number and order as well as in words; a sheet
    // without any needs an empty array.
    QCOMPARE(fromJson, warnings);
    QCOMPARE(json["verdict"].toString(), verdict);
    // A played entry below ATRHL is the one thing the verdict warns of.
    const bool dips = std::any_of(entries.cbegin(), entries.cend() - 1, [atr](long e) { return e < atr; });
    QCOMPARE(verdict, dips ? QStringLiteral("warned") : QStringLiteral("passed"));
}

// The tests need an event loop's application object for their processes but no display, so they
// also run on a machine without one.
QTEST_GUILESS_MAIN(TestFirmware)
#include "tst_firmware.moc"
