/*
 * Turns typed text into replacement or echo text: both public functions read the number with
 * textValue(), decide on it and format the answer, keeping no state.
 */
#include "core/inputrules.h"

#include "core/numforms.h"
#include "core/samplecount.h"

#include <cmath>

namespace vantrel::rules {

namespace {
bool isEven(double wholeValue)
{
    return std::fmod(wholeValue, 2.0) == 0.0;
}
} // namespace

QStringList sampleCountReplacements(QStringView text)
{
    double value = textValue(text);
    if (value > SampleCount::kLargest)
        return {plainInteger(qint64(SampleCount::kLargest))};

    QStringList replacements;
    if (value == std::floor(value)) {
        if (isEven(value)) {
            replacements << plainDouble(value + 1);
            // An empty box reads as 0 and gives "1", then "3"; the test below works on the text
            // just queued.
            value = textValue(replacements.last());
        }
        if (value <= 2)
            replacements << QStringLiteral("3");
        return replacements;
    }

    // A fraction yields one text only: 0.4 rounds to 0, becomes 1, then 3.
    double whole = roundEven(value);
    if (isEven(whole))
        whole += 1;
    if (whole <= 2)
        whole = 3;
    replacements << plainDouble(whole);
    return replacements;
}

QString startAddressHex(QStringView text)
{
    const auto hex = hexDouble(textValue(text));
    return hex ? *hex : QStringLiteral("超出范围");
}

} // namespace vantrel::rules
