// The STM8 example firmware (examples/stm8/player.c) playing headers made by the built
// vantrel-gen: compiled by sdcc, run in ucsim, and judged from what the simulator saw the
// program do. Every compare write, polarity pin write, timer start, software update and
// update-handler entry is recorded with its cycle count; from that record alone the test
// rebuilds what the timer plays in each PWM period (the preload rule of the chip, which
// ucsim does not simulate) and where the polarity flips, and measures the PWM and sine
// frequencies. Copies of the firmware with a known fault must fail the same checks.

#include "tests/filefixture.h"
#include "tests/cli/genprocess.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <numeric>

using fixture::Outcome;
using fixture::runGenerator;
using fixture::runProgram;

namespace {

// The firmware sets its clock to the undivided 16 MHz RC oscillator; ucsim's cycle counts
// are cycles of that clock.
constexpr qint64 masterHz = 16000000;

// What the simulator records, and the values the record carries for each kind.
enum class Kind {
    Entry = 1,   // the update handler's first instruction is fetched
    CompareHigh, // TIM1_CCR1H written (value: CCR1H)
    CompareLow,  // TIM1_CCR1L written (value: CCR1H * 256 + CCR1L, the pair now preloaded)
    Pin,         // PD_ODR written (value: PD_ODR)
    EventGen,    // TIM1_EGR written: the firmware writes only UG there
    Control,     // TIM1_CR1 written (value: TIM1_CR1)
    Return,      // the handler's IRET is fetched
};

struct Event {
    qint64 cycle = 0;
    Kind kind = Kind::Entry;
    int value = 0;
};

// What the header tells the firmware.
struct Header {
    int atrhl = -1;
    int base = -1;
    int steps = -1;
    int length = -1;
    // The timing: the period's ticks, K, the counter clock, and f_pwm and f_sine as fractions.
    qint64 periodTicks = -1;
    qint64 hold = -1;
    qint64 counterHz = -1;
    qint64 pwmNum = -1, pwmDen = -1;
    qint64 sineNum = -1, sineDen = -1;
    QList<int> entries;
};

Header parseHeader(const QByteArray &text)
{
    Header h;
    auto macro = [&](const char *name) {
        const QRegularExpression re(QStringLiteral("#define DCRHL_TABLE_%1 (\\d+)\\r?\\n").arg(QLatin1String(name)));
        const QRegularExpressionMatch m = re.match(QString::fromLatin1(text));
        return m.hasMatch() ? m.captured(1).toLongLong() : -1;
    };
    h.atrhl = int(macro("ATRHL"));
    h.base = int(macro("BASE"));
    h.steps = int(macro("STEPS"));
    h.length = int(macro("LENGTH"));
    h.periodTicks = macro("PERIOD_TICKS");
    h.hold = macro("HOLD");
    h.counterHz = macro("COUNTER_HZ");
    h.pwmNum = macro("PWM_HZ_NUM");
    h.pwmDen = macro("PWM_HZ_DEN");
    h.sineNum = macro("SINE_HZ_NUM");
    h.sineDen = macro("SINE_HZ_DEN");
    // The array's definition, not the extern "C" block around it.
    const qsizetype definition = text.indexOf("] = {");
    const qsizetype open = definition < 0 ? -1 : definition + 4;
    const qsizetype close = text.indexOf('}', open);
    if (open >= 0 && close > open)
        for (const QByteArray &value : text.mid(open + 1, close - open - 1).split(','))
            if (!value.trimmed().isEmpty())
                h.entries << value.trimmed().toInt();
    return h;
}

// The handler's addresses in the built image, from sdcc's relocated listing: its first and
// second instruction and its IRET.
struct Handler {
    QString first, second, iret;
};

Handler parseHandler(const QByteArray &listing)
{
    Handler h;
    bool inside = false;
    static const QRegularExpression instruction(QStringLiteral("^\\s+([0-9A-F]{6}) [0-9A-F]{2} .*\\[\\s*\\d+\\]"));
    for (const QByteArray &line : listing.split('\n')) {
        if (line.contains(" _tim1_update:")) {
            inside = true;
            continue;
        }
        if (!inside)
            continue;
        const QRegularExpressionMatch m = instruction.match(QString::fromLatin1(line));
        if (!m.hasMatch())
            continue;
        const QString address = QStringLiteral("0x") + m.captured(1);
        if (h.first.isEmpty())
            h.first = address;
        else if (h.second.isEmpty())
            h.second = address;
        if (line.contains("\tiret")) {
            h.iret = address;
            break;
        }
    }
    return h;
}

struct Run {
    QList<Event> events;
    qint64 cyclesInHandlers = -1; // ucsim's own account of the time spent in interrupts
    QString failure;              // why the run did not give a record
};

// Runs the image in ucsim until the handler has been entered `entries` times; every
// breakpoint but the last prints the cycle count and a tagged value and goes on.
Run simulate(const QString &dir, const Handler &handler, int entries)
{
    auto record = [](Kind kind, const QString &value) {
        return QStringLiteral("timer get c;expr 0x%1+%2;run\n").arg(int(kind) << 16, 0, 16).arg(value);
    };
    QString commands = QStringLiteral("timer add c\n");
    struct Watch {
        QString where;
        Kind kind;
        QString value;
    };
    const QList<Watch> watches{
        {handler.first, Kind::Entry, "0"},
        {"rom w 0x5265", Kind::CompareHigh, "rom[0x5265]"},
        {"rom w 0x5266", Kind::CompareLow, "rom[0x5265]*256+rom[0x5266]"},
        {"rom w 0x500f", Kind::Pin, "rom[0x500f]"},
        {"rom w 0x5257", Kind::EventGen, "0"},
        {"rom w 0x5250", Kind::Control, "rom[0x5250]"},
        {handler.iret, Kind::Return, "0"},
    };
    for (qsizetype i = 0; i < watches.size(); ++i)
        commands += QStringLiteral("break %1\ncommands %2 ").arg(watches[i].where).arg(i + 1)
            + record(watches[i].kind, watches[i].value);
    // The stop: a breakpoint without a script, on the handler's second instruction.
    commands += QStringLiteral("break %1 %2\nrun\nstate\nquit\n").arg(handler.second).arg(entries);

    Run run;
    QProcess sim;
    sim.setWorkingDirectory(dir);
    sim.setProcessChannelMode(QProcess::MergedChannels);
    sim.start(QStringLiteral("sstm8"), {"-t", "STM8S208", "-X", "16M", "-b", "player.ihx"});
    if (!sim.waitForStarted()) {
        run.failure = QStringLiteral("sstm8 did not start");
        return run;
    }
    sim.write(commands.toLatin1());
    sim.closeWriteChannel();
    if (!sim.waitForFinished(60000)) {
        sim.kill();
        sim.waitForFinished();
        run.failure = QStringLiteral("sstm8 did not reach %1 handler entries within a minute").arg(entries);
        return run;
    }
    const QList<QByteArray> lines = sim.readAll().split('\n');
    static const QRegularExpression clks(QStringLiteral("\\((\\d+) clks\\)$"));
    static const QRegularExpression isr(QStringLiteral("^Time in isr = .*\\((\\d+) clks\\)"));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = QString::fromLatin1(lines[i]).trimmed();
        if (line.startsWith(QLatin1String("Error")))
            run.failure = QStringLiteral("sstm8: ") + line;
        if (const QRegularExpressionMatch m = isr.match(line); m.hasMatch())
            run.cyclesInHandlers = m.captured(1).toLongLong();
        if (!line.startsWith(QLatin1String("timer #")))
            continue;
        const QRegularExpressionMatch m = clks.match(line);
        bool ok = false;
        const int tagged = i + 1 < lines.size() ? lines[i + 1].trimmed().toInt(&ok) : 0;
        if (!m.hasMatch() || !ok) {
            run.failure = QStringLiteral("unreadable record at: ") + line;
            return run;
        }
        run.events << Event{m.captured(1).toLongLong(), Kind(tagged >> 16), tagged & 0xFFFF};
    }
    const qsizetype entered =
        std::count_if(run.events.cbegin(), run.events.cend(), [](const Event &e) { return e.kind == Kind::Entry; });
    if (entered != entries && run.failure.isEmpty())
        run.failure = QStringLiteral("the run ended after %1 of %2 handler entries").arg(entered).arg(entries);
    return run;
}

