#pragma once
// The rules the window applies to what the user types: the odd sample count and the hex
// echo of the memory start address. Plain functions of the texts.

#include <QString>
#include <QStringList>

namespace vantrel::rules {

// The texts that replace the sample-count text, in order, when the box loses the focus;
// each replacement raises the box's change. Empty when the text stays.
//  - whole numbers: an even value v becomes v + 1, then a value not above 2 becomes "3";
//  - other numbers are rounded (ties to even) first and then made odd and at least 3,
//    so that the box always ends as an odd whole number (20.5 -> 21, 21.5 -> 23);
//  - a value above the largest table (SampleCount::kLargest) becomes that count.
QStringList sampleCountReplacements(QStringView text);

// The hexadecimal of the start address, or "超出范围" when it does not fit 32 bits.
QString startAddressHex(QStringView text);

} // namespace vantrel::rules
