// vantrel-gen --correct as a user runs it: every output carries the same corrected entries;
// those entries, through a Fourier series of their pulse train times the filter's transfer
// function written here, meet the correction's goals; --simulate's JSON gives the corrected
// figures and the uncorrected ones exactly as --simulate without --correct gives them; the
// header's first comment makes the header again; with --dead-time the entries played through
// the bridge stepped tick by tick (tests/core/bridgemodel.h) meet the dead-time goal;
// --design --correct ranks its rows by the THD of the tables --csv --correct writes for them,
// played through that bridge; the refusals name --correct.

#include "tests/cli/genprocess.h"
#include "tests/core/bridgemodel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <complex>

namespace {

using fixture::Outcome;
using LComplex = std::complex<long double>;
constexpr long double kPi = 3.141592653589793238462643383279502884L;

const QStringList kStage{"--atr", "3596", "--samples", "161", "--inductance", "2e-3", "--capacitance", "10e-6"};

Outcome run(const QStringList &args)
{
    return fixture::runGenerator(args);
}

struct CsvRow {
    QString sine;
    int value;
};

std::vector<CsvRow> csvRows(const QByteArray &csv)
{
    std::vector<CsvRow> rows;
    const QList<QByteArray> lines = csv.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].trimmed().split(',');
        if (f.size() == 5)
            rows.push_back({QString::fromLatin1(f[2]), f[3].toInt()});
    }
    return rows;
}

std::vector<int> valuesOf(const std::vector<CsvRow> &rows)
{
    std::vector<int> v;
    for (const CsvRow &r : rows)
        v.push_back(r.value);
    return v;
}

// The DW values of the assembler source or the initializer of the C header's array.
std::vector<int> numbersAfter(const QByteArray &text, const QString &start, const QString &end)
{
    const QString s = QString::fromLatin1(text);
    const qsizetype from = s.indexOf(start);
    const qsizetype to = s.indexOf(end, from);
    std::vector<int> v;
    static const QRegularExpression number(QStringLiteral("\\b[0-9]+\\b"));
    for (const auto &m : number.globalMatch(s.mid(from + start.size(), to - from - start.size())))
        v.push_back(m.captured(0).toInt());
    return v;
}

// Peak volts of harmonics 1 .. 49 through 2 mH / 10 uF / 10 ohm, 12 V: every pulse of the
// sine period (the second half wave negated), (e^{-jwa} - e^{-jwb}) / (jw) each.
std::vector<long double> spectrum(const std::vector<int> &entries)
{
    const long double tick = 1 / 8e6L;
    const long double T = 500 * tick;
    const int n = int(entries.size()) - 1;
    const long double Ts = 2 * n * T;
    std::vector<long double> peak;
    for (int h = 1; h <= 49; ++h) {
        const long double w = 2 * kPi * h / Ts;
        LComplex sum(0, 0);
        for (int half = 0; half < 2; ++half)
            for (int j = 0; j < n; ++j) {
                const long double a = (half * n + j) * T;
                const long double b = a + (entries[std::size_t(j)] - 3596) * tick;
                sum += (half ? -12.0L : 12.0L) * (std::polar(1.0L, -w * a) - std::polar(1.0L, -w * b));
            }
        const LComplex j(0, 1);
        const LComplex shunt = 10.0L / (1.0L + j * w * 10.0L * 10e-6L);
        const LComplex H = shunt / (j * w * 2e-3L + shunt);
        peak.push_back(2 * std::abs(sum / (j * w * Ts) * H));
    }
    return peak;
}

long double thd50(const std::vector<long double> &peak)
{
    long double rest = 0;
    for (std::size_t k = 1; k < peak.size(); ++k)
        rest += peak[k] * peak[k];
    return 100 * std::sqrt(rest) / peak[0];
}

} // namespace

