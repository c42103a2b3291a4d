// The C header as firmware builds take it: its timing macros checked at compile time by gcc,
// g++ and sdcc against this test's own arithmetic, the made-for check failing a build made
// for other registers, the array in flash once when two files include the header, and the
// tables and timings it refuses.

#include "output/cheader.h"
#include "core/sampletable.h"
#include "tests/filefixture.h"
#include "tests/tablefixture.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

using namespace vantrel;

namespace {

// exitCode stays -1 when the program did not start, crashed or ran too long, so a check for 0
// fails then too.
struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run run(const QString &program, const QStringList &args, const QString &dir)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    // findExecutable() also accepts a full path, which is how a program the test has just linked
    // is run; for a name it cannot find it gives an empty string and the start fails.
    p.start(QStandardPaths::findExecutable(program), args);
    Run r;
    // waitForFinished() is also true after a crash, so the exit status is asked as well.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) {
        r.err = p.readAllStandardError() + p.errorString().toUtf8();
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

struct Setting {
    int atr;
    int dcr;
    int samples;
    bool symmetric;
    int hold;
    double counterHz;
};

// Leaves the Result to the caller, so accepts() can look at a refusal; the overload below, given
// no table, builds it from the setting and ends the whole program on a refusal instead.
Result<QString> headerFor(const SampleTable &table, const Setting &s, const QString &name)
{
    return BuildCHeader(
        table,
        CHeaderInputs{
            .source = AsmInputs{.count = double(s.samples), .symmetric = s.symmetric, .startAddress = 64000},
            .atrValue = s.atr,
            .dcrValue = s.dcr,
            .name = name,
            .madeBy = QStringLiteral("made by the test"),
            .hold = s.hold,
            .counterHz = s.counterHz,
        });
}

QString headerFor(const Setting &s, const QString &name)
{
    const auto text = headerFor(fixture::tableOf(s.atr, s.dcr, s.samples, s.symmetric), s, name);
    if (!text)
        qFatal("header refused: %s", qPrintable(text.failure().detail));
    return *text;
}

// With 8000000 and 4096 the first remainder is 512 and the next 0, so the result is 512 and the
// PWM frequency reduces to 15625/8.
long long euclid(long long a, long long b)
{
    while (b != 0) {
        const long long r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// The decimal a comment gives for "f_pwm" or "f_sine", and whether it says "about".
struct Decimal {
    bool about = false;
    QString digits;
};

// Excluding the carriage return holds the match to one comment line. digits is empty when no such
// comment exists, and the callers test for that before they use it.
Decimal commentDecimal(const QString &header, const QString &frequency)
{
    const QRegularExpression line(QStringLiteral("/\\* %1 = [^\\r]*Hz: (about )?([0-9.]+) Hz\\. \\*/\\r\\n")
                                      .arg(QRegularExpression::escape(frequency)));
    const auto match = line.match(header);
    if (!match.hasMatch())
        return Decimal{.about = false, .digits = QString()};
    return Decimal{.about = !match.captured(1).isEmpty(), .digits = match.captured(2)};
}

// True when the decimal is num / den exactly, or, said to be about it, num / den rounded to
// 12 significant digits, and the fraction has no exact decimal of 12 digits.
bool decimalStandsFor(const Decimal &d, long long num, long long den, QByteArray &why)
{
    const qsizetype point = d.digits.indexOf(u'.');
    const QString wholeText = point < 0 ? d.digits : d.digits.left(point);
    const QString fractionText = point < 0 ? QString() : d.digits.mid(point + 1);
    // The decimal as a fraction of whole numbers: 1953.125 becomes 1953125 / 1000. 128 bits leave
    // room for the products with num and den below.
    __int128 shown = 0;
    __int128 scale = 1;
    for (const QChar c : wholeText + fractionText)
        shown = shown * 10 + (c.unicode() - u'0');
    for (qsizetype i = 0; i < fractionText.size(); ++i)
        scale *= 10;
    if (!d.about) {
        // Cross products instead of a division, so nothing is rounded: 1953125 x 4096 = 8000000 x
        // 1000 holds for 8 MHz over 4096 ticks.
        if (shown * den != __int128(num) * scale) {
            why = "not the exact value " + QByteArray::number(num) + "/" + QByteArray::number(den);
            return false;
        }
        return true;
    }
    // Twelve significant digits of num / den, the thirteenth and the rest decide the rounding.
    const long double q = (long double)num / (long double)den;
    // One step of the 12th significant digit. For 1.395 the logarithm's floor is 0, so the unit is
    // 10^-11; for 1953.125 it is 3 and the unit 10^-8.
    const long double unit = std::pow(10.0L, std::floor(std::log10(q)) - 11);
    const long double error = std::fabs((long double)shown / (long double)scale - q);
    // A correctly rounded decimal is at most half a unit off; the factor just above 1 allows for
    // the rounding of these long double steps.
    if (error > 0.5L * unit * (1 + 1e-12L)) {
        why = "more than half a unit of the 12th digit away";
        return false;
    }
    // A whole number here means that 12 digits hold the value completely, and then the word about
    // is wrong.
    const long double exactDigits = q / unit;
    if (exactDigits == std::floor(exactDigits)) {
        why = "said to be about a value it gives exactly";
        return false;
    }
    return true;
}

} // namespace

// Asks for headers through headerFor(), builds small programs around them in a temporary directory
// with the real compilers, and reads exit codes, messages, nm output and the linker map.
// refusals() and accepts() build nothing and look at the Result of BuildCHeader alone.
class TestCHeader : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void timingMacros_data();
    void timingMacros();
    void madeForFailsAnotherBuild();
    void oneCopyInFlash_data();
    void oneCopyInFlash();
    void refusals_data();
    void refusals();
    void accepts_data();
    void accepts();
};

// Runs before the tests, and when it fails Qt Test runs none of them, so a missing tool is named
// once and not met as an exit code of -1 in each build.
void TestCHeader::initTestCase()
{
    for (const char *name : {"gcc", "g++", "sdcc", "nm"})
        QVERIFY2(!QStandardPaths::findExecutable(QLatin1String(name)).isEmpty(),
                 qPrintable(QStringLiteral("%1 is missing; scripts/deps installs it").arg(name)));
}

void TestCHeader::timingMacros_data()
{
    QTest::addColumn<int>("atr");
    QTest::addColumn<int>("dcr");
    QTest::addColumn<int>("samples");
    QTest::addColumn<bool>("symmetric");
    QTest::addColumn<int>("hold");
    QTest::addColumn<double>("counter");

    // 4096 ticks give 15625/8 = 1953.125 Hz for the PWM; a sine of 2 x 20 steps gives 3125/64 =
    // 48.828125 Hz. Both decimals are exact.
    QTest::newRow("start-up values") << 0 << 4095 << 21 << true << 1 << 8e6;
    QTest::newRow("0xF00, N 41, K 2: byte rows") << 0xF00 << 4095 << 41 << true << 2 << 8e6;
    QTest::newRow("0x800..0xE00, N 101 plain, 16 MHz, K 3") << 0x800 << 0xE00 << 101 << false << 3 << 16e6;
    // 4096 - 4056 = 40 ticks give 200000 Hz, and 2 x 2000 steps make that 50 Hz, whole numbers
    // throughout.
    QTest::newRow("the first 50 Hz design row") << 0xFD8 << 4095 << 2001 << true << 1 << 8e6;
    // The denominator 4096 x 2 x 700 keeps a factor 7 after reduction, so the decimal never ends
    // and the about branch is tried.
    QTest::newRow("plain N 701: a sine of no short decimal") << 0 << 4095 << 701 << false << 1 << 8e6;
    QTest::newRow("a counter of odd hertz, K 7") << 100 << 3000 << 201 << true << 7 << 7372801.0;
    // The largest hold and count with the shortest period that is accepted, 3 ticks: 10^12 needs
    // more than 32 bits, and the sine's denominator is 3 x 1000 x 2 x 32766 = 196596000.
    QTest::newRow("the ceiling, K 1000, N 32767, 10^12 Hz") << 4093 << 4095 << 32767 << true << 1000 << 1e12;
}

// A C file states every macro's value as the test computes it from the definitions; gcc
// (C11), g++ (C++17) and sdcc for the STM8, whose int has 16 bits, must all build it.
void TestCHeader::timingMacros()
{
    QFETCH(int, atr);
    QFETCH(int, dcr);
    QFETCH(int, samples);
    QFETCH(bool, symmetric);
    QFETCH(int, hold);
    QFETCH(double, counter);

    const Setting setting{atr, dcr, samples, symmetric, hold, counter};
    const QString header = headerFor(setting, QStringLiteral("sine_t"));

    const long long hz = (long long)counter;
    // The number of values from ATRHL through 4095: 0xF00 gives 256.
    const long long ticks = 4096 - atr;
    const long long steps = samples - 1;
    const long long pwmGcd = euclid(hz, ticks);
    // The table holds half a wave, so a sine takes it twice: 2 x steps entries, each held for hold
    // periods of ticks. The start-up row gives 4096 x 1 x 2 x 20 = 163840, and the common divisor
    // 2560 makes 8000000 / 163840 into 3125/64.
    const long long sineDen = ticks * hold * 2 * steps;
    const long long sineGcd = euclid(hz, sineDen);
    const auto n = [](long long v) { return QByteArray::number(v); };
    // One source for both languages: C++ has static_assert and C11 _Static_assert, and CHECK hides
    // the difference. The three negated MADE_FOR checks each change a single argument, so a macro
    // that ignored one of them would fail the build.
    const QByteArray expect = "#include \"table.h\"\n"
                              "#ifdef __cplusplus\n"
                              "#define CHECK static_assert\n"
                              "#else\n"
                              "#define CHECK _Static_assert\n"
                              "#endif\n"
                              "#define EXPECT(macro, value) CHECK((macro) == (value), #macro \" is not \" #value);\n"
                              "EXPECT(SINE_T_ATRHL, "
        + n(atr) + ")\nEXPECT(SINE_T_STEPS, " + n(steps) + ")\nEXPECT(SINE_T_PERIOD_TICKS, " + n(ticks)
        + ")\nEXPECT(SINE_T_SPAN, " + n(dcr - atr) + ")\nEXPECT(SINE_T_HOLD, " + n(hold)
        + ")\nEXPECT(SINE_T_COUNTER_HZ, " + n(hz) + ")\nEXPECT(SINE_T_PWM_HZ_NUM, " + n(hz / pwmGcd)
        + ")\nEXPECT(SINE_T_PWM_HZ_DEN, " + n(ticks / pwmGcd) + ")\nEXPECT(SINE_T_SINE_HZ_NUM, " + n(hz / sineGcd)
        + ")\nEXPECT(SINE_T_SINE_HZ_DEN, " + n(sineDen / sineGcd) + ")\nCHECK(SINE_T_MADE_FOR(" + n(atr) + ", " + n(dcr)
        + ", " + n(steps) + "), \"made for\");\nCHECK(!SINE_T_MADE_FOR(" + n(atr + 1) + ", " + n(dcr) + ", " + n(steps)
        + "), \"another ATRHL\");\nCHECK(!SINE_T_MADE_FOR(" + n(atr) + ", " + n(dcr - 1) + ", " + n(steps)
        + "), \"another DCRHL\");\nCHECK(!SINE_T_MADE_FOR(" + n(atr) + ", " + n(dcr) + ", " + n(steps + 1)
        + "), \"another count\");\n"
          "int checked(void);\n"
          "int checked(void) { return SINE_T_STEPS; }\n";

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(fixture::writeBytes(dir.filePath(QStringLiteral("table.h")), header.toLatin1()));
    QVERIFY(fixture::writeBytes(dir.filePath(QStringLiteral("expect.c")), expect));
    const QStringList strict{"-Wall", "-Wextra", "-pedantic", "-Werror", "-c"};
    const Run c = run(QStringLiteral("gcc"), QStringList{"-std=c11"} + strict + QStringList{"expect.c"}, dir.path());
    QVERIFY2(c.exitCode == 0, c.err.constData());
    const Run cxx = run(QStringLiteral("g++"),
                        QStringList{"-std=c++17", "-x", "c++"} + strict + QStringList{"expect.c"}, dir.path());
    QVERIFY2(cxx.exitCode == 0, cxx.err.constData());
    // A product of plain int constants can overflow here that gcc's 32-bit int would hold, so this
    // build catches sizes the other two cannot.
    const Run stm8 = run(QStringLiteral("sdcc"), {"-mstm8", "--std-c11", "-c", "expect.c"}, dir.path());
    QVERIFY2(stm8.exitCode == 0, (stm8.err + stm8.out).constData());

    // The comments' decimals stand for the fractions.
    QByteArray why;
    const Decimal pwm = commentDecimal(header, QStringLiteral("f_pwm"));
    QVERIFY2(!pwm.digits.isEmpty(), qPrintable(header.left(1500)));
    QVERIFY2(decimalStandsFor(pwm, hz, ticks, why), why.constData());
    const Decimal sine = commentDecimal(header, QStringLiteral("f_sine"));
    QVERIFY2(!sine.digits.isEmpty(), qPrintable(header.left(1500)));
    QVERIFY2(decimalStandsFor(sine, hz, sineDen, why), why.constData());
}

// A firmware made for other registers stops at its _Static_assert, with its own message.
void TestCHeader::madeForFailsAnotherBuild()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(fixture::writeBytes(
        dir.filePath(QStringLiteral("table.h")),
        headerFor(Setting{0xF00, 4095, 41, true, 1, 8e6}, QStringLiteral("dcrhl_table")).toLatin1()));
    // Writes firmware.c anew for each set of registers. When the write fails the Run has exitCode
    // -1 and an empty err, so neither the matching nor the refused case can pass by it.
    const auto build = [&](const QByteArray &registers) {
        const QByteArray firmware = "#include \"table.h\"\n"
                                    "_Static_assert(DCRHL_TABLE_MADE_FOR("
            + registers + "), \"this table was made for other registers\");\n";
        if (!fixture::writeBytes(dir.filePath(QStringLiteral("firmware.c")), firmware))
            return Run{};
        return run(QStringLiteral("gcc"), {"-std=c11", "-pedantic", "-Werror", "-c", "firmware.c"}, dir.path());
    };
    // The matching registers have to build first: it shows that the refusals below come from the
    // changed argument. 41 samples are 40 steps.
    QCOMPARE(build("0xF00, 0xFFF, 40").exitCode, 0);
    for (const QByteArray &other :
         {QByteArray("0xE00, 0xFFF, 40"), QByteArray("0xF00, 0xFFE, 40"), QByteArray("0xF00, 0xFFF, 41")}) {
        const Run refused = build(other);
        QVERIFY2(refused.exitCode != 0, other.constData());
        // Any error gives a nonzero exit, so the message shows that the assertion was the one that
        // stopped the build.
        QVERIFY2(refused.err.contains("this table was made for other registers"), refused.err.constData());
    }
}

