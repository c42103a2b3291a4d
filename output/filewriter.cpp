#include "output/filewriter.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <langinfo.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace vantrel {

namespace {

QString systemReason(int error)
{
    return errorText(error ? error : EIO);
}

// The encoding of the locale's texts when it is neither UTF-8 nor ASCII (Qt treats both as
// UTF-8, and so does this); empty otherwise.
QByteArray nonUtf8Codeset()
{
    const QByteArray codeset = nl_langinfo(CODESET);
    const QByteArray lower = codeset.toLower();
    if (codeset.isEmpty() || lower == "utf-8" || lower == "utf8" || lower == "ansi_x3.4-1968" || lower == "ascii")
        return {};
    return codeset;
}

Failure failed(const QString &detail)
{
    return Failure{Fault::WriteFailed, detail};
}
Failure failedWith(int error)
{
    return failed(systemReason(error));
}

// A descriptor closed when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) { }
    Fd(Fd &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) { }
    Fd &operator=(Fd &&other) noexcept
    {
        reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

QByteArray procPathOf(int fd)
{
    return "/proc/self/fd/" + QByteArray::number(fd);
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::pair<QByteArray, QByteArray> splitFolder(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return {QByteArray("."), path};
    return {slash == 0 ? QByteArray("/") : path.left(slash), path.mid(slash + 1)};
}

// The descriptor a name stands for when it names one of the program's own open
// descriptors, directly or through symbolic links (/dev/stdout is a link to
// /proc/self/fd/1). Such a name reaches the file the caller opened for the program, at
// the position and with the append mode the caller chose: the shell's ">>" and a
// "{ ...; } > file" group share that descriptor, so only writing through it keeps them.
// Opening the name again would start a new, truncating write at offset 0; following it
// to the file's name would replace that file (or, once deleted, create "f (deleted)").
std::optional<int> ownDescriptorNamed(QByteArray path)
{
    const auto number = [](const QByteArray &digits) -> std::optional<int> {
        if (digits.isEmpty() || digits.size() > 9)
            return std::nullopt;
        for (char c : digits)
            if (c < '0' || c > '9')
                return std::nullopt;
        return digits.toInt();
    };
    const QByteArray ownPid = QByteArray::number(qint64(::getpid()));
    for (int hop = 0; hop < 40; ++hop) {
        if (path == "/dev/stdin")
            return 0;
        if (path == "/dev/stdout")
            return 1;
        if (path == "/dev/stderr")
            return 2;
        for (const QByteArray &prefix : {QByteArray("/dev/fd/"), QByteArray("/proc/self/fd/"),
                                         QByteArray("/proc/thread-self/fd/"), "/proc/" + ownPid + "/fd/"}) {
            if (path.startsWith(prefix))
                if (auto fd = number(path.mid(prefix.size())))
                    return fd;
        }
        struct stat st { };
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return std::nullopt;
        char target[PATH_MAX];
        const ssize_t length = ::readlink(path.constData(), target, sizeof target);
        if (length <= 0 || length == ssize_t(sizeof target))
            return std::nullopt;
        const QByteArray next(target, length);
        path = next.startsWith('/') ? next : splitFolder(path).first + '/' + next;
    }
    return std::nullopt;
}

// Writes every byte at the descriptor's position. A descriptor that refuses to take more
// for now (a pipe whose reader is slow, opened non-blocking) is waited for, at most
// stallLimitMs at a time when that is not negative.
std::optional<Failure> writeAllAtPosition(int fd, const QByteArray &bytes, int stallLimitMs)
{
    const char *data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(std::min<qint64>(left, 1 << 20)));
        if (n > 0) {
            data += n;
            left -= n;
            continue;
        }
        if (n == 0)
            return failedWith(EIO);
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error != EAGAIN && error != EWOULDBLOCK)
            return failedWith(error);
        pollfd p{fd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, stallLimitMs < 0 ? -1 : stallLimitMs);
        if (ready == 0)
            return failed(QStringLiteral("the reading process took nothing for %1 seconds").arg(stallLimitMs / 1000.0));
        if (ready < 0 && errno != EINTR)
            return failedWith(errno);
    }
    return std::nullopt;
}

std::optional<Failure> pwriteAll(int fd, const char *data, qint64 size, off_t offset)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size_t(std::min<qint64>(size, 1 << 20)), offset);
        if (n > 0) {
            data += n;
            size -= n;
            offset += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return failedWith(n < 0 ? errno : EIO);
    }
    return std::nullopt;
}

std::optional<Failure> syncFile(int fd)
{
    if (::fsync(fd) == 0 || errno == EINVAL || errno == EROFS) // a file system that cannot sync
        return std::nullopt;
    return failedWith(errno);
}

