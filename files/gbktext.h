#pragma once
// The output text in the GBK code page, the encoding of every saved file.

#include "core/result.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace vantrel {

// A character of an output text that GBK cannot represent, and its line (from 1).
struct Unencodable {
    int line = 0;
    QString character; // one code point (two UTF-16 units for one beyond the BMP)
};

// The first character of text that GBK cannot represent; nullopt when there is none.
std::optional<Unencodable> firstUnencodable(const QString &text);

// The text in GBK; refused (Fault::WriteFailed, WriteProblem::Unencodable) when a
// character has no GBK form, since writing a substitute would lose the user's text
// without a word.
Result<QByteArray> encodeOutputText(const QString &text);

} // namespace vantrel
