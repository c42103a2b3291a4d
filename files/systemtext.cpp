#include "files/systemtext.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <cstring>
#include <langinfo.h>

namespace vantrel {

namespace {

// The encoding of the locale's texts when it is neither UTF-8 nor ASCII (Qt treats both as
// UTF-8, and so does this); empty otherwise.
QByteArray nonUtf8Codeset()
{
    const QByteArray codeset = nl_langinfo(CODESET);
    const QByteArray lower = codeset.toLower();
    if (codeset.isEmpty() || lower == "utf-8" || lower == "utf8" || lower == "ansi_x3.4-1968" || lower == "ascii")
        return {};
    return codeset;
}

} // namespace

QString errorText(int error)
{
    const char *text = std::strerror(error);
    const QByteArray codeset = nonUtf8Codeset();
    if (!codeset.isEmpty()) {
        QStringDecoder decoder(codeset.constData());
        if (decoder.isValid()) {
            QString decoded = decoder.decode(QByteArrayView(text));
            if (!decoder.hasError())
                return decoded;
        }
    }
    return QString::fromUtf8(text);
}

QByteArray terminalBytes(const QString &text)
{
    const QByteArray codeset = nonUtf8Codeset();
    if (!codeset.isEmpty()) {
        QStringEncoder encoder(codeset.constData());
        if (encoder.isValid()) {
            QByteArray encoded = encoder.encode(text);
            if (!encoder.hasError())
                return encoded;
        }
    }
    return text.toUtf8();
}

} // namespace vantrel
