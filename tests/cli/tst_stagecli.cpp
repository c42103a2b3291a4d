// vantrel-gen's frequencies, frequency design and PWM stage as a user runs them: the sine
// frequency in --info and --analysis with --counter and --hold, --design's rows against the
// assembler source it names and against the exact 50 Hz solutions, --simulate's JSON against
// the figures measured for a 16 kHz inverter setting, --target-rms against its neighbours,
// and the refusals (exit 2, one line naming the option).

#include "tests/cli/genprocess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <cmath>
#include <set>

namespace {

using fixture::Outcome;

// Runs the generator with default options, so without the memory limits or other child set-up that
// RunOptions can carry. Each test goes through here, directly or by way of simulated().
Outcome run(const QStringList &args)
{
    return fixture::runGenerator(args);
}

// f_counter / (4096 - ATRHL) and f_sine = f_pwm / (K 2 (N - 1)), two decimals, halves up.
QString twoDecimals(long double value)
{
    // Rounding is done by the floor, before the text is made, so that the formatter never has to
    // settle a tie. 8 MHz / 4096 is 1953.125: times 100 and plus 0.5 gives 195313, which prints as
    // 1953.13.
    return QString::number(double(std::floor(value * 100 + 0.5L) / 100), 'f', 2);
}

// Numbers in the text carry at most 12 significant digits.
bool twelveDigitsAtMost(const QByteArray &json)
{
    // The exponent is matched as part of the number, so that its digits are not taken for a number
    // of their own. Digits inside key names such as thd50_percent match too, but are far too short
    // to matter.
    static const QRegularExpression number(QStringLiteral("-?[0-9][0-9.]*(e[-+]?[0-9]+)?"));
    for (auto it = number.globalMatch(QString::fromUtf8(json)); it.hasNext();) {
        QString digits = it.next().captured(0);
        // Exponent, sign and point carry no significant digits: -1.25e-07 becomes 125.
        digits = digits.left(digits.indexOf(u'e') < 0 ? digits.size() : digits.indexOf(u'e')).remove(u'-').remove(u'.');
        // Leading zeros do not count either, so 0.00123 has three digits; a plain 0 ends up empty
        // and passes. Trailing zeros do count.
        while (digits.startsWith(u'0'))
            digits.remove(0, 1);
        // One number that is too long fails the whole text.
        if (digits.size() > 12)
            return false;
    }
    return true;
}

// The values the assembler source declares and whether its rows are DW.
struct SourceRows {
    // Counted over all rows; it stays 0 when the source has no data row.
    int values = 0;
    bool words = false;
};

// Picks the data rows out of the assembler text by their layout, a colon, three spaces and DB or
// DW, and counts the comma-separated values in them. The fixed offsets below depend on that
// layout, so a change in the spacing of the source must be followed here.
SourceRows sourceRowsOf(const QByteArray &source)
{
    SourceRows r;
    for (const QByteArray &line : source.split('\n')) {
        // Counted from the colon, the D stands at 4, its second letter at 5, a space at 6 and the
        // first value at 7.
        const qsizetype at = line.indexOf(":   D");
        if (at < 0)
            continue;
        // Overwritten by each data row, so the last one decides; the rows of one table are taken
        // to be of one kind.
        r.words = line.mid(at + 5, 1) == "W";
        QByteArray values = line.mid(at + 7);
        // A trailing comment may hold commas of its own, so it is cut off before the split.
        values = values.left(values.indexOf(';') < 0 ? values.size() : values.indexOf(';')).trimmed();
        r.values += int(values.split(',').size());
    }
    return r;
}

// The words of each row of --design's table (below the line that starts "ATRHL").
QList<QList<QByteArray>> designRows(const QByteArray &text)
{
    QList<QList<QByteArray>> rows;
    bool below = false;
    for (const QByteArray &line : text.split('\n')) {
        if (below && !line.isEmpty())
            rows.append(line.simplified().split(' '));
        below = below || line.startsWith("ATRHL");
    }
    return rows;
}

bool hasRow(const QByteArray &text, const QList<QByteArray> &start)
{
    for (const QList<QByteArray> &row : designRows(text))
        if (row.mid(0, start.size()) == start)
            return true;
    return false;
}

// Simulates with the given arguments and returns the parsed JSON. A failed run is only warned
// about here: text that does not parse gives an empty object, whose numbers all read as 0, so the
// caller's own checks must catch it.
QJsonObject simulated(const QStringList &args)
{
    const Outcome o = run(QStringList{QStringLiteral("--simulate"), QStringLiteral("--json")} + args);
    if (o.exitCode != 0)
        qWarning("%s", o.err.constData());
    return QJsonDocument::fromJson(o.out).object();
}

} // namespace

class TestStageCli : public QObject {
    Q_OBJECT

private slots:
    void infoShowsTheSineFrequency_data();
    void infoShowsTheSineFrequency();
    void analysisShowsTheFrequencies();
    void designListsTheExactSolutions();
    void designRowsNameTheirTables();
    void designJson();
    void designWithDeadTime();
    void designLeavesOutABridgeThatDoesNotSettle();
    void designLeavesOutAnOutputWithoutFundamental();
    void designShowsTheNearestOutside();
    void simulateJson();
    void simulateReport();
    void simulateWithDeadTime();
    void simulateShowsTheRipplePeakToPeak_data();
    void simulateShowsTheRipplePeakToPeak();
    void designColumnsStandUnderTheirHeadings_data();
    void designColumnsStandUnderTheirHeadings();
    void designTooSlowSaysNoCountReachesIt();
    void targetRmsIsNearest();
    void designSaysWhyTheBandGivesNoTable();
    void designLeavesOutWhatTheBudgetCannotRun();
    void designDutyGivesEachRowItsRegister();
    void designEchoesTheTargetAsGiven();
    void refusals_data();
    void refusals();
    void stageValuesTakeExponents();
};

