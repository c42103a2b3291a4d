// Writing the output text: exact bytes (text, CR LF, GBK), and what the writer does with
// every kind of target it meets: a failed write never destroys or half-writes the file
// that was there before and leaves no temporary file, a stream is written into as it
// stands, a replaced file stays what it was.
//
// Built twice: the second build (VANTREL_NO_TMPFILE) links a shim that makes O_TMPFILE
// fail with EOPNOTSUPP, as on vfat, NFS or SMB, so the named temporary file's clean-up
// is covered on every failure path too.

#include "output/asmsource.h"
#include "tests/files/childwrite.h"
#include "tests/files/writeentry.h"
#include "tests/filefixture.h"
#include "files/filewriter.h"
#include "files/gbktext.h"
#include "core/sampletable.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <csignal>
#include <thread>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace vantrel;

namespace {

// Builds the text from fixed inputs through the table and source builders, so that one row writes
// real generated output instead of a typed literal. Both results are dereferenced unchecked, so
// the inputs must stay ones the builders accept.
QString startupSource()
{
    const auto table = BuildSampleTable(
        TableInputs{.atrValue = 0, .dcrValue = 4095, .count = 21, .periodLength = 2000, .symmetric = true});
    const auto text = BuildAsmSource(*table, AsmInputs{.count = 21, .symmetric = true, .startAddress = 64000});
    return *text;
}

// The bytes of a name as the system calls take them. Callers use constData() inside the call
// itself, because the temporary array lives only to the end of that full expression.
QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// Looks at a link itself unless follow is set. A name that cannot be examined gives st_mode 0,
// which no existing file has; targets() relies on that to tell that there was nothing to compare
// with.
struct stat statOf(const QString &path, bool follow = false)
{
    struct stat st { };
    if ((follow ? ::stat(native(path).constData(), &st) : ::lstat(native(path).constData(), &st)) != 0)
        st.st_mode = 0;
    return st;
}

// The names in the folder, hidden ones too: a temporary file left behind shows here.
QStringList entries(const QString &folder)
{
    // QDir::System is needed for pipes and dangling links, which the other filters leave out and
    // which several rows put in the folder.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// What the write reported: "ok" or "failed: <detail>".
using Verdict = QString;

// Runs the write in a child, so that a file-size limit and descriptors opened for the
// row stay there. In the child, before the write, prepare() may open descriptors and
// return the path to write to; after it, finish() may write more through them.
Verdict writeInChild(fixture::Entry entry, const std::function<QString()> &prepare, const QString &text,
                     rlim_t sizeLimit, const std::function<void()> &finish = {})
{
    // The lambda runs in the forked child on the child's copy of memory, so whatever prepare()
    // assigns through its captured references is seen by finish() but not by the test that passed
    // them.
    return fixture::writeInChild([&]() {
        if (sizeLimit) {
            // Soft and hard limit are both lowered. The rows expect the text of EFBIG, so SIGXFSZ,
            // which the kernel sends when a write passes the limit, must not end the child.
            rlimit rl{sizeLimit, sizeLimit};
            if (setrlimit(RLIMIT_FSIZE, &rl) != 0)
                _exit(3);
        }
        // prepare() is evaluated as an argument, hence before the write begins: descriptors are
        // open and rights are given up by the time the writer looks at the path.
        const auto result = fixture::writeVia(entry, prepare(), text);
        // Runs after a failed write as well, and while the descriptors from prepare() are still
        // open, since nothing in the child closes them before it exits.
        if (finish)
            finish();
        return result;
    });
}

} // namespace

// Most tests here are tables: the _data slot adds rows and the slot of the same name runs once per
// row, fetching the columns by name and type. Each test works in a temporary folder of its own, so
// the tests do not depend on their order. Rows that need a limit, other rights or prepared
// descriptors write in a forked child; the others call the writer in this process.
class TestFileWriter : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs the two slots by name alone, so renaming one without its _data partner leaves
    // the test without its rows.
    void writesTextThenCrLf_data();
    void writesTextThenCrLf();
    void refusesWhatGbkCannotHold_data();
    void refusesWhatGbkCannotHold();
    void targets_data();
    void targets();
    void namedPipeIsWrittenIntoNotReplaced();
    void readerThatTakesNothingIsGivenUpOn_data();
    void readerThatTakesNothingIsGivenUpOn();
    void shimTakesAwayTmpFile();
    void waitsForAnotherWritersLock_data();
    void waitsForAnotherWritersLock();
    void cancelledBeforeItBegins_data();
    void cancelledBeforeItBegins();
};

