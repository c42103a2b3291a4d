/*
 * Simulates the PWM stage for one request and renders the result as a text report or as one line
 * of JSON. SimulateOutput first finds the duty for a wanted RMS if there is one, then builds the
 * table and simulates it, and on request corrects the table and simulates again. The duty has to
 * come first because the table is built from it. The renderers take the result to show, the found
 * duty and, after a correction, the uncorrected result to set beside it. RunDesign is separate and
 * only starts the design search.
 */
#include "output/stagereport.h"

#include "core/correction.h"
#include "core/numforms.h"
#include "core/samplecount.h"
#include "core/timer.h"
#include "output/asmsource.h"
#include "output/harmonicsreport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

// Six significant digits without trailing zeros, going over to an exponent for very small or large
// values: 0.00047 stays "0.00047", while 0.0000047 becomes "4.7e-06".
QString six(double value)
{
    return QString::number(value, 'g', 6);
}

// Infinity and NaN both take the worded form, so callers can pass a THD without testing the
// fundamental first.
QString percentText(double value)
{
    return std::isfinite(value) ? six(value) + QStringLiteral(" %") : QStringLiteral("undefined (no fundamental)");
}

// An amplitude of 0.01 against a fundamental of 1 gives "-40.00 dB". The fundamental must not be
// 0; the callers test that before they come here.
QString decibels(double amplitude, double fundamental)
{
    return QString::number(20 * std::log10(amplitude / fundamental), 'f', 2) + QStringLiteral(" dB");
}

// The carrier sidebands the report lists: the largest of the lines up to 3.5 f_pwm that a
// budget of 1024 lines plans, so that the band around 3 f_pwm is whole. Only the lines that
// decide which are largest are computed (SpectrumRequest::largest).
constexpr double kSpectrumReach = 3.5;
constexpr int kSpectrumLines = 1024;
// Serves three places that belong together: the length of the sideband list, the length of the
// harmonics list, and the number of largest lines SimulateOutput asks the spectrum for. Listing
// more sidebands than the spectrum was asked for would show lines that need not be the next
// largest.
constexpr int kListed = 5;

// The carrier sidebands in decreasing size, the largest kListed of them.
std::vector<SpectrumLine> largestSidebands(const StageResult &r)
{
    std::vector<SpectrumLine> sidebands;
    // Lines with carrier 0 belong to no carrier band, so they stay out of this list. Lines of size
    // 0 are dropped because their level in dB would be minus infinity.
    for (const SpectrumLine &l : r.spectrum)
        if (l.carrier > 0 && l.peakVolts > 0)
            sidebands.push_back(l);
    // Being stable, the sort leaves lines of equal size in the order of the spectrum, so the same
    // result is listed the same way each time.
    std::stable_sort(sidebands.begin(), sidebands.end(),
                     [](const SpectrumLine &x, const SpectrumLine &y) { return x.peakVolts > y.peakVolts; });
    if (sidebands.size() > std::size_t(kListed))
        sidebands.resize(std::size_t(kListed));
    return sidebands;
}

// The worst of harmonics 3 to 49 against the fundamental, and its order.
std::pair<int, double> worstHarmonic(const StageResult &r)
{
    // Order 0 stands for "none found", which comparison tests before it prints. Entry k holds
    // harmonic k + 1, so the loop starts at harmonic 3 and leaves out the last entry: with 50
    // entries it ends at k = 48, harmonic 49. On a tie the lower order stays, since only a larger
    // amplitude replaces it.
    std::pair<int, double> worst{0, 0};
    for (std::size_t k = 2; k + 1 < r.harmonics.size(); ++k)
        if (r.harmonics[k] > worst.second)
            worst = {int(k + 1), r.harmonics[k]};
    return worst;
}

