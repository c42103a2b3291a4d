#include "core/design.h"

#include "core/checks.h"
#include "core/correction.h"
#include "core/defaults.h"
#include "core/numforms.h"
#include "core/registers.h"
#include "core/ripple.h"
#include "core/samplecount.h"
#include "core/sampletable.h"
#include "core/timer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

namespace vantrel {

namespace {

// Float noise of an exact solution stays far below this (ppm).
constexpr double kPpmSlack = 1e-6;

// FindDutyForRms simulates at most this many tables: the bisection over ATRHL .. 4095 (12
// steps at most), then the 18 registers around where it ends.
constexpr double kRmsSearchSimulations = 31;
// A shown row is simulated again with its harmonics, its staircase and its peak: about
// three times the periods of its first simulation.
constexpr double kShownRowSimulations = 3;
// A shown row's ripple (TableRipple, some 20,000 matrix exponentials) in the same units.
constexpr double kShownRowRipple = 1.2e5;

double finiteOrLast(double thd)
{
    // An infinite or NaN THD (no fundamental) goes last.
    return std::isfinite(thd) ? thd : std::numeric_limits<double>::infinity();
}

bool ranksBefore(const DesignCandidate &x, const DesignCandidate &y)
{
    const double tx = finiteOrLast(x.thdPercent);
    const double ty = finiteOrLast(y.thdPercent);
    if (tx != ty)
        return tx < ty;
    if (x.tableBytes != y.tableBytes)
        return x.tableBytes < y.tableBytes;
    if (std::abs(x.errorPpm) != std::abs(y.errorPpm))
        return std::abs(x.errorPpm) < std::abs(y.errorPpm);
    if (x.samples != y.samples)
        return x.samples > y.samples;
    return x.atrValue < y.atrValue;
}

double periodsOf(const DesignCandidate &c, int hold)
{
    return 2.0 * double(c.samples - 1) * double(hold);
}

// The candidate's DCRHL where its rule fixes it before any simulation.
std::optional<int> dutyRegisterBefore(const DesignQuery &q, int atr)
{
    switch (q.dutyRule) {
    case DutyRule::FixedRegister:
        return q.dcrValue;
    case DutyRule::Percentage:
        return DesignDutyRegister(atr, q.dutyPercent);
    case DutyRule::TargetRms:
        break;
    }
    return std::nullopt;
}

std::optional<QString> queryRefusal(const DesignQuery &q)
{
    if (!std::isfinite(q.targetHz) || q.targetHz <= 0)
        return QStringLiteral("the target frequency must be a finite number above 0 Hz");
    if (!std::isfinite(q.tolerancePpm) || q.tolerancePpm < 0)
        return QStringLiteral("the tolerance must be a finite number of ppm, 0 or above");
    if (std::isnan(q.pwmMinHz) || std::isnan(q.pwmMaxHz) || q.pwmMinHz < 0 || q.pwmMinHz > q.pwmMaxHz)
        return QStringLiteral("the PWM band's lower end must lie between 0 and its upper end");
    if (q.count < 1)
        return QStringLiteral("at least one row must be asked for");
    if (q.dutyRule == DutyRule::FixedRegister && (q.dcrValue < 0 || q.dcrValue > registers::kRegisterTop))
        return QStringLiteral("DCRHL must lie between 0 and %1").arg(registers::kRegisterTop);
    if (q.dutyRule == DutyRule::Percentage && !(q.dutyPercent > 0 && q.dutyPercent <= 100))
        return QStringLiteral("the duty must lie above 0 % and at most 100 %");
    if (q.dutyRule == DutyRule::TargetRms && !(std::isfinite(q.targetRms) && q.targetRms >= 0))
        return QStringLiteral("the target RMS must be a finite number of volts, 0 or above");
    if (const auto &b = q.budget) {
        if (!(std::isfinite(b->cpuHz) && b->cpuHz >= 0))
            return QStringLiteral("the CPU clock must be a finite number of Hz (0: the counter's)");
        if (!(std::isfinite(b->isrCycles) && b->isrCycles > 0))
            return QStringLiteral("the update handler's cycles must be a finite number above 0");
        if (!(std::isfinite(b->maxSharePercent) && b->maxSharePercent > 0))
            return QStringLiteral("the CPU share must be a finite percentage above 0");
    }
    if (!(q.workLimit > 0))
        return QStringLiteral("the work limit must be above 0");
    if (const auto fault = StageRefusal(q.stage, StageTiming{.atrValue = 0, .counterHz = q.counterHz, .hold = q.hold}))
        return QString::fromLatin1(fault->parameter) + u' ' + fault->detail;
    return std::nullopt;
}

TableInputs tableInputsOf(const DesignQuery &q, const DesignCandidate &c)
{
    return TableInputs{.atrValue = int16_t(c.atrValue),
                       .dcrValue = int16_t(c.dcrValue),
                       .count = double(c.samples),
                       .periodLength = q.periodLength,
                       .symmetric = q.symmetric};
}

StageTiming timingOf(const DesignQuery &q, const DesignCandidate &c)
{
    return StageTiming{.atrValue = c.atrValue, .counterHz = q.counterHz, .hold = q.hold};
}

// What the simulation made of a candidate: ranked by its THD, or left out and why.
enum class Simulated { Ranked, Flat, Unsettled, Silent, Uncorrectable };

bool bridged(const StageParams &p)
{
    return p.deadTime != 0 || p.diodeDrop != 0 || p.switchDrop != 0;
}

// One steady state of the candidate's table: its simulation's work.
double simulationWork(const DesignCandidate &c, int hold)
{
    return periodsOf(c, hold) + kDesignEntryWork * double(c.samples);
}

double correctionWork(const DesignQuery &q, const DesignCandidate &c)
{
    return CorrectionWork(c.samples - 1, bridged(q.stage), simulationWork(c, q.hold));
}

// The steady state's verdict on a table: ranked, or left out and why (a failure otherwise).
Result<Simulated> verdictOf(const Result<StageResult> &sim)
{
    if (!sim) {
        // A bridge whose diodes never settle has no steady state to rank: the candidate is
        // left out and counted, the rest of the search goes on.
        if (sim.failure().detail.contains(QStringLiteral("did not settle")))
            return Simulated::Unsettled;
        return sim.failure();
    }
    // An output with no fundamental, or one below what doubles resolve, has no THD to rank by.
    if (!(sim->fundamental > 0) || !std::isfinite(sim->thdPercent) || !sim->resolved)
        return Simulated::Silent;
    return Simulated::Ranked;
}

// The candidate's DCRHL where the RMS target chooses it, then its output THD; with the
// correction, that of its corrected table, the uncorrected one kept beside it. Flat when its
// table has no height (the RMS target's register at ATRHL); Uncorrectable, with CorrectTable's
// refusal in `why`, when its table cannot be corrected.
Result<Simulated> simulate(const DesignQuery &q, DesignCandidate &c, double &periods, QString *why)
{
    if (q.dutyRule == DutyRule::TargetRms) {
        TableInputs base = tableInputsOf(q, c);
        base.dcrValue = int16_t(registers::kRegisterTop);
        const auto found = FindDutyForRms(base, timingOf(q, c), q.stage, q.targetRms);
        if (!found)
            return found.failure();
        periods += kRmsSearchSimulations * periodsOf(c, q.hold);
        c.dcrValue = found->dcrValue;
        if (c.dcrValue <= c.atrValue)
            return Simulated::Flat;
    }
    const auto table = BuildSampleTable(tableInputsOf(q, c));
    if (!table)
        return table.failure();
    const StageWants wants{.harmonics = false, .waveform = false, .spectrum = {0, 0}};
    const auto sim = SimulateStage(*table, timingOf(q, c), q.stage, wants);
    periods += periodsOf(c, q.hold);
    const auto verdict = verdictOf(sim);
    if (!verdict || *verdict != Simulated::Ranked)
        return verdict;
    c.thdPercent = sim->thdPercent;
    if (!q.correct)
        return Simulated::Ranked;

    // The table corrected as vantrel-gen --simulate --correct corrects it: from the same
    // table, for the same stage, its DCRHL the peak the natural sampling starts from.
    c.uncorrectedThdPercent = sim->thdPercent;
    periods += correctionWork(q, c);
    auto corrected =
        CorrectTable({.table = *table, .dcrValue = c.dcrValue, .timing = timingOf(q, c), .params = q.stage});
    if (!corrected) {
        *why = corrected.failure().detail;
        return Simulated::Uncorrectable;
    }
    const auto played = SimulateStage(corrected->entries, timingOf(q, c), q.stage, wants);
    periods += periodsOf(c, q.hold);
    const auto again = verdictOf(played);
    if (!again || *again != Simulated::Ranked)
        return again;
    c.thdPercent = played->thdPercent;
    c.correctedTable = std::move(corrected).value().entries;
    return Simulated::Ranked;
}

// Which count a candidate that simulate() left out goes to.
int &leftOutCount(DesignAnswer &answer, Simulated outcome)
{
    switch (outcome) {
    case Simulated::Unsettled:
        return answer.unsettled;
    case Simulated::Silent:
        return answer.silent;
    case Simulated::Uncorrectable:
        return answer.uncorrectable;
    default:
        return answer.aboveDutyRegister;
    }
}

// The candidate's table as the row shows it: the corrected one (laid out whole, for it is
// not symmetric) when the query corrects, else the one its inputs build.
Result<SampleTable> shownTable(const DesignQuery &q, const DesignCandidate &c, TableInputs &in)
{
    in = tableInputsOf(q, c);
    if (!q.correct)
        return BuildSampleTable(in);
    in.symmetric = false;
    return c.correctedTable;
}

std::optional<Failure> addBytes(const DesignQuery &q, DesignCandidate &c, const TableBytes &bytes)
{
    if (!bytes)
        return std::nullopt;
    TableInputs in;
    const auto table = shownTable(q, c, in);
    if (!table)
        return table.failure();
    const auto [count, words] = bytes(*table, in);
    c.tableBytes = count;
    c.wordRows = words;
    return std::nullopt;
}

// The columns of a shown row: its third harmonic, ripple, validity and plausibility (and
// its bytes, unless its rank needed them already).
std::optional<Failure> finishShown(const DesignQuery &q, DesignCandidate &c, const TableBytes &bytes, bool haveBytes,
                                   double &periods)
{
    TableInputs in;
    const auto table = shownTable(q, c, in);
    if (!table)
        return table.failure();
    if (bytes && !haveBytes) {
        const auto [count, words] = bytes(*table, in);
        c.tableBytes = count;
        c.wordRows = words;
    }
    const auto sim = SimulateStage(*table, timingOf(q, c), q.stage,
                                   StageWants{.harmonics = true, .waveform = false, .spectrum = {0, 0}});
    if (!sim)
        return sim.failure();
    periods += kShownRowSimulations * periodsOf(c, q.hold);
    c.h3Db = sim->harmonics.size() > 2 && sim->fundamental > 0 ? 20 * std::log10(sim->harmonics[2] / sim->fundamental)
                                                               : -std::numeric_limits<double>::infinity();
    c.ripplePeakToPeak = TableRipple(*table, timingOf(q, c), q.stage);

    const auto validity = ValidityPercent(*table, SampleCount(double(c.samples)));
    if (!validity)
        return validity.failure();
    c.validityPercent = *validity;
    const auto interval = registers::sampleIntervalText(int16_t(c.dcrValue), int16_t(c.atrValue), double(c.samples));
    const PlausibilityVerdict verdict = PlausibilityCheck(PlausibilityInputs{
        .atrValue = int16_t(c.atrValue),
        .dcrValue = int16_t(c.dcrValue),
        .dutyPercent = registers::dutyPercentFor(int16_t(c.atrValue), int16_t(c.dcrValue)),
        .periodLength = q.periodLength,
        .sampleInterval = interval ? textValue(*interval) : 0,
        .halfWave = true,
        .fullWave = false,
        .count = double(c.samples),
    });
    c.warnings = verdict.warnings;
    c.plausible = verdict.enableGenerate && verdict.warnings.isEmpty();
    return std::nullopt;
}

QString workRefusal(const DesignQuery &q, std::size_t candidates, double periods)
{
    return QStringLiteral("the search would %1 %2 candidates, work worth %3 PWM periods in all, more than the %4 "
                          "one search may take; narrow the tolerance or the PWM band%5, or ask for fewer rows%6")
        .arg(q.correct ? QStringLiteral("correct and simulate") : QStringLiteral("simulate"))
        .arg(candidates)
        .arg(QString::number(periods, 'g', 3), QString::number(q.workLimit, 'g', 3),
             q.hold > 1 ? QStringLiteral(", or lower the hold") : QString(),
             q.correct ? QStringLiteral(", or rank the tables uncorrected") : QString());
}

// job(k) for every k below `count`, on the processors' threads when `parallel`, else in
// turn; each job writes only its own k's results, so that the answer does not depend on the
// threads. A job's exception ends the rest and is thrown again here.
template <typename Job> void forEachIndex(std::size_t count, bool parallel, const Job &job)
{
    const std::size_t threads =
        parallel ? std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), count) : 1;
    if (threads <= 1) {
        for (std::size_t k = 0; k < count; ++k)
            job(k);
        return;
    }
    std::atomic<std::size_t> next{0};
    std::mutex guard;
    std::exception_ptr thrown;
    const auto work = [&] {
        try {
            for (std::size_t k; (k = next.fetch_add(1)) < count;)
                job(k);
        } catch (...) {
            const std::lock_guard<std::mutex> lock(guard);
            if (!thrown)
                thrown = std::current_exception();
            next.store(count);
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);
    try {
        for (std::size_t t = 1; t < threads; ++t)
            helpers.emplace_back(work);
    } catch (const std::system_error &) {
        // No more threads to be had: the ones there are do the work.
    }
    work();
    for (std::thread &helper : helpers)
        helper.join();
    if (thrown)
        std::rethrow_exception(thrown);
}

} // namespace

