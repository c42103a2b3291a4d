#include "cli/optiontable.h"

#include "cli/argumenttext.h"
#include "cli/exits.h"
#include "cli/firmwareargs.h"
#include "cli/stageargs.h"
#include "core/defaults.h"
#include "core/numforms.h"
#include "core/registers.h"
#include "core/samplecount.h"
#include "output/cheader.h"
#include "files/filewriter.h"
#include "files/filenames.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>

#include <cstdio>
#include <cstdlib>

namespace vantrel::cli {

namespace {

constexpr Outputs kAnalysed = outputBit(Output::Analysis) | outputBit(Output::Sweep);
// The outputs of the PWM stage: they build their tables themselves, as the analysis does.
constexpr Outputs kStaged = outputBit(Output::Design) | outputBit(Output::Simulate);
// The outputs that show a frequency, and so take the counter clock and the hold.
constexpr Outputs kFrequencies = outputBit(Output::Info) | outputBit(Output::Analysis) | kStaged;

// A parameter of the PWM stage: SI units, a decimal with an optional exponent.
OptionRow stageRow(const char *name, const char *valueName, double defaultValue, const char *help, double above,
                   double atMost, const char *unit)
{
    return OptionRow{.names = {QLatin1String(name)},
                     .shown = stageOption(name),
                     .role = Role::Setting,
                     .kind = Kind::Real,
                     .valueName = QLatin1String(valueName),
                     .defaultText = plainDouble(defaultValue),
                     .help = QString::fromUtf8(help).arg(plainDouble(defaultValue)),
                     .outputs = kStaged,
                     .accepts = stageAccepts(name),
                     .mustBe = stageAccepts(name),
                     .real = {.above = above, .atMost = atMost, .exponent = true, .unit = unit}};
}

QString sweepCounts()
{
    return QStringLiteral("FROM:TO, odd counts with %1 <= FROM <= TO <= %2")
        .arg(SampleCount::kSmallestKept)
        .arg(int(SampleCount::kLargest));
}

std::vector<OptionRow> makeTable()
{
    namespace d = defaults;
    constexpr int largestCount = int(SampleCount::kLargest);
    const auto selector = [](const char *name, const char *help, Output output) {
        return OptionRow{.names = {QLatin1String(name)},
                         .shown = QStringLiteral("--") + QLatin1String(name),
                         .role = Role::Selector,
                         .help = QString::fromUtf8(help),
                         .selects = output};
    };
    return {
        {.names = {QStringLiteral("atr")},
         .shown = QStringLiteral("--atr"),
         .role = Role::Input,
         .kind = Kind::Whole,
         .valueName = QStringLiteral("N"),
         .defaultText = QString::number(d::kFrequencyRegister),
         .help = QStringLiteral("Frequency register ATRHL, the table's base: 0 to %1, decimal or 0x hex (default %2).")
                     .arg(registers::kFrequencyCeiling)
                     .arg(d::kFrequencyRegister),
         .outputs = kEveryOutput & ~outputBit(Output::Design),
         .notWith = QStringLiteral("--design chooses the frequency register itself; leave out %1"),
         .whole = {.low = 0, .high = registers::kFrequencyCeiling, .odd = false, .hex = true}},
        {.names = {QStringLiteral("dcr")},
         .shown = QStringLiteral("--dcr"),
         .role = Role::Input,
         .kind = Kind::Whole,
         .valueName = QStringLiteral("N"),
         .defaultText = QString::number(d::kDutyRegister),
         .help = QStringLiteral("Duty register DCRHL, the table's peak: ATRHL to %1, decimal or 0x hex (default %2).")
                     .arg(registers::kRegisterTop)
                     .arg(d::kDutyRegister),
         .whole = {.low = 0, .high = registers::kRegisterTop, .odd = false, .hex = true}},
        {.names = {QStringLiteral("samples")},
         .shown = QStringLiteral("--samples"),
         .role = Role::Input,
         .kind = Kind::Whole,
         .valueName = QStringLiteral("N"),
         .defaultText = QString::number(d::kSamples),
         .help = QStringLiteral("Sample count of the half sine: odd, %1 to %2 (default %3).")
                     .arg(SampleCount::kSmallestKept)
                     .arg(largestCount)
                     .arg(d::kSamples),
         .outputs = kEveryOutput & ~outputBit(Output::Sweep) & ~outputBit(Output::Design),
         .notWith = QStringLiteral("--sweep and --design choose the sample counts themselves; leave out %1"),
         .whole = {.low = SampleCount::kSmallestKept, .high = largestCount, .odd = true, .hex = false}},
        {.names = {QStringLiteral("period")},
         .shown = QStringLiteral("--period"),
         .role = Role::Input,
         .kind = Kind::Whole,
         .valueName = QStringLiteral("X"),
         .defaultText = QString::number(d::kPeriodLength),
         .help = QStringLiteral("X-axis period length: %1 to %2 (default %3).")
                     .arg(d::kPeriodMinimum)
                     .arg(d::kPeriodMaximum)
                     .arg(d::kPeriodLength),
         .whole = {.low = d::kPeriodMinimum, .high = d::kPeriodMaximum, .odd = false, .hex = false}},
        {.names = {QStringLiteral("start")},
         .shown = QStringLiteral("--start"),
         .role = Role::Input,
         .kind = Kind::Address,
         .valueName = QStringLiteral("A"),
         .defaultText = QString::number(d::kStartAddress),
         .help = QStringLiteral(
                     "Memory start address, decimal or 0x hex (default %1); every address shown must fit 32 bits.")
                     .arg(d::kStartAddress),
         .outputs = kEveryOutput & ~kAnalysed & ~kStaged,
         .accepts = QStringLiteral("a whole decimal number, or hexadecimal after 0x"),
         .once = QStringLiteral("give it once, as a whole decimal number or hexadecimal after 0x"),
         .notWith = QStringLiteral("%1 does not change the table; --analysis, --sweep, --design and --simulate do not "
                                   "take it")},
        {.names = {QStringLiteral("plain")},
         .shown = QStringLiteral("--plain"),
         .role = Role::Input,
         .help = QStringLiteral("Strict symmetry off, for the table and the output alike.")},
        selector("listing", "Print the data listing (the default).", Output::Listing),
        selector("asm", "Print the assembler source.", Output::Source),
        selector("validity", "Print the validity percentage (picture 0.00).", Output::Validity),
        // "c" as the name refusals use and Makefiles type (-c, --c); "c-header" for --help.
        {.names = {QStringLiteral("c"), QStringLiteral("c-header")},
         .shown = QStringLiteral("--c"),
         .role = Role::Selector,
         .help = QStringLiteral("Print a C header holding the assembler source's values."),
         .selects = Output::CHeader},
        selector("csv", "Print the data listing as CSV.", Output::Csv),
        selector("info", "Print the window's figures and the plausibility check for the inputs.", Output::Info),
        {.names = {QStringLiteral("name")},
         .shown = QStringLiteral("--name"),
         .role = Role::Setting,
         .kind = Kind::Identifier,
         .valueName = QStringLiteral("IDENT"),
         .defaultText = QStringLiteral("dcrhl_table"),
         .help = QStringLiteral("Name of the C header's array, a C identifier (default dcrhl_table)."),
         .outputs = outputBit(Output::CHeader),
         .accepts = QStringLiteral("a C identifier"),
         .mustBe = QStringLiteral(
             "a C identifier (letters, digits and _, beginning with a letter) that is no C or C++ keyword")},
        {.names = {QStringLiteral("counter")},
         .shown = QStringLiteral("--counter"),
         .role = Role::Setting,
         .kind = Kind::Real,
         .valueName = QStringLiteral("HZ"),
         .defaultText = plainDouble(d::kCounterHz),
         .help = QStringLiteral("PWM counter frequency in Hz for the frequencies of --info, --analysis, --design and "
                                "--simulate (default %1).")
                     .arg(plainDouble(d::kCounterHz)),
         .outputs = kFrequencies,
         .accepts = QStringLiteral("a frequency in Hz"),
         .real = {.above = 0, .atMost = kHighestCounter, .exponent = false, .unit = "Hz"}},
        {.names = {QStringLiteral("hold")},
         .shown = QStringLiteral("--hold"),
         .role = Role::Setting,
         .kind = Kind::Whole,
         .valueName = QStringLiteral("K"),
         .defaultText = QString::number(d::kHold),
         .help = QStringLiteral("PWM periods each table entry is played for, %1 to %2 (default %3): "
                                "f_sine = f_pwm / (K 2(N - 1)).")
                     .arg(d::kHoldMinimum)
                     .arg(d::kHoldMaximum)
                     .arg(d::kHold),
         .outputs = kFrequencies,
         .whole = {.low = d::kHoldMinimum, .high = d::kHoldMaximum, .odd = false, .hex = false}},
        selector("analysis",
                 "Print the harmonic analysis of the table: A_1, THD, the largest harmonics. "
                 "The figures cover the table alone, not the PWM carrier or the filter.",
                 Output::Analysis),
        {.names = {QStringLiteral("sweep")},
         .shown = QStringLiteral("--sweep"),
         .role = Role::Selector,
         .kind = Kind::CountRange,
         .valueName = QStringLiteral("FROM:TO"),
         .help = QStringLiteral("Print \"count A_1 THD\" for every odd count FROM to TO (%1 to %2), "
                                "the other options as given.")
                     .arg(SampleCount::kSmallestKept)
                     .arg(largestCount),
         .selects = Output::Sweep,
         .accepts = sweepCounts(),
         .once = QStringLiteral("give one range FROM:TO")},
        {.names = {QStringLiteral("design")},
         .shown = QStringLiteral("--design"),
         .role = Role::Selector,
         .kind = Kind::Real,
         .valueName = QStringLiteral("F"),
         .help = QStringLiteral("Print the frequency registers and sample counts that give a sine of F Hz, ranked by "
                                "the THD of the output through the filter."),
         .selects = Output::Design,
         .accepts = QStringLiteral("a sine frequency in Hz"),
         .once = QStringLiteral("give one frequency"),
         .real = {.above = 0, .atMost = 1e9, .exponent = true, .unit = "Hz"}},
        {.names = {QStringLiteral("pwm-min")},
         .shown = QStringLiteral("--pwm-min"),
         .role = Role::Setting,
         .kind = Kind::Real,
         .valueName = QStringLiteral("HZ"),
         .defaultText = QStringLiteral("0"),
         .help = QStringLiteral("The lowest PWM frequency --design considers, in Hz (default 0)."),
         .outputs = outputBit(Output::Design),
         .accepts = QStringLiteral("a frequency in Hz"),
         .mustBe = QStringLiteral("a decimal number of Hz, 0 or above, at most 1e12 (an exponent allowed: 2e4 is "
                                  "20000)"),
         .real = {.above = -1, .atMost = 1e12, .exponent = true, .unit = "Hz"}},
        {.names = {QStringLiteral("pwm-max")},
         .shown = QStringLiteral("--pwm-max"),
         .role = Role::Setting,
         .kind = Kind::Real,
         .valueName = QStringLiteral("HZ"),
         .defaultText = QStringLiteral("1e12"), // above every PWM frequency: no limit
         .help = QStringLiteral("The highest PWM frequency --design considers, in Hz (default: no limit)."),
         .outputs = outputBit(Output::Design),
         .accepts = QStringLiteral("a frequency in Hz"),
         .real = {.above = 0, .atMost = 1e12, .exponent = true, .unit = "Hz"}},
        {.names = {QStringLiteral("tolerance")},
         .shown = QStringLiteral("--tolerance"),
         .role = Role::Setting,
         .kind = Kind::Real,
         .valueName = QStringLiteral("PPM"),
         .defaultText = plainDouble(d::kTolerancePpm),
         .help = QStringLiteral("The largest error of the sine frequency --design keeps, in ppm (default %1).")
                     .arg(plainDouble(d::kTolerancePpm)),
         .outputs = outputBit(Output::Design),
         .accepts = QStringLiteral("a number of ppm"),
         .mustBe = QStringLiteral("a decimal number of ppm, 0 or above, at most 1000000"),
         .real = {.above = -1, .atMost = 1e6, .exponent = true, .unit = "ppm"}},
        {.names = {QStringLiteral("count")},
         .shown = QStringLiteral("--count"),
         .role = Role::Setting,
         .kind = Kind::Whole,
         .valueName = QStringLiteral("C"),
         .defaultText = QString::number(d::kDesignRows),
         .help = QStringLiteral("The rows --design prints (default %1).").arg(d::kDesignRows),
         .outputs = outputBit(Output::Design),
         .whole = {.low = 1, .high = 100000, .odd = false, .hex = false}},
        selector("simulate",
                 "Print the PWM stage's output through its filter in periodic steady state: RMS, fundamental, THD, "
                 "peak, harmonics and the carrier's sidebands.",
                 Output::Simulate),
        {.names = {QStringLiteral("target-rms")},
         .shown = QStringLiteral("--target-rms"),
         .role = Role::Setting,
         .kind = Kind::Real,
         .valueName = QStringLiteral("VOLTS"),
         .defaultText = QStringLiteral("0"),
         .help = QStringLiteral("With --simulate: take the DCRHL whose output RMS lies nearest to VOLTS."),
         .outputs = outputBit(Output::Simulate),
         .accepts = QStringLiteral("a number of volts"),
         .mustBe = QStringLiteral("a decimal number of volts, 0 or above, at most 1e12"),
         .real = {.above = -1, .atMost = 1e12, .exponent = true, .unit = "V"}},
        stageRow("bus", "V", d::kBusVolts, "The bus voltage in V (default %1).", 0, d::kStageVoltsMaximum, "V"),
        stageRow("turns", "n", d::kTurns, "The transformer's turns ratio, output side over bus side (default %1).", 0,
                 d::kTurnsMaximum, ""),
        stageRow("inductance", "H", d::kInductance, "The filter's series inductance in H (default %1).", 0,
                 d::kInductanceMaximum, "H"),
        stageRow("capacitance", "F", d::kCapacitance, "The filter's shunt capacitance in F (default %1).", 0,
                 d::kCapacitanceMaximum, "F"),
        stageRow("load", "OHM", d::kLoad, "The load resistance across the capacitance in ohm (default %1).", 0,
                 d::kResistanceMaximum, "ohm"),
        stageRow("winding", "OHM", d::kWinding,
                 "The resistance in series with the inductance (winding, switches) in ohm (default %1).", -1,
                 d::kResistanceMaximum, "ohm"),
        {.names = {QStringLiteral("json")},
         .shown = QStringLiteral("--json"),
         .role = Role::Setting,
         .help = QStringLiteral("With --analysis, --sweep, --design or --simulate: print JSON."),
         .outputs = kAnalysed | kStaged,
         .notWith = QStringLiteral("%1 goes with %2")},
        {.names = {QStringLiteral("o"), QStringLiteral("output")},
         .shown = QStringLiteral("-o"),
         .role = Role::Destination,
         .kind = Kind::File,
         .valueName = QStringLiteral("FILE"),
         .help = QStringLiteral("Save the text to FILE (text, then CR LF, GBK) instead of printing it."),
         .outputs = kEveryOutput & ~kAnalysed & ~kStaged,
         .accepts = QStringLiteral("a file name"),
         .once = QStringLiteral("give one file name"),
         // The report is for reading or for a pipe; -o saves what the window saves.
         .notWith = QStringLiteral("%1 saves the texts the window saves (GBK, CR LF); redirect the output of "
                                   "--analysis, --sweep, --design or --simulate instead")},
    };
}

QString wholeRangeText(const WholeRange &r)
{
    return QStringLiteral("%1 whole number from %2 to %3%4")
        .arg(r.odd ? QStringLiteral("an odd") : QStringLiteral("a"))
        .arg(r.low)
        .arg(r.high)
        .arg(r.hex ? QStringLiteral(" (decimal, or hexadecimal after 0x)") : QString());
}

QString acceptsText(const OptionRow &row)
{
    if (!row.accepts.isEmpty())
        return row.accepts;
    if (row.kind == Kind::Whole)
        return wholeRangeText(row.whole);
    if (row.kind == Kind::Real)
        return QStringLiteral("a decimal number%1")
            .arg(*row.real.unit ? QStringLiteral(" of ") + QLatin1String(row.real.unit) : QString());
    return QString();
}

QString mustBeText(const OptionRow &row)
{
    if (!row.mustBe.isEmpty())
        return row.mustBe;
    if (row.kind == Kind::Real)
        return QStringLiteral("a decimal number%1 above %2 and at most %3%4")
            .arg(*row.real.unit ? QStringLiteral(" of ") + QLatin1String(row.real.unit) : QString(),
                 plainDouble(row.real.above), plainDouble(row.real.atMost),
                 row.real.exponent ? QStringLiteral(" (an exponent allowed: 2e-3 is 0.002)") : QString());
    return acceptsText(row);
}

// "needs a value": a file name is asked for as such.
QString needsValueText(const OptionRow &row)
{
    if (row.kind == Kind::File)
        return row.shown + QStringLiteral(" needs a file name");
    return row.shown + QStringLiteral(" needs a value: ") + acceptsText(row);
}

QString onceText(const OptionRow &row)
{
    QString advice = row.once;
    if (advice.isEmpty())
        advice = row.role == Role::Input ? QStringLiteral("give it once, as ") + acceptsText(row)
                                         : QStringLiteral("give it once");
    return row.shown + QStringLiteral(" is given more than once; ") + advice;
}

QString notWithText(const OptionRow &row)
{
    const QString pattern =
        row.notWith.isEmpty() ? QStringLiteral("%1 applies to %2 only; give it with %2") : row.notWith;
    return QString(pattern)
        .replace(QLatin1String("%1"), row.shown)
        .replace(QLatin1String("%2"), shownOutputs(row.outputs, QStringLiteral(" or ")));
}

// The value of a Whole, Real or CountRange option is accepted, or the program ends here.
void acceptValue(const OptionRow &row, OptionValue &value)
{
    const QString &text = value.text;
    bool ok = false;
    if (row.kind == Kind::Whole) {
        const std::optional<long long> n = wholeArgument(text, false, row.whole.hex);
        ok = n && *n >= row.whole.low && *n <= row.whole.high && (!row.whole.odd || *n % 2 != 0);
        value.whole = n.value_or(0);
    } else if (row.kind == Kind::Real) {
        const std::optional<double> x = realArgument(text, row.real.above, row.real.atMost, row.real.exponent);
        ok = x.has_value();
        value.real = x.value_or(0);
    } else if (row.kind == Kind::CountRange) {
        const std::optional<SweepRange> r = parseSweepRange(text);
        ok = r.has_value();
        value.range = r.value_or(SweepRange{});
    } else if (row.kind == Kind::Identifier) {
        ok = isCArrayName(text);
    } else if (row.kind == Kind::File) {
        if (text.isEmpty())
            refuse(needsValueText(row));
        ok = true;
    } else {
        ok = true;
    }
    if (!ok)
        refuse(row.shown + QStringLiteral(" must be ") + mustBeText(row)
               + QStringLiteral(" (got %1)").arg(quotedForTerminal(text)));
}

} // namespace

const std::vector<OptionRow> &optionTable()
{
    static const std::vector<OptionRow> table = makeTable();
    return table;
}

QString shownOutputs(Outputs outputs, const QString &lastJoin)
{
    QStringList shown;
    for (const OptionRow &row : optionTable())
        if (row.selects && (outputs & outputBit(*row.selects)))
            shown << row.shown;
    const QString last = shown.isEmpty() ? QString() : shown.takeLast();
    return shown.isEmpty() ? last : shown.join(QStringLiteral(", ")) + lastJoin + last;
}

const OptionValue &Request::value(QStringView name) const
{
    const std::vector<OptionRow> &table = optionTable();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].names.first() == name)
            return values.at(i);
    std::fprintf(stderr, "vantrel-gen: no option %s in the table\n", name.toUtf8().constData());
    std::abort();
}