// After a rename or a new name, so that a power cut cannot bring the old entry back.
std::optional<Failure> syncFolder(int dirFd)
{
    if (auto failure = syncFile(dirFd))
        return failed(QStringLiteral("the file was written, but its folder could not be synced: ") + failure->detail);
    return std::nullopt;
}

Result<Done> writeStream(int fd, const QByteArray &bytes, WriteOptions options)
{
    if (::fcntl(fd, F_GETFL) < 0)
        return failedWith(errno);
    if (auto failure = writeAllAtPosition(fd, bytes, options.stallLimitMs))
        return *failure;
    return Done{};
}

// A file this call created: on failure it is removed again, as if never begun.
Result<Done> writeCreated(int fd, const QByteArray &folder, const QByteArray &name, const QByteArray &bytes)
{
    Fd dirFd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A folder that takes new names but may not be read (mode 0333) cannot be synced, yet
    // the file must still be removable from it should the write fail.
    const bool folderSyncable = dirFd.valid();
    if (!folderSyncable)
        dirFd.reset(::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::optional<Failure> failure = pwriteAll(fd, bytes.constData(), bytes.size(), 0);
    if (!failure)
        failure = syncFile(fd);
    if (failure) {
        struct stat opened {
        }, named{};
        if (::fstat(fd, &opened) == 0 && dirFd.valid()
            && ::fstatat(dirFd.get(), name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(opened, named))
            ::unlinkat(dirFd.get(), name.constData(), 0);
        return *failure;
    }
    if (folderSyncable)
        if (auto notSynced = syncFolder(dirFd.get()))
            return *notSynced;
    return Done{};
}

// The earlier bytes of the open file, read through a second descriptor on the same file.
std::optional<QByteArray> readWhole(int fd, const QByteArray &path, QString *reason)
{
    struct stat opened { };
    ::fstat(fd, &opened);
    Fd reader(::open(procPathOf(fd).constData(), O_RDONLY | O_CLOEXEC));
    struct stat st { };
    if (!reader.valid() || ::fstat(reader.get(), &st) != 0 || !sameFile(st, opened)) {
        reader.reset(::open(path.constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
        if (!reader.valid() || ::fstat(reader.get(), &st) != 0 || !sameFile(st, opened)) {
            *reason = reader.valid() ? QStringLiteral("the file changed while it was opened") : systemReason(errno);
            return std::nullopt;
        }
    }
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(reader.get(), buffer, sizeof buffer);
        if (n == 0)
            return bytes;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *reason = systemReason(errno);
            return std::nullopt;
        }
        bytes.append(buffer, n);
    }
}

// Rewrites the open file from its start and cuts it to the new length, as a careful
// editor does where it cannot rename: the earlier bytes are kept in memory and put back
// if any step fails. The part beyond the earlier length is written first, so that a full
// disk or a file-size limit is met before a byte of the earlier content is touched.
Result<Done> rewriteInPlace(int fd, const QByteArray &path, const QByteArray &bytes)
{
    QString reason;
    const auto earlier = readWhole(fd, path, &reason);
    if (!earlier)
        return failed(QStringLiteral("its earlier content cannot be read, to be kept should the rewrite fail: ")
                      + reason);

    const qint64 oldSize = earlier->size();
    const qint64 newSize = bytes.size();
    std::optional<Failure> failure;
    if (newSize > oldSize) {
        failure = pwriteAll(fd, bytes.constData() + oldSize, newSize - oldSize, off_t(oldSize));
        if (failure) {
            int cut;
            while ((cut = ::ftruncate(fd, off_t(oldSize))) != 0 && errno == EINTR) { }
            if (cut != 0)
                return failed(failure->detail + QStringLiteral("; the earlier content could not be put back either: ")
                              + systemReason(errno));
            return *failure;
        }
    }
    failure = pwriteAll(fd, bytes.constData(), std::min(oldSize, newSize), 0);
    if (!failure && ::ftruncate(fd, off_t(newSize)) != 0)
        failure = failedWith(errno);
    if (!failure)
        failure = syncFile(fd);
    if (!failure)
        return Done{};

    std::optional<Failure> restore = pwriteAll(fd, earlier->constData(), oldSize, 0);
    if (!restore && ::ftruncate(fd, off_t(oldSize)) != 0)
        restore = failedWith(errno);
    if (!restore)
        restore = syncFile(fd);
    if (restore)
        return failed(failure->detail + QStringLiteral("; the earlier content could not be put back either: ")
                      + restore->detail);
    return *failure;
}

enum class Replace { Done, Failed, NotThisWay };

struct ReplaceOutcome {
    Replace how;
    std::optional<Failure> failure;
};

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

QByteArray temporaryName(const QByteArray &name)
{
    return '.' + name.left(NAME_MAX - 30) + ".vantrel-"
        + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
}

// Writes the text into a new file beside the old one and renames it over the old one, so
// that a reader sees either the old or the new file, never a part. The temporary file is
// unnamed (O_TMPFILE) where the file system offers it, so not even a crash leaves it
// behind; elsewhere (vfat, NFS, SMB) it has a name and is removed on every failure.
ReplaceOutcome replaceAtomically(int fd, const QByteArray &path, const struct stat &old, const QByteArray &bytes)
{
    char resolved[PATH_MAX];
    if (!::realpath(path.constData(), resolved))
        return {Replace::NotThisWay, {}};
    const auto [folder, name] = splitFolder(QByteArray(resolved));
    struct stat named { };
    const Fd dirFd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dirFd.valid() || ::fstatat(dirFd.get(), name.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0
        || !sameFile(named, old))
        return {Replace::NotThisWay, {}};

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
    std::optional<Failure> failure = pwriteAll(temp.get(), bytes.constData(), bytes.size(), 0);
    if (!failure)
        failure = syncFile(temp.get());
    if (failure) {
        discard();
        return {Replace::Failed, failure};
    }
    if (tempName.isEmpty()) { // the unnamed file gets a name to be renamed from
        for (int attempt = 0; attempt < 20 && tempName.isEmpty(); ++attempt) {
            const QByteArray candidate = temporaryName(name);
            if (::linkat(AT_FDCWD, procPathOf(temp.get()).constData(), dirFd.get(), candidate.constData(),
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

Result<Done> writeRegular(int fd, const QByteArray &path, const struct stat &st, const QByteArray &bytes)
{
    // A second link would keep the old content under its other name.
    if (st.st_nlink == 1) {
        const ReplaceOutcome outcome = replaceAtomically(fd, path, st, bytes);
        if (outcome.how == Replace::Done)
            return Done{};
        if (outcome.how == Replace::Failed)
            return *outcome.failure;
    }
    return rewriteInPlace(fd, path, bytes);
}

// Decides from the file that was opened.
Result<Done> writeOpened(Fd fd, const QByteArray &path, const QByteArray &bytes, WriteOptions options)
{
    struct stat st { };
    if (::fstat(fd.get(), &st) != 0)
        return failedWith(errno);
    if (S_ISREG(st.st_mode))
        return writeRegular(fd.get(), path, st, bytes);
    if (S_ISBLK(st.st_mode))
        return failed(QStringLiteral("it is a block device (a disk), which takes no text"));
    // A pipe, a terminal or another device: written into as it is. Opened without
    // blocking, so that a pipe without a reader fails at once; a shell pipeline may then
    // wait for a slow reader as long as it needs.
    if (options.stallLimitMs < 0) {
        const int flags = ::fcntl(fd.get(), F_GETFL);
        if (flags >= 0)
            ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    }
    return writeStream(fd.get(), bytes, options);
}

Result<Done> writeNamed(const QByteArray &path, const QByteArray &bytes, WriteOptions options)
{
    if (auto fd = ownDescriptorNamed(path))
        return writeStream(*fd, bytes, options);

    // The file is opened first and then looked at; a name that changes between a look and
    // an open could otherwise make a regular file be cut short in place.
    for (int attempt = 0; attempt < 10; ++attempt) {
        Fd fd(::open(path.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (fd.valid())
            return writeOpened(std::move(fd), path, bytes, options);
        int error = errno;
        if (error == ENXIO) {
            struct stat st { };
            if (::stat(path.constData(), &st) == 0 && S_ISFIFO(st.st_mode))
                return failed(QStringLiteral("no process is reading the pipe"));
            if (::stat(path.constData(), &st) == 0 && S_ISSOCK(st.st_mode))
                return failed(QStringLiteral("it is a socket, which cannot be opened as a file"));
            return failedWith(error);
        }
        if (error != ENOENT)
            return failedWith(error);

        const auto [folder, name] = splitFolder(path);
        Fd created(::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666));
        if (created.valid())
            return writeCreated(created.get(), folder, name, bytes);
        error = errno;
        if (error != EEXIST)
            return failedWith(error);
        struct stat link { };
        if (::lstat(path.constData(), &link) == 0 && S_ISLNK(link.st_mode)) {
            // A dangling symbolic link: its target is created, as a shell redirect does.
            Fd target(::open(path.constData(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
            if (!target.valid())
                return failedWith(errno);
            struct stat st { };
            if (::fstat(target.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0 && st.st_nlink == 1) {
                char resolved[PATH_MAX];
                if (::realpath(path.constData(), resolved)) {
                    const auto [targetFolder, targetName] = splitFolder(QByteArray(resolved));
                    return writeCreated(target.get(), targetFolder, targetName, bytes);
                }
            }
            return writeOpened(std::move(target), path, bytes, options);
        }
        // Created by someone else meanwhile: look again.
    }
    return failed(QStringLiteral("the file kept changing while it was opened"));
}

} // namespace

std::optional<Unencodable> firstUnencodable(const QString &text)
{
    bool ascii = true;
    for (QChar c : text)
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return std::nullopt;
    // Qt's GBK converter (ICU) puts a substitute in for a character outside the code page
    // and does not always flag it, so a character counts as representable only when its
    // bytes decode back to it.
    const auto keeps = [](QStringView part) {
        QStringEncoder encoder("GBK");
        QStringDecoder decoder("GBK");
        const QByteArray bytes = encoder.encode(part);
        const QString back = decoder.decode(bytes);
        return !encoder.hasError() && !decoder.hasError() && back == part;
    };
    if (!QStringEncoder("GBK").isValid() || keeps(text))
        return std::nullopt; // without a converter the writer refuses the whole text
    int line = 1;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length =
            text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
        const QStringView character = QStringView(text).mid(i, length);
        if (character.front() == u'\n')
            ++line;
        else if (character.front().unicode() >= 0x80 && !keeps(character))
            return Unencodable{line, character.toString()};
        i += length;
    }
    return std::nullopt;
}

Result<QByteArray> encodeOutputText(const QString &text)
{
    QStringEncoder encoder("GBK");
    if (!encoder.isValid())
        return failed(QStringLiteral("the GBK code page is not available"));
    if (const auto bad = firstUnencodable(text))
        return failed(QStringLiteral("the character \"%1\" (U+%2) on line %3 has no GBK form")
                          .arg(bad->character)
                          .arg(bad->character.toUcs4().value(0), 4, 16, QLatin1Char('0'))
                          .arg(bad->line));
    QByteArray bytes = encoder.encode(text);
    return bytes;
}

bool nameRoundTrips(const QByteArray &nativeName)
{
    return QFile::encodeName(QFile::decodeName(nativeName)) == nativeName;
}

bool nameRoundTrips(const QString &name)
{
    return !name.contains(QChar::ReplacementCharacter) && QFile::decodeName(QFile::encodeName(name)) == name;
}

Result<Done> WriteOutputFile(const QString &path, const QString &text, WriteOptions options)
{
    if (!nameRoundTrips(path))
        return failed(QStringLiteral("the file name cannot be kept byte for byte in the system's file-name encoding"));
    return WriteOutputFile(QFile::encodeName(path), text, options);
}

Result<Done> WriteOutputFile(const QByteArray &nativePath, const QString &text, WriteOptions options)
{
    if (nativePath.isEmpty() || nativePath.contains('\0'))
        return failedWith(ENOENT);
    if (!nameRoundTrips(nativePath))
        return failed(QStringLiteral("the file name cannot be kept byte for byte in the system's file-name encoding"));
    auto bytes = encodeOutputText(text);
    if (!bytes)
        return bytes.failure();
    return writeNamed(nativePath, *bytes + "\r\n", options);
}

Result<Done> WriteOutputToDescriptor(int fd, const QString &text, WriteOptions options)
{
    auto bytes = encodeOutputText(text);
    if (!bytes)
        return bytes.failure();
    return writeStream(fd, *bytes + "\r\n", options);
}

QString errorText(int error)
{
    const char *text = std::strerror(error);
    const QByteArray codeset = nonUtf8Codeset();
    if (!codeset.isEmpty()) {
        QStringDecoder decoder(codeset.constData());
        if (decoder.isValid()) {
            QString decoded = decoder.decode(QByteArrayView(text));
            if (!decoder.hasError())
                return decoded;
        }
    }
    return QString::fromUtf8(text);
}

QByteArray terminalBytes(const QString &text)
{
    const QByteArray codeset = nonUtf8Codeset();
    if (!codeset.isEmpty()) {
        QStringEncoder encoder(codeset.constData());
        if (encoder.isValid()) {
            QByteArray encoded = encoder.encode(text);
            if (!encoder.hasError())
                return encoded;
        }
    }
    return text.toUtf8();
}

void guardProcessStreams()
{
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        // The lowest free number is fd itself, since the lower ones are open by now.
        const int holder = ::open("/dev/null", O_PATH);
        if (holder >= 0 && holder != fd)
            ::close(holder);
    }
}

} // namespace vantrel
