#include "files/filenames.h"

#include <QFile>

#include <cerrno>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

bool nameRoundTrips(const QByteArray &nativeName)
{
    return QFile::encodeName(QFile::decodeName(nativeName)) == nativeName;
}

bool nameRoundTrips(const QString &name)
{
    return !name.contains(QChar::ReplacementCharacter) && QFile::decodeName(QFile::encodeName(name)) == name;
}

namespace names {

namespace {

std::optional<QByteArray> linkTarget(const QByteArray &path)
{
    char target[PATH_MAX];
    const ssize_t length = ::readlink(path.constData(), target, sizeof target);
    if (length <= 0 || length == ssize_t(sizeof target))
        return std::nullopt;
    const QByteArray next(target, length);
    return next.startsWith('/') ? next : splitFolder(path).first + '/' + next;
}

} // namespace

std::pair<QByteArray, QByteArray> splitFolder(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return {QByteArray("."), path};
    return {slash == 0 ? QByteArray("/") : path.left(slash), path.mid(slash + 1)};
}

QByteArray procPathOf(int fd)
{
    return "/proc/self/fd/" + QByteArray::number(fd);
}

// Such a name reaches the file the caller opened for the program, at the position and
// with the append mode the caller chose: the shell's ">>" and a "{ ...; } > file" group
// share that descriptor, so only writing through it keeps them. Opening the name again
// would start a new, truncating write at offset 0; following it to the file's name would
// replace that file (or, once deleted, create "f (deleted)").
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
        const auto next = linkTarget(path);
        if (!next)
            return std::nullopt;
        path = *next;
    }
    return std::nullopt;
}

std::optional<QByteArray> nameToCreate(QByteArray path)
{
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st { };
        if (::lstat(path.constData(), &st) != 0)
            return errno == ENOENT ? std::optional<QByteArray>(path) : std::nullopt;
        if (!S_ISLNK(st.st_mode))
            return std::nullopt;
        const auto next = linkTarget(path);
        if (!next)
            return std::nullopt;
        path = *next;
    }
    return std::nullopt;
}

} // namespace names

} // namespace vantrel
