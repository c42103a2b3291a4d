#pragma once
// The register panel's arithmetic: the limits the slider puts on the two PWM registers and
// the values derived from them. Plain functions of their inputs, so that the window only
// reads controls, calls these and writes controls.

#include <QString>
#include <cstdint>
#include <optional>

namespace vantrel::panel {

// The frequency register stops two below the counter's top: the duty range above it must
// keep at least two steps, or the duty percentage would divide by zero.
inline constexpr int kFrequencyCeiling = 4093;
inline constexpr int kRegisterTop = 4095;

// The position the frequency register may take: at most kFrequencyCeiling.
int frequencyPosition(int position);

// With "小于50%" ticked the duty register stays below half of its range: a position whose
// distance from the minimum is at least half the range (taken exactly) goes to the middle,
// (minimum + maximum) / 2 rounded ties to even. nullopt when the limit does not apply.
std::optional<int> dutyLimit(int position, int minimum, int maximum, bool belowHalf);

// (position - minimum) * 100 / (maximum - minimum), rounded to two decimals, as a Single.
float dutyPercentFor(int position, int minimum, int maximum);

// The duty label: the Single's plain decimal and "%" ("0%", "12.5%", "50.01%").
QString dutyLabelText(float percent);

// The span shared among the N - 1 steps between N samples, "0.00"; nullopt when N <= 1
// (the box then keeps its text).
std::optional<QString> sampleIntervalText(int16_t dcrValue, int16_t atrValue, double count);

// The PWM output frequency: counter frequency / (4095 - atrValue), "0.00".
QString outputFrequencyText(double counterHz, int16_t atrValue);

} // namespace vantrel::panel
