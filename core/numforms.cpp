#include "core/numforms.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <limits>
#include <string>
#include <string_view>

namespace vantrel {

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

namespace {

struct PictureShape {
    int decimals;
    int integerDigits;
};

PictureShape shapeOf(Picture picture)
{
    switch (picture) {
    case Picture::TwoDecimals:
        return {2, 1};
    case Picture::FourDecimals:
        return {4, 1};
    case Picture::ThreeDigits:
        return {0, 3};
    case Picture::FourDigits:
        return {0, 4};
    }
    return {0, 1};
}

// Adds one to a string of decimal digits, growing it on a carry out of the top digit.
void incrementDigits(std::string &digits)
{
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    digits.insert(digits.begin(), '1');
}

// The C library's number conversions follow the process locale, which QCoreApplication
// sets from the environment: under a locale with a decimal comma "204.75" would read as
// 204 and print as "204,75". The program's numbers always use the point, so every
// conversion here goes through the "C" locale (to_chars is locale-free by definition).
locale_t cLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return c;
}

// Formats as printf's %.{precision}g would in the "C" locale, and writes the exponent as
// Basic does ("1E+20").
QString generalForm(double value, int precision)
{
    char buffer[64];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer - 1, value, std::chars_format::general, precision).ptr;
    *end = '\0';
    QString text = QString::fromLatin1(buffer);
    const qsizetype e = text.indexOf(u'e');
    if (e >= 0)
        text[e] = u'E';
    return text;
}

} // namespace

double finiteOrClamped(double value)
{
    if (std::isnan(value))
        return 0.0;
    if (std::isinf(value))
        return value > 0 ? DBL_MAX : -DBL_MAX;
    return value;
}

double textValue(QStringView text)
{
    qsizetype pos = 0;
    const qsizetype size = text.size();
    while (pos < size && text[pos].isSpace())
        ++pos;

    std::string number;
    qsizetype p = pos;
    if (p < size && (text[p] == u'+' || text[p] == u'-'))
        number += char(text[p++].unicode());
    bool anyDigit = false;
    while (p < size && isAsciiDigit(text[p])) {
        number += char(text[p++].unicode());
        anyDigit = true;
    }
    if (p < size && text[p] == u'.') {
        number += '.';
        ++p;
        while (p < size && isAsciiDigit(text[p])) {
            number += char(text[p++].unicode());
            anyDigit = true;
        }
    }
    if (!anyDigit)
        return 0.0;
    // The exponent belongs to the number only when it has digits of its own.
    if (p < size && (text[p] == u'e' || text[p] == u'E')) {
        qsizetype q = p + 1;
        std::string exponent = "e";
        if (q < size && (text[q] == u'+' || text[q] == u'-'))
            exponent += char(text[q++].unicode());
        bool exponentDigit = false;
        while (q < size && isAsciiDigit(text[q])) {
            exponent += char(text[q++].unicode());
            exponentDigit = true;
        }
        if (exponentDigit)
            number += exponent;
    }
    return finiteOrClamped(strtod_l(number.c_str(), nullptr, cLocale()));
}

double roundEven(double value)
{
    // nearbyint rounds in the current mode, which is round-to-nearest-even by default.
    return std::nearbyint(finiteOrClamped(value));
}

std::optional<int16_t> toInteger(double value)
{
    const double r = roundEven(value);
    if (r < double(std::numeric_limits<int16_t>::min()) || r > double(std::numeric_limits<int16_t>::max()))
        return std::nullopt;
    return static_cast<int16_t>(r);
}

std::optional<int32_t> toLong(double value)
{
    const double r = roundEven(value);
    if (r < -2147483648.0 || r > 2147483647.0)
        return std::nullopt;
    return static_cast<int32_t>(r);
}

// Writes a magnitude given as its digits in units of 10^-decimals ("2503" for 25.03 with
// two decimals, no surplus zeros in front): the sign, the digits zero-padded in front to
// the picture's integer digits plus its decimals, and the point before the decimals.
void appendUnits(std::string &out, bool negative, std::string_view units, const PictureShape &shape)
{
    const std::size_t decimals = std::size_t(shape.decimals);
    const std::size_t minimum = decimals + std::size_t(shape.integerDigits);
    const std::size_t zeros = units.size() < minimum ? minimum - units.size() : 0;
    const std::size_t length = zeros + units.size(); // of the padded digits
    const std::size_t point = length - decimals;     // padded digits before the point
    // Padded digits [from, to): the zeros first, then the units.
    const auto appendDigits = [&](std::size_t from, std::size_t to) {
        const std::size_t padEnd = std::min(to, zeros);
        if (from < padEnd)
            out.append(padEnd - from, '0');
        const std::size_t first = std::max(from, zeros);
        if (first < to)
            out.append(units.substr(first - zeros, to - first));
    };
    if (negative)
        out += '-';
    appendDigits(0, point);
    if (decimals > 0) {
        out += '.';
        appendDigits(point, length);
    }
}

