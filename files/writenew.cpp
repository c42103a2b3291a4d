// A file that does not exist yet: written complete where no one can see it, under no name
// (O_TMPFILE) where the file system offers that and under a temporary name elsewhere
// (vfat, NFS, SMB), and only then given its name. A reader, make or a signal never finds
// the name standing for a part of the text.
#include "files/filenames.h"
#include "files/processguard.h"
#include "files/writeparts.h"

#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <limits.h>

namespace vantrel::writeparts {

namespace {

bool noTmpFileHere(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// Gives the unnamed file its name; false with errno set when it cannot.
bool linkUnnamed(int fd, int dirFd, const QByteArray &name)
{
    if (::linkat(AT_FDCWD, names::procPathOf(fd).constData(), dirFd, name.constData(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (errno != ENOENT) // without /proc, the privileged way
        return false;
    return ::linkat(fd, "", dirFd, name.constData(), AT_EMPTY_PATH) == 0;
}

// Renames the named temporary file to name unless name exists; false with errno set.
bool renameNoReplace(int dirFd, const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(dirFd, from.constData(), dirFd, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a second link, then the temporary name goes.
    if (::linkat(dirFd, from.constData(), dirFd, to.constData(), 0) != 0)
        return false;
    ::unlinkat(dirFd, from.constData(), 0);
    return true;
}

} // namespace

QByteArray temporaryName(const QByteArray &name)
{
    return '.' + name.left(NAME_MAX - 30) + ".vantrel-"
        + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
}

Outcome writeNew(const QByteArray &path, const QByteArray &bytes, const WriteOptions &options)
{
    const auto [folder, name] = names::splitFolder(path);
    // A folder that takes new names but may not be read (mode 0333) cannot be synced, yet
    // the file can still be made and named in it.
    Fd dirFd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const bool folderSyncable = dirFd.valid();
    if (!folderSyncable)
        dirFd.reset(::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dirFd.valid())
        return systemProblem(errno);

    // From the temporary file's making until it has its name or is gone again.
    const SignalHold hold;
    QByteArray tempName; // empty while the file has no name
    Fd temp(::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (!temp.valid()) {
        if (!noTmpFileHere(errno))
            return systemProblem(errno);
        for (int attempt = 0; !temp.valid() && attempt < 20; ++attempt) {
            tempName = temporaryName(name);
            temp.reset(::openat(dirFd.get(), tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            if (!temp.valid() && errno != EEXIST)
                return systemProblem(errno);
        }
        if (!temp.valid())
            return systemProblem(EEXIST);
    }
    const auto discard = [&] {
        if (!tempName.isEmpty())
            ::unlinkat(dirFd.get(), tempName.constData(), 0);
        temp.reset();
    };

    Outcome problem = fillTemporary(temp.get(), bytes, options);
    if (problem) {
        discard();
        return problem;
    }
    const bool named =
        tempName.isEmpty() ? linkUnnamed(temp.get(), dirFd.get(), name) : renameNoReplace(dirFd.get(), tempName, name);
    if (!named) {
        const int error = errno;
        discard();
        return error == EEXIST ? Problem{WriteProblem::FileChanged} : systemProblem(error);
    }
    if (folderSyncable)
        return syncFolder(dirFd.get());
    return std::nullopt;
}

} // namespace vantrel::writeparts
