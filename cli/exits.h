#pragma once
// How vantrel-gen ends and what it says on the way: one line on stderr per refusal or
// failure, and the text on stdout.
//
// Exit codes: 0 done, 1 the output could not be written, 2 the arguments were refused.

#include <QByteArray>
#include <QString>

namespace vantrel::cli {

inline constexpr int kExitWriteFailed = 1;
inline constexpr int kExitBadArguments = 2;

// "vantrel-gen: MESSAGE" on stderr, its control characters escaped, then exit with code.
[[noreturn]] void quit(int code, const QString &message);
// The same with exit code 2: the arguments were refused.
[[noreturn]] void refuse(const QString &message);
// A line on stderr that does not stop the run; nothing for an empty message.
void warn(const QString &message);
// The bytes on stdout; exit code 1 when they cannot all be written.
void writeStdout(const QByteArray &bytes);
void writeStdout(const char *bytes, qsizetype size);

} // namespace vantrel::cli