void TestFileWriter::writesTextThenCrLf_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    // The expected bytes can be made with toLatin1() as long as the source is plain ASCII, where
    // Latin-1 and GBK agree.
    const QString source = startupSource();
    QTest::newRow("start-up source: 172 bytes") << source << (source.toLatin1() + "\r\n");
    QTest::newRow("empty text: CR LF only") << QString() << QByteArray("\r\n");
    // The closing CR LF is added even to a text that already ends with one, so the file ends with
    // two.
    QTest::newRow("listing keeps its own line ends")
        << QStringLiteral("FA00  000  0.0000  0000  0\r\n") << QByteArray("FA00  000  0.0000  0000  0\r\n\r\n");
    // Six characters give 12 bytes, then six ASCII bytes and CR LF: 20 in all. The literal is
    // split because a hex escape takes in every hex digit that follows, so \xaa would swallow the
    // 100.
    QTest::newRow("Chinese in GBK") << QStringLiteral("数据有效性为100.00")
                                    << QByteArray("\xca\xfd\xbe\xdd\xd3\xd0\xd0\xa7\xd0\xd4\xce\xaa"
                                                  "100.00\r\n");
    QTest::newRow("euro sign is in GBK") << QStringLiteral("€5")
                                         << QByteArray("\x80"
                                                       "5\r\n");
    QTest::newRow("no byte-order mark, no LF translation") << QStringLiteral("a\nb") << QByteArray("a\nb\r\n");
}

void TestFileWriter::writesTextThenCrLf()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("out.INC"));
    const auto result = WriteOutputFile(path, text);
    // failure() is asked for only when the result is not ok, even if QVERIFY2 works out its
    // message for a check that passes.
    QVERIFY2(result.ok(), qPrintable(result.ok() ? QString() : result.failure().detail));
    QCOMPARE(fixture::fileBytes(path), bytes);
    // Text and expected bytes of this row come from the same source, so the comparison above would
    // pass whatever the builders returned; the fixed size notices when their output changes
    // length.
    if (QByteArray(QTest::currentDataTag()).startsWith("start-up source"))
        QCOMPARE(bytes.size(), 172);
}

void TestFileWriter::refusesWhatGbkCannotHold_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("character");

    QTest::newRow("emoji on line 3") << QString::fromUtf8("RSEG\r\nDW 1\r\nok \U0001F600 no") << 3
                                     << QString::fromUtf8("\U0001F600");
    QTest::newRow("y with diaeresis") << QStringLiteral("ÿ") << 1 << QStringLiteral("ÿ");
    QTest::newRow("Korean after GBK Chinese") << QStringLiteral("数据\n한") << 2 << QStringLiteral("한");
    QTest::newRow("CJK Extension B") << QString::fromUtf8("\n\n\n\U00020000") << 4 << QString::fromUtf8("\U00020000");
    QTest::newRow("Thai, the first of two") << QString::fromUtf8("A\u0E01B\u0E02") << 1 << QString::fromUtf8("\u0E01");
}

// Checks the search for the first bad character on its own, then that the writer refuses the same
// text, names the line in its detail and leaves a file that was already there as it was.
void TestFileWriter::refusesWhatGbkCannotHold()
{
    QFETCH(QString, text);
    QFETCH(int, line);
    QFETCH(QString, character);
    const auto bad = firstUnencodable(text);
    QVERIFY(bad);
    QCOMPARE(bad->line, line);
    QCOMPARE(bad->character, character);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kept.txt"));
    QVERIFY(fixture::writeBytes(path, "earlier\r\n"));
    const auto result = WriteOutputFile(path, text);
    QVERIFY(!result.ok());
    QVERIFY2(result.failure().detail.contains(QStringLiteral("line %1").arg(line)),
             qPrintable(result.failure().detail));
    QCOMPARE(fixture::fileBytes(path), QByteArray("earlier\r\n"));
}

