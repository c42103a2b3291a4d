#include "filewriter.h"

#include <QFile>
#include <QSaveFile>
#include <QStringEncoder>

#include <filesystem>
#include <optional>
#include <system_error>

namespace vantrel {

namespace {

// An existing device, pipe or socket (also behind a symbolic link, as /dev/stdout is).
// Replacing it with a regular file would break what it connects to, and it holds no
// earlier content to keep, so it is written into directly.
bool isSpecialFile(const QString &path)
{
    std::error_code error;
    const auto status = std::filesystem::status(std::filesystem::path(QFile::encodeName(path).toStdString()), error);
    if (error || !std::filesystem::exists(status))
        return false;
    return !std::filesystem::is_regular_file(status) && !std::filesystem::is_directory(status);
}

// Writes every byte and flushes; a write cut short (a full disk, a file-size limit) gives
// the reason, which the caller must not take for success.
std::optional<Failure> writeAll(QFileDevice &file, const QByteArray &bytes)
{
    if (file.write(bytes) == bytes.size() && file.flush())
        return std::nullopt;
    const QString reason = file.errorString();
    return Failure{Fault::WriteFailed, reason.isEmpty() ? QStringLiteral("the file was not written completely") : reason};
}

Result<Done> writeInto(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return Failure{Fault::WriteFailed, file.errorString()};
    if (auto failure = writeAll(file, bytes))
        return *failure;
    return Done{};
}

} // namespace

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

    if (isSpecialFile(path))
        return writeInto(path, bytes);

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Failure{Fault::WriteFailed, file.errorString()};
    // QSaveFile commits a short write as if it had succeeded, so every byte and the flush
    // are checked before the old file is replaced.
    if (auto failure = writeAll(file, bytes)) {
        file.cancelWriting();
        return *failure;
    }
    if (!file.commit())
        return Failure{Fault::WriteFailed, file.errorString()};
    return Done{};
}

} // namespace vantrel