void TestCHeader::oneCopyInFlash_data()
{
    QTest::addColumn<int>("atr");
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("bytes"); // the array's: N values of two bytes (DW) or one (DB)

    QTest::newRow("word rows, N 21") << 0 << 21 << 42;
    // 3840 to 4095 share the lead hex digit F, so the rows are bytes and 41 values take 41; the
    // first row's 0 to 4095 do not, so 21 values take 42.
    QTest::newRow("byte rows, N 41") << 0xF00 << 41 << 41;
    QTest::newRow("byte rows, N 2001") << 0xFD8 << 2001 << 2001;
}

// Two files include the header, one of them defining the array: the linked program holds it
// once, in read-only data (flash), for gcc, g++, a C file with a C++ one, and sdcc; two
// files that both define it do not link.
void TestCHeader::oneCopyInFlash()
{
    QFETCH(int, atr);
    QFETCH(int, samples);
    QFETCH(int, bytes);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const auto write = [&dir](const char *file, const QByteArray &text) {
        return fixture::writeBytes(dir.filePath(QLatin1String(file)), text);
    };
    QVERIFY(write("table.h", headerFor(Setting{atr, 4095, samples, true, 1, 8e6}, QStringLiteral("t")).toLatin1()));
    // C linkage, so that a C object and a C++ one agree on the function's name; without it the
    // mixed pairs would not link.
    const QByteArray readEntry = "#ifdef __cplusplus\n"
                                 "extern \"C\"\n"
                                 "#endif\n"
                                 "unsigned int readEntry(unsigned int i);\n";
    // The defining file compares every entry with what the other file reads.
    const QByteArray defining = "#define T_DEFINE\n"
                                "#include \"table.h\"\n"
        + readEntry
        + "int main(void)\n"
          "{\n"
          "    unsigned int i;\n"
          "    for (i = 0; i < T_LENGTH; ++i)\n"
          "        if (readEntry(i) != t[i])\n"
          "            return 1;\n"
          "    return 0;\n"
          "}\n";
    // Leaves T_DEFINE out, so this file must get a declaration alone. A private copy would hold
    // equal values and pass main()'s comparison, which is why the symbols are counted as well.
    const QByteArray reading =
        "#include \"table.h\"\n" + readEntry + "unsigned int readEntry(unsigned int i) { return t[i]; }\n";
    QVERIFY(write("a.c", defining));
    QVERIFY(write("b.c", reading));
    QVERIFY(write("a.cpp", defining));
    QVERIFY(write("b.cpp", reading));
    // A second file that defines the array too, with another name for its function.
    QVERIFY(write("both.c", QByteArray(defining).replace("int main(void)", "int other(void);\nint other(void)")));

    const QStringList strict{"-Wall", "-Wextra", "-pedantic", "-Werror", "-c"};
    for (const auto &[compiler, standard, file, object] :
         {std::tuple{"gcc", "-std=c99", "a.c", "a.o"}, std::tuple{"gcc", "-std=c99", "b.c", "b.o"},
          std::tuple{"gcc", "-std=c99", "both.c", "both.o"}, std::tuple{"g++", "-std=c++17", "a.cpp", "a_cpp.o"},
          std::tuple{"g++", "-std=c++17", "b.cpp", "b_cpp.o"}}) {
        const Run built = run(QLatin1String(compiler),
                              QStringList{QLatin1String(standard)} + strict
                                  + QStringList{QLatin1String(file), QStringLiteral("-o"), QLatin1String(object)},
                              dir.path());
        QVERIFY2(built.exitCode == 0 && built.err.isEmpty(), (QByteArray(file) + ": " + built.err).constData());
    }
    // nm --defined-only -S: "address size type name" for every symbol a file holds.
    const auto definitions = [&dir](const QString &file) {
        const Run listed = run(QStringLiteral("nm"), {"--defined-only", "-S", file}, dir.path());
        QStringList found;
        for (const QByteArray &line : listed.out.split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            // Four fields also means the symbol has a size. A line ending in 0000002a R t becomes
            // R 42: the size is hex in nm's output and decimal in the rows.
            if (fields.size() == 4 && fields[3] == "t")
                found << QString::fromLatin1(fields[2] + ' ' + QByteArray::number(fields[1].toLongLong(nullptr, 16)));
        }
        return found;
    };
    // R is nm's letter for a global symbol in read-only data. A static copy would show as r, a
    // writable array as D, and either fails the comparison.
    const QStringList once{QStringLiteral("R %1").arg(bytes)};
    QCOMPARE(definitions(QStringLiteral("a.o")), once);
    QCOMPARE(definitions(QStringLiteral("a_cpp.o")), once); // with C linkage: the same name
    QCOMPARE(definitions(QStringLiteral("b.o")), QStringList());
    QCOMPARE(definitions(QStringLiteral("b_cpp.o")), QStringList());

    const auto linkAndRun = [&](const char *linker, const QStringList &objects, const QString &program) {
        const Run linked = run(QLatin1String(linker), objects + QStringList{QStringLiteral("-o"), program}, dir.path());
        if (linked.exitCode != 0)
            return QByteArray("link: ") + linked.err;
        if (run(dir.filePath(program), {}, dir.path()).exitCode != 0)
            return QByteArray("the other file reads another array");
        if (const QStringList held = definitions(program); held != once)
            return QByteArray("the program holds ") + held.join(u',').toLatin1();
        return QByteArray();
    };
    // g++ links each pair with a C++ object, and the mixed pairs go both ways: the array defined
    // in C and read from C++, and the reverse.
    for (const auto &[linker, first, second] :
         {std::tuple{"gcc", "a.o", "b.o"}, std::tuple{"g++", "a_cpp.o", "b_cpp.o"}, std::tuple{"g++", "a.o", "b_cpp.o"},
          std::tuple{"g++", "a_cpp.o", "b.o"}}) {
        const QByteArray fault =
            linkAndRun(linker, {QLatin1String(first), QLatin1String(second)}, QStringLiteral("linked"));
        QVERIFY2(fault.isEmpty(), (QByteArray(first) + " with " + second + ": " + fault).constData());
    }

    // b.o is added so that readEntry is found, and both.c names its function other, so the second
    // t is the one clash left; the message is then searched for it.
    const Run twice = run(QStringLiteral("gcc"), {"a.o", "both.o", "b.o", "-o", "twice"}, dir.path());
    QVERIFY(twice.exitCode != 0);
    QVERIFY2(twice.err.contains("multiple definition of `t'"), twice.err.constData());

    // sdcc: the map's CONST area, where the STM8 keeps const data in flash, is the array once.
    for (const char *file : {"a.c", "b.c"}) {
        const Run built = run(QStringLiteral("sdcc"), {"-mstm8", "-c", QLatin1String(file)}, dir.path());
        QVERIFY2(built.exitCode == 0 && built.err.trimmed().isEmpty(), (built.err + built.out).constData());
    }
    const Run linked = run(QStringLiteral("sdcc"), {"-mstm8", "a.rel", "b.rel", "-o", "firmware.ihx"}, dir.path());
    QVERIFY2(linked.exitCode == 0, (linked.err + linked.out).constData());
    const QString map = QString::fromLatin1(fixture::fileBytes(dir.filePath(QStringLiteral("firmware.map"))));
    const QRegularExpression constArea(QStringLiteral("\\nCONST +[0-9A-F]+ +[0-9A-F]+ = +([0-9]+)\\. +bytes"));
    const auto area = constArea.match(map);
    QVERIFY2(area.hasMatch(), qPrintable(map));
    // A copy in both files would double it, 84 instead of 42 for the first row.
    QCOMPARE(area.captured(1).toInt(), bytes);
    // sdcc puts an underscore before C names; the white space on both sides keeps longer names
    // that contain _t out of the count.
    QCOMPARE(map.count(QRegularExpression(QStringLiteral("\\s_t\\s"))), 1);
}

