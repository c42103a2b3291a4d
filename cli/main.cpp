// vantrel-gen: the sample table's listing, assembler source or validity percentage from
// the command line, byte for byte as the window produces and saves them; for firmware
// builds the same table as a C header or CSV, and the window's figures for the inputs; and
// how pure a sine the table plays (--analysis, --sweep), for choosing the sample count.
//
// Exit codes: 0 done, 1 the output could not be written, 2 the arguments were refused.
// Every refusal is one line on stderr that names the option and what it accepts; nothing
// is written before all arguments have been accepted.

#include "cli/argumenttext.h"
#include "output/asmsource.h"
#include "core/checks.h"
#include "output/cheader.h"
#include "output/csvlisting.h"
#include "output/filewriter.h"
#include "output/filenames.h"
#include "output/processguard.h"
#include "output/systemtext.h"
#include "cli/firmwareargs.h"
#include "output/infosheet.h"
#include "output/harmonicsreport.h"
#include "output/listing.h"
#include "core/numforms.h"
#include "core/registers.h"
#include "core/samplecount.h"
#include "core/sampletable.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHash>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <optional>

#include <unistd.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#ifndef VANTREL_VERSION
#error "VANTREL_VERSION must be defined by the build"
#endif

using namespace vantrel;

namespace {

constexpr int exitWriteFailed = 1;
constexpr int exitBadArguments = 2;

constexpr double lowestLong = -2147483648.0;
constexpr double highestLong = 2147483647.0;

[[noreturn]] void quit(int code, const QString &message)
{
    const QByteArray line = "vantrel-gen: " + terminalBytes(cli::safeForTerminal(message)) + '\n';
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
    std::fflush(stderr);
    std::exit(code);
}

// A line on stderr that does not stop the run.
void warn(const QString &message)
{
    if (message.isEmpty())
        return;
    const QByteArray line = "vantrel-gen: " + terminalBytes(message) + '\n';
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
    std::fflush(stderr);
}

[[noreturn]] void refuse(const QString &message)
{
    quit(exitBadArguments, message);
}

// Escaped: the value is the user's, and none of its control characters may reach the terminal.
QString quoted(const QString &text)
{
    return cli::quotedForTerminal(text);
}

struct Bounded {
    QCommandLineOption option;
    QString name; // as the user types it
    int low;
    int high;
    bool odd;
    bool hex = false; // also "0x" and hexadecimal digits

    QString range() const
    {
        return QStringLiteral("%1 whole number from %2 to %3%4")
            .arg(odd ? QStringLiteral("an odd") : QStringLiteral("a"))
            .arg(low)
            .arg(high)
            .arg(hex ? QStringLiteral(" (decimal, or hexadecimal after 0x)") : QString());
    }
    QString accepted() const { return name + QStringLiteral(" must be ") + range(); }
};

// The option's value, or its default when it is not given; refuses anything else.
int readBounded(const QCommandLineParser &parser, const Bounded &b)
{
    const QString text = parser.value(b.option);
    const std::optional<long long> value = cli::wholeArgument(text, false, b.hex);
    if (!value || *value < b.low || *value > b.high || (b.odd && *value % 2 == 0))
        refuse(b.accepted() + QStringLiteral(" (got %1)").arg(quoted(text)));
    return int(*value);
}

void writeStdout(const QByteArray &bytes)
{
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY); // the text carries its own CR LF
#endif
    errno = 0;
    const std::size_t written = std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
    if (written != std::size_t(bytes.size()) || std::fflush(stdout) != 0) {
        const int error = errno;
        quit(exitWriteFailed,
             QStringLiteral("cannot write to standard output: %1").arg(errorText(error ? error : EIO)));
    }
}

enum class Mode { Listing, Source, Validity, CHeader, Csv, Info, Analysis, Sweep };

// Everything the arguments ask for, accepted: what is produced and from what.
struct Request {
    Mode mode;
    TableInputs table;
    QString startText; // checked once the table shows which addresses the output holds
    QString arrayName;
    double counterHz;
    std::optional<SweepRange> sweepRange;
    bool json;
    std::optional<QByteArray> file; // the name's bytes as given; "-" is standard output
};

