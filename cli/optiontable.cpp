/*
 * Describes every command-line option as a row of data and judges and words option values from
 * those rows. A row carries the option's names, limits, help, the outputs it belongs to and, where
 * it has a value or flag to keep, a store function that writes into the Request. The order is
 * acceptValue first, then store: acceptValue fills the typed field of an OptionValue that store
 * reads without checking again. The refusal texts are put together from the same row, so most
 * limits and their wording change in one place. The table is built once and is constant
 * afterwards.
 */
#include "cli/optiontable.h"

#include "cli/argumenttext.h"
#include "cli/firmwareargs.h"
#include "cli/stageargs.h"
#include "core/defaults.h"
#include "core/numforms.h"
#include "core/registers.h"
#include "core/samplecount.h"
#include "core/stageparameters.h"
#include "output/cheader.h"

#include <limits>

namespace vantrel::cli {

namespace {

// A mask for two outputs, so that rows can take both in or leave both out together: the start and
// -o rows subtract it from kEveryOutput, the json row adds it.
constexpr Outputs kAnalysed = outputBit(Output::Analysis) | outputBit(Output::Sweep);
// The outputs of the PWM stage: they build their tables themselves, as the analysis does.
constexpr Outputs kStaged = outputBit(Output::Design) | outputBit(Output::Simulate);
// The outputs that show a frequency, and so take the counter clock and the hold; the C header
// carries both in its timing macros.
constexpr Outputs kFrequencies =
    outputBit(Output::CHeader) | outputBit(Output::Info) | outputBit(Output::Analysis) | kStaged;

// A parameter of the PWM stage, from its row: SI units, a decimal with an optional exponent;
// 0 passes the option's own check where the row allows it, the rest of the range is checked
// with the other rules (readRequest).
OptionRow stageRow(const StageParameter &parameter, std::size_t index)
{
    // The lower bound is exclusive, so -1 lets a typed 0 through where the parameter allows it and
    // 0 shuts it out. Nothing between -1 and 0 can slip in, because realArgument takes no minus
    // sign. The same text serves as accepts and mustBe, so the exclusive -1 never shows up in a
    // refusal.
    return OptionRow{.names = {QLatin1String(parameter.name)},
                     .shown = stageOption(parameter),
                     .role = Role::Setting,
                     .kind = Kind::Real,
                     .valueName = QLatin1String(parameter.valueName),
                     .defaultText = plainDouble(parameter.defaultValue),
                     .help = QString::fromUtf8(parameter.help).arg(plainDouble(parameter.defaultValue)),
                     .outputs = kStaged,
                     .withCorrect = kCorrectable,
                     .accepts = stageAccepts(parameter),
                     .mustBe = stageAccepts(parameter),
                     .real = {.above = parameter.zeroAllowed ? -1.0 : 0.0,
                              .atMost = parameter.maximum,
                              .exponent = true,
                              .unit = parameter.unitSymbol},
                     .store = [member = parameter.member, index](Request &r, const OptionValue &v) {
                         // The member pointer and the index are captured by value, since the row
                         // outlives this call; one lambda body thus serves every stage parameter.
                         r.stage.*member = v.real;
                         // The text the number came from goes into the slot with the parameter's
                         // own index, so stageTexts needs a slot for each entry of
                         // kStageParameters, in the same order.
                         r.stageTexts[index] = v.text;
                     }};
}

// The window's duty at start-up, as its label shows it: 99.98.
QString startDuty()
{
    // Rounded to two decimals on purpose of the label: the duty row uses this text both in its
    // help and as its default, so what is read back from the default is the rounded percentage and
    // not the exact ratio of the registers.
    return QString::number(registers::dutyPercentFor(defaults::kFrequencyRegister, defaults::kDutyRegister), 'f', 2);
}

// Wording only: parseSweepRange does the checking when acceptValue meets a count range, so a
// change to its rules has to be repeated here. FROM may equal TO, which asks for a single count.
QString sweepCounts()
{
    return QStringLiteral("FROM:TO, odd counts with %1 <= FROM <= TO <= %2")
        .arg(SampleCount::kSmallestKept)
        .arg(int(SampleCount::kLargest));
}

// The order of the rows shows in messages, because shownOutputs names the outputs in the order of
// their selector rows. A field that a row leaves out keeps its default; an empty accepts, mustBe,
// once or notWith makes the text functions below derive the wording from the row's kind, limits
// and outputs.
std::vector<OptionRow> makeTable()
{
    namespace d = defaults;
    constexpr int largestCount = int(SampleCount::kLargest);
    // Covers the selectors that have one name and take no value. The rows for c, sweep and design
    // are written out instead, since c has a second name and the other two carry a value to check
    // and store.
    const auto selector = [](const char *name, const char *help, Output output) {
        return OptionRow{.names = {QLatin1String(name)},
                         .shown = QStringLiteral("--") + QLatin1String(name),
                         .role = Role::Selector,
                         .help = QString::fromUtf8(help),
                         .selects = output};
    };
    // The stores narrow without a check, to int16_t for the registers and to int for the hold,
    // because acceptValue has already held the number to the row's limits; a raised limit must
    // still fit the field it ends in. A row sees one value at a time, so a rule that joins two
    // options, such as the peak lying at or above the base, is not part of its limits: dcr starts
    // at 0 here. The start row stores its text unconverted.
    std::vector<OptionRow> rows{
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
         .whole = {.low = 0, .high = registers::kFrequencyCeiling, .odd = false, .hex = true},
         .store = [](Request &r, const OptionValue &v) { r.table.atrValue = int16_t(v.whole); }},
        {.names = {QStringLiteral("dcr")},
         .shown = QStringLiteral("--dcr"),
         .role = Role::Input,
         .kind = Kind::Whole,
         .valueName = QStringLiteral("N"),
         .defaultText = QString::number(d::kDutyRegister),
         .help = QStringLiteral("Duty register DCRHL, the table's peak: ATRHL to %1, decimal or 0x hex (default %2).")
                     .arg(registers::kRegisterTop)
                     .arg(d::kDutyRegister),
         .whole = {.low = 0, .high = registers::kRegisterTop, .odd = false, .hex = true},
         .store = [](Request &r, const OptionValue &v) { r.table.dcrValue = int16_t(v.whole); }},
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
         .whole = {.low = SampleCount::kSmallestKept, .high = largestCount, .odd = true, .hex = false},
         .store = [](Request &r, const OptionValue &v) { r.table.count = double(v.whole); }},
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
         .whole = {.low = d::kPeriodMinimum, .high = d::kPeriodMaximum, .odd = false, .hex = false},
         .store = [](Request &r, const OptionValue &v) { r.table.periodLength = double(v.whole); }},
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
                                   "take it"),
         .store = [](Request &r, const OptionValue &v) { r.startText = v.text; }},
        {.names = {QStringLiteral("plain")},
         .shown = QStringLiteral("--plain"),
         .role = Role::Input,
         .help = QStringLiteral("Strict symmetry off, for the table and the output alike."),
         .store = [](Request &r, const OptionValue &v) { r.table.symmetric = !v.given; }},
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
             "a C identifier (letters, digits and _, beginning with a letter) that is no C or C++ keyword"),
         .store = [](Request &r, const OptionValue &v) { r.arrayName = v.text; }},
        {.names = {QStringLiteral("counter")},
         .shown = QStringLiteral("--counter"),
         .role = Role::Setting,
         .kind = Kind::Real,
         .valueName = QStringLiteral("HZ"),
         .defaultText = plainDouble(d::kCounterHz),
         .help = QStringLiteral("PWM counter frequency in Hz for the frequencies of --c-header (a whole number of "
                                "Hz there), --info, --analysis, --design and --simulate, and the stage --correct "
                                "corrects for (default %1).")
                     .arg(plainDouble(d::kCounterHz)),
         .outputs = kFrequencies,
         .withCorrect = kCorrectable,
         .accepts = QStringLiteral("a frequency in Hz"),
         .real = {.above = 0, .atMost = kHighestCounter, .exponent = true, .unit = "Hz"},
         .store = [](Request &r, const OptionValue &v) { r.counterHz = v.real; }},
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
         .withCorrect = kCorrectable,
         .whole = {.low = d::kHoldMinimum, .high = d::kHoldMaximum, .odd = false, .hex = false},
         .store = [](Request &r, const OptionValue &v) { r.hold = int(v.whole); }},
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
         .once = QStringLiteral("give one range FROM:TO"),
         .store = [](Request &r, const OptionValue &v) { r.sweep = v.range; }},
        {.names = {QStringLiteral("design")},
         .shown = QStringLiteral("--design"),
         .role = Role::Selector,
         .kind = Kind::Real,
         .valueName = QStringLiteral("F"),
         .help = QStringLiteral("Print the frequency registers and sample counts that give a sine of F Hz, ranked by "
                                "the THD of the output through the filter (with --correct, of each table corrected "
                                "for the stage)."),
         .selects = Output::Design,
         .accepts = QStringLiteral("a sine frequency in Hz"),
         .once = QStringLiteral("give one frequency"),
         .real = {.above = 0, .atMost = 1e9, .exponent = true, .unit = "Hz"},
         .store = [](Request &r, const OptionValue &v) { r.design.sineHz = v.real; }},
        {.names = {QStringLiteral("pwm-min")},
         .shown = QStringLiteral("--pwm-min"),
         .role = Role::Setting,
         .kind = Kind::Real,
         .valueName = QStringLiteral("HZ"),
         .defaultText = plainDouble(d::kDesignPwmMinimum),
         .help = QStringLiteral("The lowest PWM frequency --design considers, in Hz (default %1: above the hearing "
                                "range).")
                     .arg(plainDouble(d::kDesignPwmMinimum)),
         .outputs = outputBit(Output::Design),
         .accepts = QStringLiteral("a frequency in Hz"),
         .mustBe = QStringLiteral("a decimal number of Hz, 0 or above, at most 1e12 (an exponent allowed: 2e4 is "
                                  "20000)"),
         .real = {.above = -1, .atMost = 1e12, .exponent = true, .unit = "Hz"},
         .store =
             [](Request &r, const OptionValue &v) {
                 // A typed 0 gets this far because the row's exclusive bound is -1; no PWM
                 // frequency lies below it, so it sets no lower limit.
                 r.design.pwmMinHz = v.real;
                 r.design.pwmMinText = v.text;
             }},
        {.names = {QStringLiteral("pwm-max")},
         .shown = QStringLiteral("--pwm-max"),
         .role = Role::Setting,
         .kind = Kind::Real,
         .valueName = QStringLiteral("HZ"),
         .defaultText = QStringLiteral("1e12"), // above every PWM frequency: no limit
         .help = QStringLiteral("The highest PWM frequency --design considers, in Hz (default: no limit)."),
         .outputs = outputBit(Output::Design),
         .accepts = QStringLiteral("a frequency in Hz"),
         .real = {.above = 0, .atMost = 1e12, .exponent = true, .unit = "Hz"},
         .store =
             [](Request &r, const OptionValue &v) {
                 // Without the option the limit is infinity and not the 1e12 of the default text,
                 // which is there to pass the value check. A typed 1e12 stays a finite limit.
                 r.design.pwmMaxHz = v.given ? v.real : std::numeric_limits<double>::infinity();
                 r.design.pwmMaxText = v.text;
             }},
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
         .real = {.above = -1, .atMost = 1e6, .exponent = true, .unit = "ppm"},
         .store = [](Request &r, const OptionValue &v) { r.design.tolerancePpm = v.real; }},
        {.names = {QStringLiteral("count")},
         .shown = QStringLiteral("--count"),
         .role = Role::Setting,
         .kind = Kind::Whole,
         .valueName = QStringLiteral("C"),
         .defaultText = QString::number(d::kDesignRows),
         .help = QStringLiteral("The rows --design prints (default %1).").arg(d::kDesignRows),
         .outputs = outputBit(Output::Design),
         .whole = {.low = 1, .high = 100000, .odd = false, .hex = false},
         .store = [](Request &r, const OptionValue &v) { r.design.rows = int(v.whole); }},
        {.names = {QStringLiteral("duty")},
         .shown = QStringLiteral("--duty"),
         .role = Role::Setting,
         .kind = Kind::Real,
         .valueName = QStringLiteral("P"),
         .defaultText = startDuty(),
         .help = QStringLiteral("The duty at the sine's peak in percent of the PWM period, each --design candidate's "
                                "DCRHL from it (default %1, the window's start-up duty).")
                     .arg(startDuty()),
         .outputs = outputBit(Output::Design),
         .accepts = QStringLiteral("a percentage"),
         .mustBe = QStringLiteral("a decimal percentage above 0 and at most 100"),
         .real = {.above = 0, .atMost = 100, .exponent = true, .unit = "%"},
         .store =
             [](Request &r, const OptionValue &v) {
                 r.design.dutyPercent = v.real;
                 // The number alone cannot tell a typed 99.98 from the default of the same text,
                 // so whether the option was given is kept beside it.
                 r.design.dutyGiven = v.given;
             }},
        {.names = {QStringLiteral("cpu")},
         .shown = QStringLiteral("--cpu"),
         .role = Role::Setting,
         .kind = Kind::Real,
         .valueName = QStringLiteral("HZ"),
         .defaultText = plainDouble(d::kCounterHz), // only to pass the check: not given, the counter's clock
         .help = QStringLiteral("The CPU clock in Hz that runs --design's update interrupt (default: the counter "
                                "frequency)."),
         .outputs = outputBit(Output::Design),
         .accepts = QStringLiteral("a frequency in Hz"),
         .real = {.above = 0, .atMost = kHighestCounter, .exponent = true, .unit = "Hz"},
         .store = [](Request &r, const OptionValue &v) { r.design.cpuHz = v.given ? v.real : 0; }},
        {.names = {QStringLiteral("isr-cycles")},
         .shown = QStringLiteral("--isr-cycles"),
         .role = Role::Setting,
         .kind = Kind::Whole,
         .valueName = QStringLiteral("C"),
         .defaultText = QString::number(d::kIsrCycles),
         .help = QStringLiteral("The CPU cycles the update interrupt's handler takes, for --design's budget (default "
                                "%1).")
                     .arg(d::kIsrCycles),
         .outputs = outputBit(Output::Design),
         .whole = {.low = 1, .high = 1000000000, .odd = false, .hex = false},
         .store = [](Request &r, const OptionValue &v) { r.design.isrCycles = int(v.whole); }},
        {.names = {QStringLiteral("max-cpu-share")},
         .shown = QStringLiteral("--max-cpu-share"),
         .role = Role::Setting,
         .kind = Kind::Real,
         .valueName = QStringLiteral("P"),
         .defaultText = plainDouble(d::kMaxCpuSharePercent),
         .help = QStringLiteral("The largest share of the CPU in percent the update interrupt may take; --design "
                                "leaves out the candidates above it (default %1).")
                     .arg(plainDouble(d::kMaxCpuSharePercent)),
         .outputs = outputBit(Output::Design),
         .accepts = QStringLiteral("a percentage"),
         .mustBe = QStringLiteral("a decimal percentage above 0 and at most 100"),
         .real = {.above = 0, .atMost = 100, .exponent = true, .unit = "%"},
         .store = [](Request &r, const OptionValue &v) { r.design.maxCpuSharePercent = v.real; }},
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
         .help = QStringLiteral("With --simulate: take the DCRHL whose output RMS lies nearest to VOLTS; with "
                                "--design: so for each candidate."),
         .outputs = kStaged,
         .accepts = QStringLiteral("a number of volts"),
         .mustBe = QStringLiteral("a decimal number of volts, 0 or above, at most 1e12"),
         .real = {.above = -1, .atMost = 1e12, .exponent = true, .unit = "V"},
         .store = [](Request &r,
                     const OptionValue &v) { r.targetRms = v.given ? std::optional<double>(v.real) : std::nullopt; }},
    };
    // Added after the list above so that the stage rows can follow directly behind it. The option
    // is a flag, so its store reads v.given and there is no value to look at. The counter, hold
    // and stage rows name the same kCorrectable mask in withCorrect, so a change to the outputs
    // that can be corrected reaches all of them through that one constant.
    rows.push_back(
        {.names = {QStringLiteral("correct")},
         .shown = QStringLiteral("--correct"),
         .role = Role::Setting,
         .help = QStringLiteral(
             "Correct the table for the PWM stage given by the stage options, --counter and --hold: integer entries "
             "whose edge-aligned pulses through the filter and load play a cleaner sine, the fundamental held to "
             "1e-4. Starts from the symmetric table (or --plain's); the corrected table is not symmetric, so every "
             "entry is listed. --simulate then also gives the uncorrected figures; --design corrects each candidate's "
             "table and ranks by the corrected THD, the uncorrected THD beside it."),
         .outputs = kCorrectable,
         .store = [](Request &r, const OptionValue &v) { r.correct = v.given; }});
    // One row for each entry of kStageParameters, so a parameter added there becomes an option
    // without a new row here. The index passed on is the entry's place in that array.
    for (std::size_t i = 0; i < kStageParameters.size(); ++i)
        rows.push_back(stageRow(kStageParameters[i], i));
    // These two come last, behind the stage rows. The json pattern keeps both markers for
    // notWithText to fill, while the -o pattern uses %1 alone and spells out the outputs it does
    // not go with, so that list has to follow any change to the row's outputs. The -o row sets no
    // store, and neither do the selectors without a value, so code that walks the table cannot
    // count on one.
    rows.insert(
        rows.end(),
        {
            {.names = {QStringLiteral("json")},
             .shown = QStringLiteral("--json"),
             .role = Role::Setting,
             .help = QStringLiteral("With --info, --analysis, --sweep, --design or --simulate: print JSON."),
             .outputs = outputBit(Output::Info) | kAnalysed | kStaged,
             .notWith = QStringLiteral("%1 goes with %2"),
             .store = [](Request &r, const OptionValue &v) { r.json = v.given; }},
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
        });
    return rows;
}

