// A device, pipe or socket, or a file reached through one of the program's own
// descriptors: the text goes in at the descriptor's position, as it stands.
#include "files/writeparts.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <poll.h>

namespace vantrel::writeparts {

namespace {

// How often a wait for a slow reader looks whether the write was cancelled.
constexpr int kCancelLookMs = 100;

// Waits until fd takes more: false when the reader took nothing for the whole limit.
std::optional<Problem> waitForReader(int fd, const WriteOptions &options)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        int slice = options.stallLimitMs < 0 ? -1 : int(std::max<qint64>(0, options.stallLimitMs - waited.elapsed()));
        if (options.cancel && (slice < 0 || slice > kCancelLookMs))
            slice = kCancelLookMs;
        pollfd p{fd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, slice);
        if (ready > 0)
            return std::nullopt;
        if (ready < 0 && errno != EINTR)
            return systemProblem(errno);
        if (cancelled(options))
            return Problem{WriteProblem::Cancelled};
        if (options.stallLimitMs >= 0 && waited.elapsed() >= options.stallLimitMs)
            return Problem{WriteProblem::ReaderStalled};
    }
}

} // namespace

// Writes every byte at the descriptor's position. A descriptor that refuses to take more
// for now (a pipe whose reader is slow, opened non-blocking) is waited for, at most
// stallLimitMs at a time when that is not negative.
Outcome writeStream(int fd, const QByteArray &bytes, const WriteOptions &options)
{
    if (::fcntl(fd, F_GETFL) < 0)
        return systemProblem(errno);
    const char *data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        if (cancelled(options))
            return Problem{WriteProblem::Cancelled};
        const ssize_t n = ::write(fd, data, size_t(std::min<qint64>(left, 1 << 20)));
        if (n > 0) {
            data += n;
            left -= n;
            if (options.progress)
                options.progress->fetch_add(n);
            continue;
        }
        if (n == 0)
            return systemProblem(EIO);
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error != EAGAIN && error != EWOULDBLOCK)
            return systemProblem(error);
        if (auto problem = waitForReader(fd, options))
            return problem;
    }
    return std::nullopt;
}

} // namespace vantrel::writeparts
