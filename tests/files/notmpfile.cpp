// Linked into a second build of the writer's test: O_TMPFILE fails with EOPNOTSUPP, as it
// does on file systems without it (vfat, NFS, SMB), so the writer takes its named
// temporary file. Defined in the test program itself, these take the place of the C
// library's functions for the writer's calls; everything else is passed on.
#include "tests/files/shimnext.h"

#include <cerrno>
#include <cstdarg>
#include <fcntl.h>

namespace {

bool wantsTmpFile(int flags)
{
    return (flags & O_TMPFILE) == O_TMPFILE;
}

mode_t modeOf(int flags, va_list args)
{
    return (flags & O_CREAT) || wantsTmpFile(flags) ? mode_t(va_arg(args, int)) : 0;
}

} // namespace

extern "C" {

int open(const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    if (wantsTmpFile(flags)) {
        errno = EOPNOTSUPP;
        return -1;
    }
    static const auto real = shim::next<int (*)(const char *, int, ...)>("open");
    return real(path, flags, mode);
}

int openat(int dirFd, const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    if (wantsTmpFile(flags)) {
        errno = EOPNOTSUPP;
        return -1;
    }
    static const auto real = shim::next<int (*)(int, const char *, int, ...)>("openat");
    return real(dirFd, path, flags, mode);
}

int open64(const char *path, int flags, ...) __attribute__((alias("open")));
int openat64(int dirFd, const char *path, int flags, ...) __attribute__((alias("openat")));
}
