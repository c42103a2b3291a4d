// Writing the output text: exact bytes (text, CR LF, GBK), and that a failed write never
// destroys or half-writes the file that was there before.

#include "asmsource.h"
#include "filewriter.h"
#include "sampletable.h"
#include "filefixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vantrel;

namespace {

// Both results are dereferenced unchecked, so the inputs must be ones that BuildSampleTable and
// BuildAsmSource accept.
QString startupSource()
{
    const auto table = BuildSampleTable(
        TableInputs{.atrValue = 0, .dcrValue = 4095, .count = 21, .periodLength = 2000, .symmetric = true});
    // The count and the symmetric flag are given twice and must match the table built above.
    const auto text = BuildAsmSource(*table, AsmInputs{.count = 21, .symmetric = true, .startAddress = 64000});
    return *text;
}

// Runs WriteOutputFile in a child whose files may not grow beyond limit bytes; a write
// beyond it fails with EFBIG instead of killing the child. Returns the child's verdict:
// 0 the write reported failure, 1 it reported success, anything else: it did not end well.
int writeUnderFileSizeLimit(const QString &path, const QString &text, rlim_t limit)
{
    const pid_t child = fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit rl{limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &rl) != 0)
            _exit(3);
        const auto result = WriteOutputFile(path, text);
        _exit(result.ok() ? 1 : (result.failure().detail.isEmpty() ? 4 : 0));
    }
    if (child < 0)
        return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -2;
    return WEXITSTATUS(status);
}

} // namespace

class TestFileWriter : public QObject {
    Q_OBJECT

private slots:
    void writesTextThenCrLf_data();
    void writesTextThenCrLf();
    void rewriteCutsToNewLength();
    void missingFolderFailsAndWritesNothing();
    void directoryPathFailsAndStaysDirectory();
    void namedPipeIsWrittenIntoNotReplaced();
    void cutShortWriteLeavesEarlierFile_data();
    void cutShortWriteLeavesEarlierFile();
};

void TestFileWriter::writesTextThenCrLf_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    const QString source = startupSource();
    QTest::newRow("start-up source: 172 bytes") << source << (source.toLatin1() + "\r\n");
    QTest::newRow("empty text: CR LF only") << QString() << QByteArray("\r\n");
    QTest::newRow("listing keeps its own line ends") << QStringLiteral("FA00  000  0.0000  0000  0\r\n")
                                                   << QByteArray("FA00  000  0.0000  0000  0\r\n\r\n");
    QTest::newRow("Chinese in GBK") << QStringLiteral("数据有效性为100.00")
                                    << QByteArray("\xca\xfd\xbe\xdd\xd3\xd0\xd0\xa7\xd0\xd4\xce\xaa" "100.00\r\n");
    QTest::newRow("outside GBK becomes ?") << QString::fromUtf8("A\u0E01B\U0001F600C")
                                           << QByteArray("A?B?C\r\n");
    QTest::newRow("no byte-order mark, no LF translation") << QStringLiteral("a\nb")
                                                           << QByteArray("a\nb\r\n");
}

void TestFileWriter::writesTextThenCrLf()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("out.INC"));
    const auto result = WriteOutputFile(path, text);
    QVERIFY2(result.ok(), qPrintable(result.ok() ? QString() : result.failure().detail));
    QCOMPARE(fixture::fileBytes(path), bytes);
    if (QByteArray(QTest::currentDataTag()).startsWith("start-up source"))
        QCOMPARE(bytes.size(), 172);
    QCOMPARE(encodeOutputText(text) + "\r\n", bytes);
}

void TestFileWriter::rewriteCutsToNewLength()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("table.txt"));
    QVERIFY(WriteOutputFile(path, QString(5000, u'x')).ok());
    QVERIFY(WriteOutputFile(path, QStringLiteral("short")).ok());
    QCOMPARE(fixture::fileBytes(path), QByteArray("short\r\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("table.txt")});
}

void TestFileWriter::missingFolderFailsAndWritesNothing()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing/out.txt"));
    const auto result = WriteOutputFile(path, QStringLiteral("RSEG RSE?CODE"));
    QVERIFY(!result.ok());
    QCOMPARE(result.failure().fault, Fault::WriteFailed);
    QVERIFY(!result.failure().detail.isEmpty());
    QVERIFY(!QFile::exists(path));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("missing"))));
}

void TestFileWriter::directoryPathFailsAndStaysDirectory()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("taken")));
    const QString path = dir.filePath(QStringLiteral("taken"));
    QVERIFY(fixture::writeBytes(dir.filePath(QStringLiteral("taken/inside.txt")), "keep"));
    const auto result = WriteOutputFile(path, QStringLiteral("text"));
    QVERIFY(!result.ok());
    QVERIFY(!result.failure().detail.isEmpty());
    QVERIFY(QFileInfo(path).isDir());
    QCOMPARE(fixture::fileBytes(dir.filePath(QStringLiteral("taken/inside.txt"))), QByteArray("keep"));
}

// A device, a pipe or a socket has no earlier content to keep: the text goes into it, and
// it must stay what it is (replacing /dev/null or a pipe with a regular file breaks the
// system or the reader).
void TestFileWriter::namedPipeIsWrittenIntoNotReplaced()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString pipe = dir.filePath(QStringLiteral("table.pipe"));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    QProcess reader;
    reader.start(QStringLiteral("cat"), {pipe});
    QVERIFY(reader.waitForStarted());
    const auto result = WriteOutputFile(pipe, QStringLiteral("DCRHL0:   DW 0"));
    struct stat st {};
    const bool stillPipe = ::stat(QFile::encodeName(pipe).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
    if (!reader.waitForFinished(5000)) { // nothing reached the pipe: the reader still waits
        reader.kill();
        reader.waitForFinished();
    }
    QVERIFY2(result.ok(), qPrintable(result.ok() ? QString() : result.failure().detail));
    QVERIFY2(stillPipe, "the pipe was replaced");
    QCOMPARE(reader.readAllStandardOutput(), QByteArray("DCRHL0:   DW 0\r\n"));
}

void TestFileWriter::cutShortWriteLeavesEarlierFile_data()
{
    QTest::addColumn<int>("size");
    // Small texts sit in the device's buffer until the flush; large ones go out at once.
    QTest::newRow("small text, fails at the flush") << 1000;
    QTest::newRow("large text, fails in the write") << 200000;
}

void TestFileWriter::cutShortWriteLeavesEarlierFile()
{
    QFETCH(int, size);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("table.INC"));
    const QByteArray earlier = "RSEG RSE?CODE\r\nDCRHL0:   DW 0\r\n";
    QVERIFY(fixture::writeBytes(path, earlier));

    QCOMPARE(writeUnderFileSizeLimit(path, QString(size, u'7'), 100), 0);
    QCOMPARE(fixture::fileBytes(path), earlier);
    // No temporary file is left behind next to it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("table.INC")});

    // Within the limit the same child replaces the file.
    QCOMPARE(writeUnderFileSizeLimit(path, QStringLiteral("new"), 100), 1);
    QCOMPARE(fixture::fileBytes(path), QByteArray("new\r\n"));
}

// Runs with a QCoreApplication, so no display is needed, while QProcess and QTest::qWait still
// have an event loop. The moc file is included below because the Q_OBJECT class is defined in this
// source file.
QTEST_GUILESS_MAIN(TestFileWriter)
#include "tst_filewriter.moc"