// Each row: how the target is set up, what is written, under which file-size limit, and
// what must hold afterwards. A failed row must leave the earlier bytes and no temporary
// file; a row that writes must leave the target what it was (link, mode, owner,
// attributes) besides its bytes.
void TestFileWriter::targets_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("sizeLimit");    // 0: none
    QTest::addColumn<QString>("reason");   // empty: the write succeeds; else part of the failure's detail
    QTest::addColumn<QByteArray>("after"); // the target's bytes afterwards

    // Must stay equal to the literal of the same name in targets(), which writes it as the file's
    // first content; the rows here expect to find it again. It is 31 bytes long and so fits below
    // the size limit of 100.
    const QByteArray earlier = "RSEG RSE?CODE\r\nDCRHL0:   DW 0\r\n";
    const QString big(5000, u'7');
    const QByteArray bigFile = QByteArray(5000, '7') + "\r\n";
    // The expected reasons are taken from strerror() where possible, so that they follow the
    // wording and language of the C library in use.
    const QString tooLarge = QString::fromLocal8Bit(std::strerror(EFBIG));

    for (const fixture::Entry entry : fixture::kEntries) {
        // Adds the row and fills its first column, then hands it back for the caller to stream the
        // other five in the order declared above. The entry's name in the tag keeps the rows of
        // different entries apart.
        const auto row = [entry](const char *name) -> QTestData & {
            return QTest::addRow("%s (%s)", name, fixture::entryName(entry)) << int(entry);
        };

        row("missing file: created") << "missing"
                                     << "new" << 0 << "" << QByteArray("new\r\n");
        row("regular file: replaced") << "regular" << big << 0 << "" << bigFile;
        row("longer file: cut to the new length") << "long"
                                                  << "short" << 0 << "" << QByteArray("short\r\n");
        row("hard link: both names get the text") << "hardlink"
                                                  << "new" << 0 << "" << QByteArray("new\r\n");
        row("mode 0640 kept") << "mode0640"
                              << "new" << 0 << "" << QByteArray("new\r\n");
        // Root is not held back by mode bits, so the same row expects a successful write for root
        // and a refusal for other users.
        row("read-only file") << "readonly"
                              << "new" << 0 << (::geteuid() == 0 ? "" : "Permission denied")
                              << (::geteuid() == 0 ? QByteArray("new\r\n") : earlier);
        row("other owner and group kept") << "owned"
                                          << "new" << 0 << "" << QByteArray("new\r\n");
        row("extended attribute kept") << "xattr"
                                       << "new" << 0 << "" << QByteArray("new\r\n");
        row("read-only folder: rewritten in place") << "readonlyfolder"
                                                    << "new" << 0 << "" << QByteArray("new\r\n");
        row("folder that cannot be listed: created") << "unlistablefolder"
                                                     << "new" << 0 << "" << QByteArray("new\r\n");
        row("symbolic link: its target rewritten") << "symlink"
                                                   << "new" << 0 << "" << QByteArray("new\r\n");
        row("dangling link: target created") << "dangling"
                                             << "new" << 0 << "" << QByteArray("new\r\n");
        // An empty last column means that targets() does not compare the bytes with it; on a
        // refused write the comparison with the state before still applies.
        row("symbolic link loop refused") << "loop"
                                          << "new" << 0 << QString::fromLocal8Bit(std::strerror(ELOOP)) << QByteArray();
        row("folder refused") << "folder"
                              << "new" << 0 << QString::fromLocal8Bit(std::strerror(EISDIR)) << QByteArray();
        row("missing folder refused") << "missingfolder"
                                      << "new" << 0 << QString::fromLocal8Bit(std::strerror(ENOENT)) << QByteArray();
        row("pipe without a reader: at once") << "fifo"
                                              << "new" << 0 << "no process is reading" << QByteArray();
        row("name holding U+FFFD refused") << "replacementname"
                                           << "new" << 0 << "file name" << QByteArray();
        row("size limit: earlier file kept") << "regular" << big << 100 << tooLarge << earlier;
        // The text becomes 122 bytes with its CR LF: over the limit of 100, but short enough to
        // fail near its end, unlike the 5002 bytes of the row above.
        row("size limit: earlier kept, small text") << "regular" << QString(120, u'7') << 100 << tooLarge << earlier;
        // No bytes to compare here: the proof is the folder's listing, which must be as empty as
        // before.
        row("size limit: new file not left") << "missing" << big << 100 << tooLarge << QByteArray();
        row("size limit: hard link kept in place") << "hardlink" << big << 100 << tooLarge << earlier;
        row("size limit: read-only folder kept") << "readonlyfolder" << big << 100 << tooLarge << earlier;
        row("size limit: no new file left in a folder that cannot be listed")
            << "unlistablefolder" << big << 100 << tooLarge << QByteArray();
        row("size limit: dangling link, no target left") << "dangling" << big << 100 << tooLarge << QByteArray();
        // The descriptor appends, so the 31 bytes stay and 5 are added, 36 in all. Replacing or
        // truncating the file would lose the first part.
        row("/proc/self/fd/N opened for appending") << "appendfd"
                                                    << "new" << 0 << "" << earlier + "new\r\n";
        // Three writes share one file offset: 7 bytes of header, the text at 7, the footer at 12.
        // A writer that started at 0 or left the offset behind would overwrite one of its
        // neighbours.
        row("/proc/self/fd/N shared with a group") << "groupfd"
                                                   << "new" << 0 << "" << QByteArray("header\nnew\r\nfooter\n");
        row("/dev/stdout of a deleted file") << "deletedfd"
                                             << "new" << 0 << "" << QByteArray();
        row("closed descriptor") << "closedfd"
                                 << "new" << 0 << QString::fromLocal8Bit(std::strerror(EBADF)) << QByteArray();
        row("/dev/null stays a device") << "devnull"
                                        << "new" << 0 << "" << QByteArray();
        // Files of the kernel's own file systems hold settings (the host name, a process's
        // name), not texts; nothing is written and no loss of earlier content is claimed.
        row("/proc/self/comm refused") << "proccomm"
                                       << "new" << 0 << "kernel's own file systems" << QByteArray();
        row("/proc/self/status refused") << "procstatus"
                                         << "new" << 0 << "kernel's own file systems" << QByteArray();
        row("/dev/full: no space") << "devfull"
                                   << "new" << 0 << QString::fromLocal8Bit(std::strerror(ENOSPC)) << QByteArray();
    }
}

