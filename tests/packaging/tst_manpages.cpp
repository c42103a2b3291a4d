// The manual pages and the bash completion as users meet them: man and groff find nothing
// to warn about, and the options they list are the ones vantrel-gen --help lists.

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run run(const QString &program, const QStringList &args, const QString &workDir = QString())
{
    QProcess p;
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.start(program, args);
    Run r;
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

QString page(const char *name)
{
    return QStringLiteral(SOURCE_ROOT "/docs/man/") + QLatin1String(name);
}

// Qt shows a one-letter option with one dash and takes it with two as well (-c, --c).
QString normalised(const QString &option)
{
    return option.size() == 3 && option.startsWith(QLatin1String("--")) ? option.mid(1) : option;
}

// The options --help lists: "  -o, --output <FILE>  Save ..." gives -o and --output.
QSet<QString> helpOptions()
{
    const Run help = run(QStringLiteral(VANTREL_GEN), {QStringLiteral("--help")});
    QSet<QString> options;
    static const QRegularExpression entry(QStringLiteral("^  (-[^\\s,]+)(?:, (-[^\\s,]+))?"));
    for (const QString &line : QString::fromUtf8(help.out).split(u'\n')) {
        const auto m = entry.match(line);
        if (!m.hasMatch())
            continue;
        for (int i = 1; i <= 2; ++i)
            if (!m.captured(i).isEmpty())
                options << normalised(m.captured(i));
    }
    return options;
}

} // namespace

class TestManPages : public QObject {
    Q_OBJECT

private slots:
    void noFormattingWarnings_data();
    void noFormattingWarnings();
    void chinesePageSetsNoSpaceBetweenHanSentences();
    void generatorPageListsTheHelpOptions();
    void generatorPageHasExitCodesAndMakefileRule();
    void completionOffersTheHelpOptions();
    void completionOffersFilesAfterOutput_data();
    void completionOffersFilesAfterOutput();
};

void TestManPages::noFormattingWarnings_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("input"); // how groff reads the page
    QTest::newRow("vantrel-gen.1") << page("vantrel-gen.1") << QStringList{};
    QTest::newRow("vantrel.1") << page("vantrel.1") << QStringList{};
    // The Chinese page is UTF-8 (preconv, -k) and set for a terminal, as man sets it in a
    // UTF-8 locale; the PostScript device has no Han glyphs.
    QTest::newRow("zh_CN/vantrel.1") << page("zh_CN/vantrel.1") << QStringList{"-k", "-Tutf8"};
}

void TestManPages::noFormattingWarnings()
{
    QFETCH(QString, path);
    QFETCH(QStringList, input);
    const Run groff = run(QStringLiteral("groff"), input + QStringList{"-z", "-wall", "-man", path});
    QCOMPARE(groff.exitCode, 0);
    QCOMPARE(groff.err, QByteArray());
    if (QStandardPaths::findExecutable(QStringLiteral("man")).isEmpty())
        return; // groff above is the check; man only adds its own preprocessors
    // In a UTF-8 locale, where man sets a page for a UTF-8 terminal.
    const Run man = run(QStringLiteral("env"), {"LC_ALL=C.UTF-8", "man", "--warnings", "-E", "UTF-8", "-l", path});
    QCOMPARE(man.exitCode, 0);
    QCOMPARE(man.err, QByteArray());
    QVERIFY(man.out.size() > 200);
}

// Chinese is written without spaces: where a sentence ends on one source line and the next
// goes on in the next, groff must not set a blank between them (as it does for English).
void TestManPages::chinesePageSetsNoSpaceBetweenHanSentences()
{
    const Run groff = run(QStringLiteral("groff"), {"-k", "-Tutf8", "-man", "-P-cbou", page("zh_CN/vantrel.1")});
    QCOMPARE(groff.exitCode, 0);
    const QString text = QString::fromUtf8(groff.out);
    QVERIFY(text.size() > 200);
    // A Chinese full stop, semicolon, colon, comma or closing bracket, a blank, then Han text.
    static const QRegularExpression blank(QStringLiteral("[\\x{3002}\\x{FF1B}\\x{FF1A}\\x{FF0C}\\x{FF09}] +\\p{Han}"));
    const auto found = blank.match(text);
    QVERIFY2(!found.hasMatch(), qPrintable(found.captured()));
}

