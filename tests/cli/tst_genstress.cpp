// vantrel-gen under stress: two writers at once on one file, and memory limits.
//
// Races: pairs of writers started together on a plain and on a hard-linked target (the
// hard link makes both rewrite in place), vantrel-gen against vantrel-gen and against the
// window's writer (the same library with the window's options, in this process). Each
// pair must end with one complete text and both writers reporting success. About 15 s
// (a third of the pairs in the sanitizer build, about 35 s there).
//
// Memory: under `ulimit -v` limits from where the program just loads to where it just
// works, every run either writes the whole file or says "out of memory" once with exit 1
// and leaves the earlier file as it was; never an abort and never a refused argument.

#include "tests/cli/genprocess.h"
#include "tests/filefixture.h"
#include "files/filewriter.h"

#include <QDir>
#include <QHash>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

namespace {

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QProcess *startGenerator(const QStringList &args)
{
    auto *p = new QProcess;
    p->start(QStringLiteral(VANTREL_GEN), args);
    return p;
}

bool endedWell(QProcess *p)
{
    const bool well = p->waitForFinished(30000) && p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0;
    if (!well)
        qWarning("vantrel-gen: %s", p->readAllStandardError().constData());
    delete p;
    return well;
}

} // namespace

class TestGenStress : public QObject {
    Q_OBJECT

private slots:
    void racingWritersLeaveOneText_data();
    void racingWritersLeaveOneText();
    void memoryLimits_data();
    void memoryLimits();
};

void TestGenStress::racingWritersLeaveOneText_data()
{
    QTest::addColumn<bool>("hardLinked");
    QTest::addColumn<bool>("window"); // the second writer is the window's, in this process
    QTest::addColumn<int>("pairs");
    QTest::newRow("plain target, two vantrel-gen") << false << false << 150;
    QTest::newRow("hard-linked target, two vantrel-gen") << true << false << 150;
    QTest::newRow("plain target, the window's writer and vantrel-gen") << false << true << 60;
    QTest::newRow("hard-linked target, the window's writer and vantrel-gen") << true << true << 60;
}

void TestGenStress::racingWritersLeaveOneText()
{
    QFETCH(bool, hardLinked);
    QFETCH(bool, window);
    QFETCH(int, pairs);
#if defined(__SANITIZE_ADDRESS__)
    pairs /= 3; // each sanitized run takes several times as long
#endif
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("table.lst"));
    const QString second = dir.filePath(QStringLiteral("table.bak"));
    // A long listing and a shorter CSV: the in-place rewrite both grows and cuts the file.
    const QStringList listing{QStringLiteral("--samples"), QStringLiteral("32767"), QStringLiteral("-o"), target};
    const QStringList csv{QStringLiteral("--csv"), QStringLiteral("--samples"), QStringLiteral("9001"),
                          QStringLiteral("-o"), target};
    QVERIFY(endedWell(startGenerator(listing)));
    const QByteArray listingBytes = fixture::fileBytes(target);
    QVERIFY(endedWell(startGenerator(csv)));
    const QByteArray csvBytes = fixture::fileBytes(target);
    const QString windowText(400 * 1024, u'7');
    const QByteArray windowBytes = windowText.toLatin1() + "\r\n";
    QVERIFY(listingBytes.size() > 1000000 && csvBytes.size() > 100000 && csvBytes != listingBytes);
    if (hardLinked)
        QCOMPARE(::link(QFile::encodeName(target).constData(), QFile::encodeName(second).constData()), 0);
    const QStringList names = entries(dir.path());

    int endedAsFirst = 0, endedAsSecond = 0;
    for (int pair = 0; pair < pairs; ++pair) {
        const bool listingFirst = pair % 2 == 0;
        QProcess *a = startGenerator(listingFirst ? listing : csv);
        bool bWell = false;
        if (window) {
            // The window's writer writes again and again while vantrel-gen runs, so that
            // the two overlap; the last of its writes may end before or after vantrel-gen's.
            std::atomic<bool> cancel{false}, stop{false};
            std::atomic<qint64> progress{0};
            std::thread other([&] {
                bWell = true;
                do {
                    const auto written = vantrel::WriteOutputFile(
                        target, windowText,
                        vantrel::WriteOptions{.stallLimitMs = 5000, .cancel = &cancel, .progress = &progress});
                    bWell = bWell && written.ok();
                } while (!stop);
            });
            const bool aWell = endedWell(a);
            stop = true;
            other.join();
            a = nullptr;
            QVERIFY2(aWell, qPrintable(QStringLiteral("pair %1").arg(pair)));
        } else {
            bWell = endedWell(startGenerator(listingFirst ? csv : listing));
        }
        if (a)
            QVERIFY2(endedWell(a), qPrintable(QStringLiteral("pair %1").arg(pair)));
        QVERIFY2(bWell, qPrintable(QStringLiteral("pair %1").arg(pair)));
        const QByteArray after = fixture::fileBytes(target);
        const QByteArray expectedA = listingFirst ? listingBytes : csvBytes;
        const QByteArray expectedB = window ? windowBytes : listingFirst ? csvBytes : listingBytes;
        QVERIFY2(after == expectedA || after == expectedB,
                 qPrintable(QStringLiteral("pair %1: a mixture of %2 bytes").arg(pair).arg(after.size())));
        (after == expectedA ? endedAsFirst : endedAsSecond) += 1;
        if (hardLinked)
            QVERIFY(fixture::fileBytes(second) == after);
        QCOMPARE(entries(dir.path()), names);
    }
    qInfo("%d pairs ended with the first writer's text, %d with the second's", endedAsFirst, endedAsSecond);
}