void TestCHeader::refusals_data()
{
    QTest::addColumn<SampleTable>("table");
    QTest::addColumn<double>("samples");
    QTest::addColumn<bool>("symmetric");
    QTest::addColumn<int>("atr");
    QTest::addColumn<int>("dcr");
    QTest::addColumn<int>("hold");
    QTest::addColumn<double>("counter");
    QTest::addColumn<QString>("detail");

    const QString counter = QStringLiteral("the counter frequency must be a whole number of Hz from 1 to 2^53, so that "
                                           "the header's frequencies are exact fractions (got %1)");
    const QString registers =
        QStringLiteral("the registers must satisfy 0 <= ATRHL <= 4093 and ATRHL <= DCRHL <= 4095");
    const SampleTable start = fixture::tableOf(0, 4095, 21, true);
    // Entry 949 of the plain table is -9 and the half wave plays entries 0 to 949.
    QTest::newRow("a played word below ATRHL")
        << fixture::tableOf(0, 4095, 951, false) << 951.0 << false << 0 << 4095 << 1 << 8e6
        << QStringLiteral("dcrhl_table[949] is played and stands for the duty register value -9, below ATRHL 0: the "
                          "PWM would give a full-width pulse there (the array would hold 65527); strict symmetry "
                          "(the default) or another count avoids it");
    // Byte base 3840: the rows hold 5, 60, 3, 60, 5, all bytes, yet entry 2 lies below ATRHL.
    QTest::newRow("a played byte below ATRHL")
        << SampleTable{3845, 3900, 3843, 3900, 3845} << 5.0 << false << 3845 << 3900 << 1 << 8e6
        << QStringLiteral("dcrhl_table[2] is played and stands for the duty register value 3843, below ATRHL 3845: "
                          "the PWM would give a full-width pulse there; strict symmetry (the default) or another "
                          "count avoids it");
    QTest::newRow("half a hertz") << start << 21.0 << true << 0 << 4095 << 1 << 1789772.5 << counter.arg("1789772.5");
    QTest::newRow("0 Hz") << start << 21.0 << true << 0 << 4095 << 1 << 0.0 << counter.arg("0");
    // A NaN compares false with any bound, so the range test must be written to refuse it; the
    // message shows it as 0.
    QTest::newRow("not a number") << start << 21.0 << true << 0 << 4095 << 1 << std::numeric_limits<double>::quiet_NaN()
                                  << counter.arg("0");
    // 2^53 + 1 has no double of its own, so this is the next value above the limit; the message
    // shortens it to 15 digits.
    QTest::newRow("2^53 + 2 Hz") << start << 21.0 << true << 0 << 4095 << 1 << 9007199254740994.0
                                 << counter.arg("9.00719925474099E+15");
    QTest::newRow("hold 0") << start << 21.0 << true << 0 << 4095 << 0 << 8e6
                            << QStringLiteral("the hold must be a whole number from 1 to 1000");
    QTest::newRow("hold 1001") << start << 21.0 << true << 0 << 4095 << 1001 << 8e6
                               << QStringLiteral("the hold must be a whole number from 1 to 1000");
    // With ATRHL 4094, or 100 in the next row, this table also has played entries below ATRHL, yet
    // the expected text is about the registers, so that check comes first.
    QTest::newRow("ATRHL 4094") << start << 21.0 << true << 4094 << 4095 << 1 << 8e6 << registers;
    QTest::newRow("DCRHL below ATRHL") << start << 21.0 << true << 100 << 99 << 1 << 8e6 << registers;
    QTest::newRow("DCRHL 4096") << start << 21.0 << true << 0 << 4096 << 1 << 8e6 << registers;
    // The single value is also the last, which a half wave leaves out.
    QTest::newRow("a count that plays no entry") << SampleTable{0} << 1.4 << false << 0 << 4095 << 1 << 8e6
                                                 << QStringLiteral("a half wave of this count plays no entry");
}