// Builds the range from the limits that acceptValue compares with. The count row gives "a whole
// number from 1 to 100000"; a row with odd set begins "an odd whole number", the article changing
// with it. The texts put in hold no marker of their own, so filling the four places one after the
// other is sound.
QString wholeRangeText(const WholeRange &r)
{
    return QStringLiteral("%1 whole number from %2 to %3%4")
        .arg(r.odd ? QStringLiteral("an odd") : QStringLiteral("a"))
        .arg(r.low)
        .arg(r.high)
        .arg(r.hex ? QStringLiteral(" (decimal, or hexadecimal after 0x)") : QString());
}

// The row's own wording wins; without it, whole and real numbers get a text from their limits or
// unit. The other kinds come out empty, so a row for a count range, an address, an identifier or a
// file has to bring its own accepts, as those above do.
QString acceptsText(const OptionRow &row)
{
    if (!row.accepts.isEmpty())
        return row.accepts;
    if (row.kind == Kind::Whole)
        return wholeRangeText(row.whole);
    // The first character of unit decides whether a unit is named, so unit must point to a string,
    // at least an empty one, and may not be null.
    if (row.kind == Kind::Real)
        return QStringLiteral("a decimal number%1")
            .arg(*row.real.unit ? QStringLiteral(" of ") + QLatin1String(row.real.unit) : QString());
    return QString();
}