int DesignDutyRegister(int atrValue, double percent)
{
    // The product first: exact for a percentage with few digits, so a half is a half.
    const double ticks = std::floor(percent * double(timer::periodTicks(atrValue)) / 100 + 0.5);
    return int(std::clamp(double(atrValue) + ticks, double(atrValue), double(registers::kRegisterTop)));
}

double DesignCpuShare(const DesignBudget &budget, double counterHz, double pwmHz, int hold)
{
    const double cpu = budget.cpuHz > 0 ? budget.cpuHz : counterHz;
    return budget.isrCycles * pwmHz / (double(hold) * cpu) * 100;
}

Result<DesignAnswer> DesignSearch(const DesignQuery &q, const TableBytes &bytes)
{
    if (const auto why = queryRefusal(q))
        return Failure{Fault::ValueOutOfRange, *why};

    DesignAnswer answer;
    if (q.budget)
        answer.budgetCpuHz = q.budget->cpuHz > 0 ? q.budget->cpuHz : q.counterHz;
    std::vector<DesignCandidate> kept;
    std::optional<DesignCandidate> nearest;
    for (int atr = 0; atr <= registers::kFrequencyCeiling; ++atr) {
        const double fPwm = timer::pwmFrequency(q.counterHz, atr);
        if (fPwm < q.pwmMinHz || fPwm > q.pwmMaxHz)
            continue;
        // The bridge's dead time must fit a quarter of the PWM period: a faster register is no
        // design for it (StageRefusal would refuse its simulation).
        if (q.stage.deadTime > double(timer::periodTicks(atr)) / q.counterHz / 4)
            continue;
        // A table needs its duty register above the frequency register: registers whose
        // DCRHL would lie at or below them are counted, not tried.
        const std::optional<int> dcr = dutyRegisterBefore(q, atr);
        if (dcr && *dcr <= atr) {
            ++answer.aboveDutyRegister;
            continue;
        }
        ++answer.consideredRegisters;
        // f_sine = f_pwm / (K 2 (N - 1)) = F at N = 1 + f_pwm / (2 K F).
        const double exact = 1 + fPwm / (2.0 * q.hold * q.targetHz);
        if (!std::isfinite(exact))
            continue;
        const double capped = std::min(exact, double(SampleCount::kLargest) + 2);
        long long below = (long long)std::floor(capped);
        if (below % 2 == 0)
            --below;
        long long above = (long long)std::ceil(capped);
        if (above % 2 == 0)
            ++above;
        const double share = q.budget ? DesignCpuShare(*q.budget, q.counterHz, fPwm, q.hold) : 0;
        const bool fits = !q.budget || share <= q.budget->maxSharePercent * (1 + 1e-12);
        // An exact count that is odd is both neighbours: taken once.
        const long long counts[2] = {below, above};
        for (int which = 0; which < (above == below ? 1 : 2); ++which) {
            const long long n = counts[which];
            if (n < SampleCount::kSmallestKept || n > (long long)SampleCount::kLargest)
                continue;
            DesignCandidate c;
            c.atrValue = atr;
            c.samples = int(n);
            c.dcrValue = dcr.value_or(registers::kRegisterTop);
            c.pwmFrequency = fPwm;
            c.sineFrequency = timer::sineFrequency(q.counterHz, atr, int(n), q.hold);
            c.errorPpm = (c.sineFrequency - q.targetHz) / q.targetHz * 1e6;
            c.updateRate = fPwm / q.hold;
            c.cpuSharePercent = share;
            c.audible = fPwm < kAudibleBelowHz;
            c.dutyLevels = timer::periodTicks(atr);
            const bool within = std::abs(c.errorPpm) <= q.tolerancePpm + kPpmSlack;
            // Beyond the firmware's budget: counted, never simulated.
            if (!fits) {
                answer.overBudget += within;
                ++answer.overBudgetAll;
                continue;
            }
            if (!nearest || std::abs(c.errorPpm) < std::abs(nearest->errorPpm)
                || (std::abs(c.errorPpm) == std::abs(nearest->errorPpm) && c.samples > nearest->samples))
                nearest = c;
            if (within)
                kept.push_back(c);
        }
    }

    // The work is known before any simulation: refused whole rather than cut short.
    const double perCandidate = q.dutyRule == DutyRule::TargetRms ? kRmsSearchSimulations + 1 : 1;
    const auto workOf = [&](const std::vector<DesignCandidate> &all) {
        double periods = 0;
        double longest = 0;
        for (const DesignCandidate &c : all) {
            const double one = simulationWork(c, q.hold);
            periods += perCandidate * one;
            // The correction, and the corrected table's steady state.
            if (q.correct)
                periods += correctionWork(q, c) + one;
            longest = std::max(longest, one);
        }
        const double shown = double(std::min<std::size_t>(all.size(), std::size_t(q.count)));
        return periods + shown * (kShownRowSimulations * longest + kShownRowRipple);
    };

    answer.withinTolerance = int(kept.size());
    if (kept.empty()) {
        if (!nearest || answer.overBudget > 0)
            return answer;
        nearest->outside = true;
        const std::vector<DesignCandidate> one{*nearest};
        if (const double work = workOf(one); work > q.workLimit)
            return Failure{Fault::CountOutOfRange, workRefusal(q, 1, work)};
        QString why;
        const auto simulated = simulate(q, *nearest, answer.simulatedPeriods, &why);
        if (!simulated)
            return simulated.failure();
        if (*simulated != Simulated::Ranked) {
            ++leftOutCount(answer, *simulated);
            if (*simulated == Simulated::Uncorrectable)
                answer.uncorrectableWhy = why;
            return answer;
        }
        if (auto f = finishShown(q, *nearest, bytes, false, answer.simulatedPeriods))
            return *f;
        answer.candidates.push_back(*nearest);
        return answer;
    }
    if (const double work = workOf(kept); work > q.workLimit)
        return Failure{Fault::CountOutOfRange, workRefusal(q, kept.size(), work)};

    // Each candidate's steady states (and correction) on its own: the corrections, some
    // 150 ms each, on the processors' threads at once. A failure ends the search with the
    // first one in the candidates' order, as the candidates taken in turn would.
    struct Outcome {
        std::optional<Result<Simulated>> simulated;
        double periods = 0;
        QString why;
    };
    std::vector<Outcome> outcomes(kept.size());
    std::atomic<std::size_t> firstFailure{kept.size()};
    forEachIndex(kept.size(), q.correct, [&](std::size_t k) {
        if (k > firstFailure.load())
            return;
        Outcome &o = outcomes[k];
        o.simulated = simulate(q, kept[k], o.periods, &o.why);
        if (!*o.simulated)
            for (std::size_t seen = firstFailure.load(); k < seen && !firstFailure.compare_exchange_weak(seen, k);) { }
    });
    std::vector<DesignCandidate> ranked;
    ranked.reserve(kept.size());
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const Outcome &o = outcomes[k];
        answer.simulatedPeriods += o.periods;
        const Result<Simulated> &simulated = *o.simulated;
        if (!simulated)
            return simulated.failure();
        if (*simulated == Simulated::Ranked) {
            ranked.push_back(std::move(kept[k]));
            continue;
        }
        ++leftOutCount(answer, *simulated);
        if (*simulated == Simulated::Uncorrectable && answer.uncorrectableWhy.isEmpty())
            answer.uncorrectableWhy = o.why;
    }
    answer.withinTolerance = int(ranked.size());
    // The bytes decide between equal THDs only: asked for where THDs tie.
    std::sort(ranked.begin(), ranked.end(), [](const DesignCandidate &x, const DesignCandidate &y) {
        return finiteOrLast(x.thdPercent) < finiteOrLast(y.thdPercent);
    });
    std::vector<char> haveBytes(ranked.size(), 0);
    for (std::size_t k = 0; k < ranked.size(); ++k) {
        const bool ties = (k > 0 && finiteOrLast(ranked[k - 1].thdPercent) == finiteOrLast(ranked[k].thdPercent))
            || (k + 1 < ranked.size() && finiteOrLast(ranked[k + 1].thdPercent) == finiteOrLast(ranked[k].thdPercent));
        if (ties && bytes) {
            if (auto f = addBytes(q, ranked[k], bytes))
                return *f;
            haveBytes[k] = 1;
        }
    }
    std::vector<std::size_t> order(ranked.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    std::sort(order.begin(), order.end(),
              [&](std::size_t x, std::size_t y) { return ranksBefore(ranked[x], ranked[y]); });
    const std::size_t shown = std::min(order.size(), std::size_t(q.count));
    for (std::size_t k = 0; k < shown; ++k) {
        DesignCandidate c = ranked[order[k]];
        if (auto f = finishShown(q, c, bytes, haveBytes[order[k]] != 0, answer.simulatedPeriods))
            return *f;
        answer.candidates.push_back(std::move(c));
    }
    return answer;
}

} // namespace vantrel
