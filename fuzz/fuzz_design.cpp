// The frequency design (what --design prints) from accepted targets, bands, tolerances,
// holds, clocks and filters: it must answer, every row it lists must be what it says (its
// frequencies and error recomputed from the registers, inside the band and, unless it is
// the one nearest row, inside the tolerance), ranked by THD, then error, then more samples,
// and no more rows than asked for. The band spans a few registers around a small table, so
// that each run simulates a handful of candidates.

#include "fuzz/fuzz_check.h"
#include "fuzz/stageinputs.h"

#include "core/design.h"
#include "core/sampletable.h"

#include <cmath>
#include <limits>

using namespace vantrel;
using namespace vantrel::fuzz;

namespace {

FUZZ_NOCOV void checkAnswer(const DesignAnswer &a, const DesignQuery &q)
{
    FUZZ_CHECK(a.candidates.size() <= std::size_t(q.count), "%zu rows for %d asked", a.candidates.size(), q.count);
    FUZZ_CHECK(a.withinTolerance >= 0 && a.consideredRegisters >= 0, "within %d, considered %d", a.withinTolerance,
               a.consideredRegisters);
    FUZZ_CHECK(a.candidates.empty() || a.consideredRegisters > 0, "%zu rows from %d registers", a.candidates.size(),
               a.consideredRegisters);
    const bool nearestOnly = a.withinTolerance == 0;
    if (nearestOnly)
        FUZZ_CHECK(a.candidates.size() <= 1 && (a.candidates.empty() || a.candidates[0].outside),
                   "%zu rows, none within the tolerance", a.candidates.size());
    else
        FUZZ_CHECK(a.candidates.size() == std::size_t(std::min(a.withinTolerance, q.count)), "%zu rows of %d within",
                   a.candidates.size(), a.withinTolerance);

    for (std::size_t k = 0; k < a.candidates.size(); ++k) {
        const DesignCandidate &c = a.candidates[k];
        FUZZ_CHECK(c.outside == nearestOnly, "row %zu outside %d", k, int(c.outside));
        FUZZ_CHECK(c.atrValue >= 0 && c.atrValue <= defaults::kFrequencyCeiling && c.atrValue <= q.dcrValue,
                   "row %zu: ATRHL %d with DCRHL %d", k, c.atrValue, q.dcrValue);
        FUZZ_CHECK(c.samples >= defaults::kSmallestKeptCount && c.samples <= defaults::kLargestCount
                       && c.samples % 2 == 1,
                   "row %zu: N %d", k, c.samples);
        const double fPwm = timer::pwmFrequency(q.counterHz, c.atrValue);
        const double fSine = timer::sineFrequency(q.counterHz, c.atrValue, c.samples, q.hold);
        FUZZ_CHECK(c.pwmFrequency == fPwm && c.pwmFrequency >= q.pwmMinHz && c.pwmFrequency <= q.pwmMaxHz,
                   "row %zu: f_pwm %.17g (%.17g) in %.17g..%.17g", k, c.pwmFrequency, fPwm, q.pwmMinHz, q.pwmMaxHz);
        FUZZ_CHECK(std::abs(c.sineFrequency - fSine) <= 1e-12 * fSine, "row %zu: f_sine %.17g, expected %.17g", k,
                   c.sineFrequency, fSine);
        const double error = (fSine - q.targetHz) / q.targetHz * 1e6;
        FUZZ_CHECK(std::abs(c.errorPpm - error) <= 1e-9 * std::max(1.0, std::abs(error)),
                   "row %zu: error %.17g ppm, expected %.17g", k, c.errorPpm, error);
        if (!c.outside)
            FUZZ_CHECK(std::abs(c.errorPpm) <= q.tolerancePpm + 1e-5, "row %zu: error %.17g ppm beyond %.17g", k,
                       c.errorPpm, q.tolerancePpm);
        // The counts on either side of the exact one: within 2 of it.
        const double exact = 1 + fPwm / (2.0 * q.hold * q.targetHz);
        FUZZ_CHECK(std::abs(c.samples - std::min(exact, double(defaults::kLargestCount))) < 2 + 1e-9,
                   "row %zu: N %d for an exact count of %.17g", k, c.samples, exact);
        // THD is infinite only for a table without height.
        const bool flat = q.dcrValue <= c.atrValue;
        FUZZ_CHECK(!std::isnan(c.thdPercent) && c.thdPercent >= 0 && (flat || std::isfinite(c.thdPercent)),
                   "row %zu: THD %.17g (ATRHL %d, DCRHL %d)", k, c.thdPercent, c.atrValue, q.dcrValue);
        if (kKnownFaults)
            FUZZ_CHECK(!flat, "row %zu: a flat table (ATRHL %d, DCRHL %d) offered as a design", k, c.atrValue,
                       q.dcrValue);
        if (k > 0) {
            const DesignCandidate &b = a.candidates[k - 1];
            const auto thd = [](double t) { return std::isfinite(t) ? t : std::numeric_limits<double>::infinity(); };
            const bool ordered = thd(b.thdPercent) < thd(c.thdPercent)
                || (thd(b.thdPercent) == thd(c.thdPercent)
                    && (std::abs(b.errorPpm) < std::abs(c.errorPpm)
                        || (std::abs(b.errorPpm) == std::abs(c.errorPpm)
                            && (b.samples > c.samples || (b.samples == c.samples && b.atrValue < c.atrValue)))));
            FUZZ_CHECK(ordered, "rows %zu and %zu out of order: THD %.17g / %.17g, error %.17g / %.17g", k - 1, k,
                       b.thdPercent, c.thdPercent, b.errorPpm, c.errorPpm);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);

    DesignQuery q{};
    q.counterHz = consumeCounter(in);
    q.hold = in.ConsumeBool() ? 1 : in.ConsumeIntegralInRange<int>(1, 20);
    // A band of a few registers: from ATRHL a0 to a0 + width, the ends widened a little so
    // that rounding does not decide whether its end registers lie in it.
    const int a0 = in.ConsumeIntegralInRange<int>(0, defaults::kFrequencyCeiling);
    const int a1 = std::min(defaults::kFrequencyCeiling, a0 + in.ConsumeIntegralInRange<int>(0, 5));
    const double low = timer::pwmFrequency(q.counterHz, a0);
    const double high = timer::pwmFrequency(q.counterHz, a1);
    q.pwmMinHz = in.ConsumeBool() ? low * (1 - 1e-12) : low * logUniform(in, 1, 1.01);
    q.pwmMaxHz = std::max(q.pwmMinHz, in.ConsumeBool() ? high * (1 + 1e-12) : high / logUniform(in, 1, 1.01));
    // The target near f_sine of a table of 3 to 401 samples in the band.
    const int N = 2 * in.ConsumeIntegralInRange<int>(1, 200) + 1;
    q.targetHz = timer::sineFrequency(q.counterHz, a0, N, q.hold) * logUniform(in, 0.98, 1.02);
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
        q.tolerancePpm = defaults::kTolerancePpm;
        break;
    case 1:
        q.tolerancePpm = 0;
        break;
    default:
        q.tolerancePpm = logUniform(in, 1e-3, 1e6);
    }
    q.dcrValue = in.ConsumeBool() ? defaults::kDutyRegister : in.ConsumeIntegralInRange<int>(0, 4095);
    q.periodLength =
        in.ConsumeBool() ? double(defaults::kPeriodLength) : double(in.ConsumeIntegralInRange<int>(800, 9000));
    q.symmetric = in.ConsumeBool();
    q.count = in.ConsumeBool() ? defaults::kDesignRows : in.ConsumeIntegralInRange<int>(1, 20);
    q.stage = consumeStage(in, low);

    // Every candidate is simulated: 2 counts a register, each about as costly as the table
    // of N samples at the lowest register of the band (the longest PWM period).
    if (pieceCountOverflows(q.stage, q.counterHz, a0)) {
        if (!kKnownFaults)
            return 0;
    } else if (2.0 * (a1 - a0 + 1) * stageWork(q.stage, q.counterHz, a0, N + 2, q.hold) > kWorkBudget) {
        return 0;
    }
    if (showInputs())
        std::fprintf(stderr,
                     "--design %.17g --counter %.17g --hold %d --pwm-min %.17g --pwm-max %.17g --tolerance %.17g "
                     "--dcr %d --period %g%s --count %d --bus %.17g --turns %.17g --inductance %.17g "
                     "--capacitance %.17g --load %.17g --winding %.17g --dead-time %.17g --diode-drop %.17g "
                     "--switch-drop %.17g\n",
                     q.targetHz, q.counterHz, q.hold, q.pwmMinHz, q.pwmMaxHz, q.tolerancePpm, q.dcrValue,
                     q.periodLength, q.symmetric ? "" : " --plain", q.count, q.stage.busVolts, q.stage.turns,
                     q.stage.inductance, q.stage.capacitance, q.stage.load, q.stage.winding, q.stage.deadTime,
                     q.stage.diodeDrop, q.stage.switchDrop);

    const auto answer = DesignSearch(q);
    FUZZ_CHECK(answer, "accepted design query refused: %s", fuzzShow(answer.failure().detail).constData());
    checkAnswer(*answer, q);
    return 0;
}