// Each row gives the arguments and, beside them, the values they should lead to, so that the test
// can work out the frequencies without parsing the arguments. Options left out of args stand in
// the columns with their defaults.
void TestStageCli::infoShowsTheSineFrequency_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<double>("counter");
    QTest::addColumn<int>("atr");
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("hold");

    // No arguments at all, so this row pins the defaults: 8 MHz / 4096 = 1953.125 Hz, and over 2 *
    // 20 steps 48.828 Hz.
    QTest::newRow("start-up: 1953.13 and 48.83") << QStringList{} << 8e6 << 0 << 21 << 1;
    // 4096 - 3596 = 500 counts give 16000 Hz, and 2 * 160 = 320 steps give 50 Hz.
    QTest::newRow("16 kHz, 50 Hz") << QStringList{"--atr", "3596", "--samples", "161"} << 8e6 << 3596 << 161 << 1;
    QTest::newRow("held twice") << QStringList{"--hold", "2"} << 8e6 << 0 << 21 << 2;
    // A slow sine with a counter that does not divide evenly: 7372800 / 3096 is about 2381.40 Hz,
    // and over 1000 * 2 * 100 steps about 0.0119 Hz, printed as 0.01.
    QTest::newRow("7.3728 MHz, held 1000 times")
        << QStringList{"--counter", "7372800", "--atr", "1000", "--dcr", "2548", "--samples", "101", "--hold", "1000"}
        << 7372800.0 << 1000 << 101 << 1000;
}

void TestStageCli::infoShowsTheSineFrequency()
{
    QFETCH(QStringList, args);
    QFETCH(double, counter);
    QFETCH(int, atr);
    QFETCH(int, samples);
    QFETCH(int, hold);
    const Outcome o = run(QStringList{QStringLiteral("--info")} + args);
    QCOMPARE(o.exitCode, 0);
    const QList<QByteArray> lines = o.out.split('\n');
    const long double pwm = (long double)counter / (4096 - atr);
    QCOMPARE(lines.at(0), ("pwm frequency: " + twoDecimals(pwm)).toUtf8());
    QCOMPARE(lines.at(1), ("sine frequency: " + twoDecimals(pwm / (hold * 2.0L * (samples - 1)))).toUtf8());
    QVERIFY(lines.at(2).startsWith("sample interval: "));
    if (args.isEmpty())
        QCOMPARE(o.out.left(45), QByteArray("pwm frequency: 1953.13\nsine frequency: 48.83\n"));
}

void TestStageCli::analysisShowsTheFrequencies()
{
    // 16000 Hz over 4 * 2 * 160 = 1280 periods is 12.5 Hz.
    const Outcome o = run({"--analysis", "--atr", "3596", "--samples", "161", "--counter", "8000000", "--hold", "4"});
    QCOMPARE(o.exitCode, 0);
    // The number's unit is followed directly by a line feed: this report ends its lines with LF
    // alone, unlike the --simulate report, where CR LF is expected.
    QVERIFY2(o.out.contains("pwm frequency:          16000 Hz\n"), o.out.constData());
    QVERIFY(o.out.contains("sine frequency:         12.5 Hz\n"));
    const QJsonObject json =
        QJsonDocument::fromJson(run({"--analysis", "--json", "--atr", "3596", "--samples", "161", "--hold", "4"}).out)
            .object();
    // The JSON run leaves out --counter, so this also holds the default to 8 MHz.
    QCOMPARE(json.value("pwm_frequency").toDouble(), 16000.0);
    QCOMPARE(json.value("sine_frequency").toDouble(), 12.5);
}

void TestStageCli::designListsTheExactSolutions()
{
    // 8 MHz, 50 Hz, PWM from 16 kHz: every candidate, so every exact one must be there.
    const Outcome all = run({"--design", "50", "--pwm-min", "16000", "--count", "1000", "--json"});
    QCOMPARE(all.exitCode, 0);
    const QJsonArray rows = QJsonDocument::fromJson(all.out).array();
    QVERIFY(rows.size() > 10);
    for (const auto &[atr, samples] : {std::pair{3596, 161}, {3696, 201}, {3776, 251}, {3846, 321}}) {
        bool found = false;
        for (const QJsonValue &v : rows) {
            const QJsonObject r = v.toObject();
            if (r.value("atr").toInt() == atr && r.value("samples").toInt() == samples) {
                found = true;
                QCOMPARE(r.value("error_ppm").toDouble(), 0.0);
                QCOMPARE(r.value("sine_frequency").toDouble(), 50.0);
                QCOMPARE(r.value("pwm_frequency").toDouble(), 8e6 / (4096 - atr));
            }
        }
        QVERIFY2(found, qPrintable(QStringLiteral("ATRHL %1, N %2").arg(atr).arg(samples)));
    }
    // The text: ten rows by default, ATRHL in hex and decimal.
    const Outcome text = run({"--design", "50", "--pwm-min", "16000", "--pwm-max", "32000"});
    QCOMPARE(text.exitCode, 0);
    QVERIFY2(hasRow(text.out, {"0xE0C", "3596", "161", "0xFFF", "16000.00"}), text.out.constData());
    QVERIFY(hasRow(text.out, {"0xF06", "3846", "321", "0xFFF", "32000.00"}));
    QVERIFY(hasRow(text.out, {"0xEC0", "3776", "251", "0xFFF", "25000.00"}));
    QVERIFY(hasRow(text.out, {"0xE70", "3696", "201", "0xFFF", "20000.00"}));
    QVERIFY(!text.out.contains("outside"));
    // Below 20 kHz the PWM is heard: marked.
    for (const QList<QByteArray> &row : designRows(text.out))
        QCOMPARE(row.last() == "audible", row.at(4).toDouble() < 20000);
}

void TestStageCli::designRowsNameTheirTables()
{
    // Each row's table bytes are those of the assembler source for its registers and count.
    const Outcome o = run({"--design", "60", "--pwm-min", "10000", "--pwm-max", "40000", "--tolerance", "3000",
                           "--count", "6", "--json", "--dcr", "4000", "--plain"});
    // --dcr and --plain are passed to all three kinds of run below; if one left them out, it would
    // describe a different table and the figures could not agree.
    QCOMPARE(o.exitCode, 0);
    const QJsonArray rows = QJsonDocument::fromJson(o.out).array();
    QCOMPARE(rows.size(), 6);
    // Below any THD, so the first row passes; after that the rows must come in order of rising
    // THD.
    double previous = -1;
    for (const QJsonValue &v : rows) {
        const QJsonObject r = v.toObject();
        const QString atr = QString::number(r.value("atr").toInt());
        const QString samples = QString::number(r.value("samples").toInt());
        const Outcome source = run({"--asm", "--atr", atr, "--dcr", "4000", "--samples", samples, "--plain"});
        QCOMPARE(source.exitCode, 0);
        const SourceRows s = sourceRowsOf(source.out);
        // The source must declare as many values as the row's N.
        QCOMPARE(s.values, samples.toInt());
        // A DW value takes two bytes and a DB value one, so the same N can give two table sizes.
        QCOMPARE(r.value("table_bytes").toInt(), s.values * (s.words ? 2 : 1));
        // Its THD is that of --simulate for the same table.
        const QJsonObject sim = simulated({"--atr", atr, "--dcr", "4000", "--samples", samples, "--plain"});
        QCOMPARE(r.value("thd_percent").toDouble(), sim.value("thd_percent").toDouble());
        QVERIFY(r.value("thd_percent").toDouble() >= previous);
        previous = r.value("thd_percent").toDouble();
        // The error is signed, and the tolerance holds on both sides: 3000 ppm of 60 Hz is 0.18 Hz
        // either way.
        QVERIFY(std::abs(r.value("error_ppm").toDouble()) <= 3000);
    }
}

