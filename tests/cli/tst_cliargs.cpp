// vantrel-gen's readers of numbers as typed: whole numbers (leading zeros are decimal) and
// real numbers with a range, with and without an exponent, as option rows use them; and the
// request the arguments are read into: each option's value in its member, the refusals of
// the rules between options returned before anything is built.

#include "cli/firmwareargs.h"
#include "cli/outputtable.h"
#include "cli/request.h"

#include <QTest>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

using namespace vantrel::cli;

namespace {

// The arguments as the program is given them, its name first.
vantrel::Result<Request> read(const QStringList &args)
{
    // The same arguments go to readRequest in two forms, as a QStringList and as a C argument
    // vector, so both are built from this one list and agree in order and count.
    const QStringList all = QStringList{QStringLiteral("vantrel-gen")} + args;
    // Owns the characters that argv points into. It is filled completely before a pointer is
    // taken, and it must stay alive and unchanged until readRequest has returned.
    std::vector<QByteArray> bytes;
    for (const QString &a : all)
        bytes.push_back(a.toUtf8());
    std::vector<char *> argv;
    // By reference, and not const: data() then gives a writable pointer into the element kept in
    // bytes. With a copy, the pointer would dangle at the end of each turn of the loop.
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    // A C argument vector ends with a null pointer that its count leaves out. The count passed
    // below is therefore that of the list, one less than argv.size().
    argv.push_back(nullptr);
    return readRequest(all, int(all.size()), argv.data());
}

// The members by the names the options' documentation gives them; -1 for a target RMS not given.
double member(const Request &r, const QString &name)
{
    // Puts numbers, counts and flags under one type, so that a single test table can check them
    // all. The whole array is evaluated at each call, whatever name is asked for, so count.value()
    // also runs for a row that asks for "bus". A sweep is packed into one number, from * 100000 +
    // to: 3:9 becomes 300009, which stays unambiguous while the upper end is below 100000.
    const std::pair<const char *, double> members[] = {
        {"bus", r.stage.busVolts},
        {"turns", r.stage.turns},
        {"inductance", r.stage.inductance},
        {"capacitance", r.stage.capacitance},
        {"load", r.stage.load},
        {"winding", r.stage.winding},
        {"dead-time", r.stage.deadTime},
        {"diode-drop", r.stage.diodeDrop},
        {"switch-drop", r.stage.switchDrop},
        {"design", r.design.sineHz},
        {"pwm-min", r.design.pwmMinHz},
        {"pwm-max", r.design.pwmMaxHz},
        {"tolerance", r.design.tolerancePpm},
        {"count", double(r.design.rows)},
        {"target-rms", r.targetRms.value_or(-1)},
        {"counter", r.counterHz},
        {"hold", double(r.hold)},
        {"atr", double(r.table.atrValue)},
        {"dcr", double(r.table.dcrValue)},
        {"samples", r.table.count.value()},
        {"period", r.table.periodLength},
        {"symmetric", r.table.symmetric ? 1.0 : 0.0},
        {"start", double(r.start)},
        {"json", r.json ? 1.0 : 0.0},
        {"sweep", double(r.sweep.from) * 100000 + r.sweep.to},
    };
    for (const auto &[n, value] : members)
        if (name == QLatin1String(n))
            return value;
    // A misspelt name in a test row stops the whole program here, instead of comparing against
    // some made-up value.
    qFatal("no member %s", qPrintable(name));
}

} // namespace