// The corrected table's figures against the uncorrected one's.
QString comparison(const StageResult &r, const StageResult &u)
{
    QString out;
    out += QStringLiteral("corrected against the uncorrected table:\n");
    // The change is a ratio, not a percentage: 10.01 V against 10 V prints "1.00e-03". An
    // uncorrected fundamental of 0 prints a change of 0 instead of dividing by it.
    out += QStringLiteral("  fundamental:          %1 V peak, uncorrected %2 V (change %3)\n")
               .arg(six(r.fundamental), six(u.fundamental),
                    QString::number(u.fundamental == 0 ? 0 : r.fundamental / u.fundamental - 1, 'e', 2));
    out += QStringLiteral("  THD 2 to 50:          %1, uncorrected %2\n")
               .arg(percentText(r.thd50Percent), percentText(u.thd50Percent));
    out += QStringLiteral("  THD:                  %1, uncorrected %2\n")
               .arg(percentText(r.thdPercent), percentText(u.thdPercent));
    // The lines above can cope with a missing fundamental; those below divide by both fundamentals
    // to get their levels, so they are left out when either is 0.
    if (r.fundamental == 0 || u.fundamental == 0)
        return out;
    out += QStringLiteral("  harmonic 3:           %1, uncorrected %2\n")
               .arg(decibels(r.harmonics[2], r.fundamental), decibels(u.harmonics[2], u.fundamental));
    // The two tables may have their worst harmonic at different orders, so each level is printed
    // with its own order. The line is left out if either search found nothing.
    const auto [order, worst] = worstHarmonic(r);
    const auto [uOrder, uWorst] = worstHarmonic(u);
    if (order > 0 && uOrder > 0)
        out += QStringLiteral("  worst of 3 to 49:     %1 (harmonic %2), uncorrected %3 (harmonic %4)\n")
                   .arg(decibels(worst, r.fundamental))
                   .arg(order)
                   .arg(decibels(uWorst, u.fundamental))
                   .arg(uOrder);
    return out;
}