// One firmware build and its simulation.
struct Setting {
    Header header;
    int hold = 1;
    qint64 counterHz = 8000000;
};

struct Measured {
    QStringList entryFaults; // a period plays another value than the header's entry
    QStringList flipFaults;  // the polarity changes elsewhere than where entry 0 starts
    QStringList timeFaults;  // the periods are not evenly spaced, or the frequencies are off
    qint64 periodCycles = 0;
    qint64 sinePeriods = 0;             // PWM periods from one flip to the one after the next
    int handlerMin = 0, handlerMax = 0; // cycles from the handler's entry to its IRET
    double pwmHz = 0, sineHz = 0;
};

// Judges the record against the header: what each period plays, where the polarity flips,
// how long the periods and the sine wave are.
Measured judge(const QList<Event> &events, const Setting &s)
{
    Measured r;
    const Header &h = s.header;
    const qint64 ticks = 4096 - h.atrhl;

    // The chip's compare unit with preload: a write goes into the preload register, an
    // update event (UG or the counter's overflow) moves it into the active register, and a
    // period plays the active register as it is at the period's start. Period 0 starts
    // when the counter is enabled, period i at the update the handler's i-th entry answers.
    int preload = 0, active = 0;
    bool started = false;
    int pin = -1; // the polarity pin's level as last written
    QList<qint64> entries;
    QList<int> played;
    QList<int> flipPeriods;
    QList<qint64> flipCycles;
    qint64 lastEntry = -1;
    for (const Event &e : events) {
        switch (e.kind) {
        case Kind::CompareLow:
            preload = e.value;
            break;
        case Kind::EventGen:
            active = preload;
            break;
        case Kind::Control:
            if ((e.value & 0x01) && !started) {
                started = true;
                played << active;
                if (pin != 1)
                    r.flipFaults << QStringLiteral("the polarity pin is %1 when the first half wave starts").arg(pin);
            }
            break;
        case Kind::Entry:
            if (!started)
                break; // it answers the software update
            active = preload;
            played << active;
            entries << e.cycle;
            lastEntry = e.cycle;
            break;
        case Kind::Return:
            if (lastEntry >= 0) {
                const int spent = int(e.cycle - lastEntry);
                r.handlerMin = r.handlerMin ? qMin(r.handlerMin, spent) : spent;
                r.handlerMax = qMax(r.handlerMax, spent);
            }
            break;
        case Kind::Pin: {
            const int level = e.value & 0x01;
            if (started) {
                if (level == pin)
                    r.flipFaults << QStringLiteral("the polarity pin was written without a change in period %1")
                                        .arg(entries.size());
                flipPeriods << int(entries.size());
                flipCycles << e.cycle;
            }
            pin = level;
            break;
        }
        case Kind::CompareHigh:
            break;
        }
    }
    if (!started || entries.size() < 3) {
        r.timeFaults << QStringLiteral("the timer ran %1 periods").arg(entries.size());
        return r;
    }

    // Every period plays the header's entry (p / K) mod STEPS, and no compare value
    // reaches the period's length, where the output would stay active the whole period.
    const qsizetype periodsPerHalf = qsizetype(h.steps) * s.hold;
    for (qsizetype p = 0; p < played.size() && r.entryFaults.size() < 5; ++p) {
        const int entry = int((p / s.hold) % h.steps);
        const int expected = h.entries.value(entry) + h.base - h.atrhl;
        if (played[p] != expected)
            r.entryFaults << QStringLiteral("period %1 plays compare %2, entry %3 is %4")
                                 .arg(p)
                                 .arg(played[p])
                                 .arg(entry)
                                 .arg(expected);
        else if (played[p] >= ticks)
            r.entryFaults << QStringLiteral("period %1 plays compare %2 of %3 ticks: a full pulse")
                                 .arg(p)
                                 .arg(played[p])
                                 .arg(ticks);
    }

    // The polarity flips in the handler of the update where entry 0 starts again, at
    // m STEPS K periods, and nowhere else; its level alternates, high in even half waves.
    const qsizetype lastPeriod = entries.size() - 1; // the run stops inside the last handler
    QList<int> expectedFlips;
    for (qsizetype p = periodsPerHalf; p <= lastPeriod; p += periodsPerHalf)
        expectedFlips << int(p);
    if (flipPeriods != expectedFlips) {
        QStringList seen, wanted;
        for (int p : flipPeriods)
            seen << QString::number(p);
        for (int p : expectedFlips)
            wanted << QString::number(p);
        r.flipFaults << QStringLiteral("flips in periods %1, entry 0 starts in periods %2")
                            .arg(seen.join(u' '), wanted.join(u' '));
    }

    // The PWM period. The handler is entered up to one cycle after the update (ucsim takes
    // an interrupt between instructions, and the idle loop's jump takes two cycles), so
    // each entry must lie within one cycle of the line through the first and the last;
    // over n periods that bounds the mean period to 2/n cycles, and the period is a whole
    // number of cycles, as the timer counts whole clock cycles.
    const qsizetype n = entries.size() - 1;
    const qint64 span = entries.last() - entries.first();
    r.periodCycles = (span + n / 2) / n;
    qint64 worst = 0;
    for (qsizetype i = 0; i < entries.size(); ++i)
        worst = qMax(worst, qAbs(entries[i] - entries.first() - i * r.periodCycles));
    if (worst > 1)
        r.timeFaults << QStringLiteral("the handler entries stray %1 cycles from a period of %2 cycles")
                            .arg(worst)
                            .arg(r.periodCycles);
    r.pwmHz = double(masterHz) / double(r.periodCycles);
    // The header's claim, NUM / DEN Hz, is what the chip plays.
    if (masterHz * h.pwmDen != h.pwmNum * r.periodCycles)
        r.timeFaults << QStringLiteral("f_pwm is 16 MHz / %1 cycles, the header says %2 / %3 Hz")
                            .arg(r.periodCycles)
                            .arg(h.pwmNum)
                            .arg(h.pwmDen);
    // f_pwm = f_counter / (4096 - ATRHL), compared as fractions.
    if (masterHz * ticks != s.counterHz * r.periodCycles)
        r.timeFaults << QStringLiteral("a period is %1 cycles of 16 MHz, %2 ticks of %3 Hz are %4")
                            .arg(r.periodCycles)
                            .arg(ticks)
                            .arg(s.counterHz)
                            .arg(double(masterHz) * double(ticks) / double(s.counterHz));

    // The sine period: from one flip to the one after the next, counted in the PWM periods
    // between the handlers that flip, and in cycles as a check of that count.
    if (flipPeriods.size() >= 3) {
        r.sinePeriods = flipPeriods[2] - flipPeriods[0];
        const qint64 cycles = flipCycles[2] - flipCycles[0];
        if (qAbs(cycles - r.sinePeriods * r.periodCycles) > 1)
            r.timeFaults << QStringLiteral("%1 cycles from flip to flip for %2 periods of %3 cycles")
                                .arg(cycles)
                                .arg(r.sinePeriods)
                                .arg(r.periodCycles);
        r.sineHz = double(masterHz) / double(r.periodCycles * r.sinePeriods);
        if (masterHz * h.sineDen != h.sineNum * r.periodCycles * r.sinePeriods)
            r.timeFaults << QStringLiteral("f_sine is 16 MHz / (%1 cycles %2 periods), the header says %3 / %4 Hz")
                                .arg(r.periodCycles)
                                .arg(r.sinePeriods)
                                .arg(h.sineNum)
                                .arg(h.sineDen);
        // f_sine = f_counter / ((4096 - ATRHL) K 2 STEPS), compared as fractions.
        if (masterHz * ticks * s.hold * 2 * h.steps != s.counterHz * r.periodCycles * r.sinePeriods)
            r.timeFaults << QStringLiteral("a sine period is %1 PWM periods, K 2 STEPS are %2")
                                .arg(r.sinePeriods)
                                .arg(2 * periodsPerHalf);
    } else {
        r.timeFaults << QStringLiteral("%1 flips: no sine period to measure").arg(flipPeriods.size());
    }
    return r;
}

