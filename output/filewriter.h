#pragma once
// Writes an output text to a file: the text, then CR LF, in the GBK code page.
//
// What is written is decided from the file that was opened, not from its name:
// - a device, pipe or socket, or a file reached through one of the program's own
//   descriptors (/dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N), is a stream: the
//   text goes into it as it stands, at its position (appended where it was opened for
//   appending), and it is never replaced;
// - a regular file is replaced atomically where the new file can be made what the old
//   one was (one link, owner, group, mode, ACLs, extended attributes) and the folder takes
//   a new file; otherwise it is rewritten in place, with its earlier bytes put back when
//   the rewrite fails;
// - a missing file is created (through a dangling symbolic link too, as a shell does).
// A write that fails leaves the earlier file byte for byte as it was and no temporary
// file behind, and names the system's reason.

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

// The text in GBK; refused (Fault::WriteFailed) when a character has no GBK form, since
// writing a substitute would lose the user's text without a word.
Result<QByteArray> encodeOutputText(const QString &text);

// Whether a file name is kept byte for byte by the file-name encoding: bytes that do not
// decode (a GBK name on a UTF-8 system) would be written under another name. A name given
// as text must survive encoding and decoding and hold no U+FFFD, the mark a decoder leaves
// where it lost bytes.
bool nameRoundTrips(const QByteArray &nativeName);
bool nameRoundTrips(const QString &name);

// How long a write into a pipe may wait for its reader to take more; a negative value
// waits as long as the reader needs (a shell pipeline), a window must not hang.
struct WriteOptions {
    int stallLimitMs = -1;
};

// On failure the detail names the reason (the system's error text where it gave one).
Result<Done> WriteOutputFile(const QString &path, const QString &text, WriteOptions options = {});
// The same for a name given as the system's bytes (the command line's argument).
Result<Done> WriteOutputFile(const QByteArray &nativePath, const QString &text, WriteOptions options = {});
// Into an open descriptor (standard output for "-o -"), as a stream.
Result<Done> WriteOutputToDescriptor(int fd, const QString &text, WriteOptions options = {});

// For both programs, before anything else: SIGPIPE and SIGXFSZ are ignored, so that a
// reader going away or a file-size limit is an ordinary write failure instead of a silent
// death; standard descriptors that the caller closed are held by a descriptor that fails
// every write ("Bad file descriptor"), so that no file the program opens later takes
// their number and receives text meant for them.
void guardProcessStreams();

// The C library's text for an errno value. It comes in the locale's own encoding (GBK
// under zh_CN.GBK), which Qt, reading every local text as UTF-8, would turn into U+FFFD.
QString errorText(int error);
// A message for the terminal in the locale's encoding: UTF-8, as Qt writes, except in a
// locale of another encoding, whose terminal shows only that one.
QByteArray terminalBytes(const QString &text);

} // namespace vantrel
