#pragma once
// The writer's ways in, for the writer's tests to run each of their rows through every one:
// a text (the window's way: encoded to GBK, then CR LF) and a text already in its file form,
// by a name given as the system's bytes (vantrel-gen's way) or as text. The same target, the
// same failure, the same bytes afterwards, whichever way the bytes come in.

#include "files/filewriter.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <array>

namespace fixture {

enum class Entry { Text, Bytes, BytesNamedAsText };
inline constexpr std::array<Entry, 3> kEntries = {Entry::Text, Entry::Bytes, Entry::BytesNamedAsText};

inline const char *entryName(Entry entry)
{
    switch (entry) {
    case Entry::Text:
        return "text";
    case Entry::Bytes:
        return "bytes";
    case Entry::BytesNamedAsText:
        return "bytes, name as text";
    }
    return "?";
}

// The file form of a text of ASCII characters, written out here rather than by the writer's
// own encoder: the characters' bytes, then CR LF. Empty for any other text (no row uses one).
inline QByteArray asciiFileBytes(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return QByteArray();
    return text.toLatin1() + "\r\n";
}

// The system's bytes of a name. A name holding U+FFFD, the mark a decoder leaves for bytes
// that were not UTF-8, is given as such bytes (0xFF) on the way that takes the system's bytes.
inline QByteArray nativeName(const QString &path)
{
    return QFile::encodeName(path).replace("\xEF\xBF\xBD", "\xFF");
}

inline vantrel::Result<vantrel::Done> writeVia(Entry entry, const QString &path, const QString &text,
                                               vantrel::WriteOptions options = {})
{
    switch (entry) {
    case Entry::Text:
        break;
    case Entry::Bytes:
        return vantrel::WriteOutputFile(nativeName(path), asciiFileBytes(text), options);
    case Entry::BytesNamedAsText:
        return vantrel::WriteOutputFile(path, asciiFileBytes(text), options);
    }
    return vantrel::WriteOutputFile(path, text, options);
}

} // namespace fixture
