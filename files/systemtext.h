#pragma once
// The system's texts in the locale's encoding, both ways: its error texts read, the
// terminal's messages written.

#include <QByteArray>
#include <QString>

namespace vantrel {

// The C library's text for an errno value. It comes in the locale's own encoding (GBK
// under zh_CN.GBK), which Qt, reading every local text as UTF-8, would turn into U+FFFD.
QString errorText(int error);
// A message for the terminal in the locale's encoding: UTF-8, as Qt writes, except in a
// locale of another encoding, whose terminal shows only that one.
QByteArray terminalBytes(const QString &text);

} // namespace vantrel