// Qt Test runs the private slots as tests. Where a slot has a partner ending in _data, the partner
// fills a table first and the slot then runs once for each row, fetching the columns by name. The
// values streamed into a row must follow the order and types of its addColumn calls, and each
// QFETCH must name the column's own type.
class TestCliArgs : public QObject {
    Q_OBJECT

private slots:
    // The columns minus and hex are the permissions handed to wholeArgument, not properties of the
    // text: "-5" with minus false has to be refused.
    void wholeNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("minus");
        QTest::addColumn<bool>("hex");
        QTest::addColumn<qlonglong>("value"); // -1: refused (no row expects -1 itself)
        // Read as octal, as C reads a literal with a leading zero, 21 would come out as 17.
        QTest::newRow("leading zeros") << "0000000021" << false << false << 21LL;
        // The text has more digits than the largest 63-bit number, yet its value is small:
        // overflow has to be judged by value, not by length.
        QTest::newRow("twenty zeros and 7") << "000000000000000000007" << false << false << 7LL;
        QTest::newRow("zero alone") << "0" << false << false << 0LL;
        QTest::newRow("minus refused") << "-5" << false << true << -1LL;
        QTest::newRow("minus and zeros") << "-0002" << true << false << -2LL;
        // Zeros after the prefix are skipped too: F00 is 15 * 256 = 3840.
        QTest::newRow("hex with zeros") << "0x000F00" << false << true << 3840LL;
        QTest::newRow("hex not allowed") << "0x15" << false << false << -1LL;
        // Hexadecimal is allowed in this row, so the refusal comes from the place of the prefix:
        // 0x has to open the text.
        QTest::newRow("zero before 0x") << "00x15" << false << true << -1LL;
        QTest::newRow("largest of 63 bits") << "9223372036854775807" << false << false << 9223372036854775807LL;
        // One above the largest value, 2^63 - 1. It has to be refused, neither wrapped to a
        // negative number nor cut to the maximum.
        QTest::newRow("beyond 63 bits") << "9223372036854775808" << false << false << -1LL;
        // A sign or a blank in front, as in this row and the next, is something strtoll would
        // accept; wholeArgument is stricter.
        QTest::newRow("plus") << "+5" << false << false << -1LL;
        QTest::newRow("blank") << " 5" << false << false << -1LL;
        QTest::newRow("point") << "5.0" << false << false << -1LL;
        QTest::newRow("empty") << "" << false << true << -1LL;
    }
    void wholeNumbers()
    {
        QFETCH(QString, text);
        QFETCH(bool, minus);
        QFETCH(bool, hex);
        QFETCH(qlonglong, value);
        const std::optional<long long> read = wholeArgument(text, minus, hex);
        // Whether there is a value is settled first, and QCOMPARE leaves the function when it
        // fails. The test below then keeps a refused row from reading an empty optional.
        QCOMPARE(read.has_value(), value != -1);
        if (read)
            QCOMPARE(qlonglong(*read), value);
    }

    // The column exponent is the permission given to realArgument. "2e-3" stands here twice, read
    // as 0.002 with it and refused without it.
    void realNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("exponent");
        QTest::addColumn<double>("value"); // 0: refused; the range is above 0, at most 1000
        QTest::newRow("2e-3") << "2e-3" << true << 0.002;
        QTest::newRow("2e-3 without exponents") << "2e-3" << false << 0.0;
        QTest::newRow("2.5E+2") << "2.5E+2" << true << 250.0;
        QTest::newRow("leading zeros") << "0002.5" << false << 2.5;
        QTest::newRow("leading zeros, exponent") << "0002.5e0" << true << 2.5;
        QTest::newRow("the upper bound itself") << "1000" << false << 1000.0;
        QTest::newRow("the upper bound as 1e3") << "1e3" << true << 1000.0;
        QTest::newRow("just above the bound") << "1000.000001" << false << 0.0;
        // The range applies to the finished value, not to the digits before the exponent:
        // 1.000001e3 is 1000.001, just above 1000.
        QTest::newRow("1.000001e3") << "1.000001e3" << true << 0.0;
        // Too large for a double, whose range ends near 1.8e308, so it must not come back as
        // infinity.
        QTest::newRow("beyond a double") << "1e400" << true << 0.0;
        // Too small for a double to hold, it would round to 0, and 0 lies outside the range
        // because the lower bound is excluded.
        QTest::newRow("below the smallest double: 0") << "1e-400" << true << 0.0;
        QTest::newRow("0") << "0" << false << 0.0;
        QTest::newRow("0.0") << "0.0" << false << 0.0;
        QTest::newRow("0e5") << "0e5" << true << 0.0;
        QTest::newRow("smallest step above 0") << "0.000001" << false << 0.000001;
        // strtod would take this text, and also "5.", "0x10", "inf" and "nan" further down. Here a
        // point needs a digit on both sides, and only plain decimal notation counts as a number.
        QTest::newRow("no digit before the point") << ".5" << true << 0.0;
        QTest::newRow("no digit after the point") << "5." << true << 0.0;
        QTest::newRow("exponent without digits") << "1e" << true << 0.0;
        QTest::newRow("exponent alone") << "e3" << true << 0.0;
        QTest::newRow("minus") << "-1" << true << 0.0;
        QTest::newRow("plus") << "+1" << true << 0.0;
        QTest::newRow("blank before") << " 1" << true << 0.0;
        QTest::newRow("blank after") << "1 " << true << 0.0;
        QTest::newRow("decimal comma") << "1,5" << true << 0.0;
        QTest::newRow("hex") << "0x10" << true << 0.0;
        QTest::newRow("inf") << "inf" << true << 0.0;
        QTest::newRow("nan") << "nan" << true << 0.0;
        QTest::newRow("empty") << "" << true << 0.0;
    }
    void realNumbers()
    {
        QFETCH(QString, text);
        QFETCH(bool, exponent);
        QFETCH(double, value);
        // The two bounds are treated differently: 0 itself is refused while 1000 is accepted, as
        // the rows for both show.
        const std::optional<double> read = realArgument(text, 0, 1000, exponent);
        QCOMPARE(read.has_value(), value != 0);
        if (read)
            QCOMPARE(*read, value); // the nearest double to the decimal, as the literal is
    }

    // Each row gives a command line, the name of one member as member() knows it, and the number
    // expected there. Flags are expected as 1 or 0.
    void requestHoldsTheValues_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("member");
        QTest::addColumn<double>("value");
        constexpr double inf = std::numeric_limits<double>::infinity();
        // The stage's parameters at the defaults the manual page gives, and as given.
        QTest::newRow("bus by default") << QStringList{"--simulate"} << "bus" << 12.0;
        QTest::newRow("turns by default") << QStringList{"--simulate"} << "turns" << 1.0;
        QTest::newRow("inductance by default") << QStringList{"--design", "50"} << "inductance" << 2e-3;
        QTest::newRow("capacitance by default") << QStringList{"--simulate"} << "capacitance" << 10e-6;
        QTest::newRow("load by default") << QStringList{"--simulate"} << "load" << 10.0;
        QTest::newRow("winding by default") << QStringList{"--simulate"} << "winding" << 0.0;
        QTest::newRow("--bus 24") << QStringList{"--simulate", "--bus", "24"} << "bus" << 24.0;
        QTest::newRow("--turns 2.5") << QStringList{"--simulate", "--turns", "2.5"} << "turns" << 2.5;
        QTest::newRow("--inductance 2e-3")
            << QStringList{"--simulate", "--inductance", "2e-3"} << "inductance" << 0.002;
        QTest::newRow("--capacitance 10e-6")
            << QStringList{"--design", "50", "--capacitance", "10e-6"} << "capacitance" << 1e-5;
        QTest::newRow("--load 4.7") << QStringList{"--simulate", "--load", "4.7"} << "load" << 4.7;
        // 0 is accepted although it lies below the smallest winding otherwise allowed; the
        // refusals further down show that 1e-9 is not.
        QTest::newRow("--winding 0 is no winding") << QStringList{"--simulate", "--winding", "0"} << "winding" << 0.0;
        QTest::newRow("--winding 0.25") << QStringList{"--design", "50", "--winding", "0.25"} << "winding" << 0.25;
        QTest::newRow("dead-time by default") << QStringList{"--simulate"} << "dead-time" << 0.0;
        QTest::newRow("--dead-time 1e-6") << QStringList{"--simulate", "--dead-time", "1e-6"} << "dead-time" << 1e-6;
        QTest::newRow("--diode-drop 0.7")
            << QStringList{"--design", "50", "--diode-drop", "0.7"} << "diode-drop" << 0.7;
        QTest::newRow("--switch-drop 0.25")
            << QStringList{"--simulate", "--switch-drop", "0.25"} << "switch-drop" << 0.25;
        // The design's band: no upper end unless one is given.
        QTest::newRow("--design 50.5") << QStringList{"--design", "50.5"} << "design" << 50.5;
        // Infinity as the default lets the upper end be compared like any other number, with no
        // separate mark for "not given".
        QTest::newRow("no --pwm-max: no limit") << QStringList{"--design", "50"} << "pwm-max" << inf;
        QTest::newRow("--pwm-max 32000") << QStringList{"--design", "50", "--pwm-max", "32000"} << "pwm-max" << 32000.0;
        QTest::newRow("--pwm-min 2e4") << QStringList{"--design", "50", "--pwm-min", "2e4"} << "pwm-min" << 20000.0;
        QTest::newRow("--tolerance by default") << QStringList{"--design", "50"} << "tolerance" << 100.0;
        QTest::newRow("--count 3") << QStringList{"--design", "50", "--count", "3"} << "count" << 3.0;
        QTest::newRow("no --target-rms") << QStringList{"--simulate"} << "target-rms" << -1.0;
        // A target of 0 that was given has to stay distinct from none given, which member()
        // reports as -1.
        QTest::newRow("--target-rms 0") << QStringList{"--simulate", "--target-rms", "0"} << "target-rms" << 0.0;
        QTest::newRow("--target-rms 6") << QStringList{"--simulate", "--target-rms", "6"} << "target-rms" << 6.0;
        QTest::newRow("--counter by default") << QStringList{"--info"} << "counter" << 8e6;
        QTest::newRow("--counter 8e6, an exponent as the other frequencies")
            << QStringList{"--analysis", "--counter", "8e6"} << "counter" << 8e6;
        QTest::newRow("--counter 1.8432E+7 for the header")
            << QStringList{"--c-header", "--counter", "1.8432E+7"} << "counter" << 18432000.0;
        QTest::newRow("--hold 7") << QStringList{"--analysis", "--hold", "7"} << "hold" << 7.0;
        QTest::newRow("--atr 0xF00") << QStringList{"--atr", "0xF00"} << "atr" << 3840.0;
        QTest::newRow("--dcr by default") << QStringList{} << "dcr" << 4095.0;
        // Read as octal, 041 would be 33.
        QTest::newRow("--samples 041 is decimal") << QStringList{"--samples", "041"} << "samples" << 41.0;
        QTest::newRow("--period 900") << QStringList{"--period", "900"} << "period" << 900.0;
        QTest::newRow("symmetric by default") << QStringList{} << "symmetric" << 1.0;
        QTest::newRow("--plain") << QStringList{"--asm", "--plain"} << "symmetric" << 0.0;
        QTest::newRow("--start by default") << QStringList{"--asm"} << "start" << 64000.0;
        // The value starts with a minus sign and must still be taken as the value of --start, not
        // as another option.
        QTest::newRow("--start -5") << QStringList{"--asm", "--start", "-5"} << "start" << -5.0;
        QTest::newRow("--start 0x10") << QStringList{"--csv", "--start", "0x10"} << "start" << 16.0;
        QTest::newRow("--json") << QStringList{"--sweep", "3:9", "--json"} << "json" << 1.0;
        // Packed by member(): 3 * 100000 + 9.
        QTest::newRow("--sweep 3:9") << QStringList{"--sweep", "3:9"} << "sweep" << 300009.0;
    }
    void requestHoldsTheValues()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, member);
        QFETCH(double, value);
        const auto request = read(args);
        // The message may be evaluated even when the check passes, so the condition is asked again
        // to keep failure() from being called on a request that was read.
        QVERIFY2(request.ok(), request.ok() ? "" : qPrintable(request.failure().detail));
        // The fetched column member hides the function of that name, hence the leading colons.
        // QCOMPARE allows doubles a tiny relative difference, so an expected 0 is met by 0 alone.
        QCOMPARE(::member(*request, member), value);
    }

    void requestNamesItsOutput()
    {
        // With no arguments beyond the program's name, the listing is the output.
        QCOMPARE(read({})->output, Output::Listing);
        QCOMPARE(read({"--c-header", "--name", "sine"})->output, Output::CHeader);
        QCOMPARE(read({"--c-header", "--name", "sine"})->arrayName, QStringLiteral("sine"));
        // The file name is kept as bytes, and stays empty as an optional when -o is not given, as
        // the next line checks.
        QCOMPARE(read({"--asm", "-o", "TABLE.INC"})->file, std::optional<QByteArray>("TABLE.INC"));
        QCOMPARE(read({"--asm"})->file, std::nullopt);
        // The help text comes back inside the request, so it can be checked here without capturing
        // printed output.
        QVERIFY(read({"--help"})->reply.contains("--inductance <H>"));
    }

    // The output table is indexed by Output: a row out of its place would build another output.
    void everyOutputHasItsRow()
    {
        // Count serves as the bound and is not looked up itself. The cast relies on the outputs
        // being numbered from 0 without gaps.
        for (unsigned i = 0; i < unsigned(Output::Count); ++i)
            QCOMPARE(unsigned(outputRow(Output(i)).output), i);
    }

    // The rules that need more than one option's value, or the table, are refusals of the
    // reading: returned, with nothing built, and worded as the program prints them.
    void refusalsAreReturned_data()
    {
        // The refusal column holds the complete message, so any change of wording, limits or
        // number format has to be made here as well. Values are quoted as typed: "3e4", not 30000.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("band upside down")
            << QStringList{"--design", "50", "--pwm-min", "3e4", "--pwm-max", "20000"}
            << "--pwm-min must not lie above --pwm-max (got --pwm-min \"3e4\" with --pwm-max \"20000\")";
        // Two things are wrong here, and the message about the band has to win over the one about
        // the inductance.
        QTest::newRow("band upside down before the filter")
            << QStringList{"--design", "50", "--pwm-min", "3e4", "--pwm-max", "20000", "--inductance", "1e-20"}
            << "--pwm-min must not lie above --pwm-max (got --pwm-min \"3e4\" with --pwm-max \"20000\")";
        QTest::newRow("an inductance below any part")
            << QStringList{"--simulate", "--inductance", "1e-20"}
            << "--inductance must be a number of henry from 1e-12 to 1000, decimal with an optional exponent (2e-3) "
               "(got \"1e-20\")";
        // --load is typed first and is out of range too, yet --turns is named: the order of
        // checking does not follow the command line.
        QTest::newRow("the first parameter out of range is named")
            << QStringList{"--simulate", "--load", "1e-30", "--turns", "1e-9"}
            << "--turns must be a number of turns from 1e-06 to 1e+06, decimal with an optional exponent (2e-3) "
               "(got \"1e-9\")";
        QTest::newRow("a winding between 0 and the smallest")
            << QStringList{"--design", "50", "--winding", "1e-9"}
            << "--winding must be 0 or a number of ohm from 1e-06 to 1e+09, decimal with an optional exponent (2e-3) "
               "(got \"1e-9\")";
        // 2147483647 less the last row's offset, 2 (21 - 1) bytes.
        QTest::newRow("start beyond a Long")
            << QStringList{"--listing", "--start", "2147483608"}
            << "--start must be a whole number from -2147483648 to 2147483607, so that every address the listing "
               "shows fits a 32-bit signed integer (got \"2147483608\")";
        // Whole numbers take no exponent, so 1e3 is refused here even though options with real
        // numbers accept that form.
        QTest::newRow("start not a number") << QStringList{"--validity", "--start", "1e3"}
                                            << "--start must be a whole decimal number, or hexadecimal after 0x (got "
                                               "\"1e3\")";
        // No output is named, so the listing is meant, and a stage option has no use there. It is
        // refused, not silently ignored.
        QTest::newRow("stage option with the listing")
            << QStringList{"--bus", "24"}
            << "--bus applies to --design or --simulate only; give it with --design or "
               "--simulate";
    }
    void refusalsAreReturned()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, refusal);
        const auto request = read(args);
        // Must come before failure() is read: a request that was wrongly accepted ends the test
        // here.
        QVERIFY(!request.ok());
        QCOMPARE(request.failure().detail, refusal);
    }
};

// Supplies main() with a QCoreApplication, so the tests need no display. The moc file is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCliArgs)
#include "tst_cliargs.moc"
