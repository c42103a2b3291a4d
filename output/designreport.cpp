// --design's report and JSON (declared in output/stagereport.h beside the stage's).

#include "core/numforms.h"
#include "core/samplecount.h"
#include "output/harmonicsreport.h"
#include "output/stagereport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vantrel {

namespace {

// Six significant digits without trailing zeros, in exponent form once the number is small: 12
// gives "12", 0.000047 gives "4.7e-05".
QString six(double value)
{
    return QString::number(value, 'g', 6);
}

// A value as it was given: the fewest digits that read back as it, without an exponent
// where the number has a plain form of reasonable length.
QString given(double value)
{
    // The range is tested on the magnitude, so negative values are formed like positive ones. Zero
    // needs its own test because it lies below the lower bound. 0.0005 prints as "0.0005", while
    // 0.00005 falls through to the exponent form "5e-05", as does anything from 1e15 up.
    const double magnitude = std::abs(value);
    if (magnitude == 0 || (magnitude >= 1e-4 && magnitude < 1e15))
        return QString::number(value, 'f', QLocale::FloatingPointShortest);
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// "1 candidate", "2 candidates".
QString candidates(int count)
{
    // Only exactly 1 takes the singular, so 0 reads "0 candidates".
    return QString::number(count) + (count == 1 ? QStringLiteral(" candidate") : QStringLiteral(" candidates"));
}

QString hex(int value)
{
    // The cast keeps the low 16 bits, so a value above 32767 reaches hexInteger as the negative
    // number of the same bit pattern: 40000 goes in as -25536.
    return QStringLiteral("0x") + hexInteger(int16_t(value));
}

QString bandText(const DesignQuery &q)
{
    // An open end of the band is a minimum of 0 or a maximum that is not finite. Both ends are
    // tested first; otherwise the one-sided case below would match a closed band and drop its
    // upper limit.
    if (q.pwmMinHz > 0 && std::isfinite(q.pwmMaxHz))
        return QStringLiteral("PWM %1 to %2 Hz").arg(given(q.pwmMinHz), given(q.pwmMaxHz));
    if (q.pwmMinHz > 0)
        return QStringLiteral("PWM from %1 Hz").arg(given(q.pwmMinHz));
    if (std::isfinite(q.pwmMaxHz))
        return QStringLiteral("PWM up to %1 Hz").arg(given(q.pwmMaxHz));
    return QStringLiteral("any PWM frequency");
}

QString dutyText(const DesignQuery &q)
{
    // The RMS rule breaks out to the return after the switch, so every path returns a text. There
    // is no default, which lets the compiler point out a rule added to the enumeration but not
    // here.
    switch (q.dutyRule) {
    case DutyRule::FixedRegister:
        return QStringLiteral("duty: DCRHL %1 (%2) for every row").arg(q.dcrValue).arg(hex(q.dcrValue));
    // The "%" before a blank is no place marker to arg(), so it stays in the text as the per cent
    // sign.
    case DutyRule::Percentage:
        return QStringLiteral("duty: %1 % of the PWM period at the peak, each row's DCRHL from it")
            .arg(given(q.dutyPercent));
    case DutyRule::TargetRms:
        break;
    }
    return QStringLiteral("duty: each row's DCRHL the one whose output RMS lies nearest to %1 V")
        .arg(given(q.targetRms));
}

// The update rate the budget allows: share = cycles rate / cpu.
double highestRate(const DesignBudget &b, double cpuHz)
{
    // With a share of 20 %, a 12 MHz CPU and 100 cycles per interrupt this is 0.2 * 12000000 / 100
    // = 24000 updates a second. The cycles must not be zero.
    return b.maxSharePercent / 100 * cpuHz / b.isrCycles;
}

// A clause without its subject, because DesignOutput sets it after the number of candidates in two
// different sentences. It reads q.budget unchecked, so it may be called only for a query that has
// a budget; the callers rely on the over-budget counts being 0 without one.
QString overBudgetText(const DesignQuery &q, const DesignAnswer &a)
{
    return QStringLiteral("their update interrupts would take more than %1 % of the CPU (an update rate above %2 Hz)")
        .arg(given(q.budget->maxSharePercent), six(highestRate(*q.budget, a.budgetCpuHz)));
}

// The registers left out because their tables would have no height.
QString flatText(const DesignQuery &q, int registers)
{
    // The texts end without a full stop or line end: DesignOutput continues them with ", left
    // out", or puts "all " in front and advice behind when no other register remains.
    switch (q.dutyRule) {
    case DutyRule::FixedRegister:
        return QStringLiteral("%1 frequency registers of the band lie at or above DCRHL %2 (%3): their tables would "
                              "have no height")
            .arg(registers)
            .arg(q.dcrValue)
            .arg(hex(q.dcrValue));
    case DutyRule::Percentage:
        return QStringLiteral("at %1 frequency registers of the band a duty of %2 % is no pulse at all")
            .arg(registers)
            .arg(given(q.dutyPercent));
    case DutyRule::TargetRms:
        break;
    }
    // Under the RMS rule the count is worded as candidates, not as frequency registers, although
    // it arrives in the same parameter.
    return QStringLiteral("%1 reach %2 V RMS only with DCRHL at ATRHL, a table of no height")
        .arg(candidates(registers))
        .arg(given(q.targetRms));
}

// "yes", or "no" and what 检验 would warn about: the duty, the period, the sample interval;
// one word, as every cell is.
QString plausibleText(const DesignCandidate &c)
{
    // The verdict comes from the flag alone; warnings of a plausible candidate are not shown.
    if (c.plausible)
        return QStringLiteral("yes");
    QStringList what;
    // The kind of a warning is told by how its text begins, so these literals must stay equal to
    // the openings of the warnings where they are worded. A reworded warning is not lost but shows
    // as "other", and two warnings of one kind repeat their word.
    for (const QString &warning : c.warnings) {
        if (warning.startsWith(QStringLiteral("占空比")))
            what << QStringLiteral("duty");
        else if (warning.startsWith(QStringLiteral("时间轴")))
            what << QStringLiteral("period");
        else if (warning.startsWith(QStringLiteral("采样间隔")))
            what << QStringLiteral("interval");
        else
            what << QStringLiteral("other");
    }
    // Joined by a comma without a blank to keep the cell one word, such as "no(duty,period)". An
    // implausible candidate without warnings gives a bare "no".
    return what.isEmpty() ? QStringLiteral("no") : QStringLiteral("no(%1)").arg(what.join(u','));
}

// The table is held by columns because a column's width depends on all its cells; the lines are
// put together from them afterwards.
struct Column {
    QString heading;
    bool left = false; // the hex register: left-aligned under its heading
    // Entry r belongs to candidate r, so all columns are equally long.
    std::vector<QString> cells;
};

// Four decimals. Anything not finite, NaN included, shows as "inf".
QString thdText(double percent)
{
    return std::isfinite(percent) ? QString::number(percent, 'f', 4) : QStringLiteral("inf");
}

// The THD's column, with a corrected search its uncorrected one beside it.
QString tableText(const DesignAnswer &a, bool corrected)
{
    // The order here must match the order of the cells built for each candidate below, as the two
    // are paired by index alone. The column without a heading is the decimal form of the hex
    // register to its left.
    std::vector<Column> columns{{QStringLiteral("ATRHL"), true, {}},      {QString(), false, {}},
                                {QStringLiteral("N"), false, {}},         {QStringLiteral("DCRHL"), false, {}},
                                {QStringLiteral("f_pwm Hz"), false, {}},  {QStringLiteral("f_sine Hz"), false, {}},
                                {QStringLiteral("error ppm"), false, {}}, {QStringLiteral("THD %"), false, {}},
                                {QStringLiteral("h3 dB"), false, {}},     {QStringLiteral("ripple Vpp"), false, {}},
                                {QStringLiteral("levels"), false, {}},    {QStringLiteral("validity %"), false, {}},
                                {QStringLiteral("plausible"), false, {}}, {QStringLiteral("update Hz"), false, {}},
                                {QStringLiteral("CPU %"), false, {}},     {QStringLiteral("table bytes"), false, {}}};
    // The uncorrected THD stands right of the corrected one that ranks the rows.
    constexpr std::size_t thdColumn = 7;
    // Counting from 0, the THD is column 7, so the new column goes in at 8 and pushes h3 to 9. A
    // column added before the THD has to move thdColumn too.
    if (corrected)
        columns.insert(columns.begin() + thdColumn + 1, Column{QStringLiteral("uncorrected THD %"), false, {}});
    // Kept apart from the columns, so the marks have no heading and widen nothing.
    std::vector<QString> marks;
    for (const DesignCandidate &c : a.candidates) {
        std::vector<QString> cells{
            hex(c.atrValue),
            QString::number(c.atrValue),
            QString::number(c.samples),
            hex(c.dcrValue),
            QString::number(c.pwmFrequency, 'f', 2),
            QString::number(c.sineFrequency, 'f', 6),
            QString::number(c.errorPpm, 'f', 2),
            thdText(c.thdPercent),
            std::isfinite(c.h3Db) ? QString::number(c.h3Db, 'f', 2) : QStringLiteral("none"),
            significantForm(c.ripplePeakToPeak, 3),
            QString::number(c.dutyLevels),
            QString::number(c.validityPercent, 'f', 2),
            plausibleText(c),
            QString::number(c.updateRate, 'f', 1),
            QString::number(c.cpuSharePercent, 'f', 2),
            QStringLiteral("%1 %2").arg(c.tableBytes).arg(c.wordRows ? QStringLiteral("DW") : QStringLiteral("DB")),
        };
        // The same position as in the headings, and done before the cells are handed out: a
        // corrected search has 17 of each, another 16.
        if (corrected)
            cells.insert(cells.begin() + thdColumn + 1, thdText(c.uncorrectedThdPercent));
        for (std::size_t k = 0; k < columns.size(); ++k)
            columns[k].cells.push_back(cells[k]);
        QStringList mark;
        if (c.audible)
            mark << QStringLiteral("audible");
        if (c.outside)
            mark << QStringLiteral("outside");
        // Pushed even when empty, so that marks[row] exists for every candidate.
        marks.push_back(mark.isEmpty() ? QString() : QStringLiteral("  ") + mark.join(u' '));
    }
    // Each column as wide as its widest entry: every number ends under its heading's end.
    const auto line = [&](auto entry) {
        // entry maps a column's index to the text to print there, which lets the heading line and
        // the rows share this code. The widths are taken from the stored cells, so every candidate
        // must have been added before the first line is formed.
        QString out;
        for (std::size_t k = 0; k < columns.size(); ++k) {
            // Starting from the heading covers cells shorter than it: under "uncorrected THD %",
            // 17 characters, a lone "1.2345" gets 11 blanks in front.
            qsizetype width = columns[k].heading.size();
            for (const QString &cell : columns[k].cells)
                width = std::max(width, cell.size());
            if (k > 0)
                out += u' ';
            out += columns[k].left ? entry(k).leftJustified(width) : entry(k).rightJustified(width);
        }
        return out;
    };
    QString out = line([&](std::size_t k) { return columns[k].heading; }) + u'\n';
    for (std::size_t row = 0; row < a.candidates.size(); ++row)
        out += line([&](std::size_t k) { return columns[k].cells[row]; }) + marks[row] + u'\n';
    return out;
}

QByteArray jsonOf(const DesignAnswer &a, bool corrected)
{
    QJsonArray rows;
    for (const DesignCandidate &c : a.candidates) {
        // QJsonObject keeps its keys sorted, so the order of the inserts does not show in the
        // output.
        QJsonObject o;
        o.insert(QStringLiteral("atr"), c.atrValue);
        o.insert(QStringLiteral("samples"), c.samples);
        o.insert(QStringLiteral("dcr"), c.dcrValue);
        // JSON has no form for infinity or NaN, and the table's cells allow for both in the THD
        // and h3, so the doubles go through jsonNumber instead of being inserted directly.
        o.insert(QStringLiteral("pwm_frequency"), jsonNumber(c.pwmFrequency));
        o.insert(QStringLiteral("sine_frequency"), jsonNumber(c.sineFrequency));
        o.insert(QStringLiteral("error_ppm"), jsonNumber(c.errorPpm));
        o.insert(QStringLiteral("thd_percent"), jsonNumber(c.thdPercent));
        o.insert(QStringLiteral("h3_db"), jsonNumber(c.h3Db));
        o.insert(QStringLiteral("ripple_peak_to_peak"), jsonNumber(c.ripplePeakToPeak));
        o.insert(QStringLiteral("duty_levels"), c.dutyLevels);
        o.insert(QStringLiteral("validity_percent"), jsonNumber(c.validityPercent));
        o.insert(QStringLiteral("plausible"), c.plausible);
        o.insert(QStringLiteral("update_rate"), jsonNumber(c.updateRate));
        o.insert(QStringLiteral("cpu_share_percent"), jsonNumber(c.cpuSharePercent));
        o.insert(QStringLiteral("table_bytes"), c.tableBytes);
        o.insert(QStringLiteral("row_kind"), c.wordRows ? QStringLiteral("DW") : QStringLiteral("DB"));
        o.insert(QStringLiteral("audible"), c.audible);
        // Written only when true, unlike "audible" and "plausible", so a reader must take a
        // missing key as false. "corrected" below works the same way.
        if (c.outside)
            o.insert(QStringLiteral("outside"), true);
        if (corrected) {
            o.insert(QStringLiteral("corrected"), true);
            o.insert(QStringLiteral("uncorrected_thd_percent"), jsonNumber(c.uncorrectedThdPercent));
        }
        rows.append(o);
    }
    // One line for the whole array; without candidates it is "[]" and a line end.
    return QJsonDocument(rows).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace

// Runs the search once and forms either output from the same answer. The text report states the
// inputs, then what was left out and why, then either the reason that nothing remains or the
// table. A failed search is passed on unchanged.
Result<QByteArray> DesignOutput(const DesignQuery &q, bool asJson)
{
    const auto answer = RunDesign(q);
    if (!answer)
        return answer.failure();
    // Refers into answer, which therefore has to live to the end of the function.
    const DesignAnswer &a = *answer;
    // The JSON holds the candidates alone: the counts and reasons for those left out appear only
    // in the text report.
    if (asJson)
        return jsonOf(a, q.correct);

    QString out;
    // Each arg() call fills the lowest-numbered markers still left, so the chained calls must
    // follow the numbering: %1 and %2, then %3, then %4 and %5.
    out += QStringLiteral("Registers and count for a %1 Hz sine: counter %2 Hz, hold K %3, %4, within %5 ppm\n")
               .arg(given(q.targetHz), given(q.counterHz))
               .arg(q.hold)
               .arg(bandText(q), given(q.tolerancePpm));
    out += dutyText(q);
    // The register is chosen for the table before its correction, which holds its fundamental.
    if (q.correct && q.dutyRule == DutyRule::TargetRms)
        out += QStringLiteral(" before its correction");
    // dutyText leaves the line open for the addition above, so it is ended here in either case.
    out += u'\n';
    // The CPU frequency is taken from the answer, not the query, and is the same one that
    // overBudgetText uses, so both name the same highest rate.
    if (q.budget)
        out +=
            QStringLiteral("budget: the update handler takes %1 cycles of a %2 Hz CPU, at most %3 % of it (an update "
                           "rate up to %4 Hz)\n")
                .arg(given(q.budget->isrCycles), given(a.budgetCpuHz), given(q.budget->maxSharePercent),
                     six(highestRate(*q.budget, a.budgetCpuHz)));
    // The bridge's inputs when it is not the ideal source; PWM periods shorter than four dead
    // times are no candidates.
    const bool bridged = q.stage.deadTime != 0 || q.stage.diodeDrop != 0 || q.stage.switchDrop != 0;
    // All eight texts go into one arg() call, which matches them by number and not by place in the
    // sentence: %8 stands first in it but is the last argument. %7 and %8 are empty for an ideal
    // source and an uncorrected search.
    out += QStringLiteral("ranked by the output's THD%8 through the filter (bus %1 V, turns %2, L %3 H, R_L %4 ohm, "
                          "C %5 F, load %6 ohm%7), then by fewer table bytes, then by the error\n")
               .arg(six(q.stage.busVolts), six(q.stage.turns), six(q.stage.inductance), six(q.stage.winding),
                    six(q.stage.capacitance), six(q.stage.load),
                    bridged ? QStringLiteral("; H-bridge: dead time %1 s, diode drop %2 V, switch drop %3 V")
                                  .arg(six(q.stage.deadTime), six(q.stage.diodeDrop), six(q.stage.switchDrop))
                            : QString(),
                    q.correct ? QStringLiteral(" of each row's table corrected for this stage") : QString());
    // Where a row's table comes from, and what its columns then are.
    if (q.correct)
        out += QStringLiteral("corrected tables: not symmetric, so the table bytes count every entry; h3, ripple and "
                              "validity are the corrected table's; vantrel-gen --asm --correct writes a row's table "
                              "from its --atr, --dcr and --samples with the other options as given here\n");
    // With no register to consider, either the band holds none or the duty rule left out all of
    // them; only the second case has a count to report. The input lines above are still returned.
    if (a.consideredRegisters == 0) {
        if (a.aboveDutyRegister == 0)
            out += QStringLiteral("no frequency register gives a PWM frequency in the band\n");
        else
            out += QStringLiteral("all ") + flatText(q, a.aboveDutyRegister)
                + QStringLiteral("; give a higher duty or another band\n");
        return out.toUtf8();
    }
    // These counts are written before the test for an empty list, so they explain an empty result
    // as well as a shortened table.
    if (a.aboveDutyRegister > 0)
        out += flatText(q, a.aboveDutyRegister) + QStringLiteral(", left out\n");
    if (a.silent > 0)
        out += candidates(a.silent)
            + QStringLiteral(" left out: their output has no fundamental to rank them by (the bridge's drops take "
                             "the pulses, or the output lies below what the computation resolves)\n");
    if (a.uncorrectable > 0)
        out += candidates(a.uncorrectable)
            + QStringLiteral(" left out: their tables could not be corrected for the stage (the first: %1)\n")
                  .arg(a.uncorrectableWhy);
    if (a.unsettled > 0)
        out += candidates(a.unsettled)
            + QStringLiteral(
                   " left out: the H-bridge's body diodes did not settle on one pattern (the current stays "
                   "near zero through many dead times); a shorter dead time or a heavier load settles them\n");
    // The reasons are tried in order and only the first that applies is given. The closing
    // message, that no count fits the frequency, is true only once the budget, the RMS target and
    // the other exclusions are ruled out.
    if (a.candidates.empty()) {
        // The count within the tolerance is preferred; without any, all those over the budget are
        // named. With 3 of 5 within it the text starts "3 candidates within the tolerance are left
        // out", with none of them "5 candidates are left out".
        if (a.overBudgetAll > 0)
            out += QStringLiteral("%1%2 left out: %3; allow a larger share (--max-cpu-share), a faster "
                                  "CPU (--cpu), a shorter handler (--isr-cycles), a longer hold or a lower PWM band\n")
                       .arg(candidates(a.overBudget > 0 ? a.overBudget : a.overBudgetAll))
                       .arg(a.overBudget > 0 ? QStringLiteral(" within the tolerance are") : QStringLiteral(" are"))
                       .arg(overBudgetText(q, a));
        else if (a.aboveDutyRegister > 0 && q.dutyRule == DutyRule::TargetRms)
            out += QStringLiteral("no candidate is left: give a higher RMS target\n");
        else if (a.unsettled > 0 || a.silent > 0 || a.uncorrectable > 0)
            out += QStringLiteral("no candidate is left\n");
        else
            out += QStringLiteral("no count from %1 to %2 gives a %3 Hz sine at any of the %4 frequency registers in "
                                  "the band\n")
                       .arg(SampleCount::kSmallestKept)
                       .arg(SampleCount::kLargest)
                       .arg(given(q.targetHz))
                       .arg(a.consideredRegisters);
        return out.toUtf8();
    }
    // The first candidate decides the heading for the whole table, which relies on the list never
    // mixing rows inside and outside the tolerance.
    const bool outside = a.candidates.front().outside;
    if (outside) {
        out += QStringLiteral("no candidate within %1 ppm; the nearest, outside the tolerance:\n")
                   .arg(given(q.tolerancePpm));
    } else {
        // Counts what the search found, which can exceed the number of rows shown, hence the two
        // numbers: "12 candidates within the tolerance and the budget, 10 shown".
        QString count = QStringLiteral("%1 within the tolerance").arg(candidates(a.withinTolerance));
        if (q.budget)
            count += QStringLiteral(" and the budget");
        count += QStringLiteral(", %1 shown").arg(a.candidates.size());
        if (a.overBudget > 0)
            count += QStringLiteral("; %1 more within the tolerance left out: %2")
                         .arg(a.overBudget)
                         .arg(overBudgetText(q, a));
        out += count + u'\n';
    }
    out += tableText(a, q.correct);
    return out.toUtf8();
}

} // namespace vantrel