// An option that needs a value and ends the arguments, or a value given to an option
// that takes none: what makes QCommandLineParser fail when no option is unknown. Its
// error text says which, but in English prose meant for people, so the arguments are
// read again here the way the parser reads them; of several faults the parser reports
// the last, and so does this.
struct ValueFault {
    QString option; // as typed, without its value
    bool missing;
};

std::optional<ValueFault> findValueFault(const QStringList &arguments, const QHash<QString, bool> &takesValue)
{
    std::optional<ValueFault> fault;
    // The option the argument names: with a value it takes the rest of the argument after
    // '=', or the next argument; without one it must have no '='.
    const auto check = [&](const QString &name, const QString &argument, qsizetype &next) {
        const auto known = takesValue.constFind(name);
        if (known == takesValue.constEnd())
            return;
        const qsizetype assign = argument.indexOf(u'=');
        if (!*known) {
            if (assign >= 0)
                fault = ValueFault{argument.left(assign), false};
        } else if (assign < 0) {
            if (next + 1 >= arguments.size())
                fault = ValueFault{argument, true};
            ++next;
        }
    };
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--"))
            break;
        if (argument.startsWith(QLatin1String("--"))) {
            check(argument.mid(2).section(u'=', 0, 0), argument, i);
        } else if (argument.startsWith(u'-') && argument.size() > 1) {
            // Short options run together: the first one that takes a value takes the rest
            // of the argument ("-oFILE", "-o=FILE") or, when nothing is left, the next one.
            QString name;
            bool valueFound = false;
            for (qsizetype pos = 1; pos < argument.size(); ++pos) {
                name = argument.mid(pos, 1);
                const auto known = takesValue.constFind(name);
                if (known == takesValue.constEnd())
                    continue;
                if (*known) {
                    valueFound = pos + 1 < argument.size();
                    break;
                }
                if (pos + 1 < argument.size() && argument.at(pos + 1) == u'=')
                    break;
            }
            if (!valueFound)
                check(name, argument, i);
        }
    }
    return fault;
}