void TestStageCli::designJson()
{
    const Outcome o = run({"--design", "400", "--counter", "16000000", "--hold", "2", "--pwm-min", "20000", "--json"});
    QCOMPARE(o.exitCode, 0);
    QVERIFY(twelveDigitsAtMost(o.out));
    const QJsonArray rows = QJsonDocument::fromJson(o.out).array();
    QVERIFY(!rows.isEmpty() && rows.size() <= 10);
    for (const QJsonValue &v : rows) {
        const QJsonObject r = v.toObject();
        QCOMPARE(r.keys(),
                 (QStringList{"atr", "audible", "cpu_share_percent", "dcr", "duty_levels", "error_ppm", "h3_db",
                              "plausible", "pwm_frequency", "ripple_peak_to_peak", "row_kind", "samples",
                              "sine_frequency", "table_bytes", "thd_percent", "update_rate", "validity_percent"}));
        const int atr = r.value("atr").toInt();
        const int n = r.value("samples").toInt();
        const long double pwm = 16e6L / (4096 - atr);
        const long double sine = pwm / (2 * 2.0L * (n - 1));
        QVERIFY(std::abs(r.value("sine_frequency").toDouble() - double(sine)) <= 1e-9 * 400);
        // The default duty, 99.98 %, rounds to the top register at every ATRHL.
        QCOMPARE(r.value("dcr").toInt(), 4095);
        QCOMPARE(r.value("duty_levels").toInt(), 4096 - atr);
        // K 2: an update every second period; 100 cycles of the 16 MHz counter's clock.
        QVERIFY(std::abs(r.value("update_rate").toDouble() - double(pwm / 2)) <= 1e-11 * double(pwm));
        QVERIFY(std::abs(r.value("cpu_share_percent").toDouble() - double(100 * pwm / 2 / 16e6 * 100)) <= 1e-9);
        QVERIFY(r.value("cpu_share_percent").toDouble() <= 50);
        QCOMPARE(r.value("audible").toBool(), false); // --pwm-min 20000
        const QString kind = r.value("row_kind").toString();
        QVERIFY(kind == "DB" || kind == "DW");
        QCOMPARE(r.value("table_bytes").toInt(), n * (kind == "DW" ? 2 : 1));
        QVERIFY(r.value("plausible").isBool());
        QVERIFY(r.value("h3_db").toDouble() < 0);
        QVERIFY(r.value("ripple_peak_to_peak").toDouble() > 0);
        QVERIFY(r.value("validity_percent").toDouble() > 0 && r.value("validity_percent").toDouble() <= 100);
    }
}

// A dead time of 5 us fits a quarter of PWM periods of 20 us and longer only: no row runs
// faster than 50 kHz (ATRHL 3696 at 8 MHz gives exactly that), and each row's THD is the one
// --simulate gives for its registers with the same bridge.
void TestStageCli::designWithDeadTime()
{
    const QStringList bridge{"--counter",     "8000000", "--inductance", "2e-3",
                             "--capacitance", "10e-6",   "--dead-time",  "5e-6"};
    const Outcome o = run(QStringList{"--design", "50", "--count", "40", "--json"} + bridge);
    QCOMPARE(o.exitCode, 0);
    const QJsonArray rows = QJsonDocument::fromJson(o.out).array();
    QVERIFY(!rows.isEmpty());
    for (const QJsonValue &v : rows)
        QVERIFY2(4096 - v.toObject().value("atr").toInt() >= 160, o.out.constData());
    const QJsonObject first = rows[0].toObject();
    const Outcome sim = run(QStringList{"--simulate", "--json", "--atr", QString::number(first.value("atr").toInt()),
                                        "--samples", QString::number(first.value("samples").toInt())}
                            + bridge);
    QCOMPARE(sim.exitCode, 0);
    const double thd = QJsonDocument::fromJson(sim.out).object().value("thd_percent").toDouble();
    QVERIFY(std::abs(first.value("thd_percent").toDouble() - thd) <= 1e-9 * thd);
    const Outcome text = run(QStringList{"--design", "50", "--count", "2"} + bridge);
    QVERIFY2(text.out.contains("load 10 ohm; H-bridge: dead time 5e-06 s, diode drop 0 V, switch drop 0 V)"),
             text.out.constData());
}

// An unloaded bridge with a long dead time: the current stays near zero through the dead
// times and the diodes' pattern never settles. The search says so and goes on, where it
// used to fail as a whole.
void TestStageCli::designLeavesOutABridgeThatDoesNotSettle()
{
    const QStringList args{"--design",      "8.6100861058333091",
                           "--pwm-min",     "1968.0196801948341",
                           "--pwm-max",     "1969.473165930084",
                           "--dcr",         "1025",
                           "--period",      "868",
                           "--inductance",  "0.02",
                           "--capacitance", "0.0001",
                           "--load",        "1e9",
                           "--dead-time",   "4.9e-5",
                           "--diode-drop",  "2.2e-5",
                           "--cpu",         "1e12"};
    const Outcome o = run(args);
    QCOMPARE(o.exitCode, 0);
    QVERIFY2(o.out.contains("1 candidate left out: the H-bridge's body diodes did not settle on one pattern"),
             o.out.constData());
    QVERIFY2(o.out.endsWith("no candidate is left\n"), o.out.constData());
    QVERIFY(!o.out.contains("no count from"));
}

// A switch drop of half the bus takes the whole pulse in a unipolar bridge: no candidate has
// a fundamental to rank by, and the search says so instead of listing a THD of inf.
void TestStageCli::designLeavesOutAnOutputWithoutFundamental()
{
    const Outcome o = run({"--design", "50", "--switch-drop", "6", "--cpu", "1e12", "--count", "3"});
    QCOMPARE(o.exitCode, 0);
    QVERIFY2(o.out.contains("left out: their output has no fundamental to rank them by"), o.out.constData());
    QVERIFY(!o.out.contains("inf"));
}

