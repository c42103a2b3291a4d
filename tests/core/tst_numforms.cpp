// The number forms every text of the program is built from. Users paste these texts into
// firmware, so each form is checked character for character.

#include "core/numforms.h"

#include <QRandomGenerator>
#include <QTest>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

using namespace vantrel;

// QTest columns carry their cells as QVariant, so Picture has to be a known metatype before
// addColumn and QFETCH can use it in the picture rows.
Q_DECLARE_METATYPE(vantrel::Picture)

namespace {

// Lower-casing first catches "INF", "Infinity" and "NaN" in one test. The search is by substring,
// so a sign or digits around the word do not hide it.
bool looksNonFinite(const QString &text)
{
    const QString lower = text.toLower();
    return lower.contains(u"inf") || lower.contains(u"nan");
}

// An independent reading of the picture rule: printf's 15-significant-digit form, rounded
// as decimal text, a remaining half away from zero.
QString referencePicture(double value, int decimals, int integerDigits)
{
    // The "%.14e" text has a fixed layout for finite values: one digit, the point, 14 digits, 'e',
    // then the signed exponent at offset 17. The offsets below depend on that and on a point one
    // byte long, so the value must be finite. 25.025 becomes "2.50250000000000e+01", giving digits
    // "250250000000000" and exponent 1.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.14e", std::fabs(value));
    std::string digits = std::string(1, buffer[0]) + std::string(buffer + 2, buffer + 16);
    const int exponent = std::atoi(buffer + 17);
    // Place the point: digits[k] has weight 10^(exponent - k). Write the number out in full.
    std::string whole, fraction;
    // Starting at weight 0 or higher gives a value below 1 its zero before the point. Ending one
    // place past the wanted decimals leaves a single extra digit to decide the rounding. For
    // 25.025 with two decimals this gives whole "25" and fraction "025".
    for (int w = std::max(exponent, 0); w >= -(decimals + 1); --w) {
        const int k = exponent - w;
        // Places outside the 15 digits read as '0'. That covers the zeros in front of a small
        // value and the tail of a large one, such as the last six digits before the point in 1e20.
        const char d = (k >= 0 && k < int(digits.size())) ? digits[std::size_t(k)] : '0';
        (w >= 0 ? whole : fraction) += d;
    }
    // One digit is enough: '5' or more means at least half, whatever follows it. The digits come
    // from the magnitude, so rounding up here moves a negative value away from zero.
    const bool up = fraction.back() >= '5';
    fraction.pop_back();
    std::string units = whole + fraction;
    if (up) {
        int k = int(units.size()) - 1;
        // The carry runs left through the nines. For 99.995 the units "9999" turn into "0000", k
        // falls below 0 and a '1' goes in front, so the text becomes "100.00".
        while (k >= 0 && units[std::size_t(k)] == '9')
            units[std::size_t(k--)] = '0';
        if (k < 0)
            units.insert(units.begin(), '1');
        else
            ++units[std::size_t(k)];
    }
    while (units.size() > std::size_t(decimals + integerDigits) && units[0] == '0')
        units.erase(0, 1);
    // Padding gives the picture its minimum width: 10 with three integer digits becomes "010". It
    // is a minimum and not a limit, so 1000 keeps its four digits.
    while (units.size() < std::size_t(decimals + integerDigits))
        units.insert(units.begin(), '0');
    // The sign comes from the value before rounding, so -0.0000275 with four decimals reads
    // "-0.0000". Negative zero is not less than 0 and gets no sign.
    std::string text = value < 0 ? "-" : "";
    text += units.substr(0, units.size() - std::size_t(decimals));
    if (decimals > 0) {
        text += '.';
        text += units.substr(units.size() - std::size_t(decimals));
    }
    return QString::fromStdString(text);
}

} // namespace

// Qt Test pairs slots by name: a slot ending in _data fills a table, and the slot without the
// suffix then runs once per row. QFETCH finds a column by its name and type, so both must match
// the addColumn call.
class TestNumForms : public QObject {
    Q_OBJECT

private slots:
    void textValueReadsLeadingNumber_data();
    void textValueReadsLeadingNumber();
    void textValueNeverInfinite_data();
    void textValueNeverInfinite();

    void roundEvenTiesToEven_data();
    void roundEvenTiesToEven();
    void integerAndLongConversionsRefuseOverflow();

