// vantrel-gen: the sample table's listing, assembler source or validity percentage from
// the command line, byte for byte as the window produces and saves them; and how pure a
// sine the table plays (--analysis, --sweep), for choosing the sample count.
//
// Exit codes: 0 done, 1 the output could not be written, 2 the arguments were refused.
// Every refusal is one line on stderr that names the option and what it accepts; nothing
// is written before all arguments have been accepted.

#include "asmsource.h"
#include "checks.h"
#include "filewriter.h"
#include "harmonicsreport.h"
#include "listing.h"
#include "numforms.h"
#include "sampletable.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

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
    const QByteArray line = "vantrel-gen: " + message.toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
    std::fflush(stderr);
    std::exit(code);
}

[[noreturn]] void refuse(const QString &message)
{
    quit(exitBadArguments, message);
}

QString quoted(const QString &text)
{
    return u'"' + text + u'"';
}

// Whole decimal numbers only: no blanks, no "+", no point, no exponent, no hex.
bool isWholeNumber(const QString &text, bool allowMinus)
{
    static const QRegularExpression unsignedWhole(QStringLiteral("\\A[0-9]+\\z"));
    static const QRegularExpression signedWhole(QStringLiteral("\\A-?[0-9]+\\z"));
    return (allowMinus ? signedWhole : unsignedWhole).match(text).hasMatch();
}

struct Bounded {
    QCommandLineOption option;
    QString name;   // as the user types it
    int low;
    int high;
    bool odd;

    QString range() const
    {
        return QStringLiteral("%1 whole number from %2 to %3")
            .arg(odd ? QStringLiteral("an odd") : QStringLiteral("a"))
            .arg(low)
            .arg(high);
    }
    QString accepted() const { return name + QStringLiteral(" must be ") + range(); }
};

// The option's value, or its default when it is not given; refuses anything else.
int readBounded(const QCommandLineParser &parser, const Bounded &b)
{
    const QString text = parser.value(b.option);
    bool fits = false;
    const qlonglong value = isWholeNumber(text, false) ? text.toLongLong(&fits) : 0;
    if (!fits || value < b.low || value > b.high || (b.odd && value % 2 == 0))
        refuse(b.accepted() + QStringLiteral(" (got %1)").arg(quoted(text)));
    return int(value);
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
        quit(exitWriteFailed, QStringLiteral("cannot write to standard output: %1")
                                  .arg(QString::fromLocal8Bit(std::strerror(error ? error : EIO))));
    }
}