// The stricter counterpart of acceptsText, for a value that was given but refused: for real
// numbers it adds the limits, which acceptsText leaves out.
QString mustBeText(const OptionRow &row)
{
    if (!row.mustBe.isEmpty())
        return row.mustBe;
    // The bound is printed as it stands, so a row that admits 0 through above = -1 needs a mustBe
    // of its own; otherwise the refusal would ask for a number "above -1". The pwm-min, tolerance,
    // target-rms and stage rows all bring one.
    if (row.kind == Kind::Real)
        return QStringLiteral("a decimal number%1 above %2 and at most %3%4")
            .arg(*row.real.unit ? QStringLiteral(" of ") + QLatin1String(row.real.unit) : QString(),
                 plainDouble(row.real.above), plainDouble(row.real.atMost),
                 row.real.exponent ? QStringLiteral(" (an exponent allowed: 2e-3 is 0.002)") : QString());
    // A whole number's accepted text already states its range, so the same words serve for a
    // missing value and for a refused one.
    return acceptsText(row);
}

} // namespace

// The reference and pointers to its rows stay valid for the rest of the run, since nothing changes
// the vector after it is built.
const std::vector<OptionRow> &optionTable()
{
    // Built on the first call, and only once even if several threads arrive together. If memory
    // runs out while building, the exception passes on and a later call starts afresh. makeTable
    // must not call anything that comes back here, such as shownOutputs or notWithText: entering a
    // static's initialisation again from within itself is undefined.
    static const std::vector<OptionRow> table = makeTable();
    return table;
}

