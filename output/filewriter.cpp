#include "filewriter.h"

#include <QSaveFile>
#include <QStringEncoder>

namespace vantrel {

QByteArray encodeOutputText(const QString &text)
{
    // Qt's GBK converter (ICU) writes "?" for every character outside the code page and
    // flags it with hasError(); that substitution is the intended result here.
    QStringEncoder encoder("GBK");
    if (!encoder.isValid())
        return text.toLatin1(); // no GBK converter: Latin-1 with "?" beats losing the text
    QByteArray bytes = encoder.encode(text);
    return bytes;
}

Result<Done> WriteOutputFile(const QString &path, const QString &text)
{
    if (!QStringEncoder("GBK").isValid())
        return Failure{Fault::WriteFailed, QStringLiteral("the GBK code page is not available")};

    QByteArray bytes = encodeOutputText(text);
    bytes += "\r\n";

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Failure{Fault::WriteFailed, file.errorString()};
    // QSaveFile commits a short write as if it had succeeded (a full disk, a file-size
    // limit), so every byte and the flush are checked before the old file is replaced.
    const qint64 written = file.write(bytes);
    if (written != bytes.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return Failure{Fault::WriteFailed, reason.isEmpty() ? QStringLiteral("the file was not written completely") : reason};
    }
    if (!file.commit())
        return Failure{Fault::WriteFailed, file.errorString()};
    return Done{};
}

} // namespace vantrel