void TestStageCli::designShowsTheNearestOutside()
{
    // 50.0004 Hz would need (4096 - ATRHL) * (N - 1) = 79999.36. The nearest whole products, 79999
    // and 80000, are about 4.5 and 8 ppm off, so nothing can lie within 1 ppm.
    const Outcome o = run({"--design", "50.0004", "--pwm-min", "16000", "--pwm-max", "17000", "--tolerance", "1"});
    QCOMPARE(o.exitCode, 0);
    QVERIFY2(o.out.contains("no candidate within 1 ppm"), o.out.constData());
    // The mark ends the row, and that row ends the output.
    QVERIFY(o.out.trimmed().endsWith("outside"));
    const Outcome json =
        run({"--design", "50.0004", "--pwm-min", "16000", "--pwm-max", "17000", "--tolerance", "1", "--json"});
    QCOMPARE(json.exitCode, 0);
    const QJsonArray rows = QJsonDocument::fromJson(json.out).array();
    // The JSON too gives one nearest row rather than an empty array, and marks it.
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().toObject().value("outside").toBool(), true);
    QVERIFY(std::abs(rows.first().toObject().value("error_ppm").toDouble()) > 1);
}

void TestStageCli::simulateJson()
{
    // A 16 kHz inverter setting measured outside the program: ATRHL 3595, N 161, 8 MHz, 2 mH / 10 uF / 10 ohm gives
    // THD 0.556 % with the third harmonic near -46 dB.
    const Outcome o = run({"--simulate", "--json", "--atr", "3595", "--samples", "161", "--inductance", "2e-3",
                           "--capacitance", "10e-6", "--load", "10"});
    QCOMPARE(o.exitCode, 0);
    QCOMPARE(o.err, QByteArray());
    QVERIFY(twelveDigitsAtMost(o.out));
    const QJsonObject j = QJsonDocument::fromJson(o.out).object();
    QCOMPARE(j.keys(),
             (QStringList{"capacitor_current_resolved",
                          "capacitor_current_rms",
                          "fundamental",
                          "fundamental_rms",
                          "harmonics",
                          "hold",
                          "inductor_current_peak",
                          "inductor_current_rms",
                          "inputs",
                          "load_current_rms",
                          "load_power",
                          "peak",
                          "phase_degrees",
                          "pwm_frequency",
                          "resolved",
                          "ripple_peak_to_peak",
                          "ripple_peak_to_peak_resolved",
                          "rms",
                          "samples",
                          "sidebands",
                          "sine_frequency",
                          "source_current_mean",
                          "source_current_rms",
                          "staircase_thd_percent",
                          "thd50_percent",
                          "thd_percent"}));
    // The capacitor and the load share the inductor's current: i_L = i_C + v / R, and
    // i_C v averages to 0 over a period, so I_L^2 = I_C^2 + I_R^2.
    const double iL = j.value("inductor_current_rms").toDouble();
    const double iC = j.value("capacitor_current_rms").toDouble();
    const double iR = j.value("load_current_rms").toDouble();
    QVERIFY2(std::abs(iL * iL - iC * iC - iR * iR) < 1e-9 * iL * iL, o.out.constData());
    QVERIFY(std::abs(iR - j.value("rms").toDouble() / 10) < 1e-11);
    QVERIFY(j.value("inductor_current_peak").toDouble() >= iL); // no RMS above its largest value
    // What the bus gives, the load takes (no winding here): V_bus I_mean = P_load.
    QVERIFY2(std::abs(12 * j.value("source_current_mean").toDouble() - j.value("load_power").toDouble())
                 < 1e-9 * j.value("load_power").toDouble(),
             o.out.constData());
    QVERIFY(j.value("source_current_rms").toDouble() >= j.value("source_current_mean").toDouble());
    QVERIFY(std::abs(j.value("load_power").toDouble() - iR * iR * 10) < 1e-9);
    QCOMPARE(j.value("resolved").toBool(), true);
    // The inputs it was computed for, by the options' names.
    const QJsonObject in = j.value("inputs").toObject();
    QCOMPARE(in.value("atr").toInt(), 3595);
    QCOMPARE(in.value("samples").toInt(), 161);
    QCOMPARE(in.value("inductance").toDouble(), 2e-3);
    QCOMPARE(in.value("capacitance").toDouble(), 10e-6);
    QCOMPARE(in.value("load").toDouble(), 10.0);
    QCOMPARE(in.value("counter").toDouble(), 8e6);
    // The five largest sidebands, in decreasing size, each m f_pwm + side f_sine.
    const QJsonArray sidebands = j.value("sidebands").toArray();
    QCOMPARE(sidebands.size(), 5);
    const double pwm = j.value("pwm_frequency").toDouble();
    const double sine = j.value("sine_frequency").toDouble();
    double previous = 0;
    for (int k = 0; k < sidebands.size(); ++k) {
        const QJsonObject l = sidebands[k].toObject();
        QVERIFY(std::abs(l.value("frequency").toDouble()
                         - (l.value("order").toInt() * pwm + l.value("side").toInt() * sine))
                < 1e-6);
        QVERIFY(l.value("db").toDouble() < 0);
        QVERIFY(k == 0 || l.value("db").toDouble() <= previous);
        previous = l.value("db").toDouble();
    }
    QVERIFY(j.value("staircase_thd_percent").toDouble() > 0);
    QVERIFY(j.value("staircase_thd_percent").toDouble() < j.value("thd_percent").toDouble());
    QVERIFY2(std::abs(j.value("thd_percent").toDouble() - 0.556) < 0.0005, o.out.constData());
    const QJsonArray h = j.value("harmonics").toArray();
    QCOMPARE(h.size(), 50);
    const double third = 20 * std::log10(h[2].toDouble() / h[0].toDouble());
    QVERIFY2(std::abs(third + 46) < 0.5, qPrintable(QString::number(third)));
    QCOMPARE(h[0].toDouble(), j.value("fundamental").toDouble());
    QVERIFY(std::abs(j.value("fundamental_rms").toDouble() - j.value("fundamental").toDouble() / std::sqrt(2.0))
            < 1e-9);
    QCOMPARE(h[1].toDouble(), 0.0); // half-wave antisymmetric: no even harmonics
    QCOMPARE(j.value("samples").toInt(), 161);
    QCOMPARE(j.value("hold").toInt(), 1);
    QVERIFY(std::abs(j.value("pwm_frequency").toDouble() - 8e6 / 501) < 1e-7); // 12 digits
    // The output RMS holds the fundamental and the rest: rms^2 = V1^2 (1 + THD^2).
    const double v1 = j.value("fundamental_rms").toDouble();
    const double thd = j.value("thd_percent").toDouble() / 100;
    QVERIFY(std::abs(j.value("rms").toDouble() - v1 * std::sqrt(1 + thd * thd)) < 1e-9);
    QVERIFY(j.value("thd50_percent").toDouble() < j.value("thd_percent").toDouble());
}

