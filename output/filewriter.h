#pragma once
// Writes an output text to a file: the text, then CR LF, in the GBK code page.
// A file is replaced atomically: a write that fails leaves the earlier file as it was.
// A device, pipe or socket at the path is written into as it is.

#include "result.h"

namespace vantrel {

// Characters that GBK cannot represent are written as "?".
QByteArray encodeOutputText(const QString &text);

// On failure the detail names the reason (the system's error text).
Result<Done> WriteOutputFile(const QString &path, const QString &text);

} // namespace vantrel