// A target may be passed only when q.targetRms is set, because the registers' line reads that
// value whenever there is a target. r is the result the report is about; uncorrected is null
// unless r comes from a corrected table.
QString report(const StageResult &r, const SimulateRequest &q, std::optional<RmsTarget> target,
               const StageResult *uncorrected)
{
    // The request still holds the duty as it was asked for, since SimulateOutput puts the found
    // one only into its own copy of the inputs. The report therefore has to take it from the
    // target.
    const int dcr = target ? target->dcrValue : q.table.dcrValue;
    const StageParams &p = q.params;
    QString out;
    // One of the three being nonzero is enough to change the heading and to add the bridge's line
    // further down.
    const bool bridged = p.deadTime != 0 || p.diodeDrop != 0 || p.switchDrop != 0;
    out += bridged
        ? QStringLiteral("PWM stage through its filter, periodic steady state (unipolar H-bridge, edge-aligned "
                         "pulses of +-V n with dead time and drops)\n")
        : QStringLiteral("PWM stage through its filter, periodic steady state (edge-aligned pulses of +-V n)\n");
    if (uncorrected)
        out += QStringLiteral("table:                  corrected for this stage, from %1 (the corrected table is "
                              "not symmetric)\n")
                   .arg(q.table.symmetric ? QStringLiteral("the symmetric table") : QStringLiteral("the plain table"));
    out += QStringLiteral("registers:              ATRHL %1 (0x%2), DCRHL %3 (0x%4)%5\n")
               .arg(q.table.atrValue)
               .arg(hexInteger(q.table.atrValue))
               .arg(dcr)
               .arg(hexInteger(int16_t(dcr)))
               .arg(target ? QStringLiteral(", the nearest to %1 V RMS").arg(six(*q.targetRms)) : QString());
    // Nine digits where most figures have six: 20000.1234 Hz would otherwise be cut to 20000.1.
    out += QStringLiteral("pwm frequency:          %1 Hz\n").arg(QString::number(r.pwmFrequency, 'g', 9));
    out += QStringLiteral("sine frequency:         %1 Hz\n").arg(QString::number(r.sineFrequency, 'g', 9));
    out += QStringLiteral("samples N:              %1 (hold K %2, %3 PWM periods a sine period)\n")
               .arg(r.samples)
               .arg(r.hold)
               .arg(r.pwmPeriods);
    // A bus of 24 V with turns of 13 prints as +-312 V.
    out += QStringLiteral("source:                 +-%1 V (bus %2 V, turns %3)\n")
               .arg(six(p.busVolts * p.turns), six(p.busVolts), six(p.turns));
    out += QStringLiteral("filter:                 L %1 H, R_L %2 ohm, C %3 F, load %4 ohm\n")
               .arg(six(p.inductance), six(p.winding), six(p.capacitance), six(p.load));
    if (bridged)
        out += QStringLiteral("bridge:                 dead time %1 s, diode drop %2 V, switch drop %3 V (the diodes' "
                              "pattern settled in %4 solutions)\n")
                   .arg(six(p.deadTime), six(p.diodeDrop), six(p.switchDrop))
                   .arg(r.bridgeRounds);
    out += QStringLiteral("output RMS:             %1 V\n").arg(six(r.rms));
    out += QStringLiteral("fundamental:            %1 V peak, %2 V RMS, phase %3 degrees against the table's sine\n")
               .arg(six(r.fundamental), six(r.fundamentalRms), QString::number(r.phaseDegrees, 'f', 3));
    out += QStringLiteral("THD:                    %1\n").arg(percentText(r.thdPercent));
    out += QStringLiteral("THD 2 to 50:            %1\n").arg(percentText(r.thd50Percent));
    out += QStringLiteral("THD of the staircase:   %1 (the table's own share: its steps through the same filter)\n")
               .arg(percentText(r.staircaseThdPercent));
    out += QStringLiteral("peak |v|:               %1 V\n").arg(six(r.peak));
    // A figure that could not be fully resolved is still printed, with words added that limit it.
    // The ripple then reads as a lower bound; the capacitor current and the output as a whole have
    // flags of their own, handled the same way below.
    out += QStringLiteral("ripple peak to peak:    %1 V (output minus fundamental)%2\n")
               .arg(six(r.ripplePeakToPeak),
                    r.ripplePeakResolved ? QString()
                                         : QStringLiteral(", at least: the filter rings more often than "
                                                          "the search follows"));
    out += QStringLiteral("currents:               inductor %1 A RMS, %2 A peak, capacitor %3 A RMS%4, load %5 A RMS\n")
               .arg(six(r.inductorCurrentRms), six(r.inductorCurrentPeak), six(r.capacitorCurrentRms),
                    r.capacitorResolved ? QString() : QStringLiteral(" (below the inductor's rounding)"),
                    six(r.loadCurrentRms));
    out += QStringLiteral("load power:             %1 W\n").arg(six(r.loadPower));
    out += QStringLiteral("source current:         %1 A mean, %2 A RMS on the bus side\n")
               .arg(six(r.sourceCurrentMean), six(r.sourceCurrentRms));
    if (!r.resolved)
        out += QStringLiteral("resolution:             the output lies below what double precision resolves against "
                              "the source: RMS and THD beyond the harmonics' share are not exact\n");

    // Starts at entry 1, harmonic 2, so the fundamental is not listed against itself. Harmonics of
    // amplitude 0 are dropped because they have no finite level, which means the list can be
    // shorter than kListed or empty.
    std::vector<std::pair<int, double>> harmonics;
    for (std::size_t k = 1; k < r.harmonics.size(); ++k)
        if (r.harmonics[k] > 0)
            harmonics.push_back({int(k + 1), r.harmonics[k]});
    // For equal amplitudes the stable sort keeps the lower order first.
    std::stable_sort(harmonics.begin(), harmonics.end(), [](auto &x, auto &y) { return x.second > y.second; });
    out += QStringLiteral("largest harmonics of 2 to %1 (dB against the fundamental):\n").arg(kStageHarmonics);
    if (harmonics.empty() || r.fundamental == 0)
        out += QStringLiteral("  none\n");
    else
        for (std::size_t k = 0; k < std::min<std::size_t>(kListed, harmonics.size()); ++k)
            out += QStringLiteral("  %1: %2\n")
                       .arg(harmonics[k].first, 3)
                       .arg(decibels(harmonics[k].second, r.fundamental));

    const std::vector<SpectrumLine> sidebands = largestSidebands(r);
    out += QStringLiteral("largest carrier sidebands up to 3 f_pwm (dB against the fundamental):\n");
    if (sidebands.empty() || r.fundamental == 0)
        out += QStringLiteral("  none\n");
    // The fundamental is tested again because this loop is not the else of the test above:
    // sidebands can exist without a fundamental, and then only "none" may be printed, since their
    // levels would divide by 0.
    for (std::size_t k = 0; r.fundamental != 0 && k < sidebands.size(); ++k) {
        const SpectrumLine &l = sidebands[k];
        // The sign is printed apart from the size of the offset, so carrier 2 with offset -3 reads
        // "2 f_pwm - 3 f_sine" and not "+ -3".
        out += QStringLiteral("  %1 f_pwm %2 %3 f_sine (%4 Hz): %5\n")
                   .arg(l.carrier)
                   .arg(l.offset < 0 ? QStringLiteral("-") : QStringLiteral("+"))
                   .arg(std::abs(l.offset))
                   .arg(QString::number(l.frequency, 'f', 1))
                   .arg(decibels(l.peakVolts, r.fundamental));
    }
    if (uncorrected)
        out += comparison(r, *uncorrected);
    return out;
}

