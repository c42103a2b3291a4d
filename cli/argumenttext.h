#pragma once
// Arguments as vantrel-gen shows them back and takes them as file names.

#include <QByteArray>
#include <QString>

namespace vantrel::cli {

// The value in double quotes, with every control character (newline, escape, C1 codes,
// direction marks), the backslash and the quote written as an escape sequence: a refusal
// echoes what the user typed, and nothing of it may act on the terminal.
QString quotedForTerminal(const QString &text);
// Any text bound for the terminal, with only its control characters escaped.
QString safeForTerminal(const QString &text);
// The same as quotedForTerminal for bytes as the system gave them; bytes that are not UTF-8 show as \xHH.
QString quotedForTerminal(const QByteArray &bytes);

// The bytes of the argument that carried an option's value (as "-o VALUE", "-oVALUE",
// "--output VALUE" or "--output=VALUE"), as the system passed them: the value the parser
// hands out is decoded text, and bytes that are not UTF-8 do not survive decoding.
// Falls back to the encoded value when no argument carried it.
QByteArray rawOptionValue(int argc, char **argv, const QString &value, const QByteArray &shortName,
                          const QByteArray &longName);

} // namespace vantrel::cli
