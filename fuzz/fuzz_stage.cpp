// The PWM stage's steady state (what --simulate prints) from accepted registers, counts,
// holds, clocks and filters: it must answer, and its figures must obey their definitions.
// No figure is NaN or infinite (THD is infinite exactly when there is no fundamental), the
// RMS is at least the RMS of the harmonics it contains, THD at least THD 2-50, the peak at
// least every value of the waveform, and the waveform meets its kept period starts.

#include "fuzz/fuzz_check.h"
#include "fuzz/stageinputs.h"

#include "core/sampletable.h"
#include "core/stage.h"

#include <cfloat>
#include <cmath>

using namespace vantrel;
using namespace vantrel::fuzz;

namespace {

// THD comes from sqrt(RMS^2 - V1^2) / V1: a few roundings of the squares, amplified by the
// square root when the difference is small. In percent.
const double kThdSlack = 100 * std::sqrt(16 * DBL_EPSILON);

FUZZ_NOCOV bool finite(double v)
{
    return std::isfinite(v);
}

FUZZ_NOCOV void checkFigures(const StageResult &r, const SampleTable &table, const StageTiming &timing,
                             const StageParams &params, const StageWants &wants)
{
    const int N = int(table.size());
    FUZZ_CHECK(r.samples == N && r.hold == timing.hold && r.pwmPeriods == 2 * (N - 1) * timing.hold,
               "N %d K %d periods %d for a table of %d, hold %d", r.samples, r.hold, r.pwmPeriods, N, timing.hold);
    const double fPwm = timer::pwmFrequency(timing.counterHz, timing.atrValue);
    const double fSine = timer::sineFrequency(timing.counterHz, timing.atrValue, N, timing.hold);
    FUZZ_CHECK(std::abs(r.pwmFrequency - fPwm) <= 1e-12 * fPwm, "f_pwm %.17g, expected %.17g", r.pwmFrequency, fPwm);
    FUZZ_CHECK(std::abs(r.sineFrequency - fSine) <= 1e-12 * fSine, "f_sine %.17g, expected %.17g", r.sineFrequency,
               fSine);
    FUZZ_CHECK(finite(r.rms) && r.rms >= 0, "RMS %.17g", r.rms);
    FUZZ_CHECK(finite(r.fundamental) && r.fundamental >= 0, "fundamental %.17g", r.fundamental);
    FUZZ_CHECK(finite(r.phaseDegrees) && r.phaseDegrees > -180 - 1e-9 && r.phaseDegrees <= 180 + 1e-9, "phase %.17g",
               r.phaseDegrees);
    FUZZ_CHECK(r.fundamental == 0 ? std::isinf(r.thdPercent) : finite(r.thdPercent) && r.thdPercent >= 0,
               "THD %.17g with a fundamental of %.17g", r.thdPercent, r.fundamental);
    if (kKnownFaults)
        FUZZ_CHECK(r.rms >= r.fundamentalRms * (1 - 1e-9), "RMS %.17g below the fundamental's RMS %.17g", r.rms,
                   r.fundamentalRms);

    if (wants.harmonics) {
        FUZZ_CHECK(r.harmonics.size() == std::size_t(kStageHarmonics), "%zu harmonics", r.harmonics.size());
        double squares = 0;
        for (std::size_t k = 0; k < r.harmonics.size(); ++k) {
            FUZZ_CHECK(finite(r.harmonics[k]) && r.harmonics[k] >= 0, "harmonic %zu: %.17g", k + 1, r.harmonics[k]);
            squares += r.harmonics[k] * r.harmonics[k] / 2;
        }
        FUZZ_CHECK(r.harmonics[0] == r.fundamental, "harmonic 1 %.17g, fundamental %.17g", r.harmonics[0],
                   r.fundamental);
        FUZZ_CHECK(r.fundamental == 0 ? std::isinf(r.thd50Percent) : finite(r.thd50Percent) && r.thd50Percent >= 0,
                   "THD 2-50 %.17g with a fundamental of %.17g", r.thd50Percent, r.fundamental);
        FUZZ_CHECK(finite(r.peak) && r.peak >= 0, "peak %.17g", r.peak);
        FUZZ_CHECK(std::isinf(r.staircaseThdPercent) || (finite(r.staircaseThdPercent) && r.staircaseThdPercent >= 0),
                   "staircase THD %.17g", r.staircaseThdPercent);
        if (kKnownFaults && r.fundamental > 0) {
            FUZZ_CHECK(r.thdPercent >= r.thd50Percent * (1 - 1e-9) - kThdSlack, "THD %.17g %% below THD 2-50 %.17g %%",
                       r.thdPercent, r.thd50Percent);
            FUZZ_CHECK(r.rms >= std::sqrt(squares) * (1 - 1e-9), "RMS %.17g below its harmonics' %.17g", r.rms,
                       std::sqrt(squares));
        }
    }

    for (std::size_t k = 0; k < r.spectrum.size(); ++k) {
        const SpectrumLine &l = r.spectrum[k];
        FUZZ_CHECK(l.order > 0 && l.order % 2 == 1, "spectrum line %zu of order %d", k, l.order);
        FUZZ_CHECK(k == 0 || l.order > r.spectrum[k - 1].order, "spectrum line %zu (order %d) out of order", k,
                   l.order);
        FUZZ_CHECK(finite(l.peakVolts) && l.peakVolts >= 0, "spectrum line %d: %.17g V", l.order, l.peakVolts);
        FUZZ_CHECK(std::abs(l.frequency - l.order * r.sineFrequency) <= 1e-9 * l.frequency,
                   "spectrum line %d at %.17g Hz", l.order, l.frequency);
        FUZZ_CHECK(l.frequency <= wants.spectrum.highestHz * (1 + 1e-12), "spectrum line %d at %.17g Hz above %.17g",
                   l.order, l.frequency, wants.spectrum.highestHz);
    }

    if (wants.waveform) {
        FUZZ_CHECK(r.periods.size() == std::size_t(r.pwmPeriods), "%zu periods kept of %d", r.periods.size(),
                   r.pwmPeriods);
        // The waveform at a few period starts: it is the kept start state, and within the peak.
        // Both are differences against the pulse's own steady level (V n times the filter's
        // DC gain), so they resolve that level's rounding, not the output's.
        const double scale = std::max({r.peak, r.rms, 1e-300});
        const double resolution = 256 * DBL_EPSILON * params.busVolts * params.turns;
        for (std::size_t k = 0; k < r.periods.size(); k += 1 + r.periods.size() / 7) {
            const double t = double(k) * r.periodSeconds;
            const double v = OutputAt(r, params, t);
            FUZZ_CHECK(finite(v), "v_out(%.17g) = %.17g", t, v);
            FUZZ_CHECK(std::abs(v - r.periods[k].voltage) <= 1e-6 * scale + resolution,
                       "v_out(%.17g) = %.17g, period %zu starts at %.17g", t, v, k, r.periods[k].voltage);
            if (wants.harmonics)
                FUZZ_CHECK(std::abs(v) <= r.peak * (1 + 1e-9) + resolution,
                           "|v_out(%.17g)| = %.17g above the peak %.17g", t, std::abs(v), r.peak);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);

    StageTiming timing{};
    timing.atrValue = in.ConsumeIntegralInRange<int>(0, defaults::kFrequencyCeiling);
    timing.counterHz = consumeCounter(in);
    timing.hold = in.ConsumeBool() ? 1 : in.ConsumeIntegralInRange<int>(1, 20);
    const int N = 2 * in.ConsumeIntegralInRange<int>(1, 200) + 1; // 3 .. 401
    const TableInputs ti{
        .atrValue = int16_t(timing.atrValue),
        .dcrValue = int16_t(in.ConsumeBool() ? defaults::kDutyRegister : in.ConsumeIntegralInRange<int>(0, 4095)),
        .count = double(N),
        .periodLength =
            in.ConsumeBool() ? double(defaults::kPeriodLength) : double(in.ConsumeIntegralInRange<int>(800, 9000)),
        .symmetric = in.ConsumeBool()};
    const StageParams params = consumeStage(in, timer::pwmFrequency(timing.counterHz, timing.atrValue));
    // The spectrum as the callers ask for it: up to a few multiples of f_pwm.
    const double fPwm = timer::pwmFrequency(timing.counterHz, timing.atrValue);
    const StageWants wants{
        .harmonics = in.ConsumeBool(),
        .waveform = in.ConsumeBool(),
        .spectrum = {.highestHz = fPwm * logUniform(in, 1e-3, 10), .maxLines = in.ConsumeIntegralInRange<int>(0, 64)}};

    FUZZ_CHECK(!StageRefusal(params, timing), "accepted values refused: %s",
               fuzzShow(StageRefusal(params, timing)->detail).constData());
    const auto table = BuildSampleTable(ti);
    FUZZ_CHECK(table, "table refused: %s", fuzzShow(table.failure().detail).constData());

    if (pieceCountOverflows(params, timing.counterHz, timing.atrValue)) {
        if (!kKnownFaults)
            return 0;
    } else if (stageWork(params, timing.counterHz, timing.atrValue, N, timing.hold) > kWorkBudget) {
        return 0;
    }

    if (showInputs())
        std::fprintf(stderr,
                     "--atr %d --dcr %d --samples %d --period %g%s --counter %.17g --hold %d --bus %.17g --turns %.17g "
                     "--inductance %.17g --capacitance %.17g --load %.17g --winding %.17g --dead-time %.17g "
                     "--diode-drop %.17g --switch-drop %.17g\n",
                     int(ti.atrValue), int(ti.dcrValue), N, ti.periodLength, ti.symmetric ? "" : " --plain",
                     timing.counterHz, timing.hold, params.busVolts, params.turns, params.inductance,
                     params.capacitance, params.load, params.winding, params.deadTime, params.diodeDrop,
                     params.switchDrop);
    const auto result = SimulateStage(*table, timing, params, wants);
    // A bridge whose diodes' pattern does not settle is refused in so many words.
    if (!result && result.failure().detail.contains(QStringLiteral("did not settle")))
        return 0;
    FUZZ_CHECK(result, "accepted stage refused (L %.17g C %.17g R %.17g R_L %.17g, N %d K %d): %s", params.inductance,
               params.capacitance, params.load, params.winding, N, timing.hold,
               fuzzShow(result.failure().detail).constData());
    checkFigures(*result, *table, timing, params, wants);
    return 0;
}