// Reads and checks the arguments; refuses (exit code 2) anything it does not accept, and
// answers --help and --version itself.
Request readRequest(int argc, char **argv)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Computes the half-sine table of PWM duty-register values and prints its data listing,\n"
                       "its assembler source or its validity percentage, exactly as the Vantrel window does;\n"
                       "for firmware builds also a C header, CSV, or the window's figures for the inputs;\n"
                       "or how pure a sine the table plays (--analysis, --sweep).\n"
                       "Exit codes: 0 done, 1 the output could not be written, 2 the arguments were refused."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();

    // The registers as the window's slider limits them, and the counts its count rule leaves.
    constexpr int largestCount = int(SampleCount::kLargest);
    const QString sweepCounts = QStringLiteral("FROM:TO, odd counts with %1 <= FROM <= TO <= %2")
                                    .arg(SampleCount::kSmallestKept)
                                    .arg(largestCount);
    const Bounded atr{
        {QStringLiteral("atr"),
         QStringLiteral("Frequency register ATRHL, the table's base: 0 to %1, decimal or 0x hex (default 0).")
             .arg(panel::kFrequencyCeiling),
         QStringLiteral("N"), QStringLiteral("0")},
        QStringLiteral("--atr"),
        0,
        panel::kFrequencyCeiling,
        false,
        true};
    const Bounded dcr{
        {QStringLiteral("dcr"),
         QStringLiteral("Duty register DCRHL, the table's peak: ATRHL to %1, decimal or 0x hex (default %1).")
             .arg(panel::kRegisterTop),
         QStringLiteral("N"), QString::number(panel::kRegisterTop)},
        QStringLiteral("--dcr"),
        0,
        panel::kRegisterTop,
        false,
        true};
    const Bounded samples{{QStringLiteral("samples"),
                           QStringLiteral("Sample count of the half sine: odd, %1 to %2 (default 21).")
                               .arg(SampleCount::kSmallestKept)
                               .arg(largestCount),
                           QStringLiteral("N"), QStringLiteral("21")},
                          QStringLiteral("--samples"),
                          SampleCount::kSmallestKept,
                          largestCount,
                          true};
    const Bounded period{{QStringLiteral("period"), QStringLiteral("X-axis period length: 800 to 9000 (default 2000)."),
                          QStringLiteral("X"), QStringLiteral("2000")},
                         QStringLiteral("--period"),
                         800,
                         9000,
                         false};
    const QCommandLineOption start(
        QStringLiteral("start"),
        QStringLiteral(
            "Memory start address, decimal or 0x hex (default 64000); every address shown must fit 32 bits."),
        QStringLiteral("A"), QStringLiteral("64000"));
    const QCommandLineOption plain(QStringLiteral("plain"),
                                   QStringLiteral("Strict symmetry off, for the table and the output alike."));
    const QCommandLineOption listing(QStringLiteral("listing"),
                                     QStringLiteral("Print the data listing (the default)."));
    const QCommandLineOption source(QStringLiteral("asm"), QStringLiteral("Print the assembler source."));
    const QCommandLineOption validity(QStringLiteral("validity"),
                                      QStringLiteral("Print the validity percentage (picture 0.00)."));
    const QCommandLineOption cHeader(QStringLiteral("c"),
                                     QStringLiteral("Print a C header holding the assembler source's values."));
    const QCommandLineOption csv(QStringLiteral("csv"), QStringLiteral("Print the data listing as CSV."));
    const QCommandLineOption info(
        QStringLiteral("info"),
        QStringLiteral("Print the window's figures and the plausibility check for the inputs."));
    const QCommandLineOption arrayName(
        QStringLiteral("name"), QStringLiteral("Name of the C header's array, a C identifier (default dcrhl_table)."),
        QStringLiteral("IDENT"), QStringLiteral("dcrhl_table"));
    const QCommandLineOption counter(QStringLiteral("counter"),
                                     QStringLiteral("PWM counter frequency in Hz for --info (default 8000000)."),
                                     QStringLiteral("HZ"), QStringLiteral("8000000"));
    const QCommandLineOption analysis(
        QStringLiteral("analysis"),
        QStringLiteral("Print the harmonic analysis of the table: A_1, THD, the largest harmonics. "
                       "The figures cover the table alone, not the PWM carrier or the filter."));
    const QCommandLineOption sweep(QStringLiteral("sweep"),
                                   QStringLiteral("Print \"count A_1 THD\" for every odd count FROM to TO (%1 to %2), "
                                                  "the other options as given.")
                                       .arg(SampleCount::kSmallestKept)
                                       .arg(largestCount),
                                   QStringLiteral("FROM:TO"));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("With --analysis or --sweep: print JSON."));
    const QCommandLineOption output(
        QStringList{QStringLiteral("o"), QStringLiteral("output")},
        QStringLiteral("Save the text to FILE (text, then CR LF, GBK) instead of printing it."),
        QStringLiteral("FILE"));
    for (const Bounded *b : {&atr, &dcr, &samples, &period})
        parser.addOption(b->option);
    parser.addOptions({start, plain, listing, source, validity, cHeader, csv, info, arrayName, counter, analysis, sweep,
                       json, output});
    const QCommandLineOption *const allOptions[] = {
        &helpOption, &versionOption, &atr.option, &dcr.option, &samples.option, &period.option, &start,
        &plain,      &listing,       &source,     &validity,   &cHeader,        &csv,           &info,
        &arrayName,  &counter,       &analysis,   &sweep,      &json,           &output};

    const QCoreApplication *app = QCoreApplication::instance();
    if (!parser.parse(app->arguments())) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            const QString shown =
                (unknown.first().size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + unknown.first();
            refuse(QStringLiteral(
                       "unknown option %1; the options are --atr, --dcr, --samples, --period, --start, "
                       "--plain, --listing, --asm, --validity, --c, --csv, --info, --name, --counter, --analysis, "
                       "--sweep, --json, -o (see --help)")
                       .arg(quoted(shown)));
        }
        QHash<QString, bool> takesValue{{QStringLiteral("help-all"), false}};
        for (const QCommandLineOption *option : allOptions)
            for (const QString &optionName : option->names())
                takesValue.insert(optionName, !option->valueName().isEmpty());
        const auto fault = findValueFault(app->arguments(), takesValue);
        if (!fault)
            refuse(parser.errorText());
        if (!fault->missing)
            refuse(fault->option + QStringLiteral(" takes no value"));
        for (const Bounded *b : {&atr, &dcr, &samples, &period})
            if (fault->option == b->name)
                refuse(b->name + QStringLiteral(" needs a value: ") + b->range());
        if (fault->option == QLatin1String("--start"))
            refuse(QStringLiteral("--start needs a value: a whole decimal number, or hexadecimal after 0x"));
        if (fault->option == QLatin1String("--name"))
            refuse(QStringLiteral("--name needs a value: a C identifier"));
        if (fault->option == QLatin1String("--counter"))
            refuse(QStringLiteral("--counter needs a value: a frequency in Hz"));
        if (fault->option == QLatin1String("--sweep"))
            refuse(QStringLiteral("--sweep needs a value: ") + sweepCounts);
        refuse(QStringLiteral("-o needs a file name"));
    }
    // --help lists --help-all; there are no Qt options worth listing, so both show the same.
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

    // The values first: an option that took the next option as its value ("--atr -o x")
    // is the fault to name, not the argument left over after it.
    const int atrValue = readBounded(parser, atr);
    const int dcrValue = readBounded(parser, dcr);
    const int sampleCount = readBounded(parser, samples);
    const int periodLength = readBounded(parser, period);

    if (!parser.positionalArguments().isEmpty())
        refuse(QStringLiteral("unexpected argument %1; vantrel-gen takes options only (see --help)")
                   .arg(quoted(parser.positionalArguments().first())));
    for (const Bounded *b : {&atr, &dcr, &samples, &period})
        if (parser.values(b->option).size() > 1)
            refuse(b->name + QStringLiteral(" is given more than once; give it once, as ") + b->range());
    if (parser.values(start).size() > 1)
        refuse(QStringLiteral("--start is given more than once; give it once, as a whole decimal number or hexadecimal "
                              "after 0x"));
    if (parser.values(output).size() > 1)
        refuse(QStringLiteral("-o is given more than once; give one file name"));
    const std::pair<const QCommandLineOption *, Mode> modes[] = {
        {&listing, Mode::Listing}, {&source, Mode::Source}, {&validity, Mode::Validity}, {&cHeader, Mode::CHeader},
        {&csv, Mode::Csv},         {&info, Mode::Info},     {&analysis, Mode::Analysis}, {&sweep, Mode::Sweep}};
    Mode mode = Mode::Listing;
    int modesGiven = 0;
    for (const auto &[option, itsMode] : modes) {
        if (parser.isSet(*option)) {
            mode = itsMode;
            ++modesGiven;
        }
    }
    if (modesGiven > 1)
        refuse(
            QStringLiteral("choose one of --listing, --asm, --validity, --c, --csv, --info, --analysis and --sweep"));
    // An option of one output given with another is refused rather than ignored: a build
    // rule that lost its --c should fail, not turn out a listing.
    const auto onlyWith = [&parser](const QCommandLineOption &option, bool applies, const QString &output) {
        const QString shown = QStringLiteral("--") + option.names().first();
        if (parser.values(option).size() > 1)
            refuse(shown + QStringLiteral(" is given more than once; give it once"));
        if (parser.isSet(option) && !applies)
            refuse(shown + QStringLiteral(" applies to ") + output + QStringLiteral(" only; give it with ") + output);
        return parser.value(option);
    };
    if (dcrValue < atrValue)
        refuse(QStringLiteral("--dcr must not be below --atr (the duty register stays at or above the frequency "
                              "register; got --dcr %1 with --atr %2)")
                   .arg(dcrValue)
                   .arg(atrValue));
    const QString name = onlyWith(arrayName, mode == Mode::CHeader, QStringLiteral("--c"));
    const QString counterText = onlyWith(counter, mode == Mode::Info, QStringLiteral("--info"));
    if (!isCArrayName(name))
        refuse(QStringLiteral("--name must be a C identifier (letters, digits and _, beginning with a letter) "
                              "that is no C or C++ keyword (got %1)")
                   .arg(quoted(name)));
    const std::optional<double> counterHz = cli::counterArgument(counterText);
    if (!counterHz)
        refuse(QStringLiteral("--counter must be a decimal number of Hz above 0 and at most 1000000000000 (got %1)")
                   .arg(quoted(counterText)));
    const bool analysing = mode == Mode::Analysis || mode == Mode::Sweep;
    std::optional<SweepRange> sweepRange;
    if (mode == Mode::Sweep) {
        if (parser.values(sweep).size() > 1)
            refuse(QStringLiteral("--sweep is given more than once; give one range FROM:TO"));
        sweepRange = parseSweepRange(parser.value(sweep));
        if (!sweepRange)
            refuse(QStringLiteral("--sweep must be %1 (got %2)").arg(sweepCounts, quoted(parser.value(sweep))));
        if (parser.isSet(samples.option))
            refuse(QStringLiteral("--sweep chooses the sample counts itself; leave out --samples"));
    }
    if (parser.isSet(json) && !analysing)
        refuse(QStringLiteral("--json goes with --analysis or --sweep"));
    // The report is for reading or for a pipe; -o saves what the window saves (the listing
    // or the source, GBK with CR LF), and the start address changes nothing analysed.
    if (analysing && parser.isSet(output))
        refuse(QStringLiteral(
            "-o saves the texts the window saves (GBK, CR LF); redirect the output of --analysis or --sweep instead"));
    if (analysing && parser.isSet(start))
        refuse(QStringLiteral("--start does not change the table; --analysis and --sweep do not take it"));
    std::optional<QByteArray> file;
    if (parser.isSet(output)) {
        const QString name = parser.value(output);
        if (name.isEmpty())
            refuse(QStringLiteral("-o needs a file name"));
        file = cli::rawOptionValue(argc, argv, name, "-o", "--output");
        if (!nameRoundTrips(*file))
            refuse(QStringLiteral("-o: the file name %1 is not valid UTF-8, the system's file-name encoding; "
                                  "vantrel-gen writes only a name it can keep byte for byte")
                       .arg(cli::quotedForTerminal(*file)));
    }

    return Request{
        .mode = mode,
        .table =
            TableInputs{
                .atrValue = int16_t(atrValue),
                .dcrValue = int16_t(dcrValue),
                .count = double(sampleCount),
                .periodLength = double(periodLength),
                .symmetric = !parser.isSet(plain),
            },
        .startText = parser.value(start),
        .arrayName = name,
        .counterHz = *counterHz,
        .sweepRange = sweepRange,
        .json = parser.isSet(json),
        .file = file,
    };
}