// The figures' keys, and the inputs they were computed from under "inputs" (the bridge's
// among the stage's parameters: dead time and drops are inputs like any other).
QJsonObject figures(const StageResult &r, const SimulateRequest &q, std::optional<RmsTarget> target)
{
    // json calls this for the corrected and the uncorrected result alike, so both objects have the
    // same keys and a script can compare them key by key.
    QJsonObject o;
    o.insert(QStringLiteral("pwm_frequency"), jsonNumber(r.pwmFrequency));
    o.insert(QStringLiteral("sine_frequency"), jsonNumber(r.sineFrequency));
    o.insert(QStringLiteral("samples"), r.samples);
    o.insert(QStringLiteral("hold"), r.hold);
    o.insert(QStringLiteral("fundamental"), jsonNumber(r.fundamental));
    o.insert(QStringLiteral("fundamental_rms"), jsonNumber(r.fundamentalRms));
    o.insert(QStringLiteral("rms"), jsonNumber(r.rms));
    o.insert(QStringLiteral("thd_percent"), jsonNumber(r.thdPercent));
    o.insert(QStringLiteral("thd50_percent"), jsonNumber(r.thd50Percent));
    o.insert(QStringLiteral("peak"), jsonNumber(r.peak));
    o.insert(QStringLiteral("ripple_peak_to_peak"), jsonNumber(r.ripplePeakToPeak));
    // The resolved flags carry what the report says in words: when this one is false, the ripple
    // figure beside it is only a lower bound.
    o.insert(QStringLiteral("ripple_peak_to_peak_resolved"), r.ripplePeakResolved);
    o.insert(QStringLiteral("phase_degrees"), jsonNumber(r.phaseDegrees));
    o.insert(QStringLiteral("staircase_thd_percent"), jsonNumber(r.staircaseThdPercent));
    o.insert(QStringLiteral("resolved"), r.resolved);
    o.insert(QStringLiteral("inductor_current_rms"), jsonNumber(r.inductorCurrentRms));
    o.insert(QStringLiteral("inductor_current_peak"), jsonNumber(r.inductorCurrentPeak));
    o.insert(QStringLiteral("capacitor_current_rms"), jsonNumber(r.capacitorCurrentRms));
    o.insert(QStringLiteral("capacitor_current_resolved"), r.capacitorResolved);
    o.insert(QStringLiteral("load_current_rms"), jsonNumber(r.loadCurrentRms));
    o.insert(QStringLiteral("load_power"), jsonNumber(r.loadPower));
    o.insert(QStringLiteral("source_current_mean"), jsonNumber(r.sourceCurrentMean));
    o.insert(QStringLiteral("source_current_rms"), jsonNumber(r.sourceCurrentRms));
    QJsonArray sidebands;
    for (const SpectrumLine &l : largestSidebands(r)) {
        QJsonObject line;
        line.insert(QStringLiteral("order"), l.carrier);
        line.insert(QStringLiteral("side"), l.offset);
        line.insert(QStringLiteral("frequency"), jsonNumber(l.frequency));
        // Without a fundamental the level is given as 0 rather than null, so a script has to look
        // at "fundamental" to tell this from a sideband as large as the fundamental. The text
        // report lists no sidebands in that case.
        line.insert(QStringLiteral("db"),
                    jsonNumber(r.fundamental == 0 ? 0.0 : 20 * std::log10(l.peakVolts / r.fundamental)));
        sidebands.append(line);
    }
    o.insert(QStringLiteral("sidebands"), sidebands);
    QJsonObject inputs;
    inputs.insert(QStringLiteral("atr"), q.table.atrValue);
    // The duty that was simulated: the found one when an RMS was asked for, otherwise the
    // request's own.
    inputs.insert(QStringLiteral("dcr"), target ? target->dcrValue : int(q.table.dcrValue));
    inputs.insert(QStringLiteral("samples"), r.samples);
    inputs.insert(QStringLiteral("hold"), q.timing.hold);
    inputs.insert(QStringLiteral("counter"), jsonNumber(q.timing.counterHz));
    // The keys come from the parameter table, with a name like a-b turned into a_b, and each value
    // is read through the row's member pointer. A row added to the table therefore shows up here
    // without a change to this code.
    for (const StageParameter &row : kStageParameters)
        inputs.insert(QString::fromLatin1(row.name).replace(u'-', u'_'), jsonNumber(q.params.*row.member));
    o.insert(QStringLiteral("inputs"), inputs);
    QJsonArray harmonics;
    // Element 0 is the fundamental and element k is harmonic k + 1. Zeros are kept, unlike in the
    // report, because the position is what tells the order.
    for (double h : r.harmonics)
        harmonics.append(jsonNumber(h));
    o.insert(QStringLiteral("harmonics"), harmonics);
    return o;
}

