#include "cli/firmwareargs.h"

#include "core/numforms.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace vantrel::cli {

std::optional<long long> wholeArgument(const QString &text, bool allowMinus, bool allowHex)
{
    static const QRegularExpression decimal(QStringLiteral("\\A-?[0-9]+\\z"));
    static const QRegularExpression hex(QStringLiteral("\\A0[xX][0-9A-Fa-f]+\\z"));
    bool fits = false;
    long long value = 0;
    if (allowHex && hex.match(text).hasMatch())
        value = text.mid(2).toLongLong(&fits, 16);
    else if (decimal.match(text).hasMatch() && (allowMinus || !text.startsWith(u'-')))
        value = text.toLongLong(&fits, 10);
    if (!fits)
        return std::nullopt;
    return value;
}

std::optional<double> realArgument(const QString &text, double above, double atMost, bool withExponent)
{
    static const QRegularExpression plain(QStringLiteral("\\A[0-9]+(\\.[0-9]+)?\\z"));
    static const QRegularExpression scientific(QStringLiteral("\\A[0-9]+(\\.[0-9]+)?([eE][-+]?[0-9]+)?\\z"));
    if (!(withExponent ? scientific : plain).match(text).hasMatch())
        return std::nullopt;
    const double value = textValue(text); // an exponent beyond a Double gives the largest Double
    if (!std::isfinite(value) || !(value > above) || value > atMost)
        return std::nullopt;
    return value;
}

QString addressSpaceWarning(long long first, long long last)
{
    if (first >= 0 && last <= 0xFFFF)
        return QString();
    const auto shown = [](long long address) { return QStringLiteral("0x") + hexLong(int32_t(address)); };
    return QStringLiteral("warning: the table runs from %1 to %2, outside the 16-bit address space")
        .arg(shown(first), shown(last));
}

QString remakeCommand(int atr, int dcr, int samples, int period, bool plain, const QString &name)
{
    QStringList words{QStringLiteral("vantrel-gen"), QStringLiteral("--c")};
    words << QStringLiteral("--atr") << QString::number(atr) << QStringLiteral("--dcr") << QString::number(dcr)
          << QStringLiteral("--samples") << QString::number(samples) << QStringLiteral("--period")
          << QString::number(period);
    if (plain)
        words << QStringLiteral("--plain");
    words << QStringLiteral("--name") << name;
    return words.join(u' ');
}

} // namespace vantrel::cli