    void pictures_data();
    void pictures();
    void twoDecimalReadBack();
    void picturesAgreeWithDecimalReading_data();
    void picturesAgreeWithDecimalReading();

    void hexForms();
    void hexDoubleRoundsToLong_data();
    void hexDoubleRoundsToLong();

    void plainForms();
    void nothingShowsInfOrNan_data();
    void nothingShowsInfOrNan();
    void significantKeepsZeros_data();
    void significantKeepsZeros();
};

// The rows fix one rule: skip leading blanks, take the longest prefix that is a decimal number,
// ignore the rest, and give 0 where no such prefix exists.
void TestNumForms::textValueReadsLeadingNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");

    QTest::newRow("plain integer") << "21" << 21.0;
    QTest::newRow("leading blanks") << "   64000" << 64000.0;
    QTest::newRow("leading tab and newline") << "\t\n 7" << 7.0;
    QTest::newRow("minus") << "-4" << -4.0;
    QTest::newRow("plus") << "+12" << 12.0;
    QTest::newRow("point first") << ".5" << 0.5;
    QTest::newRow("minus point first") << "-.25" << -0.25;
    QTest::newRow("trailing point") << "5." << 5.0;
    QTest::newRow("fraction") << "20.5" << 20.5;
    QTest::newRow("exponent") << "1e3" << 1000.0;
    QTest::newRow("upper exponent with sign") << "2.5E-2" << 0.025;
    // An exponent counts only with digits after it. Without them the 'e' and its sign are left
    // over as trailing text, and the 1 before them still stands.
    QTest::newRow("exponent without digits") << "1e" << 1.0;
    QTest::newRow("exponent sign without digits") << "1e+" << 1.0;
    QTest::newRow("trailing text") << "12abc" << 12.0;
    QTest::newRow("second point ends it") << "1.2.3" << 1.2;
    QTest::newRow("blank ends it") << "1 2" << 1.0;
    QTest::newRow("no number") << "abc" << 0.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("only blanks") << "   " << 0.0;
    QTest::newRow("sign alone") << "-" << 0.0;
    QTest::newRow("point alone") << "." << 0.0;
    QTest::newRow("exponent alone") << "e5" << 0.0;
    QTest::newRow("blank after sign") << "- 5" << 0.0;
    // 1e-400 lies below the smallest subnormal double, about 4.9e-324, so the expected result is a
    // plain 0 and not an error.
    QTest::newRow("tiny underflows to zero") << "1e-400" << 0.0;
}

void TestNumForms::textValueReadsLeadingNumber()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    // QCOMPARE on finite doubles allows a relative difference of about 1e-12, so 0.025 need not
    // match to the last bit. Against an expected 0 that margin vanishes and the result must be
    // exactly zero.
    QCOMPARE(textValue(text), value);
}

void TestNumForms::textValueNeverInfinite_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");

    QTest::newRow("1e999") << "1e999" << DBL_MAX;
    QTest::newRow("-1e309") << "-1e309" << -DBL_MAX;
    // 400 nines are about 1e400, beyond DBL_MAX at about 1.8e308. This reaches the clamp through
    // the length of the digits alone, without an exponent.
    QTest::newRow("400 digits") << QString(400, u'9') << DBL_MAX;
    QTest::newRow("inf is not a number") << "inf" << 0.0;
    QTest::newRow("nan is not a number") << "nan" << 0.0;
    // The number ends at the 'x', so the 0 in front of it is the value read.
    QTest::newRow("hex is not decimal") << "0x1F" << 0.0;
}

void TestNumForms::textValueNeverInfinite()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    const double v = textValue(text);
    QVERIFY(std::isfinite(v));
    QCOMPARE(v, value);
}

void TestNumForms::roundEvenTiesToEven_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("rounded");

    // The halves here are exact in binary, so they are true ties: 2.5 goes down to 2 and 3.5 goes
    // up to 4. The negative rows mirror them.
    QTest::newRow("2.5") << 2.5 << 2.0;
    QTest::newRow("3.5") << 3.5 << 4.0;
    QTest::newRow("0.5") << 0.5 << 0.0;
    QTest::newRow("-2.5") << -2.5 << -2.0;
    QTest::newRow("-3.5") << -3.5 << -4.0;
    QTest::newRow("6.52") << 6.52 << 7.0;
    QTest::newRow("640.28") << 640.28 << 640.0;
    QTest::newRow("below half") << 2.4999999 << 2.0;
    QTest::newRow("infinity clamps") << std::numeric_limits<double>::infinity() << DBL_MAX;
    QTest::newRow("nan gives 0") << std::numeric_limits<double>::quiet_NaN() << 0.0;
}

