#pragma once
// Number reading, rounding and the text forms every output of the program uses.
//
// The program's texts are pasted into firmware, so these forms are exact:
//  - textValue() reads the leading decimal number of a text (0 when there is none);
//  - roundEven() rounds to an integer with ties to even;
//  - formatPicture() gives the "0.00" / "0.0000" / "000" / "0000" pictures, judging the
//    remaining half on the value's 15-significant-digit decimal form, half away from zero;
//  - hex...() give upper-case hexadecimal without prefix or leading zeros;
//  - plain...() give the plain decimal of an Integer, a Double or a Single.
// No function here ever produces "inf" or "nan": an infinite value counts as the largest
// finite Double of its sign, a NaN as 0.

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>
#include <string>

namespace vantrel {

// The digits 0 to 9 of ASCII, which is all a number of the program's texts is written in.
bool isAsciiDigit(QChar c);

// The value of a text: leading white space skipped, then the longest leading decimal
// number (sign, digits, one point, exponent). A number too large for a Double gives the
// largest Double of its sign.
double textValue(QStringView text);

// Replaces an infinity by the largest finite Double of its sign and a NaN by 0.
double finiteOrClamped(double value);

// Nearest integer, ties to even (2.5 -> 2, 3.5 -> 4), as a double.
double roundEven(double value);

// roundEven() converted to a 16-bit Integer or a 32-bit Long; nullopt when out of range.
std::optional<int16_t> toInteger(double value);
std::optional<int32_t> toLong(double value);

enum class Picture { TwoDecimals, FourDecimals, ThreeDigits, FourDigits };
// "0.00", "0.0000", "000", "0000".
QString formatPicture(double value, Picture picture);
// The same text appended to an ASCII buffer, for texts of many rows built in one pass.
void appendPicture(std::string &out, double value, Picture picture);
// Formats with "0.00" and reads the text back: the value rounded to two decimals.
double roundTwoDecimals(double value);

// Hexadecimal of an Integer: at most four digits, a negative value as its 16-bit two's complement.
QString hexInteger(int16_t value);
// Hexadecimal of a Long: a negative value as the eight digits of its 32-bit two's complement.
QString hexLong(int32_t value);
// Upper-case hexadecimal of the bits, no leading zeros, appended to an ASCII buffer.
void appendHex(std::string &out, uint32_t bits);
// The same digits written at out (at most eight); returns the end of what was written.
char *putHex(char *out, uint32_t bits);
// Hexadecimal of a Double: rounded to a Long first; nullopt when it does not fit one.
std::optional<QString> hexDouble(double value);

QString plainInteger(long long value);
QString plainDouble(double value); // at most 15 significant digits
QString plainSingle(float value);  // at most 7 significant digits
// `digits` significant digits with the trailing zeros kept, so that a column of them reads
// alike ("0.0150" beside "0.0118", not "0.015"); below 1e-4 or from 10^digits on in
// exponent form ("1.20e-05"). A column's figures of one kind all take this form.
QString significantForm(double value, int digits);

} // namespace vantrel