// Sets the target up in this process, records its state, makes the write in a child and then
// checks four things: the verdict, the folder's names, the bytes, and the kind and attributes of
// the target. The setup column picks both the preparation and the matching checks, so a new setup
// name usually needs a branch in each chain.
void TestFileWriter::targets()
{
    QFETCH(int, entry);
    QFETCH(QString, setup);
    QFETCH(QString, text);
    QFETCH(int, sizeLimit);
    QFETCH(QString, reason);
    QFETCH(QByteArray, after);
    const QByteArray earlier = "RSEG RSE?CODE\r\nDCRHL0:   DW 0\r\n";

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("work"));
    QVERIFY(QDir().mkpath(folder));
    // The file whose bytes and attributes are checked. It differs from path when the writer is
    // given a descriptor's name, and is cleared for devices and kernel files, which turns the byte
    // and mode checks off.
    QString target = folder + QStringLiteral("/table.INC");
    const QString other = folder + QStringLiteral("/other.INC");
    QString path = target; // the name handed to the writer
    // Captures path by reference: a branch below that only assigns another path needs no prepare
    // of its own.
    std::function<QString()> prepare = [&] { return path; };
    std::function<void()> finish;
    // Set by prepare() and used by finish(), both in the child; in this process it stays -1, so
    // there is nothing to close here.
    int fd = -1;
    struct stat before { };

    // These setups start without a file under the target's name. Others that do not want one
    // either let it be written and remove it in their branch.
    if (setup != QLatin1String("missing") && setup != QLatin1String("missingfolder")
        && setup != QLatin1String("dangling") && setup != QLatin1String("unlistablefolder")
        && setup != QLatin1String("loop") && setup != QLatin1String("folder") && setup != QLatin1String("fifo")
        && !setup.startsWith(QLatin1String("dev")))
        QVERIFY(fixture::writeBytes(target, setup == QLatin1String("long") ? QByteArray(4000, 'x') : earlier));
    if (setup == QLatin1String("hardlink")) {
        QCOMPARE(::link(native(target).constData(), native(other).constData()), 0);
    } else if (setup == QLatin1String("mode0640")) {
        QCOMPARE(::chmod(native(target).constData(), 0640), 0);
    } else if (setup == QLatin1String("readonly")) {
        QCOMPARE(::chmod(native(target).constData(), 0444), 0);
    } else if (setup == QLatin1String("owned")) {
        if (::geteuid() != 0)
            QSKIP("only root can give a file away");
        // 65534 is by convention the id of the user nobody, so it differs from root's own id and a
        // lost owner would show.
        QCOMPARE(::chown(native(target).constData(), 65534, 65534), 0);
    } else if (setup == QLatin1String("xattr")) {
        // Four bytes without a closing zero; the check at the end reads them into a zeroed buffer.
        if (::setxattr(native(target).constData(), "user.vantrel", "kept", 4, 0) != 0)
            QSKIP("no user extended attributes on this file system");
    } else if (setup == QLatin1String("readonlyfolder")) {
        QCOMPARE(::chmod(native(folder).constData(), 0555), 0);
        // Root writes into any folder; the write is then made as a user who owns the file
        // but may not add to its folder.
        if (::geteuid() == 0) {
            // QTemporaryDir makes its folder for the owner alone, so the other user could not even
            // pass through it to the file.
            QCOMPARE(::chmod(native(dir.path()).constData(), 0755), 0);
            QCOMPARE(::chown(native(target).constData(), 65534, 65534), 0);
            prepare = [&] {
                // The group goes first: once the user id is no longer root's, the process may not
                // change its group. The rights are given up only in the child, so this process can
                // still restore modes and clean up. Exit code 5 turns into a verdict that is
                // neither ok nor a failed write.
                if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                    _exit(5);
                return path;
            };
        }
    } else if (setup == QLatin1String("unlistablefolder")) {
        // Names can be added to the folder but it cannot be opened for reading.
        QCOMPARE(::chmod(native(folder).constData(), 0333), 0);
        // Mode 0333 already lets other users add names, and there is no file to own, so no chown
        // is needed here.
        if (::geteuid() == 0) {
            QCOMPARE(::chmod(native(dir.path()).constData(), 0755), 0);
            prepare = [&] {
                if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                    _exit(5);
                return path;
            };
        }
    } else if (setup == QLatin1String("symlink")) {
        // The earlier bytes move to other.INC and the link takes the old name. The link's text is
        // relative, so it is resolved in the folder that holds the link.
        QVERIFY(QFile::rename(target, other));
        QCOMPARE(::symlink("other.INC", native(target).constData()), 0);
    } else if (setup == QLatin1String("dangling")) {
        QCOMPARE(::symlink("other.INC", native(target).constData()), 0);
    } else if (setup == QLatin1String("loop")) {
        QCOMPARE(::symlink("table.INC", native(target).constData()), 0);
    } else if (setup == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(target));
    } else if (setup == QLatin1String("missingfolder")) {
        path = folder + QStringLiteral("/no such folder/table.INC");
    } else if (setup == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(native(target).constData(), 0600), 0);
    } else if (setup == QLatin1String("replacementname")) {
        // A name decoded from bytes that were not UTF-8: writing it would hit this file.
        path = folder + QStringLiteral("/\uFFFD.INC");
        // The target follows the odd name, so that the byte check sees whether that file was
        // touched.
        target = path;
        QVERIFY(fixture::writeBytes(target, earlier));
        QFile::remove(folder + QStringLiteral("/table.INC"));
    } else if (setup == QLatin1String("appendfd")) {
        prepare = [&] {
            fd = ::open(native(target).constData(), O_WRONLY | O_APPEND);
            return QStringLiteral("/proc/self/fd/%1").arg(fd);
        };
    } else if (setup == QLatin1String("groupfd")) {
        // { echo header; vantrel-gen -o /proc/self/fd/N; echo footer; } > file
        prepare = [&] {
            // O_TRUNC empties the file as the shell's > would. The header goes through the same
            // descriptor, so the offset is 7 when the writer starts.
            fd = ::open(native(target).constData(), O_WRONLY | O_TRUNC);
            (void)!::write(fd, "header\n", 7);
            return QStringLiteral("/proc/self/fd/%1").arg(fd);
        };
        // Continues at the offset the writer left behind in the shared open file.
        finish = [&] { (void)!::write(fd, "footer\n", 7); };
    } else if (setup == QLatin1String("deletedfd")) {
        // exec 3>f; rm f; vantrel-gen -o /dev/stdout 1>&3: nothing may appear in the folder.
        QFile::remove(target);
        prepare = [&] {
            // The file is created and unlinked inside the child and lives on only through the
            // descriptor. It is gone before the writer runs, so the listing taken in this process
            // must match afterwards.
            fd = ::open(native(target).constData(), O_WRONLY | O_CREAT, 0644);
            ::unlink(native(target).constData());
            return QStringLiteral("/dev/fd/%1").arg(fd);
        };
    } else if (setup == QLatin1String("closedfd")) {
        QFile::remove(target);
        // Relies on the child having no descriptor with this number.
        path = QStringLiteral("/proc/self/fd/987");
    } else if (setup.startsWith(QLatin1String("proc"))) {
        path = setup == QLatin1String("proccomm") ? QStringLiteral("/proc/self/comm")
                                                  : QStringLiteral("/proc/self/status");
        target.clear();
        QFile::remove(folder + QStringLiteral("/table.INC"));
    } else if (setup == QLatin1String("devnull") || setup == QLatin1String("devfull")) {
        path = setup == QLatin1String("devnull") ? QStringLiteral("/dev/null") : QStringLiteral("/dev/full");
        target.clear();
    }
    // Follows links, so for a symbolic link the mode recorded is that of the file behind it; a
    // dangling link gives 0.
    before = statOf(target, true);
    // Taken after the setup, so it holds the links and extra names made above. A folder this user
    // may not list reads as empty, which is also what it is in that setup.
    const QStringList entriesBefore = entries(folder);
    // A pipe is not read here: with no writer that would wait for ever.
    const auto bytesOf = [&](const QString &name) {
        if (name.isEmpty())
            return QByteArray();
        return S_ISFIFO(statOf(name, true).st_mode) ? QByteArray("<pipe>") : fixture::fileBytes(name);
    };
    const QByteArray bytesBefore = bytesOf(target);

    QElapsedTimer clock;
    clock.start();
    const Verdict verdict = writeInChild(fixture::Entry(entry), prepare, text, rlim_t(sizeLimit), finish);
    const qint64 took = clock.elapsed();
    ::chmod(native(folder).constData(), 0755);

    if (reason.isEmpty()) {
        QCOMPARE(verdict, QStringLiteral("ok"));
    } else {
        // The prefix separates a failure the writer reported from a child that crashed, exited
        // early or could not be started.
        QVERIFY2(verdict.startsWith(QStringLiteral("failed: ")), qPrintable(verdict));
        QVERIFY2(verdict.contains(reason), qPrintable(verdict));
        QVERIFY2(!verdict.contains(QStringLiteral("Unknown error")), qPrintable(verdict));
        QVERIFY2(!verdict.contains(QStringLiteral("could not be put back")), qPrintable(verdict));
        // A missing target reads as "<unreadable>" both before and after, so this also catches a
        // file that a failed write left behind.
        QCOMPARE(bytesOf(target), bytesBefore);
    }
    QVERIFY2(took < 10000, "the write hung");

    // The folder holds what it held, plus only the file a successful write created.
    QStringList expectedEntries = entriesBefore;
    if (reason.isEmpty() && (setup == QLatin1String("missing") || setup == QLatin1String("unlistablefolder")))
        expectedEntries << QStringLiteral("table.INC");
    if (reason.isEmpty() && setup == QLatin1String("dangling"))
        expectedEntries << QStringLiteral("other.INC");
    // The listing comes sorted by name while additions go to the end: for the dangling link,
    // table.INC followed by other.INC has to become other.INC, table.INC.
    expectedEntries.sort();
    // The folder's mode was put back after the child ended, so it can be listed here even when the
    // setup had forbidden it.
    QCOMPARE(entries(folder), expectedEntries);

    if (!target.isEmpty() && setup != QLatin1String("deletedfd") && setup != QLatin1String("closedfd")
        && !after.isEmpty())
        QCOMPARE(fixture::fileBytes(target), after);
    if (setup == QLatin1String("dangling") && !reason.isEmpty())
        QVERIFY(!QFile::exists(other));

    // Two views of the same name: now is the file reached through a link, link is the directory
    // entry itself.
    const struct stat now = statOf(target, true);
    const struct stat link = statOf(target);
    if (setup == QLatin1String("hardlink")) {
        // A new file renamed over the target would leave this count at 1 and the second name with
        // the old text; 2 and equal bytes show that the shared file was written in place.
        QCOMPARE(now.st_nlink, nlink_t(2));
        QCOMPARE(fixture::fileBytes(other), fixture::fileBytes(target));
    } else if (setup == QLatin1String("mode0640") || setup == QLatin1String("readonly")) {
        // The mask keeps the permission, set-id and sticky bits and drops the file type.
        QCOMPARE(now.st_mode & 07777, before.st_mode & 07777);
    } else if (setup == QLatin1String("owned")) {
        QCOMPARE(now.st_uid, uid_t(65534));
        QCOMPARE(now.st_gid, gid_t(65534));
    } else if (setup == QLatin1String("xattr")) {
        char value[16] = {};
        // Asks for exactly four bytes, the size stored; the zeroed rest of the buffer ends the
        // string for the comparison below.
        QCOMPARE(::getxattr(native(target).constData(), "user.vantrel", value, sizeof value), ssize_t(4));
        QCOMPARE(QByteArray(value), QByteArray("kept"));
    } else if (setup == QLatin1String("symlink") || setup == QLatin1String("dangling")) {
        QVERIFY2(S_ISLNK(link.st_mode), "the link was replaced");
    } else if (setup == QLatin1String("loop")) {
        QVERIFY(S_ISLNK(link.st_mode));
    } else if (setup == QLatin1String("folder")) {
        QVERIFY(S_ISDIR(link.st_mode));
    } else if (setup == QLatin1String("fifo")) {
        QVERIFY(S_ISFIFO(link.st_mode));
    } else if (setup.startsWith(QLatin1String("dev"))) {
        // Uses path, since target was cleared for the devices; a regular file put in the device's
        // place would fail here.
        QVERIFY(S_ISCHR(statOf(path).st_mode));
    }
    // Compares the whole mode, type included, where a target existed before. Rows that write
    // through a descriptor are left out by the ending of their names.
    if (reason.isEmpty() && setup != QLatin1String("hardlink") && before.st_mode
        && !setup.endsWith(QLatin1String("fd")))
        QCOMPARE(now.st_mode, before.st_mode);
}

