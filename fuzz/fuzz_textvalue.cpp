// The value of a text: never inf or nan, and equal to an independent reading of the longest
// leading decimal number (found by trying prefixes against the whole-number grammar and
// converted with std::from_chars rather than strtod).

#include "fuzz/fuzz_check.h"
#include "core/numforms.h"

#include <QString>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>

namespace {

FUZZ_NOCOV bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Collects only ASCII characters that can occur in a number, so digits of other scripts end the
// candidate and the later narrowing to char loses nothing.
FUZZ_NOCOV bool isNumberChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || u == u'+' || u == u'-' || u == u'.' || u == u'e' || u == u'E';
}

// [+-]? (D+ (. D*)? | . D+) ([eE] [+-]? D+)?, matched against the whole of s.
FUZZ_NOCOV bool wholeNumber(const std::string &s)
{
    std::size_t p = 0;
    if (p < s.size() && (s[p] == '+' || s[p] == '-'))
        ++p;
    // Counts digits on both sides of the point together, so "5." and ".5" pass while "." and a
    // lone sign fail.
    std::size_t digits = 0;
    while (p < s.size() && isDigit(s[p]))
        ++p, ++digits;
    if (p < s.size() && s[p] == '.') {
        ++p;
        while (p < s.size() && isDigit(s[p]))
            ++p, ++digits;
    }
    if (digits == 0)
        return false;
    if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
        ++p;
        if (p < s.size() && (s[p] == '+' || s[p] == '-'))
            ++p;
        std::size_t exponentDigits = 0;
        while (p < s.size() && isDigit(s[p]))
            ++p, ++exponentDigits;
        // An exponent mark without digits refuses the whole string; referenceValue then tries
        // shorter prefixes, so "1e+" ends up as "1".
        if (exponentDigits == 0)
            return false;
    }
    return p == s.size();
}

// Decimal exponent of the leading significant digit, saturated; nullopt for a zero mantissa.
FUZZ_NOCOV std::optional<long long> leadExponent(const std::string &unsignedNumber)
{
    const std::size_t e = unsignedNumber.find_first_of("eE");
    const std::string mantissa = unsignedNumber.substr(0, e);
    long long exponent = 0;
    if (e != std::string::npos) {
        std::size_t p = e + 1;
        bool negative = false;
        // Reading this character is within bounds because callers pass a string wholeNumber
        // accepted, which has at least one digit after the mark.
        if (unsignedNumber[p] == '+' || unsignedNumber[p] == '-')
            negative = unsignedNumber[p++] == '-';
        // Stopping at 2^40 keeps the multiplication by ten within 64 bits however many exponent
        // digits follow, and still leaves the exponent far larger than the digit count of a text
        // can offset.
        for (; p < unsignedNumber.size(); ++p)
            exponent = std::min<long long>(exponent * 10 + (unsignedNumber[p] - '0'), 1LL << 40);
        if (negative)
            exponent = -exponent;
    }
    const std::size_t point = mantissa.find('.');
    const std::size_t intDigits = point == std::string::npos ? mantissa.size() : point;
    long long position = 0; // index among the mantissa's digits
    for (std::size_t i = 0; i < mantissa.size(); ++i) {
        if (mantissa[i] == '.')
            continue;
        // For "12.5e3" this gives 3 + 2 - 1 - 0 = 4, as in 1.25e4; for "0.001" it gives 0 + 1 - 1
        // - 3 = -3.
        if (mantissa[i] != '0')
            return exponent + (long long)intDigits - 1 - position;
        ++position;
    }
    return std::nullopt;
}

// Skips leading white space, gathers the run of number characters and tries its prefixes from the
// longest down, so the first one that matches the grammar is the longest number. Text without any
// gives 0.
FUZZ_NOCOV double referenceValue(QStringView text)
{
    qsizetype p = 0;
    while (p < text.size() && text[p].isSpace())
        ++p;
    std::string candidate;
    for (qsizetype q = p; q < text.size() && isNumberChar(text[q]); ++q)
        candidate += char(text[q].unicode());
    for (std::size_t len = candidate.size(); len > 0; --len) {
        const std::string number = candidate.substr(0, len);
        if (!wholeNumber(number))
            continue;
        bool negative = false;
        std::string body = number;
        // std::from_chars takes no leading plus, so the sign is cut off here and applied to the
        // result.
        if (body[0] == '+' || body[0] == '-') {
            negative = body[0] == '-';
            body.erase(0, 1);
        }
        double value = 0;
        const auto [ptr, ec] =
            std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
        FUZZ_CHECK(ptr == body.data() + body.size(), "reference did not read all of %s", number.c_str());
        // from_chars reports overflow and underflow with the same code and leaves value untouched.
        // The leading exponent tells them apart: "1e400" becomes DBL_MAX and "1e-400" becomes 0.
        if (ec == std::errc::result_out_of_range) {
            const auto lead = leadExponent(body);
            value = lead && *lead > 0 ? DBL_MAX : 0.0;
        }
        return negative ? -value : value;
    }
    return 0.0;
}

} // namespace

// Compares the two readings exactly, with no tolerance, since both should yield the double nearest
// to the text. The comparison does not tell 0 from negative zero.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const double value = vantrel::textValue(text);
    FUZZ_CHECK(std::isfinite(value), "text \"%s\" gave %g", fuzzShow(text).constData(), value);
    const double expected = referenceValue(text);
    FUZZ_CHECK(value == expected, "text \"%s\": %.17g, expected %.17g", fuzzShow(text).constData(), value, expected);
    return 0;
}
