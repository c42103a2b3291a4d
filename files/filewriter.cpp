#include "files/filewriter.h"

#include "files/filenames.h"
#include "files/gbktext.h"
#include "files/systemtext.h"
#include "files/writeparts.h"

#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

namespace vantrel {

using namespace writeparts;

namespace {

Failure failureOf(const Problem &problem, const WriteOptions &options)
{
    return Failure{Fault::WriteFailed, englishReason(problem.kind, problem.error, problem.restoreError, options),
                   problem.kind, problem.error, problem.restoreError};
}

Failure outOfMemory()
{
    return Failure{Fault::WriteFailed, QStringLiteral("out of memory"), WriteProblem::OutOfMemory, ENOMEM};
}

Outcome writeRegular(int fd, const QByteArray &path, const struct stat &st, const QByteArray &bytes,
                     const WriteOptions &options)
{
    // A second link would keep the old content under its other name.
    if (st.st_nlink == 1) {
        const ReplaceOutcome outcome = replaceAtomically(fd, path, st, bytes, options);
        if (outcome.how == Replace::Done)
            return std::nullopt;
        if (outcome.how == Replace::Failed)
            return outcome.problem;
    }
    return rewriteInPlace(fd, path, bytes, options);
}

// Decides from the file that was opened. WriteProblem::FileChanged: the name stands for
// another file by the time the lock was had; the caller opens it again.
Outcome writeOpened(Fd fd, const QByteArray &path, const QByteArray &bytes, const WriteOptions &options)
{
    struct stat st { };
    if (::fstat(fd.get(), &st) != 0)
        return systemProblem(errno);
    if (onKernelFileSystem(fd.get()))
        return Problem{WriteProblem::KernelFile};
    if (S_ISREG(st.st_mode)) {
        if (auto problem = lockForWriting(fd.get(), options))
            return problem;
        // Another writer may have replaced the file while this one waited for it.
        struct stat named { };
        if (::stat(path.constData(), &named) == 0 && !sameFile(named, st))
            return Problem{WriteProblem::FileChanged};
        if (::fstat(fd.get(), &st) != 0)
            return systemProblem(errno);
        return writeRegular(fd.get(), path, st, bytes, options);
    }
    if (S_ISBLK(st.st_mode))
        return Problem{WriteProblem::BlockDevice};
    // A pipe, a terminal or another device: written into as it is. Opened without
    // blocking, so that a pipe without a reader fails at once; a shell pipeline may then
    // wait for a slow reader as long as it needs.
    if (options.stallLimitMs < 0 && !options.cancel) {
        const int flags = ::fcntl(fd.get(), F_GETFL);
        if (flags >= 0)
            ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    }
    return writeStream(fd.get(), bytes, options);
}

Outcome writeNamed(const QByteArray &path, const QByteArray &bytes, const WriteOptions &options)
{
    if (auto fd = names::ownDescriptorNamed(path))
        return writeStream(*fd, bytes, options);

    // The file is opened first and then looked at; a name that changes between a look and
    // an open could otherwise make a regular file be cut short in place.
    //
    // A file that another writer replaced while this one waited for its lock is opened
    // anew. A writer that writes again and again can win that race many times in a row, so
    // these turns are not counted but bounded in time: after the first few, this writer
    // waits a little (0.1 to 1.6 ms, varied so that it meets the other writer's gaps) before
    // it opens the name again, for up to ten seconds. Any other turn (a file that came or
    // went between two calls) is counted, ten at most.
    constexpr int kOtherTurns = 10;
    constexpr qint64 kReplacedForMs = 10'000;
    QElapsedTimer replacedFor;
    int replacedTurns = 0;
    int otherTurns = 0;
    for (;;) {
        if (replacedTurns >= 3) {
            const timespec pause{0, long((replacedTurns * 7) % 16 + 1) * 100'000};
            ::nanosleep(&pause, nullptr);
        }
        const auto replaced = [&] {
            if (!replacedFor.isValid())
                replacedFor.start();
            ++replacedTurns;
            return replacedFor.elapsed() < kReplacedForMs && !(options.cancel && options.cancel->load());
        };
        Fd fd(::open(path.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (fd.valid()) {
            Outcome problem = writeOpened(std::move(fd), path, bytes, options);
            if (problem && problem->kind == WriteProblem::FileChanged && replaced())
                continue;
            return problem;
        }
        const int error = errno;
        if (error == ENXIO) {
            struct stat st { };
            if (::stat(path.constData(), &st) == 0 && S_ISFIFO(st.st_mode))
                return Problem{WriteProblem::NoReader};
            if (::stat(path.constData(), &st) == 0 && S_ISSOCK(st.st_mode))
                return Problem{WriteProblem::Socket};
            return systemProblem(error);
        }
        if (error != ENOENT)
            return systemProblem(error);
        const auto created = names::nameToCreate(path);
        if (!created) {
            if (++otherTurns < kOtherTurns)
                continue; // a file came meanwhile, or the links loop: opened again
            break;
        }
        Outcome problem = writeNew(*created, bytes, options);
        if (problem && problem->kind == WriteProblem::FileChanged && ++otherTurns < kOtherTurns)
            continue; // made by someone else meanwhile: that file is replaced instead
        return problem;
    }
    struct stat st { };
    if (::stat(path.constData(), &st) != 0 && errno == ELOOP)
        return systemProblem(ELOOP);
    return Problem{WriteProblem::FileChanged};
}

Result<Done> done(const Outcome &problem, const WriteOptions &options)
{
    if (problem)
        return failureOf(*problem, options);
    return Done{};
}

// The text in its file form: GBK, then CR LF.
Result<QByteArray> fileBytesOf(const QString &text)
{
    auto encoded = encodeOutputText(text);
    if (!encoded)
        return encoded;
    QByteArray bytes = std::move(encoded).value();
    bytes.append("\r\n");
    return bytes;
}

// What a name given as the system's bytes cannot be written under, before it is opened.
Outcome nameProblem(const QByteArray &nativePath)
{
    if (nativePath.isEmpty() || nativePath.contains('\0'))
        return systemProblem(ENOENT);
    if (!nameRoundTrips(nativePath))
        return Problem{WriteProblem::NameNotKept};
    return std::nullopt;
}

} // namespace

qint64 outputFileSize(const QString &text)
{
    const auto bytes = encodeOutputText(text);
    return bytes ? bytes->size() + 2 : 0;
}

Result<Done> WriteOutputFile(const QString &path, const QString &text, WriteOptions options)
{
    if (!nameRoundTrips(path))
        return failureOf(Problem{WriteProblem::NameNotKept}, options);
    return WriteOutputFile(QFile::encodeName(path), text, options);
}

Result<Done> WriteOutputFile(const QByteArray &nativePath, const QString &text, WriteOptions options)
{
    try {
        // The name is looked at before the text, as the bytes' write looks at it.
        if (const Outcome problem = nameProblem(nativePath))
            return failureOf(*problem, options);
        const auto bytes = fileBytesOf(text);
        if (!bytes)
            return bytes.failure();
        return done(writeNamed(nativePath, *bytes, options), options);
    } catch (const std::bad_alloc &) {
        return outOfMemory();
    }
}

Result<Done> WriteOutputToDescriptor(int fd, const QString &text, WriteOptions options)
{
    try {
        const auto bytes = fileBytesOf(text);
        if (!bytes)
            return bytes.failure();
        return WriteOutputToDescriptor(fd, *bytes, options);
    } catch (const std::bad_alloc &) {
        return outOfMemory();
    }
}

Result<Done> WriteOutputFile(const QString &path, const QByteArray &fileBytes, WriteOptions options)
{
    if (!nameRoundTrips(path))
        return failureOf(Problem{WriteProblem::NameNotKept}, options);
    return WriteOutputFile(QFile::encodeName(path), fileBytes, options);
}

Result<Done> WriteOutputFile(const QByteArray &nativePath, const QByteArray &fileBytes, WriteOptions options)
{
    try {
        if (const Outcome problem = nameProblem(nativePath))
            return failureOf(*problem, options);
        return done(writeNamed(nativePath, fileBytes, options), options);
    } catch (const std::bad_alloc &) {
        return outOfMemory();
    }
}

Result<Done> WriteOutputToDescriptor(int fd, const QByteArray &fileBytes, WriteOptions options)
{
    try {
        return done(writeStream(fd, fileBytes, options), options);
    } catch (const std::bad_alloc &) {
        return outOfMemory();
    }
}

QString englishReason(WriteProblem problem, int error, int restoreError, const WriteOptions &options)
{
    QString reason;
    switch (problem) {
    case WriteProblem::None:
    case WriteProblem::System:
        reason = errorText(error ? error : EIO);
        break;
    case WriteProblem::NoReader:
        reason = QStringLiteral("no process is reading the pipe");
        break;
    case WriteProblem::ReaderStalled:
        reason = QStringLiteral("the reading process took nothing for %1 seconds").arg(options.stallLimitMs / 1000.0);
        break;
    case WriteProblem::Socket:
        reason = QStringLiteral("it is a socket, which cannot be opened as a file");
        break;
    case WriteProblem::BlockDevice:
        reason = QStringLiteral("it is a block device (a disk), which takes no text");
        break;
    case WriteProblem::KernelFile:
        reason = QStringLiteral("it is a file of the kernel's own file systems (/proc, /sys and the like), which "
                                "holds a setting, not a text");
        break;
    case WriteProblem::FolderNotSynced:
        reason = QStringLiteral("the file was written, but its folder could not be synced: ") + errorText(error);
        break;
    case WriteProblem::EarlierUnreadable:
        reason = QStringLiteral("its earlier content cannot be read, to be kept should the rewrite fail: ")
            + (error ? errorText(error) : QStringLiteral("the file changed while it was opened"));
        break;
    case WriteProblem::FileChanged:
        reason = QStringLiteral("the file kept changing while it was opened");
        break;
    case WriteProblem::NameNotKept:
        reason = QStringLiteral("the file name cannot be kept byte for byte in the system's file-name encoding");
        break;
    case WriteProblem::NoGbk:
        reason = QStringLiteral("the GBK code page is not available");
        break;
    case WriteProblem::Unencodable:
        reason = QStringLiteral("a character of the text has no GBK form");
        break;
    case WriteProblem::OutOfMemory:
        reason = QStringLiteral("out of memory");
        break;
    case WriteProblem::Cancelled:
        reason = QStringLiteral("the write was cancelled");
        break;
    }
    if (restoreError)
        reason += QStringLiteral("; the earlier content could not be put back either: ") + errorText(restoreError);
    return reason;
}

} // namespace vantrel
