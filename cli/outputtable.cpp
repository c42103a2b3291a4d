#include "cli/outputtable.h"

#include "cli/argumenttext.h"
#include "cli/exits.h"
#include "cli/firmwareargs.h"
#include "cli/stageargs.h"
#include "core/checks.h"
#include "core/numforms.h"
#include "output/cheader.h"
#include "output/csvlisting.h"
#include "files/filewriter.h"
#include "output/harmonicsreport.h"
#include "output/infosheet.h"
#include "output/listing.h"
#include "output/stagereport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <unistd.h>

namespace vantrel::cli {

namespace {

constexpr double lowestLong = -2147483648.0;
// The bytes of an output formed in pieces that are printed at a time.
constexpr qsizetype kPrintedPiece = 64 * 1024;
constexpr double highestLong = 2147483647.0;

Result<QString> text(Result<QByteArray> bytes)
{
    if (!bytes)
        return bytes.failure();
    return QString::fromUtf8(*bytes);
}

// One row per entry, two bytes apart.
Result<std::optional<double>> listingRows(const Job &job)
{
    return std::optional<double>(2.0 * (job.inputs.count - 1));
}

Result<std::optional<double>> sourceComments(const Job &job)
{
    return AsmLastCommentOffset(*job.table, job.source);
}

template <typename Rows> Result<Pieces> piecesOf(Result<Rows> made)
{
    if (!made)
        return made.failure();
    const auto rows = std::make_shared<Rows>(std::move(made).value());
    return Pieces{.longestRow = rows->longestRow(),
                  .bytesAtMost = rows->bytesLeftAtMost(),
                  .next = [rows](char *out, qsizetype room) { return rows->next(out, room); }};
}

Result<Pieces> listing(const Job &job)
{
    return piecesOf(ListingRows::of(*job.table, listingInputsFor(job.inputs, job.source.startAddress)));
}

Result<QString> source(const Job &job)
{
    return BuildAsmSource(*job.table, job.source);
}

Result<QString> validity(const Job &job)
{
    const auto percent = ValidityPercent(*job.table, job.inputs.count);
    if (!percent)
        return percent.failure();
    return formatPicture(*percent, Picture::TwoDecimals);
}

Result<QString> cHeader(const Job &job)
{
    const TableInputs &in = job.inputs;
    const QString &name = job.request.text(u"name");
    return BuildCHeader(
        *job.table,
        CHeaderInputs{
            .source = job.source,
            .atrValue = in.atrValue,
            .name = name,
            .madeBy = remakeCommand(in.atrValue, in.dcrValue, int(in.count), int(in.periodLength), !in.symmetric, name),
        });
}

Result<Pieces> csv(const Job &job)
{
    return piecesOf(CsvRows::of(*job.table, listingInputsFor(job.inputs, job.source.startAddress)));
}

Result<QString> info(const Job &job)
{
    return BuildInfoSheet(*job.table,
                          InfoInputs{.table = job.inputs,
                                     .counterHz = job.request.real(u"counter"),
                                     .hold = int(job.request.whole(u"hold"))});
}

Result<QString> analysis(const Job &job)
{
    return text(AnalysisOutput(job.inputs, job.request.real(u"counter"), int(job.request.whole(u"hold")),
                               job.request.given(u"json")));
}

// The source and filter as the stage options give them; refuses, naming the option, a value
// the steady state is not defined for (below the smallest a part can have).
StageParams stageOf(const Request &r)
{
    const StageParams p{.busVolts = r.real(u"bus"),
                        .turns = r.real(u"turns"),
                        .inductance = r.real(u"inductance"),
                        .capacitance = r.real(u"capacitance"),
                        .load = r.real(u"load"),
                        .winding = r.real(u"winding")};
    if (const auto fault = StageRefusal(p, StageTiming{.atrValue = 0, .counterHz = 1, .hold = 1})) {
        const QString name = QLatin1String(fault->parameter);
        refuse(stageOption(fault->parameter) + QStringLiteral(" must be ") + stageAccepts(fault->parameter)
               + QStringLiteral(" (got %1)").arg(quotedForTerminal(r.text(name))));
    }
    return p;
}

Result<QString> design(const Job &job)
{
    const Request &r = job.request;
    const double low = r.real(u"pwm-min");
    const double high = r.given(u"pwm-max") ? r.real(u"pwm-max") : std::numeric_limits<double>::infinity();
    if (low > high)
        refuse(QStringLiteral("--pwm-min must not lie above --pwm-max (got --pwm-min %1 with --pwm-max %2)")
                   .arg(quotedForTerminal(r.text(u"pwm-min")), quotedForTerminal(r.text(u"pwm-max"))));
    const DesignQuery query{.targetHz = r.real(u"design"),
                            .counterHz = r.real(u"counter"),
                            .hold = int(r.whole(u"hold")),
                            .pwmMinHz = low,
                            .pwmMaxHz = high,
                            .tolerancePpm = r.real(u"tolerance"),
                            .dcrValue = job.inputs.dcrValue,
                            .periodLength = job.inputs.periodLength,
                            .symmetric = job.inputs.symmetric,
                            .count = int(r.whole(u"count")),
                            .stage = stageOf(r)};
    return text(DesignOutput(query, r.given(u"json")));
}

Result<QString> simulate(const Job &job)
{
    const Request &r = job.request;
    const SimulateRequest request{
        .table = job.inputs,
        .timing = StageTiming{.atrValue = job.inputs.atrValue,
                              .counterHz = r.real(u"counter"),
                              .hold = int(r.whole(u"hold"))},
        .params = stageOf(r),
        .targetRms = r.given(u"target-rms") ? std::optional<double>(r.real(u"target-rms")) : std::nullopt,
        .json = r.given(u"json"),
    };
    return text(SimulateOutput(request));
}

Result<QString> sweep(const Job &job)
{
    return text(SweepOutput(job.inputs, job.request.value(u"sweep").range, job.request.given(u"json")));
}

const std::array<OutputRow, std::size_t(Output::Count)> &outputTable()
{
    static const std::array<OutputRow, std::size_t(Output::Count)> table{{
        {Output::Listing, true, listingRows, QStringLiteral("listing"), nullptr, listing,
         QStringLiteral("cannot build the listing"), QString()},
        {Output::Source, true, sourceComments, QStringLiteral("source"), source, nullptr,
         QStringLiteral("cannot build the source"), QString()},
        {Output::Validity, true, nullptr, QString(), validity, nullptr, QStringLiteral("cannot compute the validity"),
         QStringLiteral("\n")},
        {Output::CHeader, true, nullptr, QString(), cHeader, nullptr, QStringLiteral("--c cannot hold this table"),
         QString()},
        {Output::Csv, true, listingRows, QStringLiteral("listing"), nullptr, csv,
         QStringLiteral("cannot build the listing"), QString()},
        {Output::Info, true, nullptr, QString(), info, nullptr, QStringLiteral("cannot compute the figures"),
         QString()},
        {Output::Analysis, false, nullptr, QString(), analysis, nullptr, QStringLiteral("cannot analyse the table"),
         QString()},
        {Output::Sweep, false, nullptr, QString(), sweep, nullptr, QStringLiteral("cannot analyse the table"),
         QString()},
        {Output::Design, false, nullptr, QString(), design, nullptr, QStringLiteral("cannot search the registers"),
         QString()},
        {Output::Simulate, false, nullptr, QString(), simulate, nullptr, QStringLiteral("cannot simulate the stage"),
         QString()},
    }};
    return table;
}

} // namespace

const OutputRow &outputRow(Output output)
{
    const OutputRow &row = outputTable().at(std::size_t(output));
    if (row.output != output) { // the rows are out of the order of Output
        std::fprintf(stderr, "vantrel-gen: the output table has no row for output %u\n", unsigned(output));
        std::abort();
    }
    return row;
}

int produce(const Request &request)
{
    const OutputRow &row = outputRow(request.output);
    const TableInputs inputs{
        .atrValue = int16_t(request.whole(u"atr")),
        .dcrValue = int16_t(request.whole(u"dcr")),
        .count = double(request.whole(u"samples")),
        .periodLength = double(request.whole(u"period")),
        .symmetric = !request.given(u"plain"),
    };
    Job job{.request = request,
            .inputs = inputs,
            .table = nullptr,
            .source = AsmInputs{.count = inputs.count, .symmetric = inputs.symmetric, .startAddress = 0}};

    std::optional<SampleTable> table;
    std::optional<long long> start;
    std::optional<double> lastOffset; // of the last address shown; none: no address shown
    if (row.fromTable) {
        auto built = BuildSampleTable(inputs);
        if (!built)
            refuse(QStringLiteral("cannot build the table: %1").arg(built.failure().detail));
        table = std::move(built).value();
        job.table = &*table;

        // The start address: a whole number whose every address in this output fits a Long.
        // The last address's offset does not read the address itself.
        if (row.lastAddress) {
            const auto offset = row.lastAddress(job);
            if (!offset)
                refuse(row.failure + QStringLiteral(": ") + offset.failure().detail);
            lastOffset = *offset;
        }
        const QString &startText = request.text(u"start");
        start = wholeArgument(startText, true, true);
        const double A = start ? double(*start) : 0;
        if (lastOffset) {
            const double highest = highestLong - *lastOffset;
            if (!start || A < lowestLong || A > highest)
                refuse(QStringLiteral("--start must be a whole number from %1 to %2, so that every address the %3 "
                                      "shows fits a 32-bit signed integer (got %4)")
                           .arg(plainDouble(lowestLong), plainDouble(highest), row.addressesIn,
                                quotedForTerminal(startText)));
        } else if (!start) {
            refuse(QStringLiteral("--start must be a whole decimal number, or hexadecimal after 0x (got %1)")
                       .arg(quotedForTerminal(startText)));
        }
        job.source.startAddress = A;
    }

    // An ASCII output is formed straight as its bytes, a text is encoded where it goes (GBK
    // into a file, UTF-8 onto the terminal).
    QString text;
    std::optional<Pieces> pieces;
    if (row.buildPieces) {
        auto built = row.buildPieces(job);
        if (!built)
            refuse(row.failure + QStringLiteral(": ") + built.failure().detail);
        pieces = std::move(built).value();
    } else {
        auto built = row.build(job);
        if (!built)
            refuse(row.failure + QStringLiteral(": ") + built.failure().detail);
        text = std::move(built).value();
    }
    if (lastOffset)
        warn(addressSpaceWarning(*start, *start + (long long)*lastOffset));

    if (const std::optional<QByteArray> &file = request.file) {
        const bool toStdout = *file == "-";
        Result<Done> written = Done{};
        if (pieces) {
            // The file's bytes: the rows, then CR LF.
            QByteArray bytes;
            bytes.resize(pieces->bytesAtMost + 2); // uninitialised, cut to size
            bytes.truncate(pieces->next(bytes.data(), pieces->bytesAtMost));
            bytes.append("\r\n");
            written = toStdout ? WriteOutputToDescriptor(STDOUT_FILENO, bytes) : WriteOutputFile(*file, bytes);
        } else {
            written = toStdout ? WriteOutputToDescriptor(STDOUT_FILENO, text) : WriteOutputFile(*file, text);
        }
        if (!written)
            quit(kExitWriteFailed,
                 QStringLiteral("cannot write %1: %2")
                     .arg(toStdout ? QStringLiteral("to standard output") : quotedForTerminal(*file),
                          written.failure().detail));
        return 0;
    }
    if (pieces) {
        // Printed as the rows are formed, through one buffer: the whole text is never held.
        const qsizetype size = std::max<qsizetype>(kPrintedPiece, pieces->longestRow);
        const auto buffer = std::make_unique_for_overwrite<char[]>(std::size_t(size));
        for (qsizetype n; (n = pieces->next(buffer.get(), size)) > 0;)
            writeStdout(buffer.get(), n);
        if (!row.printedEnd.isEmpty())
            writeStdout(row.printedEnd.toUtf8());
    } else {
        writeStdout((text + row.printedEnd).toUtf8());
    }
    return 0;
}

} // namespace vantrel::cli
