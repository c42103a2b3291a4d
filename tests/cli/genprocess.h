#pragma once
// Runs a program to its end and keeps what it said: vantrel-gen, a shell script around it,
// or a compiler and the program it built.

#include <QByteArray>
#include <QProcess>
#include <QStringList>

#include <functional>

namespace fixture {

struct Outcome {
    int exitCode = -1; // -1 also when it crashed or did not end within a minute
    QByteArray out;
    QByteArray err;
};

struct RunOptions {
    QString workDir;
    QProcessEnvironment env;       // empty: the test's own
    std::function<void()> inChild; // runs in the child before the program starts
    QString stdoutFile;            // empty: stdout is kept in Outcome::out
};

inline Outcome runProgram(const QString &program, const QStringList &args, const RunOptions &options = {})
{
    QProcess p;
    if (!options.workDir.isEmpty())
        p.setWorkingDirectory(options.workDir);
    if (!options.env.isEmpty())
        p.setProcessEnvironment(options.env);
    if (options.inChild)
        p.setChildProcessModifier(options.inChild);
    if (!options.stdoutFile.isEmpty())
        p.setStandardOutputFile(options.stdoutFile);
    p.start(program, args);
    Outcome o;
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) {
        // Kept for the failure report: whether it crashed, did not start or timed out.
        o.err = p.readAllStandardError();
        qWarning("%s %s: %s; stderr: %s", qPrintable(program), qPrintable(args.join(u' ')), qPrintable(p.errorString()),
                 o.err.constData());
        p.kill();
        p.waitForFinished();
        return o;
    }
    o.exitCode = p.exitCode();
    o.out = p.readAllStandardOutput();
    o.err = p.readAllStandardError();
    return o;
}

inline Outcome runProgram(const QString &program, const QStringList &args, const QString &workDir)
{
    return runProgram(program, args, {.workDir = workDir, .env = {}, .inChild = {}, .stdoutFile = {}});
}

inline Outcome runGenerator(const QStringList &args, const RunOptions &options = {})
{
    return runProgram(QStringLiteral(VANTREL_GEN), args, options);
}

} // namespace fixture