class TestCorrectCli : public QObject {
    Q_OBJECT

private slots:
    void everyOutputCarriesTheCorrectedTable();
    void simulateGivesBoth();
    void headerMakesItselfAgain();
    void throughTheBridge();
    void designRanksTheCorrectedTables_data();
    void designRanksTheCorrectedTables();
    void refusals_data();
    void refusals();
};

void TestCorrectCli::everyOutputCarriesTheCorrectedTable()
{
    const Outcome csv = run(QStringList{"--csv", "--correct"} + kStage);
    QCOMPARE(csv.exitCode, 0);
    QVERIFY(csv.err.contains("corrected for L 0.002 H"));
    const std::vector<CsvRow> rows = csvRows(csv.out);
    // Every entry laid out, though the table it started from is the symmetric one.
    QCOMPARE(rows.size(), std::size_t(161));
    const std::vector<int> corrected = valuesOf(rows);
    for (const int v : corrected)
        QVERIFY(v >= 3596 && v <= 4095);

    // The sine column is the plain table's.
    const std::vector<CsvRow> plain =
        csvRows(run(QStringList{"--csv", "--plain", "--atr", "3596", "--samples", "161"}).out);
    QCOMPARE(plain.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        QCOMPARE(rows[i].sine, plain[i].sine);

    const Outcome listing = run(QStringList{"--correct"} + kStage);
    QCOMPARE(listing.exitCode, 0);
    std::vector<int> listed;
    for (const QByteArray &line : listing.out.split('\n'))
        if (const QList<QByteArray> f = line.simplified().split(' '); f.size() == 5)
            listed.push_back(f[3].toInt());
    QCOMPARE(listed, corrected);
    const Outcome source = run(QStringList{"--asm", "--correct"} + kStage);
    QCOMPARE(source.exitCode, 0);
    std::vector<int> written;
    for (const QByteArray &line : source.out.split('\n'))
        if (const qsizetype at = line.indexOf("DW "); at >= 0)
            for (const QByteArray &v : line.mid(at + 3).split(';').first().trimmed().split(','))
                written.push_back(v.toInt());
    QCOMPARE(written, corrected);
    const Outcome header = run(QStringList{"--c", "--correct"} + kStage);
    QCOMPARE(header.exitCode, 0);
    QCOMPARE(numbersAfter(header.out, QStringLiteral("= {"), QStringLiteral("};")), corrected);

    // The goals, on the entries as printed: the uncorrected table is the symmetric one.
    const std::vector<int> before =
        valuesOf(csvRows(run(QStringList{"--csv", "--atr", "3596", "--samples", "161"}).out));
    QVERIFY(corrected != before);
    const std::vector<long double> a = spectrum(before);
    const std::vector<long double> b = spectrum(corrected);
    QVERIFY(std::abs(b[0] / a[0] - 1) <= 1e-4L);
    QVERIFY(thd50(a) > 0.5L);
    QVERIFY(thd50(b) <= 0.005L);
    QVERIFY(20 * std::log10(b[2] / b[0]) <= -95);
}

void TestCorrectCli::simulateGivesBoth()
{
    const Outcome both = run(QStringList{"--simulate", "--json", "--correct"} + kStage);
    QCOMPARE(both.exitCode, 0);
    const QJsonObject o = QJsonDocument::fromJson(both.out).object();
    QCOMPARE(o.value("corrected").toBool(), true);
    const QJsonObject today = QJsonDocument::fromJson(run(QStringList{"--simulate", "--json"} + kStage).out).object();
    QVERIFY(!today.isEmpty());
    QCOMPARE(o.value("uncorrected").toObject(), today);
    for (const QString &key : today.keys())
        QVERIFY2(o.contains(key), qPrintable(key));

    const std::vector<int> corrected = valuesOf(csvRows(run(QStringList{"--csv", "--correct"} + kStage).out));
    const std::vector<long double> peak = spectrum(corrected);
    QVERIFY(std::abs(o.value("thd50_percent").toDouble() / double(thd50(peak)) - 1) < 1e-4);
    QVERIFY(std::abs(o.value("fundamental").toDouble() / double(peak[0]) - 1) < 1e-9);

    const Outcome report = run(QStringList{"--simulate", "--correct"} + kStage);
    QCOMPARE(report.exitCode, 0);
    QVERIFY(report.out.contains("table:                  corrected for this stage"));
    QVERIFY(report.out.contains("corrected against the uncorrected table:"));
    QVERIFY(report.out.contains("uncorrected 0.518342 %"));
}

void TestCorrectCli::headerMakesItselfAgain()
{
    const Outcome header = run(QStringList{"--c", "--correct", "--plain", "--hold", "2", "--load", "20"} + kStage);
    QCOMPARE(header.exitCode, 0);
    const QByteArray first = header.out.left(header.out.indexOf("\r\n"));
    QVERIFY(first.startsWith("/* A table corrected for its PWM stage (L 0.002 H"));
    const qsizetype at = first.indexOf("vantrel-gen ");
    QVERIFY(at > 0);
    const QStringList words =
        QString::fromLatin1(first.mid(at, first.size() - at - 3)).split(u' ', Qt::SkipEmptyParts).mid(1);
    QVERIFY(words.contains("--correct"));
    const Outcome again = run(words);
    QCOMPARE(again.exitCode, 0);
    QCOMPARE(again.out, header.out);
}

// With --dead-time the table is corrected for the bridge: its entries as --csv writes them,
// played through the bridge stepped here, and --simulate's figures for both tables.
void TestCorrectCli::throughTheBridge()
{
    const QStringList dead = kStage + QStringList{"--dead-time", "1e-6"};
    const Outcome csv = run(QStringList{"--csv", "--correct"} + dead);
    QCOMPARE(csv.exitCode, 0);
    QVERIFY2(csv.err.contains("dead time 1e-06 s"), csv.err.constData());
    const std::vector<int> corrected = valuesOf(csvRows(csv.out));
    const std::vector<int> plain =
        valuesOf(csvRows(run(QStringList{"--csv", "--atr", "3596", "--samples", "161"}).out));
    QCOMPARE(corrected.size(), std::size_t(161));
    QVERIFY(!plain.empty());
    const bridgemodel::Bridge bridge{.busVolts = 12,
                                     .turns = 1,
                                     .inductance = 2e-3,
                                     .capacitance = 10e-6,
                                     .load = 10,
                                     .winding = 0,
                                     .deadTime = 1e-6,
                                     .diodeDrop = 0,
                                     .switchDrop = 0};
    const auto played = [&bridge](std::vector<int> entries) {
        entries.pop_back(); // the last entry is not played
        return bridgemodel::simulate(bridge, {.entries = entries, .atr = 3596, .counterHz = 8e6, .hold = 1});
    };
    const std::vector<int> &uncorrected = plain;
    QCOMPARE(uncorrected.size(), std::size_t(161));
    const bridgemodel::Figures before = played(uncorrected);
    const bridgemodel::Figures after = played(corrected);
    QVERIFY(before.settled && after.settled);
    QVERIFY2(before.thd50Percent > 1, qPrintable(QString::number(before.thd50Percent)));
    QVERIFY2(after.thd50Percent <= 0.05, qPrintable(QString::number(after.thd50Percent)));
    QVERIFY(std::abs(after.fundamental / before.fundamental - 1) <= 1e-4);

    const Outcome both = run(QStringList{"--simulate", "--json", "--correct"} + dead);
    QCOMPARE(both.exitCode, 0);
    const QJsonObject o = QJsonDocument::fromJson(both.out).object();
    const QJsonObject today = QJsonDocument::fromJson(run(QStringList{"--simulate", "--json"} + dead).out).object();
    QVERIFY(!today.isEmpty());
    // The bridge's settings are inputs like the filter's; the uncorrected figures, inputs and
    // all, are today's.
    for (const char *input : {"dead_time", "diode_drop", "switch_drop"}) {
        QVERIFY2(today.value("inputs").toObject().contains(input), input);
        QCOMPARE(o.value("inputs").toObject().value(input), today.value("inputs").toObject().value(input));
    }
    QCOMPARE(o.value("uncorrected").toObject(), today);
    QVERIFY(std::abs(o.value("thd50_percent").toDouble() - after.thd50Percent) < 2e-4);
    QVERIFY(std::abs(today.value("thd50_percent").toDouble() - before.thd50Percent) < 1e-3);
    const Outcome report = run(QStringList{"--simulate", "--correct"} + dead);
    QCOMPARE(report.exitCode, 0);
    QVERIFY(report.out.contains("corrected against the uncorrected table:"));
    QVERIFY(report.out.contains("bridge:                 dead time 1e-06 s"));
}

// A few candidates of 400 Hz between 25 and 40 kHz (N 35 to 51). Each row's table is the one
// --csv --correct writes for its registers and count with the same stage; the THD of it and
// of the uncorrected table, played through the bridge stepped here (with no dead time the
// ideal source), are the row's, and the rows stand in the order of the corrected THD. With
// 1 us of dead time the uncorrected THDs would rank them otherwise.
void TestCorrectCli::designRanksTheCorrectedTables_data()
{
    QTest::addColumn<double>("deadTime");
    QTest::addColumn<double>("load");
    QTest::addColumn<bool>("reorders");
    QTest::newRow("ideal source, 100 ohm") << 0.0 << 100.0 << false;
    QTest::newRow("dead time 1 us, 10 ohm") << 1e-6 << 10.0 << true;
}

void TestCorrectCli::designRanksTheCorrectedTables()
{
    QFETCH(double, deadTime);
    QFETCH(double, load);
    QFETCH(bool, reorders);
    const QStringList stage{"--inductance",        "2e-3",        "--capacitance",          "10e-6", "--load",
                            QString::number(load), "--dead-time", QString::number(deadTime)};
    const QStringList design = QStringList{"--design", "400", "--pwm-min", "25000", "--tolerance", "500"} + stage;
    const Outcome o = run(QStringList{"--correct", "--json"} + design);
    QCOMPARE(o.exitCode, 0);
    const QJsonArray rows = QJsonDocument::fromJson(o.out).array();
    QCOMPARE(rows.size(), 4);
    const bridgemodel::Bridge bridge{.busVolts = 12,
                                     .turns = 1,
                                     .inductance = 2e-3,
                                     .capacitance = 10e-6,
                                     .load = load,
                                     .winding = 0,
                                     .deadTime = deadTime,
                                     .diodeDrop = 0,
                                     .switchDrop = 0};
    // THD of every harmonic above the first, the carrier's among them: the rest of the RMS.
    const auto thdOf = [](const bridgemodel::Figures &f) {
        const double first = f.fundamental / std::sqrt(2.0);
        return 100 * std::sqrt(f.rms * f.rms - first * first) / first;
    };
    std::vector<double> corrected, uncorrected;
    for (const QJsonValue &v : rows) {
        const QJsonObject r = v.toObject();
        const QStringList registers{"--atr",     QString::number(r.value("atr").toInt()),
                                    "--dcr",     QString::number(r.value("dcr").toInt()),
                                    "--samples", QString::number(r.value("samples").toInt())};
        const QString row = registers.join(u' ');
        QCOMPARE(r.value("corrected").toBool(), true);
        const std::vector<int> before = valuesOf(csvRows(run(QStringList{"--csv"} + registers).out));
        const std::vector<int> after =
            valuesOf(csvRows(run(QStringList{"--csv", "--correct"} + registers + stage).out));
        QCOMPARE(int(after.size()), r.value("samples").toInt());
        QVERIFY2(after != before, qPrintable(row));
        const auto played = [&](std::vector<int> entries) {
            entries.pop_back(); // the last entry is not played
            return bridgemodel::simulate(
                bridge, {.entries = entries, .atr = r.value("atr").toInt(), .counterHz = 8e6, .hold = 1});
        };
        const bridgemodel::Figures plain = played(before);
        const bridgemodel::Figures fixed = played(after);
        QVERIFY(plain.settled && fixed.settled);
        corrected.push_back(thdOf(fixed));
        uncorrected.push_back(thdOf(plain));
        const double thd = r.value("thd_percent").toDouble();
        QVERIFY2(std::abs(thd - corrected.back()) <= 1e-5 * corrected.back(),
                 qPrintable(QStringLiteral("%1: %2 against %3").arg(row).arg(thd).arg(corrected.back())));
        QVERIFY2(std::abs(r.value("uncorrected_thd_percent").toDouble() - uncorrected.back())
                     <= 1e-5 * uncorrected.back(),
                 qPrintable(row));
        QVERIFY(corrected.back() < uncorrected.back() / 5);
        const double h3 = 20 * std::log10(fixed.harmonics[2] / fixed.harmonics[0]);
        QVERIFY2(std::abs(r.value("h3_db").toDouble() - h3) <= 0.05, qPrintable(row));
        // The bytes of the source that writes the corrected table: every entry, DB or DW.
        const Outcome source = run(QStringList{"--asm", "--correct"} + registers + stage);
        int values = 0;
        bool words = false;
        for (const QByteArray &line : source.out.split('\n'))
            if (const qsizetype at = line.indexOf(":   D"); at >= 0) {
                words = line.at(at + 5) == 'W';
                values += int(line.mid(at + 7).split(';').first().split(',').size());
            }
        QCOMPARE(values, r.value("samples").toInt());
        QCOMPARE(r.value("table_bytes").toInt(), values * (words ? 2 : 1));
        QCOMPARE(r.value("row_kind").toString(), words ? QStringLiteral("DW") : QStringLiteral("DB"));
    }
    QVERIFY2(std::is_sorted(corrected.begin(), corrected.end()), qPrintable(QString::fromUtf8(o.out)));
    QCOMPARE(!std::is_sorted(uncorrected.begin(), uncorrected.end()), reorders);

    // The report says what ranks its rows and gives both THDs.
    const Outcome text = run(QStringList{"--correct"} + design);
    QCOMPARE(text.exitCode, 0);
    QVERIFY2(text.out.contains("ranked by the output's THD of each row's table corrected for this stage"),
             text.out.constData());
    QVERIFY(text.out.contains(" THD % uncorrected THD % "));
}

void TestCorrectCli::refusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("named");
    QTest::newRow("with --validity") << QStringList{"--validity", "--correct"} << "--correct";
    QTest::newRow("with --info") << QStringList{"--info", "--correct"} << "--correct";
    QTest::newRow("with --sweep") << QStringList{"--sweep", "3:9", "--correct"} << "--correct";
    QTest::newRow("stage option without --correct") << QStringList{"--listing", "--load", "5"} << "--load";
    QTest::newRow("load out of range") << QStringList{"--correct", "--load", "1e12"} << "--load";
    QTest::newRow("dead time beyond a quarter period")
        << QStringList{"--correct", "--dead-time", "1e-3"} << "--dead-time must be at most a quarter";
    QTest::newRow("no span to correct") << QStringList{"--correct", "--atr", "3596", "--dcr", "3596"}
                                        << "cannot correct the table";
}

void TestCorrectCli::refusals()
{
    QFETCH(QStringList, args);
    QFETCH(QString, named);
    const Outcome o = run(args);
    QCOMPARE(o.exitCode, 2);
    QVERIFY(o.out.isEmpty());
    QCOMPARE(o.err.count('\n'), 1);
    QVERIFY2(o.err.contains(named.toUtf8()), o.err.constData());
}

QTEST_GUILESS_MAIN(TestCorrectCli)
#include "tst_correctcli.moc"