// Produces the output the request asks for and prints or saves it; refuses what only the
// table can show to be out of range (the start address, a table the C header cannot hold).
int produce(const Request &request)
{
    const Mode mode = request.mode;
    const TableInputs &tableIn = request.table;
    const bool symmetric = tableIn.symmetric;
    const double N = tableIn.count;
    const QString &name = request.arrayName;
    const std::optional<QByteArray> &file = request.file;

    if (mode == Mode::Analysis || mode == Mode::Sweep) {
        const auto report = mode == Mode::Analysis ? AnalysisOutput(tableIn, request.json)
                                                   : SweepOutput(tableIn, *request.sweepRange, request.json);
        if (!report)
            refuse(QStringLiteral("cannot analyse the table: %1").arg(report.failure().detail));
        writeStdout(*report);
        return 0;
    }

    const auto table = BuildSampleTable(tableIn);
    if (!table)
        refuse(QStringLiteral("cannot build the table: %1").arg(table.failure().detail));

    // The start address: a whole number whose every address in this output fits a Long.
    const QString &startText = request.startText;
    std::optional<double> lastOffset; // of the last address shown; none: no address shown
    // The address is set once it is accepted; the last comment's offset does not read it.
    AsmInputs asmIn{.count = N, .symmetric = symmetric, .startAddress = 0};
    if (mode == Mode::Listing || mode == Mode::Csv) {
        lastOffset = 2.0 * (N - 1); // one row per entry, two bytes apart
    } else if (mode == Mode::Source) {
        const auto offset = AsmLastCommentOffset(*table, asmIn);
        if (!offset)
            refuse(QStringLiteral("cannot build the source: %1").arg(offset.failure().detail));
        lastOffset = *offset;
    }
    const std::optional<long long> startValue = cli::wholeArgument(startText, true, true);
    const double A = startValue ? double(*startValue) : 0;
    if (lastOffset) {
        const double highest = highestLong - *lastOffset;
        if (!startValue || A < lowestLong || A > highest)
            refuse(QStringLiteral("--start must be a whole number from %1 to %2, so that every address the %3 "
                                  "shows fits a 32-bit signed integer (got %4)")
                       .arg(plainDouble(lowestLong), plainDouble(highest),
                            mode == Mode::Source ? QStringLiteral("source") : QStringLiteral("listing"),
                            quoted(startText)));
    } else if (!startValue) {
        refuse(QStringLiteral("--start must be a whole decimal number, or hexadecimal after 0x (got %1)")
                   .arg(quoted(startText)));
    }
    asmIn.startAddress = A;

    QString text;
    if (mode == Mode::Listing) {
        auto built = BuildDataListing(*table, listingInputsFor(tableIn, A));
        if (!built)
            refuse(QStringLiteral("cannot build the listing: %1").arg(built.failure().detail));
        text = std::move(built).value();
    } else if (mode == Mode::Source) {
        auto built = BuildAsmSource(*table, asmIn);
        if (!built)
            refuse(QStringLiteral("cannot build the source: %1").arg(built.failure().detail));
        text = std::move(built).value();
    } else if (mode == Mode::Validity) {
        const auto percent = ValidityPercent(*table, N);
        if (!percent)
            refuse(QStringLiteral("cannot compute the validity: %1").arg(percent.failure().detail));
        text = formatPicture(*percent, Picture::TwoDecimals);
    } else if (mode == Mode::CHeader) {
        const CHeaderInputs headerIn{
            .source = asmIn,
            .name = name,
            .madeBy = cli::remakeCommand(tableIn.atrValue, tableIn.dcrValue, int(N), int(tableIn.periodLength),
                                         !symmetric, name),
        };
        auto built = BuildCHeader(*table, headerIn);
        if (!built)
            refuse(QStringLiteral("--c cannot hold this table: %1").arg(built.failure().detail));
        text = std::move(built).value();
    } else if (mode == Mode::Csv) {
        auto built = BuildCsvListing(*table, listingInputsFor(tableIn, A));
        if (!built)
            refuse(QStringLiteral("cannot build the listing: %1").arg(built.failure().detail));
        text = std::move(built).value();
    } else {
        auto built = BuildInfoSheet(*table, InfoInputs{.table = tableIn, .counterHz = request.counterHz});
        if (!built)
            refuse(QStringLiteral("cannot compute the figures: %1").arg(built.failure().detail));
        text = std::move(built).value();
    }
    if (lastOffset)
        warn(cli::addressSpaceWarning(*startValue, *startValue + (long long)*lastOffset));

    if (file) {
        const bool toStdout = *file == "-";
        const auto written = toStdout ? WriteOutputToDescriptor(STDOUT_FILENO, text) : WriteOutputFile(*file, text);
        if (!written)
            quit(exitWriteFailed,
                 QStringLiteral("cannot write %1: %2")
                     .arg(toStdout ? QStringLiteral("to standard output") : cli::quotedForTerminal(*file),
                          written.failure().detail));
        return 0;
    }
    writeStdout(mode == Mode::Validity ? (text + u'\n').toUtf8() : text.toUtf8());
    return 0;
}

// Memory ran out: said as a failed write is, without asking for more memory to say it.
[[noreturn]] void outOfMemory()
{
    static const char line[] = "vantrel-gen: out of memory\n";
    (void)!::write(STDERR_FILENO, line, sizeof line - 1);
    std::_Exit(exitWriteFailed);
}

} // namespace

int main(int argc, char **argv)
{
    guardProcessStreams(); // before Qt opens any descriptor of its own
    // Qt's hash tables insert in noexcept functions, so a failed allocation there ends in
    // std::terminate instead of reaching the catch below.
    std::set_terminate([] {
        if (const std::exception_ptr current = std::current_exception()) {
            try {
                std::rethrow_exception(current);
            } catch (const std::bad_alloc &) {
                outOfMemory();
            } catch (...) {
            }
        }
        std::abort();
    });
    try {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("vantrel-gen"));
        QCoreApplication::setApplicationVersion(QStringLiteral(VANTREL_VERSION));
        return produce(readRequest(argc, argv));
    } catch (const std::bad_alloc &) {
        outOfMemory(); // before the file was touched: the writer keeps it as it was
    }
}