// A pipe with a reader gets the text; the pipe stays a pipe.
void TestFileWriter::namedPipeIsWrittenIntoNotReplaced()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString pipe = dir.filePath(QStringLiteral("table.pipe"));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    QProcess reader;
    reader.start(QStringLiteral("cat"), {pipe});
    QVERIFY(reader.waitForStarted());
    // The reader may not have opened its end yet: then the pipe has no reader, at once.
    Result<Done> result = Failure{Fault::WriteFailed, QString()};
    // Up to 200 tries with 10 ms between them give cat about two seconds to open its end. The
    // exact comparison at the end also shows that the failed tries put no bytes into the pipe.
    for (int attempt = 0; attempt < 200 && !result.ok(); ++attempt) {
        result = WriteOutputFile(pipe, QStringLiteral("DCRHL0:   DW 0"));
        if (!result.ok())
            QTest::qWait(10);
    }
    QVERIFY2(result.ok(), qPrintable(result.ok() ? QString() : result.failure().detail));
    // cat ends only when it reads end of file, so this also shows that the writer closed its end.
    QVERIFY(reader.waitForFinished(5000));
    QVERIFY2(S_ISFIFO(statOf(pipe).st_mode), "the pipe was replaced");
    QCOMPARE(reader.readAllStandardOutput(), QByteArray("DCRHL0:   DW 0\r\n"));
}

