/*
 * Stateless arithmetic around the two PWM registers: the timer functions supply pulse, period and
 * frequency, the number helpers round and format, and the code here guards and scales. An empty
 * optional means that no limit applies, no text is due or nothing is refused.
 */
#include "core/registers.h"

#include "core/numforms.h"
#include "core/timer.h"

namespace vantrel::registers {

int frequencyPosition(int position)
{
    return position > kFrequencyCeiling ? kFrequencyCeiling : position;
}

std::optional<int> dutyLimit(int position, int minimum, int maximum, bool belowHalf)
{
    if (!belowHalf)
        return std::nullopt;
    // Kept as a double so that odd ranges split exactly: for 1000..4095 half is 1547.5, so
    // position 2547 passes while 3000 gives 2547.5, rounded to 2548.
    const double half = double(maximum - minimum) / 2;
    if (double(position - minimum) < half)
        return std::nullopt;
    return int(roundEven(double(minimum + maximum) / 2));
}

float dutyPercentFor(int16_t atrValue, int16_t dcrValue)
{
    // Registers 0 and 4095 give 409500 / 4096, rounded to 99.98.
    const int32_t scaled = int32_t(timer::pulseTicks(atrValue, dcrValue)) * 100;
    return float(roundTwoDecimals(double(scaled) / double(timer::periodTicks(atrValue))));
}

QString dutyLabelText(float percent)
{
    return plainSingle(percent) + QLatin1Char('%');
}

std::optional<QString> sampleIntervalText(int16_t dcrValue, int16_t atrValue, double count)
{
    // Written as a negation so that a NaN count is turned away too.
    if (!(count > 1))
        return std::nullopt;
    const int16_t span = int16_t(dcrValue - atrValue);
    return formatPicture(double(span) / (count - 1), Picture::TwoDecimals);
}

QString outputFrequencyText(double counterHz, int16_t atrValue)
{
    return formatPicture(timer::pwmFrequency(counterHz, atrValue), Picture::TwoDecimals);
}

std::optional<Failure> registersAndHoldRefusal(int atrValue, int dcrValue, int hold)
{
    // Equal registers pass. The message spells out its limits, so changed constants need a changed
    // text.
    if (atrValue < 0 || atrValue > kFrequencyCeiling || dcrValue < atrValue || dcrValue > kRegisterTop)
        return Failure{Fault::ValueOutOfRange,
                       QStringLiteral("the registers must satisfy 0 <= ATRHL <= 4093 and ATRHL <= DCRHL <= 4095")};
    if (hold < defaults::kHoldMinimum || hold > defaults::kHoldMaximum)
        return Failure{Fault::ValueOutOfRange,
                       QStringLiteral("the hold must be a whole number from %1 to %2")
                           .arg(defaults::kHoldMinimum)
                           .arg(defaults::kHoldMaximum)};
    return std::nullopt;
}

} // namespace vantrel::registers