void TestStageCli::simulateReport()
{
    const Outcome o = run({"--simulate", "--atr", "0xF06", "--samples", "321"});
    QCOMPARE(o.exitCode, 0);
    QVERIFY(o.out.startsWith("PWM stage through its filter"));
    QVERIFY(o.out.contains("pwm frequency:          32000 Hz\n"));
    QVERIFY(o.out.contains("sine frequency:         50 Hz\n"));
    QVERIFY(o.out.contains("\nTHD:                    "));
    QVERIFY(o.out.contains("\nTHD of the staircase:   "));
    // The carrier's sidebands around 32 kHz, 50 Hz apart.
    QVERIFY2(o.out.contains("  1 f_pwm - 3 f_sine (31850.0 Hz): "), o.out.constData());
}

void TestStageCli::designColumnsStandUnderTheirHeadings_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("16 to 32 kHz") << QStringList{"--design", "50", "--pwm-min", "16000", "--pwm-max", "32000"};
    QTest::newRow("60 Hz, 16 MHz, K 2") << QStringList{"--design", "60",     "--pwm-min", "16000",   "--counter",
                                                       "16000000", "--hold", "2",         "--count", "30"};
    QTest::newRow("400 Hz, every band") << QStringList{"--design", "400", "--count", "40", "--pwm-min", "0"};
    QTest::newRow("4 MHz from a 1 GHz counter")
        << QStringList{"--design", "4e6",  "--counter",   "1000000000", "--pwm-min", "0",
                       "--cpu",    "1e12", "--tolerance", "1e5",        "--count",   "5"};
    QTest::newRow("outside") << QStringList{"--design",  "50.0004", "--pwm-min",   "16000",
                                            "--pwm-max", "17000",   "--tolerance", "1"};
}

void TestStageCli::designColumnsStandUnderTheirHeadings()
{
    // Each number ends in the column where its heading ends (the table bytes with their
    // "DB"/"DW"), whatever its number of digits.
    QFETCH(QStringList, args);
    const Outcome o = run(args);
    QCOMPARE(o.exitCode, 0);
    const QList<QByteArray> lines = o.out.split('\n');
    qsizetype at = 0;
    while (at < lines.size() && !lines.at(at).startsWith("ATRHL"))
        ++at;
    QVERIFY2(at < lines.size(), o.out.constData());
    const QByteArray heading = lines.at(at).trimmed();
    QList<qsizetype> ends; // the last column of "N", "f_pwm Hz", ... in the heading
    for (const QByteArray name : {"N", "DCRHL", "f_pwm Hz", "f_sine Hz", "error ppm", "THD %", "h3 dB", "ripple Vpp",
                                  "levels", "validity %", "plausible", "update Hz", "CPU %", "table bytes"}) {
        const qsizetype from = heading.indexOf(" " + name);
        QVERIFY2(from > 0, name.constData());
        ends.append(from + 1 + name.size());
    }
    int rows = 0;
    for (qsizetype i = at + 1; i < lines.size(); ++i) {
        const QByteArray row = lines.at(i).trimmed();
        if (row.isEmpty())
            continue;
        // The ends of the row's words: hex, decimal, N, DCRHL, f_pwm, f_sine, error, THD, h3,
        // ripple, levels, validity, plausible, update, CPU, bytes, DB, and the marks.
        QList<qsizetype> wordEnds;
        for (qsizetype c = 0; c < row.size(); ++c)
            if (row.at(c) != ' ' && (c + 1 == row.size() || row.at(c + 1) == ' '))
                wordEnds.append(c + 1);
        QVERIFY2(wordEnds.size() >= 17, row.constData());
        QList<qsizetype> numbers = wordEnds.mid(2, 13);
        numbers.append(wordEnds.at(16));
        QVERIFY2(numbers == ends, (heading + "\n" + row).constData());
        ++rows;
    }
    QVERIFY(rows > 0);
}

void TestStageCli::designTooSlowSaysNoCountReachesIt()
{
    // 0.001 Hz needs N near 1e6 at every register: the text says so instead of an empty
    // table under "0 candidates", and the JSON is an empty array.
    const Outcome o = run({"--design", "0.001", "--pwm-min", "0"});
    QCOMPARE(o.exitCode, 0);
    QVERIFY2(o.out.endsWith("no count from 3 to 32767 gives a 0.001 Hz sine at any of the 4094 frequency registers "
                            "in the band\n"),
             o.out.constData());
    QVERIFY(!o.out.contains("ATRHL "));
    QVERIFY(!o.out.contains("0 candidates"));
    const Outcome json = run({"--design", "0.001", "--pwm-min", "0", "--json"});
    QCOMPARE(json.exitCode, 0);
    QCOMPARE(json.out, QByteArray("[]\n"));
}

void TestStageCli::targetRmsIsNearest()
{
    // No --dcr here: --target-rms has to find it, and the neighbours below set it themselves.
    const QStringList table{"--atr", "3596", "--samples", "161", "--inductance", "2e-3", "--capacitance", "1e-5"};
    const QJsonObject found = simulated(table + QStringList{"--target-rms", "6"});
    const int dcr = found.value("dcr").toInt();
    QCOMPARE(found.value("target_rms").toDouble(), 6.0);
    // A missing "dcr" reads as 0 and fails here, before any neighbour is tried.
    QVERIFY(dcr > 3596 && dcr < 4095);
    const double gap = std::abs(found.value("rms").toDouble() - 6);
    // Two registers on each side must be no closer to 6 V than the one chosen; a tie is allowed.
    for (const int neighbour : {dcr - 2, dcr - 1, dcr + 1, dcr + 2}) {
        const QJsonObject other = simulated(table + QStringList{"--dcr", QString::number(neighbour)});
        QVERIFY2(std::abs(other.value("rms").toDouble() - 6) >= gap, qPrintable(QString::number(neighbour)));
    }
    // The same table with that register gives that RMS.
    QCOMPARE(simulated(table + QStringList{"--dcr", QString::number(dcr)}).value("rms").toDouble(),
             found.value("rms").toDouble());
}