void TestNumForms::roundEvenTiesToEven()
{
    QFETCH(double, value);
    QFETCH(double, rounded);
    QCOMPARE(roundEven(value), rounded);
}

void TestNumForms::integerAndLongConversionsRefuseOverflow()
{
    // The range is judged after rounding to even, not before. 32767.4 rounds back into 16 bits,
    // and -32768.5 is a tie that goes to the even -32768, which still fits.
    QCOMPARE(toInteger(32767.4), std::optional<int16_t>(32767));
    QCOMPARE(toInteger(32767.5), std::nullopt); // ties to even: 32768
    QCOMPARE(toInteger(-32768.5), std::optional<int16_t>(-32768));
    QCOMPARE(toInteger(-32769), std::nullopt);
    QCOMPARE(toLong(2147483647.0), std::optional<int32_t>(2147483647));
    // The tie goes to the even 2147483648, one above the largest 32-bit value, so there is no
    // result. The next line's tie goes down to 2147483646 and fits.
    QCOMPARE(toLong(2147483647.5), std::nullopt);
    QCOMPARE(toLong(2147483646.5), std::optional<int32_t>(2147483646));
    QCOMPARE(toLong(-2147483648.5), std::optional<int32_t>(std::numeric_limits<int32_t>::min()));
    QCOMPARE(toLong(-2147483649.0), std::nullopt);
    QCOMPARE(toLong(1e300), std::nullopt);
    // A nan counts as 0, as it does in roundEven, and so yields a value where an out-of-range
    // number yields nullopt.
    QCOMPARE(toLong(std::numeric_limits<double>::quiet_NaN()), std::optional<int32_t>(0));
}

void TestNumForms::pictures_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<vantrel::Picture>("picture");
    QTest::addColumn<QString>("text");

    const auto two = Picture::TwoDecimals;
    const auto four = Picture::FourDecimals;
    const auto three = Picture::ThreeDigits;
    const auto digits4 = Picture::FourDigits;

    // The half is judged on the 15-digit decimal form: 25.025 lies a hair below in binary.
    QTest::newRow("1001/40") << 1001.0 / 40 << two << "25.03";
    QTest::newRow("250.125") << 250.125 << two << "250.13";
    QTest::newRow("-250.125 away from zero") << -250.125 << two << "-250.13";
    QTest::newRow("2000/6") << 2000.0 / 6 << two << "333.33";
    QTest::newRow("2000/3") << 2000.0 / 3 << two << "666.67";
    QTest::newRow("100") << 100.0 << two << "100.00";
    QTest::newRow("0 two decimals") << 0.0 << two << "0.00";
    QTest::newRow("negative zero") << -0.0 << two << "0.00";
    QTest::newRow("0.005 rounds up") << 0.005 << two << "0.01";
    QTest::newRow("0.004999 stays") << 0.004999 << two << "0.00";
    QTest::newRow("99.995 carries") << 99.995 << two << "100.00";
    // 9100 / 101 is 90.099..., so the last decimal carries into the one before it, and the zero
    // that results has to stay in the text.
    QTest::newRow("validity 91/101") << 91.0 * 100 / 101 << two << "90.10";
    QTest::newRow("validity 100/21") << 100.0 / 21 << two << "4.76";

    QTest::newRow("sine 0") << 0.0 << four << "0.0000";
    QTest::newRow("sine 0.9999997") << 0.9999997 << four << "1.0000";
    QTest::newRow("sine 0.156356") << 0.156356 << four << "0.1564";
    QTest::newRow("sine 0.0015927") << 0.0015927 << four << "0.0016";
    QTest::newRow("negative sine") << -0.0015473 << four << "-0.0015";
    QTest::newRow("negative rounding to zero keeps sign") << -0.0000275 << four << "-0.0000";
    QTest::newRow("0.00005 rounds up") << 0.00005 << four << "0.0001";
    QTest::newRow("0.0000499 stays") << 0.0000499 << four << "0.0000";

    QTest::newRow("index 0") << 0.0 << three << "000";
    QTest::newRow("index 10") << 10.0 << three << "010";
    QTest::newRow("index 999") << 999.0 << three << "999";
    QTest::newRow("index 1000") << 1000.0 << three << "1000";

    QTest::newRow("value 640") << 640.0 << digits4 << "0640";
    QTest::newRow("value 4095") << 4095.0 << digits4 << "4095";
    QTest::newRow("value 0") << 0.0 << digits4 << "0000";
    QTest::newRow("value -6") << -6.0 << digits4 << "-0006";
    QTest::newRow("value -32768") << -32768.0 << digits4 << "-32768";
    // Pictures round a half away from zero, so 2.5 gives 3 here while roundEven gives 2. The two
    // rules must not be merged.
    QTest::newRow("value 2.5 away from zero") << 2.5 << digits4 << "0003";
    QTest::newRow("value -0.4 keeps sign") << -0.4 << digits4 << "-0000";

    // The text has 21 digits before the point, more than the 15 significant ones, so it checks
    // that large values are written out in full without an exponent.
    QTest::newRow("1e20") << 1e20 << two << "100000000000000000000.00";
}

