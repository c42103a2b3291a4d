// The number forms: pictures, hexadecimal, plain decimal and the rounding to integers.
// Every text has the digits-only shape of its form, the sign only for negative values,
// never inf or nan, and reads back as the value it shows.

#include "fuzz/fuzz_check.h"
#include "core/numforms.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QString>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

using namespace vantrel;

namespace {

// One picture together with the layout its text must have: the exact count of digits after the
// point, 0 meaning that no point may appear, and the least count of digits before it. The name is
// used only in failure messages.
struct Shape {
    Picture picture;
    int decimals;
    int integerDigits;
    const char *name;
};

// Both picture checks loop over this table, so a further picture gets tested by them only once it
// has a row here.
const Shape shapes[] = {
    {Picture::TwoDecimals, 2, 1, "0.00"},
    {Picture::FourDecimals, 4, 1, "0.0000"},
    {Picture::ThreeDigits, 0, 3, "000"},
    {Picture::FourDigits, 0, 4, "0000"},
};

// Shape and sign of a picture text, and that it reads back within half a unit of its last
// digit (plus the 15-significant-digit rounding the forms work on).
FUZZ_NOCOV void checkPicture(double v, const Shape &shape)
{
    // Sign and read-back are measured against c rather than v, since a text that never shows an
    // infinity or a NaN could not read back as one.
    const double c = finiteOrClamped(v);
    const QString text = formatPicture(v, shape.picture);
    const QByteArray shown = fuzzShow(text);
    QStringView body = text;
    // The sign follows the value and not the rounded digits: -0.001 in two decimals must be
    // "-0.00", while a negative zero, which is not below 0, must carry no minus.
    FUZZ_CHECK(body.startsWith(u'-') == (c < 0), "%s of %.17g gave %s: sign", shape.name, v, shown.constData());
    if (body.startsWith(u'-'))
        body = body.mid(1);
    // For a picture without decimals the whole body stays the integer part, so a stray point fails
    // the digits test below.
    QStringView integer = body;
    if (shape.decimals > 0) {
        const qsizetype point = body.indexOf(u'.');
        FUZZ_CHECK(point >= 0, "%s of %.17g gave %s: no point", shape.name, v, shown.constData());
        integer = body.left(point);
        const QStringView fraction = body.mid(point + 1);
        FUZZ_CHECK(fraction.size() == shape.decimals && digitsOnly(fraction), "%s of %.17g gave %s: decimals",
                   shape.name, v, shown.constData());
    }
    FUZZ_CHECK(digitsOnly(integer) && integer.size() >= shape.integerDigits, "%s of %.17g gave %s: integer digits",
               shape.name, v, shown.constData());
    // The minimum width is filled with zeros, but a longer number may not begin with one: 7 in
    // "000" is "007", and 12.5 in "0.00" is "12.50", never "012.50".
    FUZZ_CHECK(integer.size() == shape.integerDigits || integer[0] != u'0', "%s of %.17g gave %s: surplus leading zero",
               shape.name, v, shown.constData());

    const double back = textValue(text);
    // This is 0.005 for two decimals and 0.5 for none. The factor on it absorbs floating-point
    // noise; the term relative to c matters for large values, where rounding to 15 digits moves
    // the value further than half a unit. At 1e15 it allows 6.
    const double halfUnit = 0.5 * std::pow(10.0, -shape.decimals);
    FUZZ_CHECK(std::fabs(back - c) <= halfUnit * (1 + 1e-9) + std::fabs(c) * 6e-15,
               "%s of %.17g gave %s, which reads back as %.17g", shape.name, v, shown.constData(), back);
}

// k / 10^places has an exact 15-digit decimal form for |k| < 10^12, so the picture must
// give k rounded to `keep` decimals with a remaining half going away from zero.
FUZZ_NOCOV void checkExactHalf(long long k, const Shape &shape)
{
    // One digit more than the picture keeps, so that the last digit of k decides the rounding;
    // four decimals take two more. For k = 12345 and two decimals, places is 3, scale 1000 and v
    // 12.345; drop is 10, units goes from 1234 to 1235, and the expected text is "12.35".
    const int places = shape.decimals + 1 + (shape.decimals == 4 ? 1 : 0);
    long long scale = 1;
    for (int i = 0; i < places; ++i)
        scale *= 10;
    const double v = double(k) / double(scale);
    long long drop = 1;
    for (int i = 0; i < places - shape.decimals; ++i)
        drop *= 10;
    // Rounding works on the magnitude, so adding a unit moves away from zero for both signs:
    // -12345 gives "-12.35".
    const long long magnitude = k < 0 ? -k : k;
    long long units = magnitude / drop;
    if (magnitude % drop * 2 >= drop)
        ++units;
    std::string digits = std::to_string(units);
    const std::size_t minimum = std::size_t(shape.decimals + shape.integerDigits);
    // Zeros in front guarantee enough digits to cut off the decimals and still leave the integer
    // part: k = 5 with two decimals has units 1, padded to "001" and split into "0.01".
    if (digits.size() < minimum)
        digits.insert(0, minimum - digits.size(), '0');
    // Taken from k and not from units, so a value that rounds to zero keeps its minus, as
    // checkPicture also demands.
    std::string expected = k < 0 ? "-" : "";
    expected += digits.substr(0, digits.size() - std::size_t(shape.decimals));
    if (shape.decimals)
        expected += "." + digits.substr(digits.size() - std::size_t(shape.decimals));
    const QString text = formatPicture(v, shape.picture);
    FUZZ_CHECK(text == QString::fromStdString(expected), "%s of %lld/%lld gave %s, expected %s", shape.name, k, scale,
               fuzzShow(text).constData(), expected.c_str());
}

// Verifies roundEven first and then uses its result r as the yardstick for the integer
// conversions; the hexadecimal form is in turn judged by what toLong gave.
FUZZ_NOCOV void checkRounding(double v)
{
    const double c = finiteOrClamped(v);
    const double r = roundEven(v);
    FUZZ_CHECK(std::isfinite(r) && r == std::floor(r), "roundEven(%.17g) = %.17g", v, r);
    // A nearest whole number is at most 0.5 away, and a distance of exactly 0.5 is a tie: 2.5 must
    // give 2 and 3.5 must give 4.
    FUZZ_CHECK(std::fabs(r - c) <= 0.5, "roundEven(%.17g) = %.17g: too far", v, r);
    if (std::fabs(r - c) == 0.5)
        FUZZ_CHECK(std::fmod(r, 2.0) == 0.0, "roundEven(%.17g) = %.17g: tie not to even", v, r);

    const auto i16 = toInteger(v);
    // The limits apply to the rounded value, not to v: 32767.4 fits as 32767 and -32768.5 fits as
    // -32768, but 32767.5 rounds to 32768 and must be refused.
    FUZZ_CHECK(bool(i16) == (r >= -32768 && r <= 32767), "toInteger(%.17g) range", v);
    if (i16)
        FUZZ_CHECK(double(*i16) == r, "toInteger(%.17g) = %d", v, int(*i16));
    const auto i32 = toLong(v);
    FUZZ_CHECK(bool(i32) == (r >= -2147483648.0 && r <= 2147483647.0), "toLong(%.17g) range", v);
    if (i32)
        FUZZ_CHECK(double(*i32) == r, "toLong(%.17g) = %d", v, int(*i32));

    // hexDouble must refuse exactly the values toLong refuses, and otherwise show the same text as
    // hexLong of that integer.
    const auto hex = hexDouble(v);
    FUZZ_CHECK(bool(hex) == bool(i32), "hexDouble(%.17g) refused or not", v);
    if (hex)
        FUZZ_CHECK(*hex == hexLong(*i32), "hexDouble(%.17g) = %s", v, fuzzShow(*hex).constData());
}

// Negative integers appear as their two's complement, so the text is read back unsigned and
// compared with the same bits: -1 is "FFFF" in 16 bits and "FFFFFFFF" in 32. A leading zero is
// allowed only for the single digit "0".
FUZZ_NOCOV void checkHex(int16_t i16, int32_t i32)
{
    const QString h16 = hexInteger(i16);
    FUZZ_CHECK(digitsOnly(h16, true) && h16.size() <= 4 && (h16 == u"0" || h16[0] != u'0'), "hexInteger(%d) = %s",
               int(i16), fuzzShow(h16).constData());
    bool ok = false;
    FUZZ_CHECK(h16.toUInt(&ok, 16) == uint16_t(i16) && ok, "hexInteger(%d) = %s", int(i16), fuzzShow(h16).constData());

    const QString h32 = hexLong(i32);
    FUZZ_CHECK(digitsOnly(h32, true) && h32.size() <= 8 && (h32 == u"0" || h32[0] != u'0'), "hexLong(%d) = %s",
               int(i32), fuzzShow(h32).constData());
    FUZZ_CHECK(h32.toUInt(&ok, 16) == uint32_t(i32) && ok, "hexLong(%d) = %s", int(i32), fuzzShow(h32).constData());
}

// -D[.D]... [E±DD]: at most `digits` significant digits, no trailing zero or point, and
// within the rounding of those digits of the value.
FUZZ_NOCOV void checkPlain(const QString &text, double value, int digits, double relative, const char *what)
{
    const QByteArray shown = fuzzShow(text);
    QStringView body = text;
    FUZZ_CHECK(body.startsWith(u'-') == (value < 0), "%s(%.17g) = %s: sign", what, value, shown.constData());
    if (body.startsWith(u'-'))
        body = body.mid(1);
    // An exponent needs a sign and at least two digits, as in "E+15"; without one the whole body
    // is the mantissa.
    const qsizetype e = body.indexOf(u'E');
    QStringView mantissa = e >= 0 ? body.left(e) : body;
    if (e >= 0) {
        const QStringView exponent = body.mid(e + 1);
        FUZZ_CHECK(exponent.size() >= 3 && (exponent[0] == u'+' || exponent[0] == u'-') && digitsOnly(exponent.mid(1)),
                   "%s(%.17g) = %s: exponent", what, value, shown.constData());
    }
    const qsizetype point = mantissa.indexOf(u'.');
    // Becomes the bare significant digits once the point and the outer zeros are gone: "0.0012"
    // turns into "00012" and then "12", and "1200" also counts as two digits. One digit is always
    // left, so zero stays "0".
    QString significant = mantissa.toString();
    if (point >= 0) {
        const QStringView fraction = mantissa.mid(point + 1);
        FUZZ_CHECK(digitsOnly(fraction) && !fraction.endsWith(u'0'), "%s(%.17g) = %s: fraction", what, value,
                   shown.constData());
        significant.remove(point, 1);
    }
    FUZZ_CHECK(digitsOnly(mantissa.left(point >= 0 ? point : mantissa.size())), "%s(%.17g) = %s: digits", what, value,
               shown.constData());
    while (significant.size() > 1 && significant.startsWith(u'0'))
        significant.remove(0, 1);
    while (significant.size() > 1 && significant.endsWith(u'0'))
        significant.chop(1);
    FUZZ_CHECK(significant.size() <= digits, "%s(%.17g) = %s: too many digits", what, value, shown.constData());
    const double back = textValue(text);
    // The allowance is relative, so a value of 0 must read back as exactly 0.
    FUZZ_CHECK(std::fabs(back - value) <= std::fabs(value) * relative, "%s(%.17g) = %s reads back as %.17g", what,
               value, shown.constData(), back);
}

} // namespace