void TestStageCli::designSaysWhyTheBandGivesNoTable()
{
    // DCRHL 0x800 fixed, PWM from 16 kHz: every register of the band lies above it. The band
    // is not empty, so it must not be called so.
    int inBand = 0;
    int inNarrowBand = 0;
    for (int atr = 0; atr <= 4093; ++atr) {
        const long double pwm = 8e6L / (4096 - atr);
        inBand += pwm >= 16000;
        inNarrowBand += pwm >= 16000 && pwm <= 32000;
    }
    const Outcome o = run({"--design", "50", "--pwm-min", "16000", "--dcr", "0x800"});
    QCOMPARE(o.exitCode, 0);
    QVERIFY(!o.out.contains("no frequency register gives"));
    QVERIFY2(o.out.endsWith(QStringLiteral("all %1 frequency registers of the band lie at or above DCRHL 2048 (0x800): "
                                           "their tables would have no height; give a higher duty or another band\n")
                                .arg(inBand)
                                .toUtf8()),
             o.out.constData());
    const Outcome narrow = run({"--design", "50", "--pwm-min", "16000", "--pwm-max", "32000", "--dcr", "0x800"});
    QVERIFY2(narrow.out.contains(QStringLiteral("all %1 frequency registers").arg(inNarrowBand).toUtf8()),
             narrow.out.constData());
    // DCRHL 256 at 1 kHz: ATRHL 256 itself would be nearest; it is never listed.
    const Outcome at = run({"--design", "1E3", "--dcr", "256", "--pwm-min", "0", "--count", "1000", "--json"});
    QCOMPARE(at.exitCode, 0);
    const QJsonArray rows = QJsonDocument::fromJson(at.out).array();
    QVERIFY(!rows.isEmpty());
    for (const QJsonValue &v : rows)
        QVERIFY(v.toObject().value("atr").toInt() < 256);
    // An RMS target of 0 V is met only by a table of no height: none is listed, and the
    // report says why rather than that no count reaches the frequency.
    const Outcome zero = run({"--design", "50", "--target-rms", "0", "--cpu", "1e12"});
    QCOMPARE(zero.exitCode, 0);
    QVERIFY2(zero.out.endsWith("candidates reach 0 V RMS only with DCRHL at ATRHL, a table of no height, left out\n"
                               "no candidate is left: give a higher RMS target\n"),
             zero.out.constData());
    // A truly empty band still says so.
    QVERIFY(run({"--design", "50", "--pwm-min", "1e9"})
                .out.endsWith("no frequency register gives a PWM frequency in "
                              "the band\n"));
}

void TestStageCli::designLeavesOutWhatTheBudgetCannotRun()
{
    // The defaults: PWM from 20 kHz, 100 cycles of the 8 MHz counter's clock, at most 50 %:
    // an update rate up to 40 kHz. Counted here from f_pwm = 8e6 / (4096 - ATRHL) and the two
    // odd counts on either side of 1 + f_pwm / 100, within 100 ppm.
    int fit = 0;
    int over = 0;
    for (int atr = 0; atr <= 4093; ++atr) {
        const long double pwm = 8e6L / (4096 - atr);
        if (pwm < 20000)
            continue;
        const long double exact = 1 + pwm / 100;
        std::set<long long> counts;
        for (long long n = (long long)std::floor(exact) - 2; n <= (long long)std::ceil(exact) + 2; ++n)
            if (n % 2 != 0 && n >= 3 && n <= 32767 && std::abs(n - exact) < 2)
                counts.insert(n);
        for (const long long n : counts) {
            const long double ppm = (pwm / (2.0L * (n - 1)) - 50) / 50 * 1e6L;
            if (std::abs(ppm) <= 100 + 1e-6L)
                ++(100LL * 8000000 * 100 <= 50LL * 8000000 * (4096 - atr) ? fit : over);
        }
    }
    QVERIFY(fit > 0 && over > 0);
    const Outcome o = run({"--design", "50"});
    QCOMPARE(o.exitCode, 0);
    QVERIFY2(o.out.contains(QStringLiteral("\n%1 candidates within the tolerance and the budget, 10 shown; %2 more "
                                           "within the tolerance left out: their update interrupts would take more "
                                           "than 50 % of the CPU (an update rate above 40000 Hz)\n")
                                .arg(fit)
                                .arg(over)
                                .toUtf8()),
             o.out.constData());
    // A CPU fast enough lets them all in; a share no candidate fits says why nothing is shown.
    const Outcome all = run({"--design", "50", "--cpu", "1e12", "--count", "1000", "--json"});
    QCOMPARE(int(QJsonDocument::fromJson(all.out).array().size()), fit + over);
    const Outcome none = run({"--design", "50", "--max-cpu-share", "1"});
    QCOMPARE(none.exitCode, 0);
    QVERIFY2(none.out.contains(QStringLiteral("\n%1 candidates within the tolerance are left out: their update "
                                              "interrupts would take more than 1 % of the CPU")
                                   .arg(fit + over)
                                   .toUtf8()),
             none.out.constData());
    QVERIFY(!none.out.contains("ATRHL "));
    // A faster CPU or fewer cycles count as they should: 16 MHz, 200 cycles is the default share.
    QCOMPARE(run({"--design", "50", "--cpu", "16e6", "--isr-cycles", "200", "--json"}).out,
             run({"--design", "50", "--json"}).out);
}

void TestStageCli::designDutyGivesEachRowItsRegister()
{
    const Outcome o = run({"--design", "50", "--duty", "46.88", "--count", "20", "--json"});
    QCOMPARE(o.exitCode, 0);
    const QJsonArray rows = QJsonDocument::fromJson(o.out).array();
    QVERIFY(rows.size() > 5);
    for (const QJsonValue &v : rows) {
        const QJsonObject r = v.toObject();
        const int atr = r.value("atr").toInt();
        // ATRHL + round(46.88 % of 4096 - ATRHL), halves up, in integers.
        QCOMPARE(r.value("dcr").toInt(), atr + (2 * 4688 * (4096 - atr) + 10000) / 20000);
        // The row's THD is that of the table with that register.
        const QJsonObject sim =
            simulated({"--atr", QString::number(atr), "--dcr", QString::number(r.value("dcr").toInt()), "--samples",
                       QString::number(r.value("samples").toInt())});
        QCOMPARE(r.value("thd_percent").toDouble(), sim.value("thd_percent").toDouble());
    }
    const Outcome text = run({"--design", "50", "--duty", "46.88"});
    QVERIFY2(text.out.contains("\nduty: 46.88 % of the PWM period at the peak, each row's DCRHL from it\n"),
             text.out.constData());
    // An RMS target: each row's register is the one --simulate --target-rms takes for it.
    const Outcome rms = run({"--design", "50", "--target-rms", "6", "--count", "2", "--json"});
    QCOMPARE(rms.exitCode, 0);
    for (const QJsonValue &v : QJsonDocument::fromJson(rms.out).array()) {
        const QJsonObject r = v.toObject();
        const QJsonObject sim = simulated({"--atr", QString::number(r.value("atr").toInt()), "--samples",
                                           QString::number(r.value("samples").toInt()), "--target-rms", "6"});
        QCOMPARE(r.value("dcr").toInt(), sim.value("dcr").toInt());
    }
}

