// A regular file that cannot be replaced by a new one (a second hard link, a bind mount,
// a file the user may write but not re-own, a folder that takes no new file) is
// rewritten where it stands, as a careful editor does where it cannot rename.
//
// What holds: the earlier bytes are read into memory before anything changes (memory
// running short is met there), the part beyond the earlier length is written first (a
// full disk or a file-size limit is met before a byte of the earlier content is touched),
// and any failure or a cancel after that puts the earlier bytes back. Other writers of
// Vantrel's own wait for the file's lock; SIGINT, SIGTERM, SIGHUP and SIGQUIT are held
// until the file is whole again, old or new. What cannot be helped: a reader that does not
// take the lock can read the file while it changes, and SIGKILL or a power cut during the
// rewrite leaves a mixture.
#include "files/filenames.h"
#include "files/processguard.h"
#include "files/writeparts.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>

namespace vantrel::writeparts {

namespace {

// The earlier bytes of the open file, read through a second descriptor on the same file.
// *error is 0 when the name came to stand for another file.
std::optional<QByteArray> readWhole(int fd, const QByteArray &path, int *error)
{
    struct stat opened { };
    ::fstat(fd, &opened);
    Fd reader(::open(names::procPathOf(fd).constData(), O_RDONLY | O_CLOEXEC));
    struct stat st { };
    if (!reader.valid() || ::fstat(reader.get(), &st) != 0 || !sameFile(st, opened)) {
        reader.reset(::open(path.constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
        if (!reader.valid() || ::fstat(reader.get(), &st) != 0 || !sameFile(st, opened)) {
            *error = reader.valid() ? 0 : (errno ? errno : EIO);
            return std::nullopt;
        }
    }
    QByteArray bytes;
    bytes.reserve(qsizetype(std::max<off_t>(0, opened.st_size)));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(reader.get(), buffer, sizeof buffer);
        if (n == 0)
            return bytes;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *error = errno;
            return std::nullopt;
        }
        bytes.append(buffer, n);
    }
}

int truncateTo(int fd, qint64 size)
{
    int cut;
    while ((cut = ::ftruncate(fd, off_t(size))) != 0 && errno == EINTR) { }
    return cut == 0 ? 0 : errno;
}

} // namespace

Outcome rewriteInPlace(int fd, const QByteArray &path, const QByteArray &bytes, const WriteOptions &options)
{
    int readError = 0;
    const auto earlier = readWhole(fd, path, &readError);
    if (!earlier)
        return Problem{WriteProblem::EarlierUnreadable, readError};
    if (cancelled(options))
        return Problem{WriteProblem::Cancelled};

    const SignalHold hold;
    const qint64 oldSize = earlier->size();
    const qint64 newSize = bytes.size();
    bool touched = false;
    Outcome problem;
    if (newSize > oldSize) {
        problem = pwriteAll(fd, bytes.constData() + oldSize, newSize - oldSize, off_t(oldSize), options, &touched);
        if (problem) {
            // Only the part beyond the earlier end was written: the earlier length comes back.
            if (touched)
                problem->restoreError = truncateTo(fd, oldSize);
            return problem;
        }
    }
    problem = pwriteAll(fd, bytes.constData(), std::min(oldSize, newSize), 0, options, &touched);
    if (!problem && newSize < oldSize) {
        if (const int error = truncateTo(fd, newSize))
            problem = systemProblem(error);
    }
    if (!problem)
        problem = syncFile(fd);
    if (!problem)
        return std::nullopt;
    if (!touched && newSize <= oldSize)
        return problem; // not a byte changed

    // The way back is not cancelled and writes nothing but the earlier bytes.
    const WriteOptions back;
    Outcome restore = pwriteAll(fd, earlier->constData(), oldSize, 0, back);
    if (!restore)
        if (const int error = truncateTo(fd, oldSize))
            restore = systemProblem(error);
    if (!restore)
        restore = syncFile(fd);
    if (restore)
        problem->restoreError = restore->error ? restore->error : EIO;
    return problem;
}

} // namespace vantrel::writeparts
