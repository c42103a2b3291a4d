#include "files/gbktext.h"

#include <QList>
#include <QStringDecoder>
#include <QStringEncoder>

namespace vantrel {

std::optional<Unencodable> firstUnencodable(const QString &text)
{
    bool ascii = true;
    for (QChar c : text)
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return std::nullopt;
    // Qt's GBK converter (ICU) puts a substitute in for a character outside the code page
    // and does not always flag it, so a character counts as representable only when its
    // bytes decode back to it.
    const auto keeps = [](QStringView part) {
        QStringEncoder encoder("GBK");
        QStringDecoder decoder("GBK");
        const QByteArray bytes = encoder.encode(part);
        const QString back = decoder.decode(bytes);
        return !encoder.hasError() && !decoder.hasError() && back == part;
    };
    if (!QStringEncoder("GBK").isValid() || keeps(text))
        return std::nullopt; // without a converter the writer refuses the whole text
    int line = 1;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length =
            text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
        const QStringView character = QStringView(text).mid(i, length);
        if (character.front() == u'\n')
            ++line;
        else if (character.front().unicode() >= 0x80 && !keeps(character))
            return Unencodable{line, character.toString()};
        i += length;
    }
    return std::nullopt;
}

Result<QByteArray> encodeOutputText(const QString &text)
{
    QStringEncoder encoder("GBK");
    if (!encoder.isValid())
        return Failure{Fault::WriteFailed, QStringLiteral("the GBK code page is not available"), WriteProblem::NoGbk};
    if (const auto bad = firstUnencodable(text))
        return Failure{Fault::WriteFailed,
                       QStringLiteral("the character \"%1\" (U+%2) on line %3 has no GBK form")
                           .arg(bad->character)
                           .arg(bad->character.toUcs4().value(0), 4, 16, QLatin1Char('0'))
                           .arg(bad->line),
                       WriteProblem::Unencodable};
    QByteArray bytes = encoder.encode(text);
    return bytes;
}

} // namespace vantrel