void TestStageCli::designEchoesTheTargetAsGiven()
{
    QVERIFY(
        run({"--design", "1e-320"}).out.startsWith("Registers and count for a 1e-320 Hz sine: counter 8000000 Hz, "));
    QVERIFY(run({"--design", "0.0002", "--tolerance", "1e6"})
                .out.startsWith("Registers and count for a 0.0002 Hz sine: counter 8000000 Hz, hold K 1, PWM from "
                                "20000 Hz, within 1000000 ppm\n"));
}

// The bridge with a 1 us dead time at 16 kHz, 2 mH / 10 uF / 10 ohm: the figures a
// tick-by-tick model of the bridge gives (fundamental 2.0416 % below the ideal stage's, h3
// -41.295 dB, THD 2-50 1.0903 %), in the text and in JSON.
void TestStageCli::simulateWithDeadTime()
{
    const QStringList setting{"--simulate",   "--atr", "3596",          "--samples", "161",    "--counter", "8000000",
                              "--inductance", "2e-3",  "--capacitance", "10e-6",     "--load", "10"};
    const Outcome ideal = run(setting + QStringList{"--json"});
    const Outcome dead = run(setting + QStringList{"--json", "--dead-time", "1e-6"});
    QCOMPARE(ideal.exitCode, 0);
    QCOMPARE(dead.exitCode, 0);
    QVERIFY(twelveDigitsAtMost(dead.out));
    const QJsonObject a = QJsonDocument::fromJson(ideal.out).object();
    const QJsonObject b = QJsonDocument::fromJson(dead.out).object();
    // The bridge's settings are inputs like the filter's, in "inputs" only.
    QVERIFY(!b.contains("dead_time"));
    QCOMPARE(a.value("inputs").toObject().value("dead_time").toDouble(-1), 0.0);
    QCOMPARE(b.value("inputs").toObject().value("dead_time").toDouble(), 1e-6);
    QCOMPARE(b.value("inputs").toObject().value("diode_drop").toDouble(-1), 0.0);
    QCOMPARE(b.value("inputs").toObject().value("switch_drop").toDouble(-1), 0.0);
    const double change = 100 * (b.value("fundamental").toDouble() / a.value("fundamental").toDouble() - 1);
    QVERIFY2(std::abs(change - -2.0416) < 0.005, qPrintable(QString::number(change)));
    const QJsonArray h = b.value("harmonics").toArray();
    QVERIFY(std::abs(20 * std::log10(h[2].toDouble() / h[0].toDouble()) - -41.295) < 0.05);
    QVERIFY(std::abs(b.value("thd50_percent").toDouble() - 1.0903) < 0.005);

    const Outcome text = run(setting + QStringList{"--dead-time", "1e-6", "--diode-drop", "0.7"});
    QCOMPARE(text.exitCode, 0);
    QVERIFY2(text.out.contains("\nbridge:                 dead time 1e-06 s, diode drop 0.7 V, switch drop 0 V ("),
             text.out.constData());
    QVERIFY(text.out.contains("(unipolar H-bridge,"));
    QVERIFY(!run(setting).out.contains("bridge:"));
}

// The values are the waveform's own, run again in the test's long double model and the
// stepped bridge (tests/core/tst_ripplepeak.cpp): the same for the text's six digits and the
// JSON's twelve. Any waveform's largest |r| is at least its RMS, THD times V1_rms.
void TestStageCli::simulateShowsTheRipplePeakToPeak_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("line");
    QTest::addColumn<double>("volts");
    QTest::newRow("ideal source") << QStringList{} << QStringLiteral("0.202547") << 0.202546548138;
    QTest::newRow("dead time 1 us") << QStringList{"--dead-time", "1e-6"} << QStringLiteral("0.509424")
                                    << 0.509423558189;
}

void TestStageCli::simulateShowsTheRipplePeakToPeak()
{
    QFETCH(QStringList, extra);
    QFETCH(QString, line);
    QFETCH(double, volts);
    const QStringList setting = QStringList{"--simulate", "--atr",         "3596",  "--samples", "161", "--inductance",
                                            "2e-3",       "--capacitance", "10e-6", "--load",    "10"}
        + extra;
    const Outcome text = run(setting);
    QCOMPARE(text.exitCode, 0);
    const QString want = QStringLiteral("\npeak |v|:               ");
    const qsizetype at = text.out.indexOf(want.toUtf8());
    QVERIFY2(at >= 0, text.out.constData());
    // The line right after the peak's.
    const QByteArray next = text.out.mid(text.out.indexOf('\n', at + 1) + 1);
    QVERIFY2(
        next.startsWith(QStringLiteral("ripple peak to peak:    %1 V (output minus fundamental)\n").arg(line).toUtf8()),
        text.out.constData());

    const Outcome json = run(setting + QStringList{"--json"});
    QCOMPARE(json.exitCode, 0);
    const QJsonObject j = QJsonDocument::fromJson(json.out).object();
    const double pp = j.value("ripple_peak_to_peak").toDouble();
    QVERIFY2(std::abs(pp - volts) <= 1e-9 * volts, qPrintable(QString::number(pp, 'g', 15)));
    const double rippleRms = j.value("thd_percent").toDouble() / 100 * j.value("fundamental_rms").toDouble();
    QVERIFY(pp >= 2 * rippleRms);
}

