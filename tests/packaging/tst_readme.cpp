// Runs the vantrel-gen commands that README.md shows, as a reader would paste them into
// a shell, so the README cannot drift away from what the generator accepts.
#include <QtTest>

namespace {

// Command lines inside fenced code blocks whose program is vantrel-gen. A line that holds
// a usage synopsis ([optional] parts, alternatives with |, <placeholders>) is no command.
QStringList readmeGeneratorCommands()
{
    QFile f(QString(SOURCE_ROOT) + "/README.md");
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList commands;
    bool inBlock = false;
    for (QString line : QString::fromUtf8(f.readAll()).split('\n')) {
        if (line.trimmed().startsWith("```")) {
            inBlock = !inBlock;
            continue;
        }
        if (!inBlock)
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

// The file a command writes with -o, or empty.
QString outputFileOf(const QString &command)
{
    const QStringList args = QProcess::splitCommand(command);
    const qsizetype o = args.indexOf("-o");
    return o >= 0 && o + 1 < args.size() ? args.at(o + 1) : QString();
}

} // namespace

class TestReadme : public QObject
{
    Q_OBJECT

private slots:
    void showsAnExampleWritingAnIncFile();
    void commandsRun_data();
    void commandsRun();
    void imagesExist();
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

QTEST_GUILESS_MAIN(TestReadme)
#include "tst_readme.moc"
