#include "core/design.h"

#include "core/defaults.h"
#include "core/registers.h"
#include "core/samplecount.h"
#include "core/sampletable.h"
#include "core/timer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantrel {

namespace {

// Float noise of an exact solution stays far below this (ppm).
constexpr double kPpmSlack = 1e-6;

bool ranksBefore(const DesignCandidate &x, const DesignCandidate &y)
{
    // An infinite or NaN THD (no fundamental) goes last.
    const double tx = std::isfinite(x.thdPercent) ? x.thdPercent : std::numeric_limits<double>::infinity();
    const double ty = std::isfinite(y.thdPercent) ? y.thdPercent : std::numeric_limits<double>::infinity();
    if (tx != ty)
        return tx < ty;
    if (std::abs(x.errorPpm) != std::abs(y.errorPpm))
        return std::abs(x.errorPpm) < std::abs(y.errorPpm);
    if (x.samples != y.samples)
        return x.samples > y.samples;
    return x.atrValue < y.atrValue;
}

} // namespace

Result<DesignAnswer> DesignSearch(const DesignQuery &q, const TableBytes &bytes)
{
    const auto refuse = [](const QString &why) { return Failure{Fault::ValueOutOfRange, why}; };
    if (!std::isfinite(q.targetHz) || q.targetHz <= 0)
        return refuse(QStringLiteral("the target frequency must be a finite number above 0 Hz"));
    if (!std::isfinite(q.tolerancePpm) || q.tolerancePpm < 0)
        return refuse(QStringLiteral("the tolerance must be a finite number of ppm, 0 or above"));
    if (std::isnan(q.pwmMinHz) || std::isnan(q.pwmMaxHz) || q.pwmMinHz < 0 || q.pwmMinHz > q.pwmMaxHz)
        return refuse(QStringLiteral("the PWM band's lower end must lie between 0 and its upper end"));
    if (q.count < 1)
        return refuse(QStringLiteral("at least one row must be asked for"));
    if (q.dcrValue < 0 || q.dcrValue > registers::kRegisterTop)
        return refuse(QStringLiteral("DCRHL must lie between 0 and %1").arg(registers::kRegisterTop));
    if (const auto fault = StageRefusal(q.stage, StageTiming{.atrValue = 0, .counterHz = q.counterHz, .hold = q.hold}))
        return refuse(QString::fromLatin1(fault->parameter) + u' ' + fault->detail);

    DesignAnswer answer;
    std::vector<DesignCandidate> kept;
    std::optional<DesignCandidate> nearest;
    const int lastAtr = std::min(registers::kFrequencyCeiling, q.dcrValue);
    // A table needs its duty register above the frequency register: the registers of the band
    // above DCRHL are counted, not tried.
    for (int atr = lastAtr + 1; atr <= registers::kFrequencyCeiling; ++atr) {
        const double fPwm = timer::pwmFrequency(q.counterHz, atr);
        if (fPwm >= q.pwmMinHz && fPwm <= q.pwmMaxHz)
            ++answer.aboveDutyRegister;
    }
    for (int atr = 0; atr <= lastAtr; ++atr) {
        const double fPwm = timer::pwmFrequency(q.counterHz, atr);
        if (fPwm < q.pwmMinHz || fPwm > q.pwmMaxHz)
            continue;
        // The bridge's dead time must fit a quarter of the PWM period: a faster register is no
        // design for it (StageRefusal would refuse its simulation).
        if (q.stage.deadTime > double(timer::periodTicks(atr)) / q.counterHz / 4)
            continue;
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
        // An exact count that is odd is both neighbours: taken once.
        const long long counts[2] = {below, above};
        for (int which = 0; which < (above == below ? 1 : 2); ++which) {
            const long long n = counts[which];
            if (n < SampleCount::kSmallestKept || n > (long long)SampleCount::kLargest)
                continue;
            DesignCandidate c;
            c.atrValue = atr;
            c.samples = int(n);
            c.pwmFrequency = fPwm;
            c.sineFrequency = timer::sineFrequency(q.counterHz, atr, int(n), q.hold);
            c.errorPpm = (c.sineFrequency - q.targetHz) / q.targetHz * 1e6;
            if (!nearest || std::abs(c.errorPpm) < std::abs(nearest->errorPpm)
                || (std::abs(c.errorPpm) == std::abs(nearest->errorPpm) && c.samples > nearest->samples))
                nearest = c;
            if (std::abs(c.errorPpm) <= q.tolerancePpm + kPpmSlack)
                kept.push_back(c);
        }
    }

    const auto finish = [&](DesignCandidate &c, bool shown) -> std::optional<Failure> {
        const TableInputs in{.atrValue = int16_t(c.atrValue),
                             .dcrValue = int16_t(q.dcrValue),
                             .count = double(c.samples),
                             .periodLength = q.periodLength,
                             .symmetric = q.symmetric};
        const auto table = BuildSampleTable(in);
        if (!table)
            return table.failure();
        if (!shown) {
            const auto sim =
                SimulateStage(*table, StageTiming{.atrValue = c.atrValue, .counterHz = q.counterHz, .hold = q.hold},
                              q.stage, StageWants{.harmonics = false, .waveform = false, .spectrum = {0, 0}});
            if (!sim)
                return sim.failure();
            c.thdPercent = sim->thdPercent;
        } else if (bytes) {
            const auto [count, words] = bytes(*table, in);
            c.tableBytes = count;
            c.wordRows = words;
        }
        return std::nullopt;
    };

    answer.withinTolerance = int(kept.size());
    if (kept.empty()) {
        if (!nearest)
            return answer;
        nearest->outside = true;
        if (auto f = finish(*nearest, false))
            return *f;
        if (auto f = finish(*nearest, true))
            return *f;
        answer.candidates.push_back(*nearest);
        return answer;
    }
    for (DesignCandidate &c : kept)
        if (auto f = finish(c, false))
            return *f;
    std::sort(kept.begin(), kept.end(), ranksBefore);
    if (kept.size() > std::size_t(q.count))
        kept.resize(std::size_t(q.count));
    for (DesignCandidate &c : kept)
        if (auto f = finish(c, true))
            return *f;
    answer.candidates = std::move(kept);
    return answer;
}

} // namespace vantrel