// The checks run in this order, each over the table in its order; of several faults the
// first check that finds one names it:
//  1. an option whose value is another option, then the parser's own: an unknown option, an
//     option without its value, a value for a flag;
//  2. --help, --version;
//  3. the whole-number values of the inputs;
//  4. arguments that are no option;
//  5. inputs and the destination given more than once;
//  6. more than one output chosen;
//  7. the duty register below the frequency register;
//  8. settings with a value: given more than once, or with an output that does not take them;
//  9. the settings' values;
// 10. the chosen output's own value;
// 11. any other option given with an output that does not take it;
// 12. the destination's name;
// 13. the address given with an output that does not take it (its range is checked once the
//     table shows which addresses the output holds).
Request readRequest(int argc, char **argv)
{
    const std::vector<OptionRow> &table = optionTable();
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Computes the half-sine table of PWM duty-register values and prints its data listing,\n"
                       "its assembler source or its validity percentage, exactly as the Vantrel window does;\n"
                       "for firmware builds also a C header, CSV, or the window's figures for the inputs;\n"
                       "or how pure a sine the table plays (--analysis, --sweep); the registers and count for\n"
                       "a sine frequency (--design); the PWM stage's output through its filter (--simulate).\n"
                       "Exit codes: 0 done, 1 the output could not be written, 2 the arguments were refused."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    std::vector<QCommandLineOption> options;
    options.reserve(table.size());
    for (const OptionRow &row : table) {
        // Without the default: a value that is missing must not read as the default (see 1.).
        options.emplace_back(row.names, row.help, row.valueName);
        parser.addOption(options.back());
    }
    const auto rowOf = [&](const QString &name) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < table.size(); ++i)
            if (table[i].names.contains(name))
                return i;
        return std::nullopt;
    };
    const auto given = [&](std::size_t i) { return parser.isSet(options[i]); };
    const auto givenTwice = [&](std::size_t i) { return parser.values(options[i]).size() > 1; };

    // 1. A value that is one of the options ("--samples --start -10"): the option before it
    // was given without its value, whatever the parser made of the arguments after it.
    QStringList knownNames = helpOption.names() + versionOption.names() + QStringList{QStringLiteral("help-all")};
    for (const OptionRow &row : table)
        knownNames += row.names;
    const auto isOption = [&](const QString &value) {
        if (value.startsWith(QLatin1String("--")))
            return knownNames.contains(value.mid(2).section(u'=', 0, 0));
        return value.size() == 2 && value.startsWith(u'-') && knownNames.contains(value.mid(1));
    };
    const QCoreApplication *app = QCoreApplication::instance();
    const bool parsed = parser.parse(app->arguments());
    for (std::size_t i = 0; i < table.size(); ++i)
        for (const QString &value : parser.values(options[i]))
            if (table[i].takesValue() && isOption(value))
                refuse(needsValueText(table[i]));
    if (!parsed) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            QStringList all;
            for (const OptionRow &row : table)
                all << row.shown;
            const QString shown =
                (unknown.first().size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + unknown.first();
            refuse(QStringLiteral("unknown option %1; the options are %2 (see --help)")
                       .arg(quotedForTerminal(shown), all.join(QStringLiteral(", "))));
        }
        // A value can be missing only after the last argument, so only the option found last.
        const QStringList found = parser.optionNames();
        if (const auto last = found.isEmpty() ? std::nullopt : rowOf(found.last()); last && table[*last].takesValue()) {
            qsizetype times = 0;
            for (const QString &name : found)
                times += table[*last].names.contains(name);
            if (parser.values(options[*last]).size() < times)
                refuse(needsValueText(table[*last]));
        }
        // Otherwise a flag was given a value: the parser names it as it was typed.
        static const QRegularExpression unexpected(QStringLiteral("\\AUnexpected value after '(-[^']*)'\\.\\z"));
        if (const auto m = unexpected.match(parser.errorText()); m.hasMatch())
            refuse(m.captured(1) + QStringLiteral(" takes no value"));
        refuse(parser.errorText());
    }
    // 2. --help lists --help-all; there are no Qt options worth listing, so both show the same.
    // Printed here rather than by the parser, which reports success even when standard
    // output is full or closed.
    if (parser.isSet(helpOption) || parser.isSet(QStringLiteral("help-all"))) {
        writeStdout(parser.helpText().toUtf8());
        std::exit(0);
    }
    if (parser.isSet(versionOption)) {
        writeStdout((app->applicationName() + u' ' + app->applicationVersion() + u'\n').toUtf8());
        std::exit(0);
    }

    Request request;
    request.values.resize(table.size());
    for (std::size_t i = 0; i < table.size(); ++i)
        request.values[i] =
            OptionValue{.given = given(i), .text = given(i) ? parser.value(options[i]) : table[i].defaultText};

    // 3.
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].role == Role::Input && table[i].kind == Kind::Whole)
            acceptValue(table[i], request.values[i]);
    // 4.
    if (!parser.positionalArguments().isEmpty())
        refuse(QStringLiteral("unexpected argument %1; vantrel-gen takes options only (see --help)")
                   .arg(quotedForTerminal(parser.positionalArguments().first())));
    // 5.
    for (std::size_t i = 0; i < table.size(); ++i)
        if ((table[i].role == Role::Input || table[i].role == Role::Destination) && table[i].takesValue()
            && givenTwice(i))
            refuse(onceText(table[i]));
    // 6.
    std::optional<std::size_t> chosen;
    QStringList selectors;
    int chosenCount = 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (!table[i].selects)
            continue;
        selectors << table[i].shown;
        if (given(i)) {
            chosen = i;
            ++chosenCount;
        }
    }
    if (chosenCount > 1)
        refuse(QStringLiteral("choose one of %1 and %2")
                   .arg(selectors.mid(0, selectors.size() - 1).join(QStringLiteral(", ")), selectors.last()));
    request.output = chosen ? *table[*chosen].selects : Output::Listing;
    const Outputs output = outputBit(request.output);
    // 7.
    if (request.whole(u"dcr") < request.whole(u"atr"))
        refuse(QStringLiteral("--dcr must not be below --atr (the duty register stays at or above the frequency "
                              "register; got --dcr %1 with --atr %2)")
                   .arg(request.whole(u"dcr"))
                   .arg(request.whole(u"atr")));
    // 8.
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].role != Role::Setting || !table[i].takesValue())
            continue;
        if (givenTwice(i))
            refuse(onceText(table[i]));
        if (given(i) && !(table[i].outputs & output))
            refuse(notWithText(table[i]));
    }
    // 9.
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].role == Role::Setting && table[i].takesValue())
            acceptValue(table[i], request.values[i]);
    // 10.
    if (chosen && table[*chosen].takesValue()) {
        if (givenTwice(*chosen))
            refuse(onceText(table[*chosen]));
        acceptValue(table[*chosen], request.values[*chosen]);
    }
    // 11.
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].kind != Kind::Address && given(i) && !(table[i].outputs & output))
            refuse(notWithText(table[i]));
    // 12.
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].role != Role::Destination || !given(i))
            continue;
        const QString &name = request.values[i].text;
        if (name.isEmpty())
            refuse(needsValueText(table[i]));
        const QStringList &names = table[i].names;
        const auto typed = [](const QString &n) { return (n.size() == 1 ? "-" : "--") + n.toUtf8(); };
        request.file = rawOptionValue(argc, argv, name, typed(names.first()), typed(names.last()));
        if (!nameRoundTrips(*request.file))
            refuse(QStringLiteral("%1: the file name %2 is not valid UTF-8, the system's file-name encoding; "
                                  "vantrel-gen writes only a name it can keep byte for byte")
                       .arg(table[i].shown, quotedForTerminal(*request.file)));
    }
    // 13.
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].kind == Kind::Address && given(i) && !(table[i].outputs & output))
            refuse(notWithText(table[i]));
    return request;
}

} // namespace vantrel::cli