void TestNumForms::pictures()
{
    QFETCH(double, value);
    QFETCH(vantrel::Picture, picture);
    QFETCH(QString, text);
    QCOMPARE(formatPicture(value, picture), text);
}

void TestNumForms::picturesAgreeWithDecimalReading_data()
{
    // Each row holds a whole list of values, so thousands of comparisons run under one row name
    // and the failure message has to say which value was wrong.
    QTest::addColumn<QList<double>>("values");

    QList<double> sines;
    for (double count : {21.0, 701.0, 32767.0})
        for (double step : {100.0, 2.86, 0.27, 97.56})
            for (int i = 0; i < int(count); i += 7)
                sines << std::sin(i * 3.14 * step / 2000);
    QTest::newRow("listing sines") << sines;

    QList<double> random;
    // The fixed seed gives the same values on every run, so a failure can be reproduced.
    QRandomGenerator rng(20261222);
    for (int k = 0; k < 20000; ++k) {
        // The upper bound is exclusive, so the exponents run from -6 to 8. The next line spreads
        // the values over both signs up to that magnitude.
        const double magnitude = std::pow(10.0, rng.bounded(-6, 9));
        random << (rng.generateDouble() - 0.5) * 2 * magnitude;
    }
    QTest::newRow("random magnitudes") << random;

    // Values a few ulps either side of a half at each picture's last place, where the binary
    // value and its decimal form may round differently.
    QList<double> halves;
    // The scales put the half just past the last place of the pictures with 0, 2 and 4 decimals.
    // With scale 100, k = 2 gives 0.025, a half at two decimals.
    for (double scale : {1.0, 100.0, 10000.0})
        for (int k = 0; k < 3000; k += 1 + k / 10) {
            double h = (k + 0.5) / scale;
            // This pass takes the half itself and then three neighbours towards zero, in both
            // signs.
            for (int ulps = 0; ulps < 4; ++ulps) {
                halves << h << -h;
                h = std::nextafter(h, 0.0);
            }
            h = (k + 0.5) / scale;
            for (int ulps = 0; ulps < 4; ++ulps) {
                // Stepping before storing keeps the half from being listed twice. 1e300 only gives
                // the direction, being far above these values.
                h = std::nextafter(h, 1e300);
                halves << h;
            }
        }
    QTest::newRow("near halves") << halves;
}

void TestNumForms::picturesAgreeWithDecimalReading()
{
    QFETCH(QList<double>, values);
    // The reference cuts printf's text at fixed offsets, so the locale is pinned to one with a
    // single-byte decimal point before any value is formatted.
    std::setlocale(LC_NUMERIC, "C");
    struct Shape {
        Picture picture;
        int decimals;
        int integerDigits;
    };
    // This table restates what each Picture means for the reference: decimals, then the fewest
    // digits before the point. It has to change together with the pictures themselves.
    const Shape shapes[] = {{Picture::TwoDecimals, 2, 1},
                            {Picture::FourDecimals, 4, 1},
                            {Picture::ThreeDigits, 0, 3},
                            {Picture::FourDigits, 0, 4}};
    for (double v : values)
        for (const Shape &shape : shapes) {
            const QString expected = referencePicture(v, shape.decimals, shape.integerDigits);
            const QString actual = formatPicture(v, shape.picture);
            // The first mismatch ends the row, since QFAIL returns from the slot. The value is
            // printed with 17 significant digits, enough to recover the exact double.
            if (actual != expected)
                QFAIL(qPrintable(QStringLiteral("%1 with %2 decimals: %3, expected %4")
                                     .arg(v, 0, 'g', 17)
                                     .arg(shape.decimals)
                                     .arg(actual, expected)));
        }
}