// Every option of the OPTIONS section (".TP" then the option line) against --help.
void TestManPages::generatorPageListsTheHelpOptions()
{
    QFile file(page("vantrel-gen.1"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    QSet<QString> documented;
    bool inOptions = false;
    static const QRegularExpression option(QStringLiteral("(?:^|[\\s\"])(--?[a-z][a-z-]*)"));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith(QLatin1String(".SH")))
            inOptions = lines[i] == QLatin1String(".SH OPTIONS");
        if (!inOptions || lines[i] != QLatin1String(".TP") || i + 1 >= lines.size())
            continue;
        QString entry = lines[i + 1];
        entry.replace(QLatin1String("\\-"), QLatin1String("-"));
        entry.remove(QRegularExpression(QStringLiteral("\\\\f[IRB]")));
        for (const auto &m : option.globalMatch(entry))
            documented << normalised(m.captured(1));
    }
    const QSet<QString> help = helpOptions();
    QVERIFY(help.size() >= 20);
    QStringList missing(help.begin(), help.end());
    QStringList extra(documented.begin(), documented.end());
    missing.removeIf([&](const QString &o) { return documented.contains(o); });
    extra.removeIf([&](const QString &o) { return help.contains(o); });
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not in the page: ") + missing.join(u' ')));
    QVERIFY2(extra.isEmpty(), qPrintable(QStringLiteral("not in --help: ") + extra.join(u' ')));
}

void TestManPages::generatorPageHasExitCodesAndMakefileRule()
{
    const Run man = run(QStringLiteral("groff"), {"-man", "-Tutf8", "-P-cbou", page("vantrel-gen.1")});
    QCOMPARE(man.exitCode, 0);
    const QString text = QString::fromUtf8(man.out);
    const QString exitStatus = text.section(QStringLiteral("EXIT STATUS"), 1).section(QStringLiteral("EXAMPLES"), 0, 0);
    for (const char *code : {"0", "1", "2"})
        QVERIFY2(exitStatus.contains(QRegularExpression(QStringLiteral("\\n\\s+%1\\s+\\S").arg(QLatin1String(code)))),
                 code);
    QVERIFY(text.contains(QStringLiteral("sine_table.h: sine_table.args")));
    QVERIFY(text.contains(QStringLiteral("vantrel-gen --c-header --name sine_table $(TABLE_ARGS) -o $@")));
}

// The completion asked with "--" offers exactly what --help lists.
void TestManPages::completionOffersTheHelpOptions()
{
    const Run bash = run(QStringLiteral("bash"),
                         {"-c",
                          "source \"$0\"; COMP_WORDS=(vantrel-gen --); COMP_CWORD=1; _vantrel_gen; "
                          "printf '%s\\n' \"${COMPREPLY[@]}\"",
                          QStringLiteral(COMPLETION)});
    QCOMPARE(bash.err, QByteArray());
    QCOMPARE(bash.exitCode, 0);
    QSet<QString> offered;
    for (const QString &word : QString::fromUtf8(bash.out).split(u'\n', Qt::SkipEmptyParts))
        offered << normalised(word);
    QSet<QString> help = helpOptions();
    // Asked with "--", the completion leaves out the one-dash spellings.
    for (const QString &o : QSet<QString>(help))
        if (!o.startsWith(QLatin1String("--")) && !offered.contains(o))
            help.remove(o);
    QCOMPARE(QStringList(offered.begin(), offered.end()).size(), help.size());
    QCOMPARE(offered, help);
}

void TestManPages::completionOffersFilesAfterOutput_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("offered");
    QTest::newRow("-o T") << "-o"
                          << "T" << QStringList{"TABLE.INC", "T*.INC"};
    QTest::newRow("--output with a blank in the name") << "--output"
                                                       << "my" << QStringList{"my table.h"};
    QTest::newRow("-o nothing typed") << "-o"
                                      << "" << QStringList{"TABLE.INC", "my table.h", "T*.INC"};
    QTest::newRow("-o a star in the name") << "-o"
                                           << "T*" << QStringList{"T*.INC"};
}

void TestManPages::completionOffersFilesAfterOutput()
{
    QFETCH(QString, option);
    QFETCH(QString, typed);
    QFETCH(QStringList, offered);
    QTemporaryDir dir;
    // "T*.INC" is a name as it stands; as a pattern it would also match TABLE.INC.
    for (const char *name : {"TABLE.INC", "my table.h", "T*.INC"}) {
        QFile f(dir.filePath(QLatin1String(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const Run bash = run(QStringLiteral("bash"),
                         {"-c",
                          "source \"$0\"; COMP_WORDS=(vantrel-gen --asm \"$1\" \"$2\"); COMP_CWORD=3; "
                          "_vantrel_gen; printf '%s\\n' \"${COMPREPLY[@]}\"",
                          QStringLiteral(COMPLETION), option, typed},
                         dir.path());
    QCOMPARE(bash.err, QByteArray());
    QStringList got = QString::fromUtf8(bash.out).split(u'\n', Qt::SkipEmptyParts);
    got.sort();
    offered.sort();
    QCOMPARE(got, offered);
}

QTEST_GUILESS_MAIN(TestManPages)
#include "tst_manpages.moc"
