#pragma once
// The register panel's arithmetic: the limits the slider puts on the two PWM registers and
// the figures derived from them. Plain functions of their inputs, so that the window only
// reads controls, calls these and writes controls.

#include "core/defaults.h"
#include "core/result.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace vantrel::registers {

inline constexpr int kFrequencyCeiling = defaults::kFrequencyCeiling;
inline constexpr int kRegisterTop = defaults::kRegisterTop;

// The two registers and the duty percentage they give.
struct RegisterValues {
    int16_t atrValue;  // frequency register, 0..4093
    int16_t dcrValue;  // duty register, up to 4095
    float dutyPercent; // the pulse's share of the period, two decimals (dutyPercentFor)
};

// The position the frequency register may take: at most kFrequencyCeiling.
int frequencyPosition(int position);

// With "小于50%" ticked the duty register stays below half of its range: a position whose
// distance from the minimum is at least half the range (taken exactly) goes to the middle,
// (minimum + maximum) / 2 rounded ties to even. nullopt when the limit does not apply.
std::optional<int> dutyLimit(int position, int minimum, int maximum, bool belowHalf);

// The pulse's share of the PWM period, (DCRHL - ATRHL) * 100 / (4096 - ATRHL), rounded to
// two decimals, as a Single. Negative when the duty register lies below the frequency
// register (the check refuses those registers).
float dutyPercentFor(int16_t atrValue, int16_t dcrValue);

// The registers the table cannot be built from: a duty register below the frequency
// register would give a table at or below its base, the inverse of the wave.
constexpr bool dutyBelowFrequency(int atrValue, int dcrValue)
{
    return dcrValue < atrValue;
}

// The duty label: the Single's plain decimal and "%" ("0%", "12.5%", "50.01%").
QString dutyLabelText(float percent);

// The span shared among the N - 1 steps between N samples, "0.00"; nullopt when N <= 1
// (the box then keeps its text).
std::optional<QString> sampleIntervalText(int16_t dcrValue, int16_t atrValue, double count);

// The PWM output frequency, counter frequency / (4096 - ATRHL), "0.00".
QString outputFrequencyText(double counterHz, int16_t atrValue);

// The refusal of registers outside 0 <= ATRHL <= 4093, ATRHL <= DCRHL <= 4095, else of a hold
// outside 1..1000, as the C header and the figures sheet word it; nullopt when all fit.
std::optional<Failure> registersAndHoldRefusal(int atrValue, int dcrValue, int hold);

} // namespace vantrel::registers