// Turns a mask into a list for a sentence. The mask kFrequencies with " or " as lastJoin gives
// "--c, --info, --analysis, --design or --simulate"; lastJoin has to carry its own blanks. One
// output gives its bare name, and an empty mask an empty text.
QString shownOutputs(Outputs outputs, const QString &lastJoin)
{
    QStringList shown;
    // Only selector rows have selects set, so it is tested before it is read. An output without a
    // selector row would be left out of the list without notice.
    for (const OptionRow &row : optionTable())
        if (row.selects && (outputs & outputBit(*row.selects)))
            shown << row.shown;
    // takeLast needs a list that is not empty. Once it has run, an empty list means that there was
    // one name at most, and then neither a comma nor lastJoin is wanted.
    const QString last = shown.isEmpty() ? QString() : shown.takeLast();
    return shown.isEmpty() ? last : shown.join(QStringLiteral(", ")) + lastJoin + last;
}

// "needs a value": a file name is asked for as such.
QString needsValueText(const OptionRow &row)
{
    if (row.kind == Kind::File)
        return row.shown + QStringLiteral(" needs a file name");
    // The count row gives "--count needs a value: a whole number from 1 to 100000".
    return row.shown + QStringLiteral(" needs a value: ") + acceptsText(row);
}

// A row's own once text comes first. Without one, an input is told what single value it takes, as
// in "give it once, as" followed by the range, while settings such as --count get the bare "give
// it once".
QString onceText(const OptionRow &row)
{
    QString advice = row.once;
    if (advice.isEmpty())
        advice = row.role == Role::Input ? QStringLiteral("give it once, as ") + acceptsText(row)
                                         : QStringLiteral("give it once");
    return row.shown + QStringLiteral(" is given more than once; ") + advice;
}