QByteArray json(const StageResult &r, const SimulateRequest &q, std::optional<RmsTarget> target,
                const StageResult *uncorrected)
{
    // The top level describes r, which after a correction is the corrected table's result; the
    // uncorrected figures go into an object of their own. The "corrected" key is absent, not
    // false, when there was no correction.
    QJsonObject o = figures(r, q, target);
    if (uncorrected) {
        o.insert(QStringLiteral("corrected"), true);
        o.insert(QStringLiteral("uncorrected"), figures(*uncorrected, q, target));
    }
    // These two keys exist only for a request with a wanted RMS. The duty is the same one that
    // stands under "inputs".
    if (target) {
        o.insert(QStringLiteral("dcr"), target->dcrValue);
        o.insert(QStringLiteral("target_rms"), jsonNumber(*q.targetRms));
    }
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace

Result<DesignAnswer> RunDesign(const DesignQuery &query)
{
    // AsmTableBytes is handed to the search as an argument, and the answer or failure comes back
    // as it is.
    return DesignSearch(query, AsmTableBytes);
}

Result<QByteArray> SimulateOutput(const SimulateRequest &q)
{
    // A copy, because the duty search may replace dcrValue while q has to stay as requested for
    // the renderers.
    TableInputs in = q.table;
    std::optional<RmsTarget> target;
    // The search's widths serve the chosen table's steady state too.
    StageCache cache;
    // Must run before the table is built: the entries depend on dcrValue, so a table built earlier
    // would belong to the requested duty and miss the wanted RMS.
    if (q.targetRms) {
        const auto found = FindDutyForRms(in, q.timing, q.params, *q.targetRms, &cache);
        if (!found)
            return found.failure();
        target = *found;
        in.dcrValue = int16_t(found->dcrValue);
    }
    const auto table = BuildSampleTable(in);
    if (!table)
        return table.failure();
    // The spectrum's reach is given in Hz: an f_pwm of 20000 Hz makes it 70000 Hz. The duty search
    // changes only dcrValue, so it does not move this frequency.
    const double pwm = timer::pwmFrequency(q.timing.counterHz, q.timing.atrValue);
    // The JSON lists the sidebands too.
    const StageWants wants{.harmonics = true,
                           .waveform = false,
                           .spectrum = SpectrumRequest{kSpectrumReach * pwm, kSpectrumLines, kListed}};
    // Alone, the steady state keeps nothing for later: its forms are freed as it goes on.
    const auto plain = q.targetRms || q.correct ? SimulateStage(*table, q.timing, q.params, wants, cache)
                                                : SimulateStage(*table, q.timing, q.params, wants);
    if (!plain)
        return plain.failure();
    // The null pointer is what makes both renderers leave out their parts about a correction.
    if (!q.correct)
        return q.json ? json(*plain, q, target, nullptr) : report(*plain, q, target, nullptr).toUtf8();
    // Takes the duty from the copy, so the correction starts from the same duty as the table it is
    // given. The duty is not searched again afterwards, so the RMS reported for a corrected table
    // is whatever the correction leaves, not a new match to the target.
    const auto corrected =
        CorrectTable({.table = *table, .dcrValue = in.dcrValue, .timing = q.timing, .params = q.params});
    if (!corrected)
        return corrected.failure();
    // Uses the same timing, parameters and wants as the first run, so the differences shown in the
    // comparison come from the table alone.
    const auto sim = SimulateStage(corrected->entries, q.timing, q.params, wants, cache);
    if (!sim)
        return sim.failure();
    // The pointer refers into plain, which lives until the function returns; the renderers only
    // read through it and keep nothing of it.
    return q.json ? json(*sim, q, target, &*plain) : report(*sim, q, target, &*plain).toUtf8();
}

} // namespace vantrel
