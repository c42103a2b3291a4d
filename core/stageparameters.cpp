/*
 * Checks a stage's parameters and playback timing before use and turns the first problem into a
 * parameter name and a readable reason. Single values are judged against their table rows first,
 * then the timing, and last the limits that tie several values together. That order matters,
 * because the later tests divide by and compare with values the earlier ones have already
 * accepted.
 */
#include "core/stageparameters.h"

#include "core/registers.h"
#include "core/timer.h"

#include <cmath>

namespace vantrel {

std::optional<ParameterFault> parameterFault(const StageParameter &row, double value)
{
    // NaN compares false with everything, so it would slip through all the tests below if it were
    // not caught here.
    if (!std::isfinite(value))
        return ParameterFault::NotFinite;
    // Zero may lie below the row's minimum, so it is accepted before the range test.
    if (row.zeroAllowed && value == 0)
        return std::nullopt;
    if (value <= 0)
        return row.zeroAllowed ? ParameterFault::Negative : ParameterFault::NotPositive;
    if (value < row.minimum || value > row.maximum)
        return ParameterFault::OutOfRange;
    return std::nullopt;
}

std::optional<StageFault> StageRefusal(const StageParams &p, const StageTiming &t)
{
    namespace d = defaults;
    for (const StageParameter &row : kStageParameters) {
        const double value = p.*row.member;
        const auto fault = parameterFault(row, value);
        if (!fault)
            continue;
        switch (*fault) {
        case ParameterFault::NotFinite:
            // The name points at a string literal from the table, so the result may outlive this
            // call.
            return StageFault{row.name, QStringLiteral("must be a finite number")};
        case ParameterFault::Negative:
            return StageFault{row.name, QStringLiteral("must not be negative")};
        case ParameterFault::NotPositive:
            return StageFault{row.name, QStringLiteral("must be above 0")};
        case ParameterFault::OutOfRange:
            return StageFault{row.name,
                              QStringLiteral("must lie between %1 and %2")
                                  .arg(QString::number(row.minimum, 'g', 6), QString::number(row.maximum, 'g', 6))};
        }
    }
    if (t.atrValue < 0 || t.atrValue > registers::kFrequencyCeiling)
        return StageFault{"timing",
                          QStringLiteral("ATRHL must lie between 0 and %1").arg(registers::kFrequencyCeiling)};
    // The finiteness test is needed for NaN, which neither comparison would catch.
    if (!std::isfinite(t.counterHz) || t.counterHz <= 0 || t.counterHz > 1e12)
        return StageFault{"timing", QStringLiteral("the counter frequency must be above 0 Hz and at most 1e12 Hz")};
    if (t.hold < d::kHoldMinimum || t.hold > d::kHoldMaximum)
        return StageFault{
            "timing",
            QStringLiteral("the hold must be a whole number from %1 to %2").arg(d::kHoldMinimum).arg(d::kHoldMaximum)};
    // The dead time comes at every edge: within a quarter of the PWM period every pulse keeps
    // its edges in order, and the latched diode pattern (core/deadtime.h) is well defined.
    const double quarter = double(timer::periodTicks(t.atrValue)) / t.counterHz / 4;
    // With 1000 ticks at 1e6 Hz the period is 1 ms, so a dead time of 250 µs passes and 251 µs is
    // refused.
    if (p.deadTime > quarter)
        return StageFault{"dead-time",
                          QStringLiteral("must be at most a quarter of the PWM period, %1 s at ATRHL %2 and %3 Hz")
                              .arg(QString::number(quarter, 'g', 6))
                              .arg(t.atrValue)
                              .arg(QString::number(t.counterHz, 'g', 12))};
    // The bus voltage is above 0 by now, so a drop of 0 passes; a drop equal to the bus is
    // refused.
    if (p.diodeDrop >= p.busVolts)
        return StageFault{"diode-drop", QStringLiteral("must lie below the bus voltage")};
    if (p.switchDrop >= p.busVolts)
        return StageFault{"switch-drop", QStringLiteral("must lie below the bus voltage")};
    return std::nullopt;
}

} // namespace vantrel
