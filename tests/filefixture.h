#pragma once
// Files as the tests read and prepare them: whole, in bytes.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace fixture {

// The bytes of a file; "<unreadable>" when it is missing or cannot be read, which no
// file the program writes can hold.
inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("<unreadable>");
    return file.readAll();
}

// Writes the bytes as the whole file; false when they could not all be written.
inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

} // namespace fixture