// A reader that opened the pipe but takes nothing: a window gives up after its limit
// instead of hanging on the full pipe.
void TestFileWriter::readerThatTakesNothingIsGivenUpOn_data()
{
    QTest::addColumn<int>("entry");
    for (const fixture::Entry entry : fixture::kEntries)
        QTest::addRow("%s", fixture::entryName(entry)) << int(entry);
}

void TestFileWriter::readerThatTakesNothingIsGivenUpOn()
{
    QFETCH(int, entry);
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("stuck.pipe"));
    QCOMPARE(::mkfifo(native(pipe).constData(), 0600), 0);
    // Without O_NONBLOCK, opening a pipe for reading waits for a writer, and the writer only
    // starts further down in this same thread.
    const int reader = ::open(native(pipe).constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    QElapsedTimer clock;
    clock.start();
    // 300000 characters are far more than a pipe holds by default (64 KiB on Linux), so the write
    // fills the pipe and then stalls.
    const auto result = fixture::writeVia(fixture::Entry(entry), pipe, QString(300000, u'7'), WriteOptions{300});
    const qint64 took = clock.elapsed();
    ::close(reader);
    QVERIFY(!result.ok());
    QVERIFY2(result.failure().detail.contains(QStringLiteral("took nothing")), qPrintable(result.failure().detail));
    // The lower bound shows that the writer waited out its limit of 300 ms instead of failing at
    // once; the upper one leaves room for a slow machine.
    QVERIFY2(took >= 300 && took < 5000, qPrintable(QString::number(took)));
}

