/*
 * Turns a request into its output through a table with one row per output, whose functions build
 * the text, find the last address shown and collect the warnings. checkedStart() comes first: it
 * makes the sample table where the row needs one and bounds the start address by the last address.
 * produce() then makes the table again, a corrected one coming from a cache of one entry, forms
 * the output as a whole text or in pieces, says the warnings and writes to a file or standard
 * output. The builders hand failures back as a Result, and produce() ends the run on them.
 */
#include "cli/outputtable.h"

#include "cli/argumenttext.h"
#include "cli/exits.h"
#include "cli/firmwareargs.h"
#include "core/checks.h"
#include "core/correction.h"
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
#include <memory>

#include <unistd.h>

namespace vantrel::cli {

namespace {

// The range of the start address: every address shown fits a 32-bit signed integer.
constexpr double lowestLong = -2147483648.0;
// The limit for the last address, not for the start: checkedStart() takes the last address's
// offset off it. Doubles hold both limits and their differences from such offsets exactly.
constexpr double highestLong = 2147483647.0;
// The bytes of an output formed in pieces that are printed at a time.
constexpr qsizetype kPrintedPiece = 64 * 1024;

// Lets the builders that form UTF-8 bytes share the QString signature of the row's build; a
// failure passes through unchanged.
Result<QString> text(Result<QByteArray> bytes)
{
    if (!bytes)
        return bytes.failure();
    return QString::fromUtf8(*bytes);
}

// The stage a corrected table is made for, in the words of the outputs that name it.
QString stageWords(const Request &r)
{
    const StageParams &p = r.stage;
    // Six significant digits are for reading: 0.0000022 becomes "2.2e-06". The remake command
    // needs the values themselves and writes them with plainDouble() instead.
    const auto g = [](double v) { return QString::number(v, 'g', 6); };
    QString words = QStringLiteral("L %1 H, R_L %2 ohm, C %3 F, load %4 ohm, counter %5 Hz, hold %6")
                        .arg(g(p.inductance), g(p.winding), g(p.capacitance), g(p.load), plainDouble(r.counterHz))
                        .arg(r.hold);
    // The bridge's dead time and drops, when the table is corrected for them.
    if (p.deadTime != 0)
        words += QStringLiteral(", dead time %1 s").arg(g(p.deadTime));
    if (p.diodeDrop != 0)
        words += QStringLiteral(", diode drop %1 V").arg(g(p.diodeDrop));
    if (p.switchDrop != 0)
        words += QStringLiteral(", switch drop %1 V").arg(g(p.switchDrop));
    return words;
}

Failure refused(const QString &message)
{
    return Failure{.fault = Fault::ValueOutOfRange, .detail = message};
}

// Builds the plain table from the request's inputs, then corrects it for the timing and the stage.
// Each step puts its own words before the failure's detail, so callers can show the detail as it
// stands. Only the corrected entries are kept from the result.
Result<SampleTable> correctedTableFor(const Request &r)
{
    const auto built = BuildSampleTable(r.table);
    if (!built)
        return refused(QStringLiteral("cannot build the table: %1").arg(built.failure().detail));
    const auto corrected =
        CorrectTable({.table = *built,
                      .dcrValue = r.table.dcrValue,
                      .timing = {.atrValue = r.table.atrValue, .counterHz = r.counterHz, .hold = r.hold},
                      .params = r.stage});
    if (!corrected)
        return refused(QStringLiteral("cannot correct the table: %1").arg(corrected.failure().detail));
    return corrected->entries;
}

// The table the request describes, corrected for its stage; made once for the same inputs
// (the start address's check and the output both need it, and the search takes a while).
Result<SampleTable> correctedTable(const Request &r)
{
    // Holds copies of the inputs correctedTableFor() reads, so the cache does not depend on the
    // request staying alive.
    struct Key {
        TableInputs table;
        StageParams stage;
        double counterHz;
        int hold;
        bool operator==(const Key &o) const
        {
            // Every parameter of the stage, by its row: a new one is part of the key too.
            for (const StageParameter &row : kStageParameters)
                if (stage.*row.member != o.stage.*row.member)
                    return false;
            // Unlike the stage's parameters, these are listed by hand. A further input that
            // changes the corrected table must be compared here too, or a table made for other
            // values would be returned.
            return table.atrValue == o.table.atrValue && table.dcrValue == o.table.dcrValue
                && double(table.count) == double(o.table.count) && table.periodLength == o.table.periodLength
                && table.symmetric == o.table.symmetric && counterHz == o.counterHz && hold == o.hold;
        }
    };
    // One slot for the whole run: another key replaces what it holds. A failure is kept like a
    // table, so asking again with the same inputs gives the same refusal without a second search.
    static std::optional<std::pair<Key, Result<SampleTable>>> made;
    const Key key{.table = r.table, .stage = r.stage, .counterHz = r.counterHz, .hold = r.hold};
    if (made && made->first == key)
        return made->second;
    made.emplace(key, correctedTableFor(r));
    // Returned as a copy, so a caller may move the table out of its result and leave the cached
    // one whole.
    return made->second;
}

// The command that makes a corrected header again: the table's options, --correct and the
// stage it is corrected for.
QString correctedRemakeCommand(const Request &r)
{
    const TableInputs &in = r.table;
    QStringList words{QStringLiteral("vantrel-gen"), QStringLiteral("--c")};
    words << QStringLiteral("--atr") << QString::number(in.atrValue) << QStringLiteral("--dcr")
          << QString::number(in.dcrValue) << QStringLiteral("--samples") << QString::number(int(in.count))
          << QStringLiteral("--period") << QString::number(int(in.periodLength));
    // Symmetric goes unsaid and only its opposite is written, the reverse of the other options
    // here, which are written whatever their value.
    if (!in.symmetric)
        words << QStringLiteral("--plain");
    words << QStringLiteral("--correct") << QStringLiteral("--counter") << plainDouble(r.counterHz)
          << QStringLiteral("--hold") << QString::number(r.hold);
    // Each stage parameter is written even when it equals its default, so the command gives the
    // same header without relying on the defaults. Walking the rows brings a new parameter into
    // the command by itself.
    for (const StageParameter &parameter : kStageParameters)
        words << QStringLiteral("--") + QLatin1String(parameter.name) << plainDouble(r.stage.*parameter.member);
    words << QStringLiteral("--name") << r.arrayName;
    // Both texts go into one arg() call, which fills the places in a single pass: a percent sign
    // inside the first could not be taken for a place of the second.
    return QStringLiteral("A table corrected for its PWM stage (%1; not symmetric), made by: %2")
        .arg(stageWords(r), words.join(u' '));
}

// One row per entry, two bytes apart.
Result<std::optional<double>> listingRows(const Job &job)
{
    // The offset of the last row from the start address: 256 entries give 2 * 255 = 510.
    return std::optional<double>(2.0 * (job.request.table.count - 1));
}

Result<std::optional<double>> sourceComments(const Job &job)
{
    return AsmLastCommentOffset(*job.table, job.source);
}

// Wraps a row former as Pieces, or passes its failure on. The lambda shares ownership of the rows,
// so they outlive this call, and copies of it advance the same rows rather than starting again.
// The longest row and the byte bound are read before the first next(), while nothing has been
// taken, so bytesAtMost covers the whole output.
template <typename Rows> Result<Pieces> piecesOf(Result<Rows> made)
{
    if (!made)
        return made.failure();
    const auto rows = std::make_shared<Rows>(std::move(made).value());
    return Pieces{.longestRow = rows->longestRow(),
                  .bytesAtMost = rows->bytesLeftAtMost(),
                  .next = [rows](char *out, qsizetype room) { return rows->next(out, room); }};
}

// The table's inputs as its listing lays it out: a corrected table is not symmetric, so
// every row is its own entry, and the sine column shows the plain sine it corrects.
TableInputs laidOut(const Request &request)
{
    TableInputs in = request.table;
    // Only the copy's flag changes. The request keeps the symmetry asked for, which the plain
    // table is built with before it is corrected.
    in.symmetric = in.symmetric && !request.correct;
    return in;
}

Result<Pieces> listing(const Job &job)
{
    return piecesOf(ListingRows::of(*job.table, listingInputsFor(laidOut(job.request), job.source.startAddress)));
}

// The listing and the CSV show the table's entries in its own order.
QStringList tableWarnings(const Job &job)
{
    const int atr = job.request.table.atrValue;
    // Gives at most one warning, for the first entry found, however many others would qualify.
    if (const auto played = FirstPlayedBelowFrequency(*job.table, job.source.count, atr))
        return {playedBelowFrequencyWarning(*played, atr)};
    return {};
}

// The source's values in the order its rows write them, which the playback reads.
QStringList sourceWarnings(const Job &job)
{
    const auto image = AsmMemoryImage(*job.table, job.source);
    // Without an image there are no values to check, so the source simply gets no warnings from
    // here.
    if (!image)
        return {};
    const int atr = job.request.table.atrValue;
    QStringList warnings;
    // The image's hit is recast as a table entry so that the source's warning has the same wording
    // as the listing's. The byte check below is independent of it, and both warnings can come.
    if (const auto played = FirstPlayedBelowFrequency(*image, job.source.count, atr))
        warnings << playedBelowFrequencyWarning(TableEntry{.index = played->entry, .value = played->duty}, atr);
    if (const auto outside = FirstValueOutsideByte(*image))
        warnings << byteRowsWarning(*outside);
    return warnings;
}

Result<QString> source(const Job &job)
{
    return BuildAsmSource(*job.table, job.source);
}

Result<QString> validity(const Job &job)
{
    const auto percent = ValidityPercent(*job.table, job.request.table.count);
    if (!percent)
        return percent.failure();
    return formatPicture(*percent, Picture::TwoDecimals);
}

Result<QString> cHeader(const Job &job)
{
    const TableInputs &in = job.request.table;
    const QString &name = job.request.arrayName;
    // The header records the command that makes it again. A corrected table needs --correct and
    // its stage in that command, so it has a builder of its own; a plain one gets the shared
    // command, where the flag passed is "not symmetric".
    return BuildCHeader(*job.table,
                        CHeaderInputs{
                            .source = job.source,
                            .atrValue = in.atrValue,
                            .dcrValue = in.dcrValue,
                            .name = name,
                            .madeBy = job.request.correct
                                ? correctedRemakeCommand(job.request)
                                : remakeCommand(in.atrValue, in.dcrValue, int(in.count), int(in.periodLength),
                                                !in.symmetric, name, job.request.hold, job.request.counterHz),
                            .hold = job.request.hold,
                            .counterHz = job.request.counterHz,
                        });
}

Result<Pieces> csv(const Job &job)
{
    return piecesOf(CsvRows::of(*job.table, listingInputsFor(laidOut(job.request), job.source.startAddress)));
}

Result<QString> info(const Job &job)
{
    const Request &r = job.request;
    const InfoInputs in{.table = r.table, .counterHz = r.counterHz, .hold = r.hold};
    // The JSON comes as bytes and is decoded by text(); the sheet is already a QString. Both read
    // the same inputs, so their figures describe the same table.
    if (r.json)
        return text(BuildInfoJson(*job.table, in));
    return BuildInfoSheet(*job.table, in);
}

Result<QString> analysis(const Job &job)
{
    const Request &r = job.request;
    // Without correction the analysis starts from the inputs alone, as this output's row asks for
    // no table and job.table is null here. With it, the corrected entries are made here and passed
    // beside the inputs they came from.
    if (!r.correct)
        return text(AnalysisOutput(r.table, r.counterHz, r.hold, r.json));
    const auto corrected = correctedTable(r);
    if (!corrected)
        return corrected.failure();
    auto made = text(AnalysisOutputOf(*corrected, r.table, r.counterHz, r.hold, r.json));
    // A failure has no text to put the note before, and a line of prose before the JSON would make
    // it unparsable, so both return as they are.
    if (!made || r.json)
        return made;
    // The staircase of a corrected table is not the sine: its steps carry the edges' inverse.
    return QStringLiteral("Corrected table (for %1), not symmetric: its steps carry the inverse of the edge-aligned "
                          "pulses' error, so the table alone is less pure than the sine it plays\n")
               .arg(stageWords(r))
        + *made;
}

Result<QString> design(const Job &job)
{
    const Request &r = job.request;
    // The duty rule is picked in order: a --dcr that was given wins, then a target RMS, then the
    // percentage. The 0 for a missing target RMS goes with one of the other two rules, since
    // TargetRms is chosen only when a target is present.
    const DesignQuery query{.targetHz = r.design.sineHz,
                            .counterHz = r.counterHz,
                            .hold = r.hold,
                            .pwmMinHz = r.design.pwmMinHz,
                            .pwmMaxHz = r.design.pwmMaxHz,
                            .tolerancePpm = r.design.tolerancePpm,
                            .dcrValue = r.table.dcrValue,
                            .periodLength = r.table.periodLength,
                            .symmetric = r.table.symmetric,
                            .count = r.design.rows,
                            .stage = r.stage,
                            .dutyRule = r.design.dcrGiven ? DutyRule::FixedRegister
                                : r.targetRms             ? DutyRule::TargetRms
                                                          : DutyRule::Percentage,
                            .dutyPercent = r.design.dutyPercent,
                            .targetRms = r.targetRms.value_or(0),
                            .budget = DesignBudget{.cpuHz = r.design.cpuHz,
                                                   .isrCycles = double(r.design.isrCycles),
                                                   .maxSharePercent = r.design.maxCpuSharePercent},
                            .correct = r.correct};
    return text(DesignOutput(query, r.json));
}

Result<QString> simulate(const Job &job)
{
    // Passes the table's inputs, not its entries, together with the correct flag: like the
    // analysis, this output has no table in its job.
    const Request &r = job.request;
    return text(SimulateOutput(SimulateRequest{
        .table = r.table,
        .timing = StageTiming{.atrValue = r.table.atrValue, .counterHz = r.counterHz, .hold = r.hold},
        .params = r.stage,
        .targetRms = r.targetRms,
        .json = r.json,
        .correct = r.correct,
    }));
}

// The lines, or the JSON's elements, formed as they are printed.
Result<Pieces> sweep(const Job &job)
{
    const Request &r = job.request;
    return piecesOf(SweepRows::of(r.table, r.sweep, r.json));
}

// Rules for a row: it sets either build or buildPieces, as produce() calls build whenever
// buildPieces is empty. A function that reads job.table needs fromTable, or it would dereference
// null. A row with lastAddress needs fromTable as well, and addressesIn for the refusal's words.
// printedEnd is added only when no file is given.
const std::array<OutputRow, std::size_t(Output::Count)> &outputTable()
{
    static const std::array<OutputRow, std::size_t(Output::Count)> table{{
        {.output = Output::Listing,
         .fromTable = true,
         .lastAddress = listingRows,
         .addressesIn = QStringLiteral("listing"),
         .buildPieces = listing,
         .failure = QStringLiteral("cannot build the listing"),
         .warnings = tableWarnings},
        {.output = Output::Source,
         .fromTable = true,
         .lastAddress = sourceComments,
         .addressesIn = QStringLiteral("source"),
         .build = source,
         .failure = QStringLiteral("cannot build the source"),
         .warnings = sourceWarnings},
        {.output = Output::Validity,
         .fromTable = true,
         .build = validity,
         .failure = QStringLiteral("cannot compute the validity"),
         .printedEnd = QStringLiteral("\n")},
        {.output = Output::CHeader,
         .fromTable = true,
         .build = cHeader,
         .failure = QStringLiteral("--c cannot hold this table")},
        {.output = Output::Csv,
         .fromTable = true,
         .lastAddress = listingRows,
         .addressesIn = QStringLiteral("listing"),
         .buildPieces = csv,
         .failure = QStringLiteral("cannot build the listing"),
         .warnings = tableWarnings},
        {.output = Output::Info,
         .fromTable = true,
         .build = info,
         .failure = QStringLiteral("cannot compute the figures"),
         .report = true},
        {.output = Output::Analysis,
         .build = analysis,
         .failure = QStringLiteral("cannot analyse the table"),
         .report = true},
        {.output = Output::Sweep,
         .buildPieces = sweep,
         .failure = QStringLiteral("cannot analyse the table"),
         .report = true},
        {.output = Output::Design,
         .build = design,
         .failure = QStringLiteral("cannot search the registers"),
         .report = true},
        {.output = Output::Simulate,
         .build = simulate,
         .failure = QStringLiteral("cannot simulate the stage"),
         .report = true},
    }};
    return table;
}

} // namespace

// The rows stand in the order of Output (tst_cliargs holds each to its own).
const OutputRow &outputRow(Output output)
{
    // The value is used directly as the index, so a row out of order would answer for another
    // output. at() throws for Output::Count instead of reading past the end.
    return outputTable().at(std::size_t(output));
}

namespace {

Failure refusal(const QString &message)
{
    return Failure{.fault = Fault::ValueOutOfRange, .detail = message};
}

// The one place that chooses between the plain and the corrected table, so the address check and
// the output work on the same entries. The failure's detail is already a full sentence and needs
// no prefix from the row.
Result<SampleTable> tableOf(const Request &request)
{
    if (request.correct)
        return correctedTable(request);
    auto built = BuildSampleTable(request.table);
    if (!built)
        return refusal(QStringLiteral("cannot build the table: %1").arg(built.failure().detail));
    return built;
}

// Keeps only a pointer to the table: it is null for an output not made from one, and otherwise the
// caller must keep the table alive as long as the job. Taking the symmetry from laidOut() makes
// the source treat a corrected table as having an entry for each sample.
Job jobOf(const Request &request, const SampleTable *table)
{
    return Job{.request = request,
               .table = table,
               .source = AsmInputs{.count = request.table.count,
                                   .symmetric = laidOut(request).symmetric,
                                   .startAddress = double(request.start)}};
}

} // namespace

// Returns the start address read from startText, or the refusal to show. The table is made first
// because the allowed range depends on its last address, so a table that cannot be built is
// reported before a bad address. An output not made from a table answers 0 without reading the
// text.
Result<long long> checkedStart(const Request &request)
{
    const OutputRow &row = outputRow(request.output);
    if (!row.fromTable)
        return 0LL;
    const auto table = tableOf(request);
    if (!table)
        return table.failure();
    // The last address's offset does not read the address itself.
    std::optional<double> lastOffset;
    if (row.lastAddress) {
        const auto offset = row.lastAddress(jobOf(request, &*table));
        if (!offset)
            return refusal(row.failure + QStringLiteral(": ") + offset.failure().detail);
        lastOffset = *offset;
    }
    const std::optional<long long> start = wholeArgument(request.startText, true, true);
    if (lastOffset) {
        // The highest start that still leaves room for the last address: with 256 listed entries
        // the offset is 510, so 2147483647 - 510 = 2147483137.
        const double highest = highestLong - *lastOffset;
        // The empty result is tested first, since the comparisons dereference it. Text that is no
        // number and a number out of range share one refusal, which names the range.
        if (!start || double(*start) < lowestLong || double(*start) > highest)
            return refusal(QStringLiteral("--start must be a whole number from %1 to %2, so that every address the "
                                          "%3 shows fits a 32-bit signed integer (got %4)")
                               .arg(plainDouble(lowestLong), plainDouble(highest), row.addressesIn,
                                    quotedForTerminal(request.startText)));
    } else if (!start) {
        // This output shows no addresses, so only the form of the number is checked, not its size.
        return refusal(QStringLiteral("--start must be a whole decimal number, or hexadecimal after 0x (got %1)")
                           .arg(quotedForTerminal(request.startText)));
    }
    return *start;
}

// Forms the request's output and delivers it, returning 0 on success. It relies on refuse() not
// returning: the lines after each check take the value without testing again.
int produce(const Request &request)
{
    const OutputRow &row = outputRow(request.output);
    std::optional<SampleTable> table;
    if (row.fromTable) {
        auto built = tableOf(request);
        if (!built)
            refuse(built.failure().detail);
        table = std::move(built).value();
    }
    // The job points into the local optional above, which must not be reset or reassigned while
    // the job is in use.
    const Job job = jobOf(request, table ? &*table : nullptr);
    // Accepted with the start address: only the warning is still to say.
    std::optional<double> lastOffset;
    if (row.lastAddress) {
        const auto offset = row.lastAddress(job);
        if (!offset)
            refuse(row.failure + QStringLiteral(": ") + offset.failure().detail);
        lastOffset = *offset;
    }

    // An ASCII output is formed straight as its bytes, a text is encoded where it goes (GBK
    // into a file, UTF-8 onto the terminal).
    QString text;
    // Its presence records which form was built: from here on the output is in pieces or in text,
    // never in both.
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
    // Warnings wait until the output has been built, so a run that is refused shows the refusal
    // alone. With start 32768 and offset 510 the range passed is 32768 to 33278.
    if (lastOffset)
        warn(addressSpaceWarning(request.start, request.start + (long long)*lastOffset));
    if (row.warnings)
        for (const QString &warning : row.warnings(job))
            warn(warning);
    // The listing, the CSV and the source keep their formats: the note goes to stderr.
    if (request.correct && row.fromTable)
        warn(QStringLiteral("note: the table is corrected for %1; it is not symmetric, so every entry is %2")
                 .arg(stageWords(request),
                      request.output == Output::Source || request.output == Output::CHeader
                          ? QStringLiteral("written")
                          : QStringLiteral("listed")));

    if (const std::optional<QByteArray> &file = request.file) {
        // "-" still takes the file's path through the code: line ends are CR LF as in a file and
        // printedEnd is not added. Only the place the bytes go differs from a named file.
        const bool toStdout = *file == "-";
        Result<Done> written = Done{};
        if (pieces) {
            // The file's bytes: the rows, then CR LF; a report's lines end CR LF instead.
            QByteArray bytes;
            // The two extra bytes leave room for the closing CR LF without growing the array. One
            // call to next() is given room for all that is left, and the array is then cut to the
            // count it returns.
            bytes.resize(pieces->bytesAtMost + 2); // uninitialised, cut to size
            bytes.truncate(pieces->next(bytes.data(), pieces->bytesAtMost));
            // A report's rows must end in a bare LF here: a CR LF already present would become CR
            // CR LF.
            if (row.report)
                bytes.replace("\n", "\r\n");
            else
                bytes.append("\r\n");
            written = toStdout ? WriteOutputToDescriptor(STDOUT_FILENO, bytes) : WriteOutputFile(*file, bytes);
        } else {
            // The file is saved as the window saves its texts: CR LF, a report's lines too.
            if (row.report)
                text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
            written = toStdout ? WriteOutputToDescriptor(STDOUT_FILENO, text) : WriteOutputFile(*file, text);
        }
        // Covers both destinations. A failed write ends the run with its own exit code, apart from
        // the refusals of a request.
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
        // next() continues where the last call stopped and returns 0 once the rows are used up,
        // which ends the loop.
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