bool near(double measured, double claimed)
{
    return std::fabs(measured - claimed) <= 1e-11 * std::fabs(measured);
}

QString sourceDir()
{
    return QStringLiteral(EXAMPLE_DIR);
}

struct Built {
    Setting setting;
    QString failure;
    QByteArray compilerSaid;
    Handler handler;
};

// Writes the header, builds the firmware (its source text given) with sdcc for the
// simulator and finds the handler in the image.
Built build(const QString &dir, const QStringList &tableArgs, int hold, qint64 counterHz, const QByteArray &source)
{
    Built b;
    const Outcome header = runGenerator(
        tableArgs
        + QStringList{"--c-header", "--hold", QString::number(hold), "--counter", QString::number(counterHz)});
    if (header.exitCode != 0) {
        b.failure = QStringLiteral("--c-header refused: ") + QString::fromUtf8(header.err);
        return b;
    }
    b.setting = {parseHeader(header.out), hold, counterHz};
    const Header &h = b.setting.header;
    if (h.atrhl < 0 || h.base < 0 || h.steps < 1 || h.length != h.steps + 1 || h.entries.size() != h.length) {
        b.failure = QStringLiteral("the header does not read as expected:\n") + QString::fromLatin1(header.out);
        return b;
    }
    // The timing the firmware takes from the header, against the timer's definition: a period
    // is 4096 - ATRHL ticks, f_pwm = f_counter / ticks, f_sine = f_pwm / (K 2 STEPS), both in
    // lowest terms.
    const qint64 ticks = 4096 - h.atrhl;
    const qint64 sineTicks = ticks * hold * 2 * h.steps;
    if (h.periodTicks != ticks || h.hold != hold || h.counterHz != counterHz || h.pwmNum * ticks != counterHz * h.pwmDen
        || std::gcd(h.pwmNum, h.pwmDen) != 1 || h.sineNum * sineTicks != counterHz * h.sineDen
        || std::gcd(h.sineNum, h.sineDen) != 1) {
        b.failure = QStringLiteral("the header's timing is not the timer's (%1 ticks, K %2, %3 Hz):\n")
                        .arg(ticks)
                        .arg(hold)
                        .arg(counterHz)
            + QString::fromLatin1(header.out.left(header.out.indexOf("#ifdef __cplusplus")));
        return b;
    }
    if (!fixture::writeBytes(dir + "/table.h", header.out) || !fixture::writeBytes(dir + "/player.c", source)) {
        b.failure = QStringLiteral("cannot write into ") + dir;
        return b;
    }
    // The hold and the counter clock come from the header alone.
    const Outcome sdcc =
        runProgram(QStringLiteral("sdcc"), {"-mstm8", "--std-c11", "-DSIMULATION", "-I.", "player.c"}, dir);
    b.compilerSaid = sdcc.out + sdcc.err;
    if (sdcc.exitCode != 0) {
        b.failure = QStringLiteral("sdcc failed:\n") + QString::fromLocal8Bit(b.compilerSaid);
        return b;
    }
    b.handler = parseHandler(fixture::fileBytes(dir + "/player.rst"));
    if (b.handler.first.isEmpty() || b.handler.second.isEmpty() || b.handler.iret.isEmpty())
        b.failure = QStringLiteral("the update handler is not in player.rst");
    return b;
}

