#pragma once
// Runs a program to its end and keeps what it said: vantrel-gen, or a compiler and the
// program it built.

#include <QByteArray>
#include <QProcess>
#include <QStringList>

namespace fixture {

struct Outcome {
    int exitCode = -1; // -1 also when it crashed or did not end within a minute
    QByteArray out;
    QByteArray err;
};

inline Outcome runProgram(const QString &program, const QStringList &args, const QString &workDir = QString())
{
    QProcess p;
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.start(program, args);
    Outcome o;
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) {
        o.err = p.readAllStandardError();
        return o;
    }
    o.exitCode = p.exitCode();
    o.out = p.readAllStandardOutput();
    o.err = p.readAllStandardError();
    return o;
}

inline Outcome runGenerator(const QStringList &args) { return runProgram(QStringLiteral(VANTREL_GEN), args); }

} // namespace fixture
