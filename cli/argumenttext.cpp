/*
 * Makes text and raw bytes printable by replacing terminal control characters with escapes, and
 * finds the original bytes behind a decoded option value. Both quoting functions send each decoded
 * character through one escaping step, while the unquoted form sends only control characters
 * there. Nothing is kept between calls.
 */
#include "cli/argumenttext.h"

#include <QFile>
#include <QStringDecoder>

namespace vantrel::cli {

namespace {

QString hex(uint value, int digits)
{
    return QString::number(value, 16).toUpper().rightJustified(digits, u'0');
}

bool isUnsafe(char32_t c)
{
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)             // C0, DEL, C1
        || (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) // zero width, line/para, bidi
        || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF || (c >= 0xD800 && c <= 0xDFFF);
}

void appendEscaped(QString &out, char32_t c)
{
    // The named escapes come first because newline, return and tab would otherwise match isUnsafe
    // and come out as hex.
    switch (c) {
    case '\n':
        out += QStringLiteral("\\n");
        return;
    case '\r':
        out += QStringLiteral("\\r");
        return;
    case '\t':
        out += QStringLiteral("\\t");
        return;
    case '\\':
        out += QStringLiteral("\\\\");
        return;
    case '"':
        out += QStringLiteral("\\\"");
        return;
    default:
        break;
    }
    if (isUnsafe(c)) {
        out += (c < 0x100 ? QStringLiteral("\\x") : QStringLiteral("\\u")) + hex(uint(c), c < 0x100 ? 2 : 4);
        return;
    }
    out += QString::fromUcs4(&c, 1);
}

} // namespace

QString safeForTerminal(const QString &text)
{
    QString out;
    for (char32_t c : text.toUcs4()) {
        // This test keeps backslash and quote away from appendEscaped, which would escape them
        // too.
        if (isUnsafe(c))
            appendEscaped(out, c);
        else
            out += QString::fromUcs4(&c, 1);
    }
    return out;
}

QString quotedForTerminal(const QString &text)
{
    QString out = QStringLiteral("\"");
    for (char32_t c : text.toUcs4())
        appendEscaped(out, c);
    return out + u'"';
}

QString quotedForTerminal(const QByteArray &bytes)
{
    // Decoded piece by piece: a byte that is not part of valid UTF-8 is shown as itself.
    QString out = QStringLiteral("\"");
    qsizetype i = 0;
    while (i < bytes.size()) {
        const auto lead = uchar(bytes.at(i));
        // The high bits of the lead byte give the sequence length: 0xC3 >> 5 is 6, so two bytes. A
        // continuation byte such as 0x80 gives 0 and is shown as hex.
        const int length = lead < 0x80 ? 1
            : (lead >> 5) == 0x6       ? 2
            : (lead >> 4) == 0xE       ? 3
            : (lead >> 3) == 0x1E      ? 4
                                       : 0;
        if (length > 0 && i + length <= bytes.size()) {
            const QByteArray piece = bytes.mid(i, length);
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString decoded = decoder.decode(piece);
            // Comparing the round trip also catches bytes dropped without an error, such as a
            // leading byte order mark, which the decoder skips by default.
            if (!decoder.hasError() && decoded.toUtf8() == piece) {
                for (char32_t c : decoded.toUcs4())
                    appendEscaped(out, c);
                i += length;
                continue;
            }
        }
        out += QStringLiteral("\\x") + hex(lead, 2);
        // Advancing by one byte lets decoding resume at once: C3 41 becomes \xC3 followed by A.
        ++i;
    }
    return out + u'"';
}

QByteArray rawOptionValue(int argc, char **argv, const QString &value, const QByteArray &shortName,
                          const QByteArray &longName)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "--")
            break;
        QByteArray candidate;
        if ((argument == shortName || argument == longName) && i + 1 < argc)
            candidate = argv[i + 1];
        else if (argument.startsWith(longName + '='))
            candidate = argument.mid(longName.size() + 1);
        else if (argument.startsWith(shortName) && argument.size() > shortName.size() && !argument.startsWith("--"))
            candidate = argument.mid(shortName.size());
        else
            continue;
        // Comparing decoded forms selects the right occurrence of a repeated option: for -oa -ob
        // and the value b, the first is passed over.
        if (QFile::decodeName(candidate) == value)
            return candidate;
    }
    return QFile::encodeName(value);
}

} // namespace vantrel::cli
