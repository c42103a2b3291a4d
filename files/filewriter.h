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
//   the rewrite fails or is cancelled;
// - a missing file is written complete before it gets its name (through a dangling
//   symbolic link too, as a shell does), so the name never stands for a part;
// - block devices, sockets and the files of the kernel's own file systems (/proc, /sys,
//   debugfs...) are refused.
// The writers of both programs take turns on a file (an open-file-description lock held
// while they change it), and hold SIGINT, SIGTERM, SIGHUP and SIGQUIT until the file is
// whole again (see processguard.h). A write that fails leaves the earlier file byte for
// byte as it was and no temporary file behind; the failure names the problem, the
// system's error code and an English text. What no program can prevent: SIGKILL or a
// power cut during an in-place rewrite leaves a mixture, and SIGKILL between a temporary
// file's naming and its rename leaves it behind (only a moment where the file system
// offers unnamed files, the whole write where it does not).

#include "core/result.h"

#include <QByteArray>
#include <QString>

#include <atomic>

namespace vantrel {

struct WriteOptions {
    // How long a write into a pipe may wait for its reader to take more; a negative value
    // waits as long as the reader needs (a shell pipeline), a window must not hang.
    int stallLimitMs = -1;
    // Set from another thread, it stops the write (WriteProblem::Cancelled), leaving the
    // earlier file as it was.
    const std::atomic<bool> *cancel = nullptr;
    // Counts the bytes written so far, for a progress display.
    std::atomic<qint64> *progress = nullptr;
};

// The bytes a text takes in the file (its GBK form and CR LF); for a progress display.
qint64 outputFileSize(const QString &text);

Result<Done> WriteOutputFile(const QString &path, const QString &text, WriteOptions options = {});
// The same for a name given as the system's bytes (the command line's argument).
Result<Done> WriteOutputFile(const QByteArray &nativePath, const QString &text, WriteOptions options = {});
// Into an open descriptor (standard output for "-o -"), as a stream.
Result<Done> WriteOutputToDescriptor(int fd, const QString &text, WriteOptions options = {});

// The same three for a text already in its file form: fileBytes are the file's bytes
// exactly (GBK, the closing CR LF included), written as they stand, in the same ways and
// with the same failures. A text's writes above are these, after its encoding.
Result<Done> WriteOutputFile(const QString &path, const QByteArray &fileBytes, WriteOptions options = {});
Result<Done> WriteOutputFile(const QByteArray &nativePath, const QByteArray &fileBytes, WriteOptions options = {});
Result<Done> WriteOutputToDescriptor(int fd, const QByteArray &fileBytes, WriteOptions options = {});

// The English text of a failure's problem and code, as Failure::detail holds it.
QString englishReason(WriteProblem problem, int error, int restoreError, const WriteOptions &options = {});

} // namespace vantrel
