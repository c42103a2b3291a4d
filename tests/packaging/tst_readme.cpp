// Runs the vantrel-gen commands that README.md shows, as a reader would paste them into
// a shell, so the README cannot drift away from what the generator accepts.
#include "tests/filefixture.h"

#include <QtTest>

namespace {

// Command lines inside fenced code blocks whose program is vantrel-gen. A line that holds
// a usage synopsis ([optional] parts, alternatives with |, <placeholders>) is no command.
QStringList readmeGeneratorCommands(const QString &readme = QStringLiteral("README.md"))
{
    QFile f(QString(SOURCE_ROOT) + '/' + readme);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList commands;
    bool inBlock = false;
    bool inMakefile = false; // its recipes are make's, not the shell's (readmeMakefile)
    for (QString line : QString::fromUtf8(f.readAll()).split('\n')) {
        if (line.trimmed().startsWith("```")) {
            inBlock = !inBlock;
            inMakefile = inBlock && line.trimmed() == "```make";
            continue;
        }
        if (!inBlock || inMakefile)
            continue;
        line = line.trimmed();
        if (line.startsWith("$ "))
            line = line.mid(2).trimmed();
        const QString program = line.section(' ', 0, 0);
        if (QFileInfo(program).fileName() != "vantrel-gen")
            continue;
        if (line.contains('[') || line.contains('|') || line.contains('<'))
            continue;
        commands << line;
    }
    return commands;
}

// The README's Makefile example, as a reader copies it.
QByteArray readmeMakefile()
{
    QFile f(QString(SOURCE_ROOT) + "/README.md");
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QByteArray text = f.readAll();
    const qsizetype start = text.indexOf("```make\n");
    if (start < 0)
        return {};
    const qsizetype end = text.indexOf("```", start + 8);
    return text.mid(start + 8, end - start - 8);
}

struct Made {
    int exitCode = -1;
    QByteArray out;
};

Made runMake(const QString &dir, const QStringList &args = {})
{
    QProcess make;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PATH", QFileInfo(VANTREL_GEN_PATH).absolutePath() + ':' + env.value("PATH"));
    make.setProcessEnvironment(env);
    make.setWorkingDirectory(dir);
    make.setProcessChannelMode(QProcess::MergedChannels);
    make.start("make", args);
    Made m;
    if (make.waitForFinished(60000) && make.exitStatus() == QProcess::NormalExit)
        m.exitCode = make.exitCode();
    m.out = make.readAll();
    return m;
}

QByteArray generated(const QStringList &args)
{
    QProcess gen;
    gen.start(VANTREL_GEN_PATH, args);
    gen.waitForFinished(30000);
    return gen.readAllStandardOutput();
}

// The file a command writes with -o, or empty.
QString outputFileOf(const QString &command)
{
    const QStringList args = QProcess::splitCommand(command);
    const qsizetype o = args.indexOf("-o");
    return o >= 0 && o + 1 < args.size() ? args.at(o + 1) : QString();
}

} // namespace

class TestReadme : public QObject {
    Q_OBJECT

private slots:
    void showsAnExampleWritingAnIncFile();
    void commandsRun_data();
    void commandsRun();
    void imagesExist();
    void linkedFilesExist_data();
    void linkedFilesExist();
    void makefileRemakesOnParameterChange();
};

void TestReadme::showsAnExampleWritingAnIncFile()
{
    const QStringList commands = readmeGeneratorCommands();
    QVERIFY2(!commands.isEmpty(), "README.md shows no vantrel-gen command in a code block");
    bool writesInc = false;
    for (const QString &c : commands)
        writesInc = writesInc || outputFileOf(c).endsWith(".INC", Qt::CaseInsensitive);
    QVERIFY2(writesInc, qPrintable("no README command writes an .INC file: " + commands.join(" / ")));
}

void TestReadme::commandsRun_data()
{
    QTest::addColumn<QString>("command");
    const QStringList commands = readmeGeneratorCommands();
    if (commands.isEmpty()) // showsAnExampleWritingAnIncFile fails for this
        QSKIP("README.md shows no vantrel-gen command");
    for (const QString &c : commands)
        QTest::newRow(qPrintable(c)) << c;
    // The Chinese README shows some of them too.
    for (const QString &c : readmeGeneratorCommands(QStringLiteral("README.zh_CN.md")))
        QTest::newRow(qPrintable("README.zh_CN.md: " + c)) << c;
}