// A number drawn from the input picks one of four ways to make v, and then every form is checked
// on that same v; the integer and single-precision checks draw further values of their own. A
// short input still runs all of it, because the provider keeps returning values after its data is
// used up.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    double v = 0;
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: {
        // Raw bits reach what a numeric range cannot: infinities, NaNs, subnormals and negative
        // zero.
        const uint64_t bits = in.ConsumeIntegral<uint64_t>();
        std::memcpy(&v, &bits, sizeof v);
        break;
    }
    case 1:
        v = in.ConsumeFloatingPointInRange<double>(-1e7, 1e7);
        break;
    case 2: {
        // The bounds keep |k| below 10^12, the limit checkExactHalf relies on. The same k over
        // 1000 then goes through the general checks as well.
        const long long k = in.ConsumeIntegralInRange<long long>(-999999999999LL, 999999999999LL);
        for (const Shape &shape : shapes)
            checkExactHalf(k, shape);
        v = double(k) / 1000;
        break;
    }
    default:
        v = textValue(QString::fromStdString(in.ConsumeRandomLengthString(64)));
        break;
    }

    for (const Shape &shape : shapes)
        checkPicture(v, shape);
    // "0.00" read back is the value rounded to two decimals.
    const double two = roundTwoDecimals(v);
    FUZZ_CHECK(std::isfinite(two) && two == textValue(formatPicture(v, Picture::TwoDecimals)),
               "roundTwoDecimals(%.17g) = %.17g", v, two);
    checkRounding(v);

    checkHex(in.ConsumeIntegral<int16_t>(), in.ConsumeIntegral<int32_t>());

    const long long ll = in.ConsumeIntegral<long long>();
    FUZZ_CHECK(plainInteger(ll) == QString::fromStdString(std::to_string(ll)), "plainInteger(%lld)", ll);

    const double c = finiteOrClamped(v);
    // The limit is twice the worst rounding error: 15 significant digits are off by at most 5e-15
    // of the value, and the 7 digits of plainSingle below by 5e-7 against 1e-6.
    checkPlain(plainDouble(v), c, 15, 1e-14, "plainDouble");

    const uint32_t fbits = in.ConsumeIntegral<uint32_t>();
    float f;
    std::memcpy(&f, &fbits, sizeof f);
    // An infinite float is expected to show the largest float, so it is replaced here before
    // finiteOrClamped, which works on doubles, could see it.
    const double fc = std::isinf(f) ? (f > 0 ? double(FLT_MAX) : -double(FLT_MAX)) : finiteOrClamped(double(f));
    checkPlain(plainSingle(f), fc, 7, 1e-6, "plainSingle");
    return 0;
}