void TestCHeader::refusals()
{
    QFETCH(SampleTable, table);
    QFETCH(double, samples);
    QFETCH(bool, symmetric);
    QFETCH(int, atr);
    QFETCH(int, dcr);
    QFETCH(int, hold);
    QFETCH(double, counter);
    QFETCH(QString, detail);
    const auto text =
        BuildCHeader(table,
                     CHeaderInputs{
                         .source = AsmInputs{.count = samples, .symmetric = symmetric, .startAddress = 64000},
                         .atrValue = atr,
                         .dcrValue = dcr,
                         .name = QStringLiteral("dcrhl_table"),
                         .madeBy = QString(),
                         .hold = hold,
                         .counterHz = counter,
                     });
    QVERIFY(!text.ok());
    QCOMPARE(text.failure().detail, detail);
}

void TestCHeader::accepts_data()
{
    QTest::addColumn<SampleTable>("table");
    QTest::addColumn<double>("samples");
    QTest::addColumn<int>("atr");

    // Entry 700, the last, is -6, but a half wave plays entries 0 to 699 only.
    QTest::newRow("the unplayed last entry below ATRHL") << fixture::tableOf(0, 4095, 701, false) << 701.0 << 0;
    // The limit is inclusive: entry 0 is played and equals ATRHL 5.
    QTest::newRow("played entries at ATRHL") << SampleTable{5, 100, 5} << 3.0 << 5;
}

void TestCHeader::accepts()
{
    QFETCH(SampleTable, table);
    QFETCH(double, samples);
    QFETCH(int, atr);
    // Makes sure the last entry lies at or below ATRHL, or the case would show nothing.
    QVERIFY(table.back() <= atr);
    // Plain order, so that the last entry written is the table's own; the symmetric order would
    // end on entry 0.
    const auto text = headerFor(table, Setting{atr, 4095, int(samples), false, 1, 8e6}, QStringLiteral("t"));
    QVERIFY2(text.ok(), text.ok() ? "" : qPrintable(text.failure().detail));
}

QTEST_GUILESS_MAIN(TestCHeader)
#include "tst_cheader.moc"
