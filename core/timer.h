#pragma once
// The ST7's 12-bit auto-reload timer: the counter runs from ATRHL up to 0xFFF and reloads
// on the overflow, so one PWM period is 4096 - ATRHL counter ticks; the output is high from
// the overflow until the counter equals DCRHL, DCRHL - ATRHL ticks.

namespace vantrel::timer {

// The counter's overflow: the count after 0xFFF.
inline constexpr int kOverflow = 4096;

// Counter ticks in one PWM period.
constexpr int periodTicks(int atr)
{
    return kOverflow - atr;
}

// Counter ticks the output is high in a period whose duty register holds dcr.
constexpr int pulseTicks(int atr, int dcr)
{
    return dcr - atr;
}

// f_pwm = f_counter / (4096 - ATRHL), in Hz.
constexpr double pwmFrequency(double counterHz, int atr)
{
    return counterHz / periodTicks(atr);
}

// The sine the table plays: entries 0 to N - 2, then the same with the opposite sign,
// M = 2(N - 1) steps, each held for `hold` PWM periods: f_sine = f_pwm / (hold * 2(N - 1)).
constexpr double sineFrequency(double counterHz, int atr, int samples, int hold)
{
    return pwmFrequency(counterHz, atr) / (double(hold) * 2.0 * (samples - 1));
}

} // namespace vantrel::timer
