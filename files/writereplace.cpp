// A regular file of one link, replaced by a new file that is made what the old one was.
#include "files/filenames.h"
#include "files/processguard.h"
#include "files/writeparts.h"

#include <QList>

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <limits.h>
#include <sys/xattr.h>

namespace vantrel::writeparts {

namespace {

// Makes the new file carry what the old one carried besides its bytes: owner and group
// (a group-shared file must stay shared), mode, ACLs and other extended attributes (an
// ACL is one of them). False when any of it cannot be done: the file is then not
// replaced this way.
bool takeOverAttributes(int from, int to, const struct stat &old)
{
    struct stat made { };
    if (::fstat(to, &made) != 0)
        return false;
    if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) && ::fchown(to, old.st_uid, old.st_gid) != 0)
        return false;
    if (::fchmod(to, old.st_mode & 07777) != 0)
        return false;

    const auto names = [](int fd, bool *ok) {
        QList<QByteArray> list;
        ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0) {
            *ok = errno == ENOTSUP;
            return list;
        }
        QByteArray buffer(size, '\0');
        size = ::flistxattr(fd, buffer.data(), size_t(buffer.size()));
        if (size < 0) {
            *ok = false;
            return list;
        }
        buffer.truncate(size);
        for (const QByteArray &name : buffer.split('\0'))
            if (!name.isEmpty())
                list << name;
        *ok = true;
        return list;
    };
    bool ok = false;
    const QList<QByteArray> oldNames = names(from, &ok);
    if (!ok)
        return false;
    // A folder's default ACL gives the new file one the old file did not have.
    for (const QByteArray &name : names(to, &ok))
        if (!oldNames.contains(name) && ::fremovexattr(to, name.constData()) != 0)
            return false;
    if (!ok)
        return false;
    for (const QByteArray &name : oldNames) {
        const ssize_t size = ::fgetxattr(from, name.constData(), nullptr, 0);
        if (size < 0)
            return false;
        QByteArray value(size, '\0');
        const ssize_t got = ::fgetxattr(from, name.constData(), value.data(), size_t(value.size()));
        if (got < 0 || ::fsetxattr(to, name.constData(), value.constData(), size_t(got), 0) != 0)
            return false;
    }
    return ::fstat(to, &made) == 0 && made.st_uid == old.st_uid && made.st_gid == old.st_gid
        && made.st_mode == old.st_mode;
}

} // namespace

// Writes the text into a new file beside the old one and renames it over the old one, so
// that a reader sees either the old or the new file, never a part. The temporary file is
// unnamed (O_TMPFILE) where the file system offers it and gets a name only for the rename;
// elsewhere (vfat, NFS, SMB) it has a name from the start. Either name is removed on every
// failure, and the signals that end a process are held from the temporary's making until
// it is renamed or gone, so only SIGKILL (or a power cut) between its naming and the
// rename can leave a ".<name>.vantrel-<random>" behind.
ReplaceOutcome replaceAtomically(int fd, const QByteArray &path, const struct stat &old, const QByteArray &bytes,
                                 const WriteOptions &options)
{
    char resolved[PATH_MAX];
    if (!::realpath(path.constData(), resolved))
        return {Replace::NotThisWay, {}};
    const auto [folder, name] = names::splitFolder(QByteArray(resolved));
    struct stat named { };
    const Fd dirFd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dirFd.valid() || ::fstatat(dirFd.get(), name.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0
        || !sameFile(named, old))
        return {Replace::NotThisWay, {}};

    const SignalHold hold;
    QByteArray tempName; // empty while the temporary file has no name
    Fd temp(::openat(dirFd.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    for (int attempt = 0; !temp.valid() && attempt < 20; ++attempt) {
        tempName = temporaryName(name);
        temp.reset(::openat(dirFd.get(), tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!temp.valid() && errno != EEXIST)
            return {Replace::NotThisWay, {}}; // a folder that takes no new file
    }
    if (!temp.valid())
        return {Replace::NotThisWay, {}};
    const auto discard = [&] {
        if (!tempName.isEmpty())
            ::unlinkat(dirFd.get(), tempName.constData(), 0);
        temp.reset();
    };

    if (!takeOverAttributes(fd, temp.get(), old)) {
        discard();
        return {Replace::NotThisWay, {}};
    }
    Outcome problem = fillTemporary(temp.get(), bytes, options);
    if (problem) {
        discard();
        return {Replace::Failed, problem};
    }
    if (tempName.isEmpty()) { // the unnamed file gets a name to be renamed from
        for (int attempt = 0; attempt < 20 && tempName.isEmpty(); ++attempt) {
            const QByteArray candidate = temporaryName(name);
            if (::linkat(AT_FDCWD, names::procPathOf(temp.get()).constData(), dirFd.get(), candidate.constData(),
                         AT_SYMLINK_FOLLOW)
                == 0)
                tempName = candidate;
            else if (errno != EEXIST)
                break;
        }
        if (tempName.isEmpty()) {
            discard();
            return {Replace::NotThisWay, {}};
        }
    }
    // The name must still stand for the file opened; otherwise something else took its
    // place meanwhile, and the open file is rewritten instead.
    if (::fstatat(dirFd.get(), name.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(named, old)
        || ::renameat(dirFd.get(), tempName.constData(), dirFd.get(), name.constData()) != 0) {
        discard();
        return {Replace::NotThisWay, {}};
    }
    tempName.clear();
    if (auto notSynced = syncFolder(dirFd.get()))
        return {Replace::Failed, notSynced};
    return {Replace::Done, {}};
}

} // namespace vantrel::writeparts
