#pragma once
// Runs a write of the output text in a forked child and reports what it said: "ok" or
// "failed: <detail>". What the child sets up for the row (a file-size limit, descriptors,
// an armed shim) and what a failed write leaves in the process stay in the child.

#include "files/filewriter.h"
#include "files/processguard.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace fixture {

inline QString writeInChild(const std::function<vantrel::Result<vantrel::Done>()> &write)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return QStringLiteral("no pipe");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        vantrel::guardProcessStreams();
        const auto result = write();
        const QByteArray verdict = result.ok() ? QByteArray("ok") : "failed: " + result.failure().detail.toUtf8();
        (void)!::write(channel[1], verdict.constData(), size_t(verdict.size()));
        _exit(0);
    }
    ::close(channel[1]);
    QByteArray verdict;
    char buffer[512];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        verdict.append(buffer, n);
    ::close(channel[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QStringLiteral("the child did not end well (status %1)").arg(status);
    return QString::fromUtf8(verdict);
}

} // namespace fixture