enum class Mode { Listing, Source, Validity, Analysis, Sweep };

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vantrel-gen"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VANTREL_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Computes the half-sine table of PWM duty-register values and prints its data listing,\n"
        "its assembler source or its validity percentage, exactly as the Vantrel window does,\n"
        "or how pure a sine the table plays (--analysis, --sweep).\n"
        "Exit codes: 0 done, 1 the output could not be written, 2 the arguments were refused."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();

    const Bounded atr{{QStringLiteral("atr"), QStringLiteral("Frequency register ATRHL, the table's base: 0 to 4093 (default 0)."),
                       QStringLiteral("N"), QStringLiteral("0")},
                      QStringLiteral("--atr"), 0, 4093, false};
    const Bounded dcr{{QStringLiteral("dcr"), QStringLiteral("Duty register DCRHL, the table's peak: 0 to 4095 (default 4095)."),
                       QStringLiteral("N"), QStringLiteral("4095")},
                      QStringLiteral("--dcr"), 0, 4095, false};
    const Bounded samples{{QStringLiteral("samples"), QStringLiteral("Sample count of the half sine: odd, 3 to 32767 (default 21)."),
                           QStringLiteral("N"), QStringLiteral("21")},
                          QStringLiteral("--samples"), 3, 32767, true};
    const Bounded period{{QStringLiteral("period"), QStringLiteral("X-axis period length: 800 to 9000 (default 2000)."),
                          QStringLiteral("X"), QStringLiteral("2000")},
                         QStringLiteral("--period"), 800, 9000, false};
    const QCommandLineOption start(QStringLiteral("start"),
                                   QStringLiteral("Memory start address, decimal (default 64000); every address shown must fit 32 bits."),
                                   QStringLiteral("A"), QStringLiteral("64000"));
    const QCommandLineOption plain(QStringLiteral("plain"),
                                   QStringLiteral("Strict symmetry off, for the table and the output alike."));
    const QCommandLineOption listing(QStringLiteral("listing"), QStringLiteral("Print the data listing (the default)."));
    const QCommandLineOption source(QStringLiteral("asm"), QStringLiteral("Print the assembler source."));
    const QCommandLineOption validity(QStringLiteral("validity"),
                                      QStringLiteral("Print the validity percentage (picture 0.00)."));
    const QCommandLineOption analysis(QStringLiteral("analysis"),
                                      QStringLiteral("Print the harmonic analysis of the table: A_1, THD, the largest harmonics. "
                                                     "The figures cover the table alone, not the PWM carrier or the filter."));
    const QCommandLineOption sweep(QStringLiteral("sweep"),
                                   QStringLiteral("Print \"count A_1 THD\" for every odd count FROM to TO (3 to 32767), "
                                                  "the other options as given."),
                                   QStringLiteral("FROM:TO"));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("With --analysis or --sweep: print JSON."));
    const QCommandLineOption output(QStringList{QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("Save the text to FILE (text, then CR LF, GBK) instead of printing it."),
                                    QStringLiteral("FILE"));
    for (const Bounded *b : {&atr, &dcr, &samples, &period})
        parser.addOption(b->option);
    parser.addOptions({start, plain, listing, source, validity, analysis, sweep, json, output});

    if (!parser.parse(app.arguments())) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            const QString shown = (unknown.first().size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + unknown.first();
            refuse(QStringLiteral("unknown option %1; the options are --atr, --dcr, --samples, --period, --start, "
                                  "--plain, --listing, --asm, --validity, --analysis, --sweep, --json, -o (see --help)")
                       .arg(quoted(shown)));
        }
        const QString message = parser.errorText();
        if (message.startsWith(QStringLiteral("Missing value"))) {
            for (const Bounded *b : {&atr, &dcr, &samples, &period})
                if (message.contains(u'\'' + b->name + u'\''))
                    refuse(b->name + QStringLiteral(" needs a value: ") + b->range());
            if (message.contains(QStringLiteral("'--start'")))
                refuse(QStringLiteral("--start needs a value: a whole decimal number"));
            if (message.contains(QStringLiteral("'--sweep'")))
                refuse(QStringLiteral("--sweep needs a value: FROM:TO, odd counts with 3 <= FROM <= TO <= 32767"));
            refuse(QStringLiteral("-o needs a file name"));
        }
        static const QRegularExpression unexpectedValue(QStringLiteral("\\AUnexpected value after '(.+)'\\.\\z"));
        if (const auto m = unexpectedValue.match(message); m.hasMatch())
            refuse(m.captured(1) + QStringLiteral(" takes no value"));
        refuse(message);
    }
    if (parser.isSet(helpOption))
        parser.showHelp(0);
    if (parser.isSet(versionOption))
        parser.showVersion();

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
        refuse(QStringLiteral("--start is given more than once; give it once, as a whole decimal number"));
    if (parser.values(output).size() > 1)
        refuse(QStringLiteral("-o is given more than once; give one file name"));
    if (int(parser.isSet(listing)) + int(parser.isSet(source)) + int(parser.isSet(validity)) + int(parser.isSet(analysis))
            + int(parser.isSet(sweep))
        > 1)
        refuse(QStringLiteral("choose one of --listing, --asm, --validity, --analysis and --sweep"));

    const Mode mode = parser.isSet(source)     ? Mode::Source
                      : parser.isSet(validity) ? Mode::Validity
                      : parser.isSet(analysis) ? Mode::Analysis
                      : parser.isSet(sweep)    ? Mode::Sweep
                                               : Mode::Listing;
    const bool analysing = mode == Mode::Analysis || mode == Mode::Sweep;
    std::optional<SweepRange> sweepRange;
    if (mode == Mode::Sweep) {
        if (parser.values(sweep).size() > 1)
            refuse(QStringLiteral("--sweep is given more than once; give one range FROM:TO"));
        sweepRange = parseSweepRange(parser.value(sweep));
        if (!sweepRange)
            refuse(QStringLiteral("--sweep must be FROM:TO, odd counts with 3 <= FROM <= TO <= 32767 (got %1)")
                       .arg(quoted(parser.value(sweep))));
        if (parser.isSet(samples.option))
            refuse(QStringLiteral("--sweep chooses the sample counts itself; leave out --samples"));
    }
    if (parser.isSet(json) && !analysing)
        refuse(QStringLiteral("--json goes with --analysis or --sweep"));
    // The report is for reading or for a pipe; -o saves what the window saves (the listing
    // or the source, GBK with CR LF), and the start address changes nothing analysed.
    if (analysing && parser.isSet(output))
        refuse(QStringLiteral("-o saves the listing or the source; redirect the output of --analysis or --sweep instead"));
    if (analysing && parser.isSet(start))
        refuse(QStringLiteral("--start does not change the table; --analysis and --sweep do not take it"));
    const bool symmetric = !parser.isSet(plain);
    std::optional<QString> file;
    if (parser.isSet(output)) {
        file = parser.value(output);
        if (file->isEmpty())
            refuse(QStringLiteral("-o needs a file name"));
    }

    TableInputs tableIn;
    tableIn.atrValue = int16_t(atrValue);
    tableIn.dcrValue = int16_t(dcrValue);
    tableIn.count = sampleCount;
    tableIn.periodText = periodLength;
    tableIn.symmetric = symmetric;
    const double N = tableIn.count;

    if (analysing) {
        const auto report = mode == Mode::Analysis ? AnalysisOutput(tableIn, parser.isSet(json))
                                                   : SweepOutput(tableIn, *sweepRange, parser.isSet(json));
        if (!report)
            refuse(QStringLiteral("cannot analyse the table: %1").arg(report.failure().detail));
        writeStdout(*report);
        return 0;
    }

    const auto table = BuildSampleTable(tableIn);
    if (!table)
        refuse(QStringLiteral("cannot build the table: %1").arg(table.failure().detail));

    // The start address: a whole number whose every address in this output fits a Long.
    const QString startText = parser.value(start);
    std::optional<double> lastOffset; // of the last address shown; none: no address shown
    AsmInputs asmIn;
    asmIn.count = N;
    asmIn.symmetric = symmetric;
    if (mode == Mode::Listing) {
        lastOffset = 2.0 * (N - 1); // one row per entry, two bytes apart
    } else if (mode == Mode::Source) {
        const auto offset = AsmLastCommentOffset(*table, asmIn);
        if (!offset)
            refuse(QStringLiteral("cannot build the source: %1").arg(offset.failure().detail));
        lastOffset = *offset;
    }
    const double A = textValue(startText);
    if (lastOffset) {
        const double highest = highestLong - *lastOffset;
        if (!isWholeNumber(startText, true) || A < lowestLong || A > highest)
            refuse(QStringLiteral("--start must be a whole number from %1 to %2, so that every address the %3 "
                                  "shows fits a 32-bit signed integer (got %4)")
                       .arg(plainDouble(lowestLong), plainDouble(highest),
                            mode == Mode::Listing ? QStringLiteral("listing") : QStringLiteral("source"),
                            quoted(startText)));
    } else if (!isWholeNumber(startText, true)) {
        refuse(QStringLiteral("--start must be a whole decimal number (got %1)").arg(quoted(startText)));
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
    } else {
        const auto percent = ValidityPercent(*table, N);
        if (!percent)
            refuse(QStringLiteral("cannot compute the validity: %1").arg(percent.failure().detail));
        text = formatPicture(*percent, Picture::TwoDecimals);
    }

    if (file) {
        const auto written = WriteOutputFile(*file, text);
        if (!written)
            quit(exitWriteFailed, QStringLiteral("cannot write %1: %2").arg(quoted(*file), written.failure().detail));
        return 0;
    }
    writeStdout(mode == Mode::Validity ? (text + u'\n').toUtf8() : text.toUtf8());
    return 0;
}