// The second build must really run without O_TMPFILE, else it shows nothing new.
void TestFileWriter::shimTakesAwayTmpFile()
{
#ifndef VANTREL_NO_TMPFILE
    QSKIP("this build has O_TMPFILE where the file system offers it");
#else
    QTemporaryDir dir;
    // Cleared first, so that the value checked below can only come from this call.
    errno = 0;
    const int fd = ::openat(AT_FDCWD, native(dir.path()).constData(), O_TMPFILE | O_WRONLY, 0600);
    QCOMPARE(fd, -1);
    QCOMPARE(errno, EOPNOTSUPP);
#endif
}

// Another writer holds the file's lock: the write waits for it, and leaves the file alone
// meanwhile; cancelled while it waits, it leaves the file as it was.
void TestFileWriter::waitsForAnotherWritersLock_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<bool>("hardLinked");
    QTest::addColumn<bool>("cancel");
    for (const fixture::Entry entry : fixture::kEntries) {
        const char *way = fixture::entryName(entry);
        QTest::addRow("replaced file, lock released (%s)", way) << int(entry) << false << false;
        QTest::addRow("hard-linked file, lock released (%s)", way) << int(entry) << true << false;
        QTest::addRow("replaced file, cancelled while waiting (%s)", way) << int(entry) << false << true;
        QTest::addRow("hard-linked file, cancelled while waiting (%s)", way) << int(entry) << true << true;
    }
}