void TestNumForms::twoDecimalReadBack()
{
    // The result is the number that the two-decimal text stands for: 2001 / 8 is 250.125, shown as
    // 250.13 and read back as 250.13. A half therefore goes away from zero here too.
    QCOMPARE(roundTwoDecimals(2000.0 / 20), 100.0);
    QCOMPARE(roundTwoDecimals(2000.0 / 6), 333.33);
    QCOMPARE(roundTwoDecimals(2001.0 / 8), 250.13);
    QCOMPARE(roundTwoDecimals(2000.0 / 700), 2.86);
    QCOMPARE(roundTwoDecimals(2000.0 / 20.5), 97.56);
}

void TestNumForms::hexForms()
{
    QCOMPARE(hexInteger(0), QStringLiteral("0"));
    QCOMPARE(hexInteger(640), QStringLiteral("280"));
    QCOMPARE(hexInteger(4095), QStringLiteral("FFF"));
    // Negative values show their 16-bit two's complement: 65536 - 6 is 65530, or FFFA. Positive
    // ones get no leading zeros.
    QCOMPARE(hexInteger(-6), QStringLiteral("FFFA"));
    QCOMPARE(hexInteger(-1), QStringLiteral("FFFF"));
    QCOMPARE(hexInteger(-32768), QStringLiteral("8000"));
    QCOMPARE(hexInteger(32767), QStringLiteral("7FFF"));

    // 64000 does not fit a signed 16-bit integer but is positive as a 32-bit one, hence four
    // digits. Negative values fill all eight, so -6 differs from its hexInteger form.
    QCOMPARE(hexLong(64000), QStringLiteral("FA00"));
    QCOMPARE(hexLong(-1), QStringLiteral("FFFFFFFF"));
    QCOMPARE(hexLong(-6), QStringLiteral("FFFFFFFA"));
    QCOMPARE(hexLong(std::numeric_limits<int32_t>::min()), QStringLiteral("80000000"));
    QCOMPARE(hexLong(std::numeric_limits<int32_t>::max()), QStringLiteral("7FFFFFFF"));
}

void TestNumForms::hexDoubleRoundsToLong_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text"); // empty: no hexadecimal form

    QTest::newRow("64000") << 64000.0 << "FA00";
    QTest::newRow("64000.5 ties to even") << 64000.5 << "FA00";
    // 64001.5 goes to the even 64002, which is FA02, while 64000.5 in the row above goes down to
    // 64000. Together they rule out both truncation and rounding halves up.
    QTest::newRow("64001.5 ties to even") << 64001.5 << "FA02";
    QTest::newRow("-1") << -1.0 << "FFFFFFFF";
    QTest::newRow("-0.5 gives 0") << -0.5 << "0";
    QTest::newRow("-1.5 gives -2") << -1.5 << "FFFFFFFE";
    QTest::newRow("largest Long") << 2147483647.0 << "7FFFFFFF";
    QTest::newRow("smallest Long") << -2147483648.0 << "80000000";
    // The value is below 2147483648 but its tie rounds to exactly that, so the range check has to
    // follow the rounding.
    QTest::newRow("just above Long") << 2147483647.5 << "";
    QTest::newRow("just below Long") << -2147483649.0 << "";
    QTest::newRow("huge") << DBL_MAX << "";
}

void TestNumForms::hexDoubleRoundsToLong()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    const auto hex = hexDouble(value);
    if (text.isEmpty()) {
        QCOMPARE(hex, std::nullopt);
    } else {
        // QVERIFY returns from the slot on failure, which keeps the next line from dereferencing
        // an empty optional.
        QVERIFY(hex.has_value());
        QCOMPARE(*hex, text);
    }
}

