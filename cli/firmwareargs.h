#pragma once
// What vantrel-gen adds for firmware builds: hexadecimal register and address arguments,
// the counter frequency of --info, the 16-bit address-space warning and the command
// line a C header names as its maker.

#include <QString>
#include <optional>

namespace vantrel::cli {

// A whole number as typed: decimal digits (a leading "-" when allowMinus), or, when allowHex,
// "0x" / "0X" followed by hexadecimal digits. Nothing else: no blanks, no "+", no point,
// no exponent. nullopt when the text is not such a number or does not fit 63 bits.
std::optional<long long> wholeArgument(const QString &text, bool allowMinus, bool allowHex);

// The highest counter frequency in Hz vantrel-gen takes.
inline constexpr double kHighestCounter = 1e12;

// A real number as typed: decimal digits with an optional fraction and, when withExponent,
// an optional exponent ("2e-3"); above `above` and at most `atMost`. nullopt otherwise.
std::optional<double> realArgument(const QString &text, double above, double atMost, bool withExponent);

// The warning line for a table whose shown addresses run from first to last, or an empty
// text when they all lie in the ST7's 16-bit address space. The addresses are shown as the
// output shows them (32-bit hexadecimal).
QString addressSpaceWarning(long long first, long long last);

// "vantrel-gen --c --atr 0 --dcr 4095 ...": every option that shapes the header, with the
// values taken (the hold and the counter clock too, which its timing macros carry), so that
// running it again gives the same header.
QString remakeCommand(int atr, int dcr, int samples, int period, bool plain, const QString &name, int hold,
                      double counterHz);

} // namespace vantrel::cli