void TestFileWriter::waitsForAnotherWritersLock()
{
    QFETCH(int, entry);
    QFETCH(bool, hardLinked);
    QFETCH(bool, cancel);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("table.INC"));
    const QByteArray earlier = "RSEG RSE?CODE\r\nDCRHL0:   DW 0\r\n";
    QVERIFY(fixture::writeBytes(target, earlier));
    if (hardLinked)
        QCOMPARE(::link(native(target).constData(), native(dir.filePath(QStringLiteral("table.bak"))).constData()), 0);
    const QStringList before = entries(dir.path());

    const int holder = ::open(native(target).constData(), O_WRONLY);
    QVERIFY(holder >= 0);
    // Zeroed on purpose: start and length 0 cover the whole file whatever its size, and open file
    // description locks require l_pid to be 0.
    struct flock whole { };
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    // An open file description lock belongs to this open file, not to the process, so it conflicts
    // with the writer's own descriptor in the same process. An ordinary F_SETLK lock would not,
    // and would also be dropped as soon as fileBytes() below closed its descriptor on the file.
    QCOMPARE(::fcntl(holder, F_OFD_SETLK, &whole), 0);

    std::atomic<bool> stop{false}, finished{false};
    // A plain variable written by the thread; it is read only after join(), which orders the two
    // accesses.
    Result<Done> result = Failure{Fault::WriteFailed, QString()};
    std::thread writer([&] {
        // The limit of 5000 ms is well above the 300 ms the lock is held, so the writer has no
        // reason to give up before the lock goes or the cancel comes.
        result = fixture::writeVia(fixture::Entry(entry), target, QStringLiteral("new"),
                                   WriteOptions{.stallLimitMs = 5000, .cancel = &stop});
        finished = true;
    });
    QTest::qWait(300);
    // Sampled before the lock is released or the cancel is set; afterwards, finished would say
    // nothing about the waiting.
    const bool waited = !finished;
    const QByteArray meanwhile = fixture::fileBytes(target);
    // When cancelling, the lock is kept until the thread has ended, so the writer cannot return
    // because it obtained the lock.
    if (cancel)
        stop = true;
    else
        ::close(holder);
    // Joined before the checks: a failing QVERIFY returns from the function, and destroying a
    // thread that is still joinable ends the program.
    writer.join();
    if (cancel)
        ::close(holder);

    QVERIFY2(waited, "the write did not wait for the lock");
    QCOMPARE(meanwhile, earlier);
    if (cancel) {
        QVERIFY(!result.ok());
        QCOMPARE(result.failure().problem, WriteProblem::Cancelled);
        QCOMPARE(fixture::fileBytes(target), earlier);
    } else {
        QVERIFY(result.ok());
        QCOMPARE(fixture::fileBytes(target), QByteArray("new\r\n"));
    }
    // The same names as before: neither a temporary file nor a lock file is left, whether the
    // write went through or was cancelled.
    QCOMPARE(entries(dir.path()), before);
}

// A write cancelled before it begins changes nothing on any way of writing.
void TestFileWriter::cancelledBeforeItBegins_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("setup"); // "regular", "hardlink", "missing"
    for (const fixture::Entry entry : fixture::kEntries) {
        const char *way = fixture::entryName(entry);
        QTest::addRow("replaced file (%s)", way) << int(entry) << "regular";
        QTest::addRow("hard-linked file (%s)", way) << int(entry) << "hardlink";
        QTest::addRow("new file (%s)", way) << int(entry) << "missing";
    }
}

void TestFileWriter::cancelledBeforeItBegins()
{
    QFETCH(int, entry);
    QFETCH(QString, setup);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("table.INC"));
    const QByteArray earlier = "RSEG RSE?CODE\r\n";
    if (setup != QLatin1String("missing"))
        QVERIFY(fixture::writeBytes(target, earlier));
    if (setup == QLatin1String("hardlink"))
        QCOMPARE(::link(native(target).constData(), native(dir.filePath(QStringLiteral("table.bak"))).constData()), 0);
    const QStringList before = entries(dir.path());
    // Already set when the write is called, so no timing is involved, unlike the cancel in the
    // lock test.
    const std::atomic<bool> cancel{true};
    const auto result =
        fixture::writeVia(fixture::Entry(entry), target, QString(100000, u'7'), WriteOptions{.cancel = &cancel});
    QVERIFY(!result.ok());
    QCOMPARE(result.failure().problem, WriteProblem::Cancelled);
    // For the missing file this is the main check: no target and no temporary file may have
    // appeared.
    QCOMPARE(entries(dir.path()), before);
    if (setup != QLatin1String("missing"))
        QCOMPARE(fixture::fileBytes(target), earlier);
}

// QTest::qWait() and QProcess work with a QCoreApplication, which this macro creates without
// needing a display.
QTEST_GUILESS_MAIN(TestFileWriter)
#include "tst_filewriter.moc"
