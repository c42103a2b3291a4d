#include "cli/exits.h"

#include "cli/argumenttext.h"
#include "output/filewriter.h"
#include "output/systemtext.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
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
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY); // the text carries its own CR LF
#endif
    errno = 0;
    const std::size_t written = std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
    if (written != std::size_t(bytes.size()) || std::fflush(stdout) != 0) {
        const int error = errno;
        quit(kExitWriteFailed,
             QStringLiteral("cannot write to standard output: %1").arg(errorText(error ? error : EIO)));
    }
}

} // namespace vantrel::cli
