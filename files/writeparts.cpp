/*
 * Supplies the steps the ways of writing are built from: writing at an offset in pieces, syncing,
 * locking and recognising the kernel's file systems. fillTemporary chains pwriteAll and syncFile,
 * and syncFolder gives syncFile's failure on a directory its own kind. The functions keep no state
 * between calls; the cancel flag and the progress counter arrive through the options.
 */
#include "files/writeparts.h"

#include <algorithm>
#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>

namespace vantrel::writeparts {

namespace {

// A piece small enough for a cancel to be noticed soon on a slow disk.
constexpr qint64 kPiece = 256 * 1024;

} // namespace

bool cancelled(const WriteOptions &options)
{
    return options.cancel && options.cancel->load();
}

Outcome pwriteAll(int fd, const char *data, qint64 size, off_t offset, const WriteOptions &options, bool *touched)
{
    while (size > 0) {
        if (cancelled(options))
            return Problem{WriteProblem::Cancelled};
        // The offset is passed explicitly, so the descriptor's own position neither matters nor
        // moves. A short write is carried on from where it stopped: 600 KiB goes in as 256, 256
        // and 88 KiB when each call takes its whole piece.
        const ssize_t n = ::pwrite(fd, data, size_t(std::min(size, kPiece)), offset);
        if (n > 0) {
            if (touched)
                *touched = true;
            data += n;
            size -= n;
            offset += n;
            if (options.progress)
                options.progress->fetch_add(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A return of 0 sets no errno, so EIO stands in for it and the loop cannot spin without
        // progress.
        return systemProblem(n < 0 ? errno : EIO);
    }
    return std::nullopt;
}

Outcome syncFile(int fd)
{
    if (::fsync(fd) == 0 || errno == EINVAL || errno == EROFS) // a file system that cannot sync
        return std::nullopt;
    return systemProblem(errno);
}

Outcome fillTemporary(int fd, const QByteArray &bytes, const WriteOptions &options)
{
    Outcome problem = pwriteAll(fd, bytes.constData(), bytes.size(), 0, options);
    if (!problem)
        problem = syncFile(fd);
    // The sync can take long, and this is the last moment before the caller gives the file its
    // name.
    if (!problem && cancelled(options))
        problem = Problem{WriteProblem::Cancelled};
    return problem;
}

Outcome syncFolder(int dirFd)
{
    if (auto problem = syncFile(dirFd))
        return Problem{WriteProblem::FolderNotSynced, problem->error};
    return std::nullopt;
}

Outcome lockForWriting(int fd, const WriteOptions &options)
{
    // Zeroed start and length cover the file to its end, however far it grows;
    // open-file-description locks also require l_pid to be 0.
    struct flock whole { };
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    // A blocking wait could not notice the cancel flag, so with one the lock is tried every 20 ms
    // instead.
    const bool waitable = options.cancel != nullptr;
    for (;;) {
        if (::fcntl(fd, waitable ? F_OFD_SETLK : F_OFD_SETLKW, &whole) == 0)
            return std::nullopt;
        const int error = errno;
        if (error == EINTR)
            continue;
        if (waitable && (error == EAGAIN || error == EACCES)) {
            if (cancelled(options))
                return Problem{WriteProblem::Cancelled};
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        if (error == EINVAL || error == ENOLCK || error == EOPNOTSUPP || error == EBADF)
            return std::nullopt; // no such locks here
        return systemProblem(error);
    }
}

bool onKernelFileSystem(int fd)
{
    struct statfs fs { };
    if (::fstatfs(fd, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case SELINUX_MAGIC:
    case SMACK_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case BPF_FS_MAGIC:
    case PSTOREFS_MAGIC:
    case EFIVARFS_MAGIC:
    case BINFMTFS_MAGIC:
    case 0x65735543: // fusectl
    case 0x62656570: // configfs
        return true;
    default:
        return false;
    }
}

} // namespace vantrel::writeparts