void TestStageCli::refusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("named");

    QTest::newRow("hold 0") << QStringList{"--info", "--hold", "0"} << "--hold";
    QTest::newRow("hold 1001") << QStringList{"--info", "--hold", "1001"} << "--hold";
    QTest::newRow("hold not a number") << QStringList{"--simulate", "--hold", "two"} << "--hold";
    QTest::newRow("hold with the listing") << QStringList{"--hold", "2"} << "--hold";
    QTest::newRow("design 0 Hz") << QStringList{"--design", "0"} << "--design";
    QTest::newRow("design not a number") << QStringList{"--design", "fifty"} << "--design";
    QTest::newRow("design infinite") << QStringList{"--design", "inf"} << "--design";
    QTest::newRow("design with atr") << QStringList{"--design", "50", "--atr", "3"} << "--atr";
    QTest::newRow("design with samples") << QStringList{"--design", "50", "--samples", "21"} << "--samples";
    QTest::newRow("design and simulate") << QStringList{"--design", "50", "--simulate"} << "--simulate";
    QTest::newRow("tolerance negative") << QStringList{"--design", "50", "--tolerance", "-1"} << "--tolerance";
    QTest::newRow("pwm band reversed") << QStringList{"--design", "50", "--pwm-min", "30000", "--pwm-max", "20000"}
                                       << "--pwm-min";
    QTest::newRow("pwm-max 0") << QStringList{"--design", "50", "--pwm-max", "0"} << "--pwm-max";
    QTest::newRow("count 0") << QStringList{"--design", "50", "--count", "0"} << "--count";
    QTest::newRow("pwm-min without design") << QStringList{"--simulate", "--pwm-min", "1"} << "--pwm-min";
    QTest::newRow("target without simulate") << QStringList{"--info", "--target-rms", "6"} << "--target-rms";
    QTest::newRow("duty and dcr") << QStringList{"--design", "50", "--duty", "50", "--dcr", "4000"} << "--duty";
    QTest::newRow("target and duty") << QStringList{"--design", "50", "--target-rms", "6", "--duty", "50"}
                                     << "--target-rms";
    QTest::newRow("duty 0") << QStringList{"--design", "50", "--duty", "0"} << "--duty";
    QTest::newRow("duty above 100") << QStringList{"--design", "50", "--duty", "100.5"} << "--duty";
    QTest::newRow("duty with simulate") << QStringList{"--simulate", "--duty", "50"} << "--duty";
    QTest::newRow("cpu 0") << QStringList{"--design", "50", "--cpu", "0"} << "--cpu";
    QTest::newRow("isr-cycles 0") << QStringList{"--design", "50", "--isr-cycles", "0"} << "--isr-cycles";
    QTest::newRow("isr-cycles 1.5") << QStringList{"--design", "50", "--isr-cycles", "1.5"} << "--isr-cycles";
    QTest::newRow("max-cpu-share 0") << QStringList{"--design", "50", "--max-cpu-share", "0"} << "--max-cpu-share";
    QTest::newRow("max-cpu-share 101") << QStringList{"--design", "50", "--max-cpu-share", "101"} << "--max-cpu-share";
    // Thousands of candidates of 65 million PWM periods each: refused before any is simulated.
    QTest::newRow("design beyond the work limit")
        << QStringList{"--design", "0.0002", "--hold", "1000", "--tolerance", "1e6", "--pwm-min", "0"}
        << "the search would simulate";
    QTest::newRow("target negative") << QStringList{"--simulate", "--target-rms", "-6"} << "--target-rms";
    QTest::newRow("bus 0") << QStringList{"--simulate", "--bus", "0"} << "--bus";
    QTest::newRow("bus with the listing") << QStringList{"--bus", "24"} << "--bus";
    QTest::newRow("turns negative") << QStringList{"--simulate", "--turns", "-2"} << "--turns";
    QTest::newRow("inductance 0") << QStringList{"--simulate", "--inductance", "0"} << "--inductance";
    QTest::newRow("inductance 2e3 (for 2e-3)") << QStringList{"--simulate", "--inductance", "2e3"} << "--inductance";
    QTest::newRow("capacitance nan") << QStringList{"--simulate", "--capacitance", "nan"} << "--capacitance";
    QTest::newRow("capacitance overflows") << QStringList{"--simulate", "--capacitance", "1e400"} << "--capacitance";
    QTest::newRow("load with a unit") << QStringList{"--simulate", "--load", "10ohm"} << "--load";
    QTest::newRow("load 1e12") << QStringList{"--design", "50", "--load", "1e12"} << "--load";
    QTest::newRow("winding negative") << QStringList{"--simulate", "--winding", "-0.1"} << "--winding";
    // A quarter of 4096 ticks at 1 MHz is 1.024 ms, beyond the row's 1 ms; at 8 MHz, ATRHL
    // 3596 it is 15.625 us.
    QTest::newRow("dead time above a quarter period")
        << QStringList{"--simulate", "--atr",   "3596",        "--samples", "161",
                       "--counter",  "8000000", "--dead-time", "1.6e-5"}
        << "--dead-time must be at most a quarter of the PWM period, 1.5625e-05 s";
    QTest::newRow("dead time negative") << QStringList{"--simulate", "--dead-time", "-1e-6"} << "--dead-time";
    QTest::newRow("diode drop at the bus") << QStringList{"--simulate", "--diode-drop", "12"} << "--diode-drop";
    QTest::newRow("switch drop with the listing") << QStringList{"--switch-drop", "0.1"} << "--switch-drop";
    QTest::newRow("simulate to a file") << QStringList{"--simulate", "-o", "x.txt"} << "-o";
    QTest::newRow("simulate with start") << QStringList{"--simulate", "--start", "0"} << "--start";
}

void TestStageCli::refusals()
{
    QFETCH(QStringList, args);
    QFETCH(QString, named);
    const Outcome o = run(args);
    // A refused argument gives 2, distinct from the 1 that running out of memory gives.
    QCOMPARE(o.exitCode, 2);
    QCOMPARE(o.out, QByteArray());
    // A single line feed means a single line, with no usage text after it.
    QVERIFY2(o.err.startsWith("vantrel-gen: ") && o.err.count('\n') == 1, o.err.constData());
    QVERIFY2(o.err.contains(named.toUtf8()), o.err.constData());
}

void TestStageCli::stageValuesTakeExponents()
{
    // 2e-3 is 0.002: the same figures; a winding of 0 is a perfect inductor, accepted.
    const QJsonObject a =
        simulated({"--inductance", "2e-3", "--capacitance", "1.0E-5", "--winding", "0", "--bus", "24"});
    // This run leaves out --winding and adds --turns 1, while the first does the reverse, so they
    // agree only if the defaults are a winding of 0 and one turn.
    const QJsonObject b =
        simulated({"--inductance", "0.002", "--capacitance", "0.00001", "--bus", "24.0", "--turns", "1"});
    // Two failed runs would both give empty objects and compare equal.
    QVERIFY(!a.isEmpty());
    QCOMPARE(a, b);
    // Twice the bus voltage, twice every volt (the filter is linear).
    const QJsonObject c = simulated({"--inductance", "2e-3", "--capacitance", "1e-5", "--bus", "12"});
    QVERIFY(std::abs(a.value("rms").toDouble() - 2 * c.value("rms").toDouble()) < 1e-9);
    // THD is a ratio of voltages, so the bus voltage cancels out.
    QCOMPARE(a.value("thd_percent").toDouble(), c.value("thd_percent").toDouble());
}

// A main without a GUI application, so the test needs no display. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestStageCli)
#include "tst_stagecli.moc"