void TestNumForms::plainForms()
{
    QCOMPARE(plainInteger(21), QStringLiteral("21"));
    QCOMPARE(plainInteger(-480), QStringLiteral("-480"));
    QCOMPARE(plainInteger(0), QStringLiteral("0"));

    QCOMPARE(plainDouble(21.5), QStringLiteral("21.5"));
    QCOMPARE(plainDouble(204.75), QStringLiteral("204.75"));
    QCOMPARE(plainDouble(-3), QStringLiteral("-3"));
    QCOMPARE(plainDouble(-0.0), QStringLiteral("0"));
    QCOMPARE(plainDouble(0.1 + 0.2), QStringLiteral("0.3")); // 15 digits, not 17
    QCOMPARE(plainDouble(1.0 / 3), QStringLiteral("0.333333333333333"));
    // The 15 digits are rounded, not cut: 1.23456789012345678 ends in 346. The exponent form has a
    // capital E and a signed exponent.
    QCOMPARE(plainDouble(123456789012345678.0), QStringLiteral("1.23456789012346E+17"));

    // The nearest float to 50.01 is about 50.0099983, which 15 digits would reveal. The Single
    // form must therefore use fewer digits than plainDouble.
    QCOMPARE(plainSingle(50.01f), QStringLiteral("50.01"));
    QCOMPARE(plainSingle(12.5f), QStringLiteral("12.5"));
    QCOMPARE(plainSingle(100.0f), QStringLiteral("100"));
    QCOMPARE(plainSingle(0.0f), QStringLiteral("0"));
    QCOMPARE(plainSingle(-0.0f), QStringLiteral("0"));
    QCOMPARE(plainSingle(33.33f), QStringLiteral("33.33"));
}

void TestNumForms::nothingShowsInfOrNan_data()
{
    QTest::addColumn<double>("value");
    QTest::newRow("+inf") << std::numeric_limits<double>::infinity();
    QTest::newRow("-inf") << -std::numeric_limits<double>::infinity();
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("max") << DBL_MAX;
    // This row joins reading to showing: the clamped result of an overflowing text goes through
    // the same output checks as the raw infinities.
    QTest::newRow("text 1e999") << textValue(u"1e999");
}

void TestNumForms::nothingShowsInfOrNan()
{
    QFETCH(double, value);
    for (auto picture : {Picture::TwoDecimals, Picture::FourDecimals, Picture::ThreeDigits, Picture::FourDigits}) {
        const QString text = formatPicture(value, picture);
        QVERIFY2(!looksNonFinite(text), qPrintable(text));
        QVERIFY2(!text.isEmpty(), "empty picture text");
    }
    QVERIFY(!looksNonFinite(plainDouble(value)));
    // An infinity or nan stays one when narrowed to float, so plainSingle meets non-finite input
    // of its own here.
    QVERIFY(!looksNonFinite(plainSingle(float(value))));
    QVERIFY(std::isfinite(roundEven(value)));
    QVERIFY(std::isfinite(roundTwoDecimals(value)));
    // An infinity must show the same text as the largest finite double of its sign. A nan has no
    // such counterpart and is left out.
    if (std::isinf(value))
        QCOMPARE(plainDouble(value), plainDouble(value > 0 ? DBL_MAX : -DBL_MAX));
}

void TestNumForms::significantKeepsZeros_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    // Three digits, as printf("%#.3g") writes them but without a lone point.
    QTest::newRow("trailing zero kept") << 0.015 << "0.0150";
    QTest::newRow("three digits") << 0.01178 << "0.0118";
    // Rounding to three digits turns 0.09996 into 0.100, so the number of decimals depends on the
    // rounded value: four decimals would show 0.1000, one digit too many.
    QTest::newRow("rounds up a decade") << 0.09996 << "0.100";
    QTest::newRow("whole") << 100.0 << "100";
    // 999.7 rounds to 1000, whose decimal exponent 3 reaches the digit count, and there the %g
    // rule changes to exponent form. 100, with exponent 2, stays fixed.
    QTest::newRow("rounds into exponent") << 999.7 << "1.00e+03";
    QTest::newRow("small") << 1.2e-5 << "1.20e-05";
    // The %g rule keeps fixed notation down to a decimal exponent of -4, so this value is the last
    // decade before the form of the row above takes over.
    QTest::newRow("just fixed") << 1.0e-4 << "0.000100";
    QTest::newRow("zero") << 0.0 << "0.00";
    QTest::newRow("negative") << -2.5 << "-2.50";
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << "0.00";
}

void TestNumForms::significantKeepsZeros()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(significantForm(value, 3), text);
}

// This main creates a QCoreApplication without a GUI, so the test needs no display. The moc output
// included after it supplies the meta-object code for a Q_OBJECT class defined in a .cpp file.
QTEST_GUILESS_MAIN(TestNumForms)
#include "tst_numforms.moc"