void appendPicture(std::string &out, double value, Picture picture)
{
    const PictureShape shape = shapeOf(picture);
    value = finiteOrClamped(value);
    const bool negative = value < 0;

    // A whole number of at most 15 digits is its own 15-digit form: nothing to round. The
    // listing's index and value columns take this path on every row.
    if (value == std::trunc(value) && std::fabs(value) < 1e15) {
        char units[32];
        char *end = std::to_chars(units, units + 24, (long long)std::fabs(value)).ptr;
        end = std::fill_n(end, shape.decimals, '0');
        appendUnits(out, negative, std::string_view(units, std::size_t(end - units)), shape);
        return;
    }

    // Most values lie clearly on one side of a half: their rounding follows from the binary
    // value at once. The 15-digit decimal form differs from the value by at most 5e-15 of it,
    // so only a value within that distance of a half needs the decimal form worked out.
    static constexpr double scales[] = {1, 10, 100, 1000, 10000};
    const double scaled = std::fabs(value) * scales[shape.decimals];
    if (scaled < 1e9) {
        const double whole = std::floor(scaled);
        const double fraction = scaled - whole;
        if (std::fabs(fraction - 0.5) > scaled * 1e-13) {
            const long long units = (long long)whole + (fraction > 0.5 ? 1 : 0);
            char text[24];
            const char *end = std::to_chars(text, text + sizeof text, units).ptr;
            appendUnits(out, negative, std::string_view(text, std::size_t(end - text)), shape);
            return;
        }
    }

    // The value's decimal form with 15 significant digits: d.dddddddddddddde±x.
    char buffer[64];
    const char *end =
        std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, 14).ptr;
    const std::string_view form(buffer, std::size_t(end - buffer));
    const std::size_t ePos = form.find('e');
    std::string significant; // 15 digits
    significant += form[0];
    significant.append(form.substr(2, ePos - 2));
    int exponent = 0;
    std::from_chars(form.data() + ePos + (form[ePos + 1] == '+' ? 2 : 1), form.data() + form.size(), exponent);

    // The digit at index k has weight 10^(exponent - k); keep those down to 10^-decimals.
    const int keep = exponent + shape.decimals + 1;
    std::string units; // the magnitude in units of 10^-decimals
    if (std::fabs(value) == 0.0 || keep < 0) {
        units.assign(1, '0');
    } else if (keep == 0) {
        units.assign(1, significant[0] >= '5' ? '1' : '0');
    } else {
        const int kept = std::min<int>(keep, int(significant.size()));
        units = significant.substr(0, std::size_t(kept));
        if (keep > kept)
            units.append(std::size_t(keep - kept), '0');
        else if (kept < int(significant.size()) && significant[std::size_t(kept)] >= '5')
            incrementDigits(units);
    }

    // The digits start with the first significant one, or are a single "0".
    appendUnits(out, negative, units, shape);
}

QString formatPicture(double value, Picture picture)
{
    std::string text;
    appendPicture(text, value, picture);
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

char *putHex(char *out, uint32_t bits)
{
    static const char digits[] = "0123456789ABCDEF";
    // The digits from the last one back, their count known from the highest bit set.
    const int n = bits == 0 ? 1 : (std::bit_width(bits) + 3) / 4;
    for (int k = n - 1; k >= 0; --k) {
        out[k] = digits[bits & 0xF];
        bits >>= 4;
    }
    return out + n;
}

void appendHex(std::string &out, uint32_t bits)
{
    char buffer[8];
    out.append(buffer, putHex(buffer, bits));
}

double roundTwoDecimals(double value)
{
    return textValue(formatPicture(value, Picture::TwoDecimals));
}

QString hexInteger(int16_t value)
{
    std::string text;
    appendHex(text, static_cast<uint16_t>(value));
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

QString hexLong(int32_t value)
{
    std::string text;
    appendHex(text, static_cast<uint32_t>(value));
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

std::optional<QString> hexDouble(double value)
{
    const auto asLong = toLong(value);
    if (!asLong)
        return std::nullopt;
    return hexLong(*asLong);
}

QString plainInteger(long long value)
{
    return QString::number(value);
}

QString plainDouble(double value)
{
    value = finiteOrClamped(value);
    if (value == 0.0)
        return QStringLiteral("0");
    return generalForm(value, 15);
}

QString plainSingle(float value)
{
    double v = std::isinf(value) ? (value > 0 ? double(FLT_MAX) : -double(FLT_MAX)) : finiteOrClamped(double(value));
    if (v == 0.0)
        return QStringLiteral("0");
    return generalForm(v, 7);
}

QString significantForm(double value, int digits)
{
    value = finiteOrClamped(value);
    digits = std::clamp(digits, 1, 17);
    char buffer[400];
    // The exponent after rounding to `digits` decides the form, as printf's %g decides it.
    char *end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, digits - 1).ptr;
    const std::string_view scientific(buffer, std::size_t(end - buffer));
    const int exponent = std::atoi(std::string(scientific.substr(scientific.find('e') + 1)).c_str());
    if (exponent < -4 || exponent >= digits)
        return QString::fromLatin1(buffer, qsizetype(end - buffer));
    end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits - 1 - exponent).ptr;
    return QString::fromLatin1(buffer, qsizetype(end - buffer));
}

} // namespace vantrel