void TestReadme::commandsRun()
{
    QFETCH(QString, command);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    // Through a shell, with the built generator first on the PATH, exactly as written.
    QProcess shell;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PATH", QFileInfo(VANTREL_GEN_PATH).absolutePath() + ':' + env.value("PATH"));
    shell.setProcessEnvironment(env);
    shell.setWorkingDirectory(dir.path());
    // The README may name the program by its place in the build tree; the built one runs.
    shell.start("/bin/sh", {"-c", "vantrel-gen " + command.section(' ', 1)});
    QVERIFY(shell.waitForFinished(30000));
    const QByteArray out = shell.readAllStandardOutput();
    const QByteArray err = shell.readAllStandardError();
    QVERIFY2(shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0, err.constData());
    QVERIFY2(err.isEmpty(), err.constData());

    const QString file = outputFileOf(command);
    if (file.isEmpty()) {
        QVERIFY2(!out.isEmpty(), "the command printed nothing");
        return;
    }
    // With -o the text goes to the file, never to the terminal; the file, like every text
    // the program saves, ends with CR LF.
    QVERIFY2(out.isEmpty(), out.constData());
    QFile written(QDir(dir.path()).filePath(file));
    QVERIFY2(written.open(QIODevice::ReadOnly), qPrintable(file + " was not written"));
    const QByteArray bytes = written.readAll();
    QVERIFY(bytes.size() > 2);
    QVERIFY(bytes.endsWith("\r\n"));
}

// A picture the README shows must be in the tree, as a real PNG, not a broken link.
void TestReadme::imagesExist()
{
    QFile f(QString(SOURCE_ROOT) + "/README.md");
    QVERIFY(f.open(QIODevice::ReadOnly));
    static const QRegularExpression image(R"(!\[[^\]]*\]\(([^)\s]+)\))");
    const QString text = QString::fromUtf8(f.readAll());
    int images = 0;
    for (const QRegularExpressionMatch &m : image.globalMatch(text)) {
        ++images;
        QFile picture(QString(SOURCE_ROOT) + '/' + m.captured(1));
        QVERIFY2(picture.open(QIODevice::ReadOnly), qPrintable(m.captured(1) + " is missing"));
        QVERIFY2(picture.read(8) == QByteArray("\x89PNG\r\n\x1a\n", 8), qPrintable(m.captured(1) + " is no PNG"));
    }
    QVERIFY2(images > 0, "README.md shows no picture of the window");
}

void TestReadme::linkedFilesExist_data()
{
    QTest::addColumn<QString>("readme");
    QTest::addColumn<QString>("mustLink"); // a file it must link to
    QTest::newRow("README.md") << "README.md"
                               << "README.zh_CN.md";
    QTest::newRow("README.zh_CN.md") << "README.zh_CN.md"
                                     << "README.md";
}

// Links to files of the tree (the other language's README, the licence) lead somewhere.
void TestReadme::linkedFilesExist()
{
    QFETCH(QString, readme);
    QFETCH(QString, mustLink);
    QFile f(QString(SOURCE_ROOT) + '/' + readme);
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(readme + " is missing"));
    static const QRegularExpression link(R"((?<!!)\[[^\]]*\]\(([^)\s:]+)\))");
    QStringList linked;
    for (const QRegularExpressionMatch &m : link.globalMatch(QString::fromUtf8(f.readAll()))) {
        linked << m.captured(1);
        QVERIFY2(QFileInfo::exists(QString(SOURCE_ROOT) + '/' + m.captured(1)),
                 qPrintable(m.captured(1) + " is missing"));
    }
    QVERIFY2(linked.contains(mustLink), qPrintable(readme + " does not link to " + mustLink));
    QVERIFY2(linked.contains(QStringLiteral("LICENSE")), qPrintable(readme + " does not link to LICENSE"));
}

// The README's Makefile run by make as a firmware build runs it: the first run makes both
// files, a second finds nothing to do, and other parameters on the command line make
// them again.
void TestReadme::makefileRemakesOnParameterChange()
{
    const QByteArray makefile = readmeMakefile();
    QVERIFY2(!makefile.isEmpty(), "README.md shows no ```make block");
    QVERIFY2(makefile.contains("\n\tvantrel-gen --c-header "), "the Makefile has no recipe that makes a C header");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath("Makefile"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(makefile);
    file.close();

    const Made first = runMake(dir.path());
    QVERIFY2(first.exitCode == 0, first.out.constData());
    const QStringList tableArgs{"--atr", "0xF00", "--dcr", "0xFFF", "--samples", "41"};
    QCOMPARE(fixture::fileBytes(dir.filePath("sine_table.h")),
             generated(QStringList{"--c", "--name", "sine_table"} + tableArgs) + "\r\n");
    QCOMPARE(fixture::fileBytes(dir.filePath("TABLE.INC")), generated(QStringList{"--asm"} + tableArgs) + "\r\n");

    const Made again = runMake(dir.path());
    QVERIFY2(again.exitCode == 0, again.out.constData());
    QVERIFY2(!again.out.contains("vantrel-gen"), again.out.constData());

    const Made changed = runMake(dir.path(), {"TABLE_ARGS=--atr 0xE00 --samples 61"});
    QVERIFY2(changed.exitCode == 0, changed.out.constData());
    QCOMPARE(fixture::fileBytes(dir.filePath("sine_table.h")),
             generated({"--c", "--name", "sine_table", "--atr", "3584", "--samples", "61"}) + "\r\n");
    QCOMPARE(fixture::fileBytes(dir.filePath("TABLE.INC")),
             generated({"--asm", "--atr", "3584", "--samples", "61"}) + "\r\n");
}

QTEST_GUILESS_MAIN(TestReadme)
#include "tst_readme.moc"
