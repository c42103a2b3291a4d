/*
 * Turns typed numbers into values only after a character-by-character check of their form, and
 * words two texts about a chosen table. Both parsers answer nullopt for malformed and out-of-range
 * text alike, so the caller has to word the refusal. Nothing here keeps state or writes output.
 */
#include "cli/firmwareargs.h"

#include "core/numforms.h"

#include <QStringList>

#include <cmath>

namespace vantrel::cli {

namespace {

// Whether text is one or more characters of digits. Checked by hand, not by a regular
// expression: a match that runs out of memory reports no match, which would refuse a
// good argument instead of saying that memory ran out.
bool allOf(QStringView text, bool (*digit)(char16_t))
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (!digit(c.unicode()))
            return false;
    return true;
}

// ASCII digits only: QChar's own digit test would also take the digits of other scripts.
bool isDecimal(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool isHex(char16_t c)
{
    return isDecimal(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

} // namespace

std::optional<long long> wholeArgument(const QString &text, bool allowMinus, bool allowHex)
{
    const QStringView view(text);
    bool fits = false;
    long long value = 0;
    // The form is settled before toLongLong sees the text, since that skips surrounding blanks.
    // "0x1F" gives 31; a bare "0x" has no digits after the prefix, so fits stays false.
    if (allowHex && (view.startsWith(u"0x") || view.startsWith(u"0X")) && allOf(view.mid(2), isHex))
        value = text.mid(2).toLongLong(&fits, 16);
    else if (allOf(view.startsWith(u'-') ? view.mid(1) : view, isDecimal) && (allowMinus || !view.startsWith(u'-')))
        value = text.toLongLong(&fits, 10);
    if (!fits)
        return std::nullopt;
    return value;
}

std::optional<double> realArgument(const QString &text, double above, double atMost, bool withExponent)
{
    const QStringView view(text);
    QStringView mantissa = view;
    // Without withExponent the "e" stays in the mantissa and fails the digit check there.
    if (const qsizetype e = withExponent ? view.indexOf(u'e', 0, Qt::CaseInsensitive) : -1; e >= 0) {
        QStringView exponent = view.mid(e + 1);
        if (exponent.startsWith(u'-') || exponent.startsWith(u'+'))
            exponent = exponent.mid(1);
        if (!allOf(exponent, isDecimal))
            return std::nullopt;
        mantissa = view.left(e);
    }
    const qsizetype point = mantissa.indexOf(u'.');
    // Digits are needed on both sides of a point, so "1." and ".5" are refused; a second point
    // fails as part of the fraction.
    if (!allOf(point < 0 ? mantissa : mantissa.left(point), isDecimal)
        || (point >= 0 && !allOf(mantissa.mid(point + 1), isDecimal)))
        return std::nullopt;
    const double value = textValue(text); // an exponent beyond a Double gives the largest Double
    if (!std::isfinite(value) || !(value > above) || value > atMost)
        return std::nullopt;
    return value;
}

QString addressSpaceWarning(long long first, long long last)
{
    // Relies on first <= last: a table from 64000 to 65535 gives no warning, one to 65536 does.
    if (first >= 0 && last <= 0xFFFF)
        return QString();
    const auto shown = [](long long address) { return QStringLiteral("0x") + hexLong(int32_t(address)); };
    return QStringLiteral("warning: the table runs from %1 to %2, outside the 16-bit address space")
        .arg(shown(first), shown(last));
}

QString remakeCommand(int atr, int dcr, int samples, int period, bool plain, const QString &name, int hold,
                      double counterHz)
{
    QStringList words{QStringLiteral("vantrel-gen"), QStringLiteral("--c")};
    words << QStringLiteral("--atr") << QString::number(atr) << QStringLiteral("--dcr") << QString::number(dcr)
          << QStringLiteral("--samples") << QString::number(samples) << QStringLiteral("--period")
          << QString::number(period);
    if (plain)
        words << QStringLiteral("--plain");
    words << QStringLiteral("--name") << name << QStringLiteral("--hold") << QString::number(hold)
          << QStringLiteral("--counter") << plainDouble(counterHz);
    // Nothing is quoted, so name must hold no blank; the identifier check on --name ensures that.
    return words.join(u' ');
}

} // namespace vantrel::cli
