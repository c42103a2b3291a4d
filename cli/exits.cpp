#include "cli/exits.h"

#include "cli/argumenttext.h"
#include "files/filewriter.h"
#include "files/systemtext.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace vantrel::cli {

void quit(int code, const QString &message)
{
    const QByteArray line = "vantrel-gen: " + terminalBytes(safeForTerminal(message)) + '\n';
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
    std::fflush(stderr);
    std::exit(code);
}

void refuse(const QString &message)
{
    quit(kExitBadArguments, message);
}

void warn(const QString &message)
{
    if (message.isEmpty())
        return;
    const QByteArray line = "vantrel-gen: " + terminalBytes(message) + '\n';
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
    std::fflush(stderr);
}

void writeStdout(const QByteArray &bytes)
{
    writeStdout(bytes.constData(), bytes.size());
}

void writeStdout(const char *bytes, qsizetype size)
{
    errno = 0;
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY); // the text carries its own CR LF
    bool ok = std::fwrite(bytes, 1, std::size_t(size), stdout) == std::size_t(size) && std::fflush(stdout) == 0;
#else
    // Straight into the descriptor, in one call where it takes them all: stdio would cut a
    // piece that is no whole number of its blocks in three.
    bool ok = std::fflush(stdout) == 0;
    while (ok && size > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes, std::size_t(size));
        if (n > 0) {
            bytes += n;
            size -= n;
        } else if (n < 0 && errno == EINTR) {
            errno = 0;
        } else {
            ok = false; // nothing taken: errno says why, or is 0 (EIO)
        }
    }
#endif
    if (!ok) {
        const int error = errno;
        quit(kExitWriteFailed,
             QStringLiteral("cannot write to standard output: %1").arg(errorText(error ? error : EIO)));
    }
}

} // namespace vantrel::cli
