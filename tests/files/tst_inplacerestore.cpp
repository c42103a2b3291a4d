// The in-place rewrite's way back. A file the writer cannot replace by rename (here a
// second hard link) is rewritten where it stands: its earlier bytes are kept in memory and
// must come back byte for byte when a write, the cut to the new length or the sync fails
// after part of the new text is already in the file. A linked shim (failingcalls.cpp)
// makes the chosen calls on the target fail, come back short or be interrupted.

#include "tests/files/childwrite.h"
#include "tests/files/failingcalls.h"
#include "tests/files/writeentry.h"
#include "tests/filefixture.h"
#include "files/filewriter.h"

#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

using namespace vantrel;
using failingcalls::Call;
using failingcalls::Step;
using Steps = std::vector<Step>;
Q_DECLARE_METATYPE(Steps)

namespace {

QString reasonOf(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The write runs in a child, so that the armed shim and a failed write's state stay there.
QString writeWithFaults(fixture::Entry entry, const QString &path, const QString &text, const Steps &steps)
{
    struct stat st { };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("no target");
    return fixture::writeInChild([&]() {
        failingcalls::arm(st.st_dev, st.st_ino, steps.data(), int(steps.size()));
        const auto result = fixture::writeVia(entry, path, text);
        failingcalls::disarm();
        return result;
    });
}

} // namespace

class TestInPlaceRestore : public QObject {
    Q_OBJECT

private slots:
    void earlierBytesComeBack_data();
    void earlierBytesComeBack();
};

// Each row: the text written over the earlier 31 bytes, the calls that misbehave, the
// failure's reason (empty: the write succeeds), whether it must say the earlier content
// is lost, and the bytes afterwards.
void TestInPlaceRestore::earlierBytesComeBack_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("lost");
    QTest::addColumn<QByteArray>("after");

    const QByteArray earlier = "RSEG RSE?CODE\r\nDCRHL0:   DW 0\r\n";
    const QString longer(200, u'7');
    const QByteArray longerBytes = QByteArray(200, '7') + "\r\n";
    const QString shorter = QStringLiteral("short");

    for (const fixture::Entry entry : fixture::kEntries) {
        const auto row = [entry](const char *name) -> QTestData & {
            return QTest::addRow("%s (%s)", name, fixture::entryName(entry)) << int(entry);
        };

        // Longer text: the tail beyond the earlier length is the first pwrite, the head the next.
        row("head write fails after the tail went in")
            << longer << Steps{{Call::Pwrite, 2, EIO, 0}} << reasonOf(EIO) << false << earlier;
        row("head write comes back short, then fails")
            << longer << Steps{{Call::Pwrite, 2, 0, 20}, {Call::Pwrite, 3, EIO, 0}} << reasonOf(EIO) << false
            << earlier;
        row("cut to the new length fails")
            << shorter << Steps{{Call::Ftruncate, 1, EIO, 0}} << reasonOf(EIO) << false << earlier;
        row("sync of the rewritten file fails")
            << shorter << Steps{{Call::Fsync, 1, EIO, 0}} << reasonOf(EIO) << false << earlier;
        row("sync fails after a longer text")
            << longer << Steps{{Call::Fsync, 1, EDQUOT, 0}} << reasonOf(EDQUOT) << false << earlier;
        row("tail write fails: the earlier length comes back")
            << longer << Steps{{Call::Pwrite, 1, ENOSPC, 0}} << reasonOf(ENOSPC) << false << earlier;
        // Nothing went in, so nothing needs to come back, and no loss is claimed.
        row("tail fails before a byte went in")
            << longer << Steps{{Call::Pwrite, 1, ENOSPC, 0}, {Call::Ftruncate, 1, EIO, 0}} << reasonOf(ENOSPC) << false
            << earlier;
        row("tail went in partly and the earlier length cannot come back")
            << longer << Steps{{Call::Pwrite, 1, 0, 100}, {Call::Pwrite, 2, ENOSPC, 0}, {Call::Ftruncate, 1, EIO, 0}}
            << reasonOf(ENOSPC) << true << QByteArray();
        row("the way back fails too") << longer << Steps{{Call::Pwrite, 2, EIO, 0}, {Call::Pwrite, 3, EIO, 0}}
                                      << reasonOf(EIO) << true << QByteArray();
        row("interrupted and short writes still write it all")
            << longer << Steps{{Call::Pwrite, 1, EINTR, 0}, {Call::Pwrite, 2, 0, 1}, {Call::Pwrite, 4, 0, 100}}
            << QString() << false << longerBytes;
    }
}

void TestInPlaceRestore::earlierBytesComeBack()
{
    QFETCH(int, entry);
    QFETCH(QString, text);
    QFETCH(Steps, steps);
    QFETCH(QString, reason);
    QFETCH(bool, lost);
    QFETCH(QByteArray, after);
    const QByteArray earlier = "RSEG RSE?CODE\r\nDCRHL0:   DW 0\r\n";

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("table.INC"));
    const QString other = dir.filePath(QStringLiteral("other.INC"));
    QVERIFY(fixture::writeBytes(target, earlier));
    // A second name: the file cannot be replaced by rename, so it is rewritten in place.
    QCOMPARE(::link(QFile::encodeName(target).constData(), QFile::encodeName(other).constData()), 0);

    const QString verdict = writeWithFaults(fixture::Entry(entry), target, text, steps);
    if (reason.isEmpty()) {
        QCOMPARE(verdict, QStringLiteral("ok"));
    } else {
        QVERIFY2(verdict.startsWith(QStringLiteral("failed: ") + reason), qPrintable(verdict));
        QCOMPARE(verdict.contains(QStringLiteral("could not be put back")), lost);
    }
    if (!lost)
        QCOMPARE(fixture::fileBytes(target), after);
    QCOMPARE(fixture::fileBytes(other), fixture::fileBytes(target));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
             QStringList({QStringLiteral("other.INC"), QStringLiteral("table.INC")}));
}

QTEST_GUILESS_MAIN(TestInPlaceRestore)
#include "tst_inplacerestore.moc"