// Enough periods for the flips at 1, 2 and 3 half waves and the handler after the last.
int entriesFor(const Setting &s)
{
    return 3 * s.header.steps * s.hold + 2;
}

QStringList args(std::initializer_list<const char *> list)
{
    QStringList l;
    for (const char *a : list)
        l << QString::fromLatin1(a);
    return l;
}

} // namespace

class TestStm8Player : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void playsTheHeader_data();
    void playsTheHeader();
    void catchesFaults_data();
    void catchesFaults();

private:
    QByteArray source;
};

void TestStm8Player::initTestCase()
{
    for (const char *program : {"sdcc", "sstm8"})
        if (QStandardPaths::findExecutable(QLatin1String(program)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is missing; scripts/deps --test installs it").arg(program)));
    source = fixture::fileBytes(sourceDir() + "/player.c");
    QVERIFY2(source != "<unreadable>", "examples/stm8/player.c cannot be read");
}

void TestStm8Player::playsTheHeader_data()
{
    // The frequency design whose first row gives the table; empty: the table's arguments.
    QTest::addColumn<QStringList>("design");
    QTest::addColumn<QStringList>("tableArgs");
    QTest::addColumn<int>("hold");
    QTest::addColumn<qint64>("counterHz");

    const QStringList none;
    QTest::newRow("--design 50 (the default budget), first row")
        << args({"--design", "50"}) << none << 1 << qint64(8000000);
    QTest::newRow("--design 50 --pwm-max 200000, first row")
        << args({"--design", "50", "--pwm-max", "200000"}) << none << 1 << qint64(8000000);
    QTest::newRow("defaults: ATRHL 0, N 21, words") << none << none << 1 << qint64(8000000);
    QTest::newRow("bytes: ATRHL 0xF00, N 41, K 2")
        << none << args({"--atr", "0xF00", "--samples", "41"}) << 2 << qint64(8000000);
    QTest::newRow("plain words 0x800..0xE00, N 101, K 3, 16 MHz")
        << none << args({"--plain", "--atr", "0x800", "--dcr", "0xE00", "--samples", "101"}) << 3 << qint64(16000000);
}

void TestStm8Player::playsTheHeader()
{
    QFETCH(QStringList, design);
    QFETCH(QStringList, tableArgs);
    QFETCH(int, hold);
    QFETCH(qint64, counterHz);

    double designSine = 0;
    double designPpm = 0;
    if (!design.isEmpty()) {
        // The first row of the frequency design (README.md of the example gives the cycles
        // the update handler needs, which --pwm-max can keep the design to).
        const Outcome found = runGenerator(design + QStringList{"--count", "1", "--json"});
        QCOMPARE(found.exitCode, 0);
        const QJsonObject row = QJsonDocument::fromJson(found.out).array().at(0).toObject();
        QVERIFY2(row.contains("atr") && row.contains("samples") && row.contains("sine_frequency")
                     && row.contains("error_ppm"),
                 found.out.constData());
        tableArgs = QStringList{"--atr", QString::number(row["atr"].toInt()), "--samples",
                                QString::number(row["samples"].toInt())};
        designSine = row["sine_frequency"].toDouble();
        designPpm = row["error_ppm"].toDouble();
    }

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Built built = build(dir.path(), tableArgs, hold, counterHz, source);
    QVERIFY2(built.failure.isEmpty(), qPrintable(built.failure));
    QVERIFY2(built.compilerSaid.trimmed().isEmpty(), built.compilerSaid.constData()); // no warnings

    const Run run = simulate(dir.path(), built.handler, entriesFor(built.setting));
    QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
    const Measured m = judge(run.events, built.setting);
    QVERIFY2(m.entryFaults.isEmpty(), qPrintable(m.entryFaults.join(u'\n')));
    QVERIFY2(m.flipFaults.isEmpty(), qPrintable(m.flipFaults.join(u'\n')));
    QVERIFY2(m.timeFaults.isEmpty(), qPrintable(m.timeFaults.join(u'\n')));

    // The program's own claim for these inputs.
    const Outcome analysis = runGenerator(tableArgs
                                          + QStringList{"--analysis", "--json", "--hold", QString::number(hold),
                                                        "--counter", QString::number(counterHz)});
    QCOMPARE(analysis.exitCode, 0);
    const QJsonObject claim = QJsonDocument::fromJson(analysis.out).object();
    const double pwmClaim = claim["pwm_frequency"].toDouble();
    const double sineClaim = claim["sine_frequency"].toDouble();
    QVERIFY2(near(m.pwmHz, pwmClaim),
             qPrintable(QStringLiteral("measured f_pwm %1 Hz, --analysis says %2 Hz")
                            .arg(m.pwmHz, 0, 'g', 17)
                            .arg(pwmClaim, 0, 'g', 17)));
    QVERIFY2(near(m.sineHz, sineClaim),
             qPrintable(QStringLiteral("measured f_sine %1 Hz, --analysis says %2 Hz")
                            .arg(m.sineHz, 0, 'g', 17)
                            .arg(sineClaim, 0, 'g', 17)));
    if (!design.isEmpty()) {
        QVERIFY2(near(m.sineHz, designSine),
                 qPrintable(QStringLiteral("measured f_sine %1 Hz, --design says %2 Hz")
                                .arg(m.sineHz, 0, 'g', 17)
                                .arg(designSine, 0, 'g', 17)));
        // The error the design ranks by is the one the firmware plays, to the ppm and well
        // below it, and within the default tolerance of 100 ppm.
        const double target = design.at(1).toDouble();
        const double playedPpm = (m.sineHz - target) / target * 1e6;
        QVERIFY2(std::fabs(playedPpm - designPpm) <= 1e-6 && std::fabs(playedPpm) <= 100,
                 qPrintable(QStringLiteral("f_sine is played %1 ppm from %2 Hz, --design says %3 ppm")
                                .arg(playedPpm, 0, 'g', 12)
                                .arg(target)
                                .arg(designPpm, 0, 'g', 12)));
    }

    const qint64 entries = entriesFor(built.setting);
    qInfo("%s: %lld periods of %lld cycles, f_pwm %.6f Hz, f_sine %.9f Hz; handler %d to %d cycles from entry to "
          "IRET, %.1f cycles an update in interrupts by ucsim's count",
          qPrintable(tableArgs.isEmpty() ? QStringLiteral("defaults") : tableArgs.join(u' ')), entries, m.periodCycles,
          m.pwmHz, m.sineHz, m.handlerMin, m.handlerMax, double(run.cyclesInHandlers) / double(entries));
}

void TestStm8Player::catchesFaults_data()
{
    QTest::addColumn<QByteArray>("correct"); // a line of player.c
    QTest::addColumn<QByteArray>("faulty");  // what the faulty copy has instead
    QTest::addColumn<QString>("caughtBy");   // the check that must fail

    QTest::newRow("wraps at LENGTH") << QByteArray("if (++queued == TABLE_STEPS) {")
                                     << QByteArray("if (++queued == DCRHL_TABLE_LENGTH) {") << "entries";
    QTest::newRow("flips one period early") << QByteArray("            flip_at_update = 1;")
                                            << QByteArray("            PD_ODR ^= POLARITY_PIN;") << "flips";
    QTest::newRow("start-up drops UG's interrupt: the first entry is not queued")
        << QByteArray("    TIM1_EGR = TIM1_EGR_UG;\n")
        << QByteArray("    TIM1_EGR = TIM1_EGR_UG;\n    TIM1_SR1 = (uint8_t)~TIM1_SR1_UIF;\n") << "entries";
    QTest::newRow("leaves out the simulator's ARR compensation")
        << QByteArray("#define ARR_VALUE PERIOD_TICKS\n") << QByteArray("#define ARR_VALUE (PERIOD_TICKS - 1)\n")
        << "times";
}

// The checks above must see each of these faults; a byte table with K 2 shows them all.
void TestStm8Player::catchesFaults()
{
    QFETCH(QByteArray, correct);
    QFETCH(QByteArray, faulty);
    QFETCH(QString, caughtBy);

    QCOMPARE(source.count(correct), 1);
    QByteArray copy = source;
    copy.replace(correct, faulty);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Built built = build(dir.path(), args({"--atr", "0xF00", "--samples", "41"}), 2, 8000000, copy);
    QVERIFY2(built.failure.isEmpty(), qPrintable(built.failure));
    const Run run = simulate(dir.path(), built.handler, entriesFor(built.setting));
    QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
    const Measured m = judge(run.events, built.setting);
    const QStringList &faults = caughtBy == "entries" ? m.entryFaults
        : caughtBy == "flips"                         ? m.flipFaults
                                                      : m.timeFaults;
    QVERIFY2(!faults.isEmpty(),
             qPrintable(QStringLiteral("the %1 check passed a firmware that %2")
                            .arg(caughtBy, QString::fromLatin1(QTest::currentDataTag()))));
    qInfo("%s: %s", QTest::currentDataTag(), qPrintable(faults.first()));
}

QTEST_GUILESS_MAIN(TestStm8Player)
#include "tst_stm8player.moc"