// Words the refusal of an option given with an output that does not take it. The name row has no
// pattern of its own and gives "--name applies to --c only; give it with --c".
QString notWithText(const OptionRow &row)
{
    const QString pattern =
        row.notWith.isEmpty() ? QStringLiteral("%1 applies to %2 only; give it with %2") : row.notWith;
    // Works on a copy, since replace changes the string in place. Plain replacement suits patterns
    // that leave a marker out, such as those of atr and samples without %2, where arg would
    // complain about a missing place. The option's name goes in first and holds no marker, so the
    // second step touches the pattern alone.
    return QString(pattern)
        .replace(QLatin1String("%1"), row.shown)
        .replace(QLatin1String("%2"), shownOutputs(row.outputs, QStringLiteral(" or ")));
}

// Reads value.text by the row's kind and sets the one matching typed field; nullopt means
// accepted, a text is the complete refusal. After a refusal the field may still hold a number
// outside the limits, or the 0 put in for unreadable text, so value may be stored only when
// nullopt came back.
std::optional<QString> acceptValue(const OptionRow &row, OptionValue &value)
{
    const QString &text = value.text;
    bool ok = false;
    if (row.kind == Kind::Whole) {
        // No minus sign is allowed for any whole number, so "-5" counts as malformed, and it gets
        // the same refusal as a number outside the range. Hexadecimal depends on the row: "0x10"
        // is 16 for --atr and is refused for --count.
        const std::optional<long long> n = wholeArgument(text, false, row.whole.hex);
        // n is tested before it is read. With odd set, 100 is refused even where it lies within
        // the limits.
        ok = n && *n >= row.whole.low && *n <= row.whole.high && (!row.whole.odd || *n % 2 != 0);
        value.whole = n.value_or(0);
    } else if (row.kind == Kind::Real) {
        // realArgument applies the limits as well as the form, so having a value at all means
        // accepted; no comparison is needed here, unlike for whole numbers.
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
        // An empty file name, as from -o "", is answered like a missing one, so it returns early
        // instead of going through the "must be" wording below.
        if (text.isEmpty())
            return needsValueText(row);
        ok = true;
    } else {
        // Flags have no value to judge. An address passes as typed too: whether every address
        // shown fits 32 bits depends on the length of the table as well, which a single row cannot
        // see.
        ok = true;
    }
    // A typed 0 for --count gives: --count must be a whole number from 1 to 100000 (got "0"). The
    // typed text goes in by the one and last arg of its own piece, so a "%1" within it is shown as
    // it is and not filled in.
    if (!ok)
        return row.shown + QStringLiteral(" must be ") + mustBeText(row)
            + QStringLiteral(" (got %1)").arg(quotedForTerminal(text));
    return std::nullopt;
}

} // namespace vantrel::cli