void TestGenStress::memoryLimits_data()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the address sanitizer reserves more address space than any limit here");
#endif
    QTest::addColumn<int>("limitKb");
    QTest::addColumn<QStringList>("args"); // "FILE": the target
    const QList<QStringList> modes = {
        {QStringLiteral("--samples"), QStringLiteral("32767"), QStringLiteral("-o"), QStringLiteral("FILE")},
        {QStringLiteral("--asm"), QStringLiteral("-o"), QStringLiteral("FILE")},
        {QStringLiteral("--sweep"), QStringLiteral("3:9001")},
        {QStringLiteral("--c"), QStringLiteral("--samples"), QStringLiteral("32767"), QStringLiteral("-o"),
         QStringLiteral("FILE")},
    };
    for (int limit = 50300; limit <= 60000; limit += limit < 51500 ? 50 : 1000)
        for (const QStringList &mode : modes)
            QTest::addRow("%d KB, %s", limit, qPrintable(mode.first())) << limit << mode;
    // The largest sweep runs on every processor: from where its first allocations fail to
    // where each of its threads has room, and beyond.
    const QStringList fullSweep{QStringLiteral("--sweep"), QStringLiteral("3:32767")};
    for (int limit = 56000; limit <= 200000; limit += 2000)
        QTest::addRow("%d KB, --sweep 3:32767", limit) << limit << fullSweep;
}

void TestGenStress::memoryLimits()
{
    QFETCH(int, limitKb);
    QFETCH(QStringList, args);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("out.txt"));
    const QByteArray earlier = "the earlier file\r\n";
    QVERIFY(fixture::writeBytes(target, earlier));
    args.replaceInStrings(QStringLiteral("FILE"), target);

    fixture::RunOptions options;
    options.inChild = [limitKb] {
        const rlimit limit{rlim_t(limitKb) * 1024, rlim_t(limitKb) * 1024};
        ::setrlimit(RLIMIT_AS, &limit);
    };
    const fixture::Outcome limited = fixture::runGenerator(args, options);
    // 127 is the dynamic loader's: it failed to map a library or, a little higher, to make
    // room for its own tables ("out of memory" without the program's name), before any of
    // the program ran. Where that happens moves with the size of the program's segments.
    if (limited.exitCode == 127
        && (limited.err.contains("error while loading shared libraries") || !limited.err.startsWith("vantrel-gen")))
        QSKIP("the program's libraries do not load under this limit");
    const QByteArray err = limited.err;
    QVERIFY2(limited.exitCode == 0 || limited.exitCode == 1,
             qPrintable(QStringLiteral("exit %1: %2").arg(limited.exitCode).arg(QString::fromUtf8(err))));
    const bool toFile = args.contains(target);
    if (limited.exitCode == 1) {
        // Only a library that runs out before the program starts words it its own way.
        QVERIFY2(err.endsWith("out of memory\n") || err.contains("libgomp: Out of memory"), err.constData());
        // Said once, however many threads ran out.
        if (err.startsWith("vantrel-gen"))
            QCOMPARE(err, QByteArray("vantrel-gen: out of memory\n"));
        QCOMPARE(fixture::fileBytes(target), earlier);
    } else {
        // What the same arguments give without a limit, made once.
        static QHash<QString, QByteArray> unlimited;
        QStringList freeArgs = args;
        freeArgs.replaceInStrings(target, QStringLiteral("FILE"));
        const QString key = freeArgs.join(u' ');
        if (!unlimited.contains(key)) {
            const QString free = dir.filePath(QStringLiteral("free.txt"));
            freeArgs.replaceInStrings(QStringLiteral("FILE"), free);
            const fixture::Outcome run = fixture::runGenerator(freeArgs);
            QCOMPARE(run.exitCode, 0);
            unlimited.insert(key, toFile ? fixture::fileBytes(free) : run.out);
        }
        QVERIFY((toFile ? fixture::fileBytes(target) : limited.out) == unlimited.value(key));
    }
}

QTEST_GUILESS_MAIN(TestGenStress)
#include "tst_genstress.moc"
