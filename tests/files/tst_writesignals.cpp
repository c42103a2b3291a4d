// A signal that would end the process arrives during a write: SIGINT, SIGTERM, SIGHUP and
// SIGQUIT wait until the file is whole, then end the process as they would have; the file
// is then the new text, never a mixture, and no temporary file is left. Rows for each way
// of writing (a replaced file, a file rewritten in place because of a second link, a new
// file) and each call that changes or names the file. SIGKILL cannot be held: on a
// replaced or a new file it still leaves the old file or none, and (where the file system
// offers unnamed files) no temporary.
//
// Built twice: the second build also links notmpfile.cpp, so the named temporary file of
// vfat, NFS or SMB is the one the signal meets.

#include "tests/filefixture.h"
#include "tests/files/failingcalls.h"
#include "tests/files/writeentry.h"
#include "files/filewriter.h"
#include "files/processguard.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

using namespace vantrel;
using failingcalls::Call;

namespace {

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Runs the write in a child with the signal raised at the step; its wait status.
int writeSignalled(fixture::Entry entry, const QString &path, const QString &text, const failingcalls::Step &step)
{
    const pid_t child = ::fork();
    if (child == 0) {
        // The test framework's own handlers are not the program's.
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            std::signal(signal, SIG_DFL);
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        guardProcessStreams();
        failingcalls::arm(0, 0, &step, 1);
        const auto result = fixture::writeVia(entry, path, text);
        failingcalls::disarm();
        _exit(result.ok() ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return -1;
    return status;
}

} // namespace

class TestWriteSignals : public QObject {
    Q_OBJECT

private slots:
    void heldUntilTheFileIsWhole_data();
    void heldUntilTheFileIsWhole();
};

void TestWriteSignals::heldUntilTheFileIsWhole_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("way"); // "replace", "inplace", "inplace-shorter", "new"
    QTest::addColumn<int>("call");
    QTest::addColumn<int>("nth");
    QTest::addColumn<int>("signal");

    struct At {
        const char *name;
        Call call;
        int nth;
    };
    const bool tmpFile =
#ifdef VANTREL_NO_TMPFILE
        false;
#else
        true;
#endif
    // The calls each way makes: the text goes in 256 KiB pieces.
    std::vector<std::pair<const char *, std::vector<At>>> ways = {
        {"replace",
         {{"first pwrite", Call::Pwrite, 1},
          {"second pwrite", Call::Pwrite, 2},
          {"fsync", Call::Fsync, 1},
          {"rename", Call::Rename, 1}}},
        {"inplace",
         {{"tail pwrite", Call::Pwrite, 1},
          {"head pwrite", Call::Pwrite, 2},
          {"third pwrite", Call::Pwrite, 3},
          {"fsync", Call::Fsync, 1}}},
        {"inplace-shorter",
         {{"first pwrite", Call::Pwrite, 1}, {"cut", Call::Ftruncate, 1}, {"fsync", Call::Fsync, 1}}},
        {"new", {{"first pwrite", Call::Pwrite, 1}, {"second pwrite", Call::Pwrite, 2}, {"fsync", Call::Fsync, 1}}},
    };
    if (tmpFile) {
        ways[0].second.push_back({"naming link", Call::Link, 1});
        ways[3].second.push_back({"naming link", Call::Link, 1});
    } else {
        ways[3].second.push_back({"naming rename", Call::Rename, 1});
    }
    const std::pair<const char *, int> endings[] = {
        {"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGQUIT", SIGQUIT}};
    for (const fixture::Entry entry : fixture::kEntries) {
        const char *by = fixture::entryName(entry);
        for (const auto &[way, calls] : ways)
            for (const At &at : calls)
                for (const auto &[name, signal] : endings)
                    QTest::addRow("%s, %s at the %s (%s)", way, name, at.name, by)
                        << int(entry) << way << int(at.call) << at.nth << signal;
        // SIGKILL on the ways that can keep the old file or none.
        for (const char *way : {"replace", "new"})
            for (const At &at : {At{"first pwrite", Call::Pwrite, 1}, At{"second pwrite", Call::Pwrite, 2},
                                 At{"fsync", Call::Fsync, 1}})
                QTest::addRow("%s, SIGKILL at the %s (%s)", way, at.name, by)
                    << int(entry) << way << int(at.call) << at.nth << int(SIGKILL);
    }
}

void TestWriteSignals::heldUntilTheFileIsWhole()
{
    QFETCH(int, entry);
    QFETCH(QString, way);
    QFETCH(int, call);
    QFETCH(int, nth);
    QFETCH(int, signal);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("table.INC"));
    const QString other = dir.filePath(QStringLiteral("table.bak"));
    const QString text = QString(600 * 1024, u'7');
    const QByteArray newBytes = text.toLatin1() + "\r\n";
    QByteArray earlier = "RSEG RSE?CODE\r\nDCRHL0:   DW 0\r\n";
    if (way == QLatin1String("inplace-shorter"))
        earlier = QByteArray(900 * 1024, 'x');
    if (way != QLatin1String("new"))
        QVERIFY(fixture::writeBytes(target, earlier));
    if (way.startsWith(QLatin1String("inplace")))
        QCOMPARE(::link(QFile::encodeName(target).constData(), QFile::encodeName(other).constData()), 0);
    QStringList expected = entries(dir.path());
    if (way == QLatin1String("new") && signal != SIGKILL)
        expected = QStringList{QStringLiteral("table.INC")};

    const failingcalls::Step step{Call(call), nth, 0, 0, signal};
    const int status = writeSignalled(fixture::Entry(entry), target, text, step);
    QVERIFY2(WIFSIGNALED(status), qPrintable(QStringLiteral("the child ended with status %1").arg(status)));
    QCOMPARE(WTERMSIG(status), signal);

    if (signal == SIGKILL) {
        // Old or nothing; a named temporary is the one thing SIGKILL can leave.
        if (way == QLatin1String("new"))
            QVERIFY(!QFile::exists(target));
        else
            QCOMPARE(fixture::fileBytes(target), earlier);
#ifdef VANTREL_NO_TMPFILE
        return;
#endif
    } else {
        const QByteArray after = fixture::fileBytes(target);
        QVERIFY2(
            after == newBytes,
            qPrintable(
                QStringLiteral("%1 bytes, starting %2").arg(after.size()).arg(QString::fromLatin1(after.left(20)))));
        if (way.startsWith(QLatin1String("inplace")))
            QCOMPARE(fixture::fileBytes(other), newBytes);
    }
    QCOMPARE(entries(dir.path()), expected);
}

QTEST_GUILESS_MAIN(TestWriteSignals)
#include "tst_writesignals.moc"
