// Builds the Debian package from this build tree exactly as scripts/package does (cpack),
// or takes the one VANTREL_DEB names, unpacks it into a scratch root and checks it as the
// menu and a user would meet it: files where the desktop looks for them, the declared
// dependencies, the version, and programs that work from their installed place.
#include "tests/filefixture.h"

#include <QXmlStreamReader>
#include <QtTest>

namespace {

// The exit code stays -1 unless the program ended normally, so a test that compares it with 0 also
// fails after a failed start, a timeout or a crash. For the first two, err holds the reason
// instead of the program's own output.
struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Blocks until the program ends or timeoutMs has passed. With an empty workDir the program
// inherits the test's own working directory.
Run run(const QString &program, const QStringList &args, const QString &workDir = {}, int timeoutMs = 120000)
{
    QProcess p;
    p.setProgram(program);
    // The arguments go to the program without a shell, so blanks, '$' or '*' in a path need no
    // quoting.
    p.setArguments(args);
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    // The window program answers --version before it needs a screen, but it must not
    // depend on one being there.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start();
    Run r;
    // Waiting for the start separately lets a missing program report its own error text rather
    // than "timed out".
    if (!p.waitForStarted(10000)) {
        r.err = p.errorString().toUtf8();
        return r;
    }
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        // The second wait lets the killed process end before p is destroyed. Whatever it had
        // printed is dropped.
        p.waitForFinished();
        r.err = "timed out";
        return r;
    }
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    // After a crash the output is kept, but the exit code a crashed process reports means nothing
    // and is replaced by -1.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

} // namespace

// Qt Test runs initTestCase() first, and a failure or skip there keeps the other tests from
// running, so they can rely on m_deb and m_root. They share one unpacked tree and must leave it as
// it is: nothingElseInstalled() lists every file in it, and a file left there by another test
// would count as packaged.
class TestPackage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void packageFileName();
    void installedFiles_data();
    void installedFiles();
    void nothingElseInstalled();
    void installedFilesAreTheSources_data();
    void installedFilesAreTheSources();
    void manualPagesAreTheSources_data();
    void manualPagesAreTheSources();
    void licenceIsExpat();
    void manualPageInTheReadersLanguage_data();
    void manualPageInTheReadersLanguage();
    void controlFields_data();
    void controlFields();
    void declaredDependencies_data();
    void declaredDependencies();
    void dependenciesCoverWhatTheProgramsLink();
    void aptCanInstallIt();
    void noBuildTreePathInPrograms_data();
    void noBuildTreePathInPrograms();
    void noLibraryFromTheWorkingDirectory_data();
    void noLibraryFromTheWorkingDirectory();
    void installedGeneratorPrintsStartupListing();
    void versionFlag_data();
    void versionFlag();
    void readmeInstallsThisPackage();
    void changelogNamesThisVersion();
    void metainfoPassesAppstreamcli();
    void metainfo_data();
    void metainfo();
    void lintianFindsNoFault();

private:
    // Holds the built package in "out" and the unpacked tree in "root", and serves as a working
    // directory outside the source and build trees. It is deleted together with the test object.
    QTemporaryDir m_work;
    // The package under test, either built here or named by VANTREL_DEB. The path may be relative
    // in the second case.
    QString m_deb;
    QString m_root;
};

void TestPackage::initTestCase()
{
    if (QStandardPaths::findExecutable("dpkg-deb").isEmpty())
        QSKIP("dpkg-deb is not installed: no Debian package can be built or opened here");
    QVERIFY(m_work.isValid());

    // VANTREL_DEB names a package made elsewhere (scripts/package) to be checked instead.
    m_deb = qEnvironmentVariable("VANTREL_DEB");
    // An unset variable and an empty one both lead to a fresh build.
    if (m_deb.isEmpty()) {
        const QString out = m_work.filePath("out");
        // -B sends the package to the scratch folder, so an older .deb in the build tree cannot be
        // picked up by mistake. The build gets 300 seconds in place of the usual 120.
        const Run cpack = run(CPACK_COMMAND, {"--config", CPACK_CONFIG, "-G", "DEB", "-B", out}, m_work.path(), 300000);
        QVERIFY2(cpack.exitCode == 0, (cpack.out + cpack.err).constData());

        const QStringList debs = QDir(out).entryList({"*.deb"}, QDir::Files);
        // With several packages, first() would check one and leave the others unnoticed; with
        // none, it would have nothing to return.
        QVERIFY2(debs.size() == 1, qPrintable("expected one package, found: " + debs.join(' ')));
        m_deb = QDir(out).filePath(debs.first());
    }
    QVERIFY2(QFileInfo(m_deb).isFile(), qPrintable(m_deb + " is no file"));

    m_root = m_work.filePath("root");
    // -x unpacks just the file tree: it installs nothing and runs no maintainer scripts. The
    // control fields are not part of that tree, so later tests read them from m_deb with -f.
    const Run x = run("dpkg-deb", {"-x", m_deb, m_root});
    QVERIFY2(x.exitCode == 0, x.err.constData());
}

void TestPackage::packageFileName()
{
    // The architecture comes from dpkg on this machine. Where it prints amd64, the expected name
    // is "vantrel_", the project version and "_amd64.deb".
    const Run arch = run("dpkg", {"--print-architecture"});
    QCOMPARE(arch.exitCode, 0);
    QCOMPARE(QFileInfo(m_deb).fileName(),
             QString("vantrel_%1_%2.deb").arg(PROJECT_VERSION_TEXT, QString::fromUtf8(arch.out.trimmed())));
}

void TestPackage::installedFiles_data()
{
    QTest::addColumn<QString>("path");
    // Checked in both directions: a program without its execute permission fails, and so does a
    // data file that has one.
    QTest::addColumn<bool>("executable");
    QTest::newRow("window program on the PATH") << "usr/bin/vantrel" << true;
    QTest::newRow("generator on the PATH") << "usr/bin/vantrel-gen" << true;
    QTest::newRow("menu entry") << "usr/share/applications/org.example.vantrel.desktop" << false;
    QTest::newRow("scalable icon in hicolor") << "usr/share/icons/hicolor/scalable/apps/vantrel.svg" << false;
    QTest::newRow("window program's manual page") << "usr/share/man/man1/vantrel.1.gz" << false;
    QTest::newRow("generator's manual page") << "usr/share/man/man1/vantrel-gen.1.gz" << false;
    QTest::newRow("window program's Chinese manual page") << "usr/share/man/zh_CN/man1/vantrel.1.gz" << false;
    QTest::newRow("completion where bash-completion looks")
        << "usr/share/bash-completion/completions/vantrel-gen" << false;
    QTest::newRow("software centre metainfo") << "usr/share/metainfo/org.example.vantrel.metainfo.xml" << false;
    QTest::newRow("changelog, compressed") << "usr/share/doc/vantrel/changelog.gz" << false;
    QTest::newRow("copyright") << "usr/share/doc/vantrel/copyright" << false;
}

void TestPackage::installedFiles()
{
    QFETCH(QString, path);
    QFETCH(bool, executable);
    const QFileInfo info(QDir(m_root).filePath(path));
    QVERIFY2(info.isFile(), qPrintable(path + " is missing from the package"));
    QVERIFY(info.size() > 0);
    QCOMPARE(info.isExecutable(), executable);
}

// Libraries, headers or test programs that an install rule let slip in would only clutter
// the user's system.
void TestPackage::nothingElseInstalled()
{
    QStringList files;
    // QDir::Hidden is needed for dot files, which the iterator would otherwise pass over. Folders
    // are not listed, so an empty one goes unnoticed.
    QDirIterator it(m_root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(m_root).relativeFilePath(it.next());
    // The iterator promises no order, so the list is sorted before it is compared. The expected
    // list has to follow the same order by character code: "vantrel-gen.1.gz" comes before
    // "vantrel.1.gz" because '-' (0x2D) is lower than '.' (0x2E).
    files.sort();
    const QStringList expected = {"usr/bin/vantrel",
                                  "usr/bin/vantrel-gen",
                                  "usr/share/applications/org.example.vantrel.desktop",
                                  "usr/share/bash-completion/completions/vantrel-gen",
                                  "usr/share/doc/vantrel/changelog.gz",
                                  "usr/share/doc/vantrel/copyright",
                                  "usr/share/icons/hicolor/scalable/apps/vantrel.svg",
                                  "usr/share/man/man1/vantrel-gen.1.gz",
                                  "usr/share/man/man1/vantrel.1.gz",
                                  "usr/share/man/zh_CN/man1/vantrel.1.gz",
                                  "usr/share/metainfo/org.example.vantrel.metainfo.xml"};
    QCOMPARE(files, expected);
}

void TestPackage::installedFilesAreTheSources_data()
{
    // Rows for files that are installed unchanged, with the source path relative to SOURCE_ROOT.
    // The manual pages have their own table, since they must be unpacked before they can be
    // compared.
    QTest::addColumn<QString>("installed");
    QTest::addColumn<QString>("source");
    QTest::newRow("menu entry") << "usr/share/applications/org.example.vantrel.desktop"
                                << "packaging/org.example.vantrel.desktop";
    QTest::newRow("icon") << "usr/share/icons/hicolor/scalable/apps/vantrel.svg"
                          << "packaging/vantrel.svg";
    QTest::newRow("bash completion") << "usr/share/bash-completion/completions/vantrel-gen"
                                     << "packaging/vantrel-gen.bash-completion";
    QTest::newRow("metainfo") << "usr/share/metainfo/org.example.vantrel.metainfo.xml"
                              << "packaging/org.example.vantrel.metainfo.xml";
    QTest::newRow("copyright") << "usr/share/doc/vantrel/copyright"
                               << "packaging/copyright";
}

void TestPackage::manualPagesAreTheSources_data()
{
    QTest::addColumn<QString>("installed");
    QTest::addColumn<QString>("source");
    QTest::newRow("vantrel.1") << "usr/share/man/man1/vantrel.1.gz"
                               << "docs/man/vantrel.1";
    QTest::newRow("vantrel-gen.1") << "usr/share/man/man1/vantrel-gen.1.gz"
                                   << "docs/man/vantrel-gen.1";
    QTest::newRow("zh_CN/vantrel.1") << "usr/share/man/zh_CN/man1/vantrel.1.gz"
                                     << "docs/man/zh_CN/vantrel.1";
}

// Compressed as man-db reads them, and the page man shows from the package is the source's.
// One licence everywhere it is declared: the package's copyright file (machine-readable,
// the text in full, as Debian has no common copy of Expat), LICENSE, and the metainfo.
void TestPackage::licenceIsExpat()
{
    const QString copyright =
        QString::fromUtf8(fixture::fileBytes(QDir(m_root).filePath("usr/share/doc/vantrel/copyright")));
    QVERIFY(copyright.contains("\nFiles: *\nCopyright: 2026 Vantrel developers\nLicense: Expat\n"));
    const QString heading = QStringLiteral("\n\nLicense: Expat\n");
    const qsizetype paragraph = copyright.indexOf(heading);
    QVERIFY2(paragraph >= 0, "no stand-alone License: Expat paragraph");
    QStringList text;
    for (const QString &line : copyright.mid(paragraph + heading.size()).split('\n')) {
        if (!line.startsWith(' '))
            break;
        text << (line == " ." ? QString() : line.mid(1));
    }
    const QString licence = QString::fromUtf8(fixture::fileBytes(QString(SOURCE_ROOT) + "/LICENSE"));
    const qsizetype permission = licence.indexOf("Permission is hereby granted");
    QVERIFY(permission > 0);
    QVERIFY2(licence.left(permission).contains("Copyright (c) 2026 Vantrel developers"),
             qPrintable(licence.left(permission)));
    // LICENSE may end in a newline, which the joined lines do not have, so it is trimmed first.
    // The line breaks inside the text must agree.
    QCOMPARE(text.join('\n'), licence.mid(permission).trimmed());

    QFile metainfo(QDir(m_root).filePath("usr/share/metainfo/org.example.vantrel.metainfo.xml"));
    QVERIFY(metainfo.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&metainfo);
    QString project;
    // readNextStartElement() also returns false at a closing tag, so atEnd() keeps the loop going
    // to the elements that follow. The isStartElement() check passes over those stops. Malformed
    // XML makes atEnd() true and ends the loop.
    while (xml.readNextStartElement() || !xml.atEnd())
        if (xml.isStartElement() && xml.name() == QLatin1String("project_license"))
            project = xml.readElementText();
    QCOMPARE(project, QStringLiteral("MIT"));
}

void TestPackage::manualPageInTheReadersLanguage_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("page");
    QTest::newRow("Chinese") << "zh_CN.UTF-8"
                             << "usr/share/man/zh_CN/man1/vantrel.1.gz";
    QTest::newRow("English") << "C"
                             << "usr/share/man/man1/vantrel.1.gz";
}

// man looks for a page in the folder of the reader's language first (-L stands for a
// locale this machine may not have generated).
void TestPackage::manualPageInTheReadersLanguage()
{
    QFETCH(QString, locale);
    QFETCH(QString, page);
    if (QStandardPaths::findExecutable("man").isEmpty())
        QSKIP("man-db is not installed");
    const QString manPath = QDir(m_root).filePath("usr/share/man");
    // env sets MANPATH for this one call, so man searches the unpacked tree instead of the
    // system's pages. -w prints the path of the page it would show, not the page.
    const Run where = run("env", {"MANPATH=" + manPath, "man", "-L", locale, "-w", "vantrel"});
    QCOMPARE(where.exitCode, 0);
    // The exit code alone would not do: falling back to the English page for a Chinese reader also
    // succeeds, but prints another path.
    QCOMPARE(QString::fromUtf8(where.out.trimmed()), QDir(m_root).filePath(page));
}

void TestPackage::manualPagesAreTheSources()
{
    QFETCH(QString, installed);
    QFETCH(QString, source);
    // -c writes the text to standard output; without it gzip would replace the packed page in the
    // shared tree.
    const Run unpacked = run("gzip", {"-dc", QDir(m_root).filePath(installed)});
    QCOMPARE(unpacked.exitCode, 0);
    const QByteArray expected = fixture::fileBytes(QString(SOURCE_ROOT) + '/' + source);
    // Two empty results would compare equal, so the source has to have content before the
    // comparison means anything.
    QVERIFY(!expected.isEmpty());
    QCOMPARE(unpacked.out, expected);
}

void TestPackage::installedFilesAreTheSources()
{
    QFETCH(QString, installed);
    QFETCH(QString, source);
    const QByteArray expected = fixture::fileBytes(QString(SOURCE_ROOT) + '/' + source);
    // Guards against an empty source matching an empty installed file.
    QVERIFY(!expected.isEmpty());
    QCOMPARE(fixture::fileBytes(QDir(m_root).filePath(installed)), expected);
}

void TestPackage::controlFields_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    QTest::newRow("package name") << "Package"
                                  << "vantrel";
    // The expected version is taken from the build, so a new release needs no change in this row.
    QTest::newRow("version from the project") << "Version" << PROJECT_VERSION_TEXT;
    QTest::newRow("section") << "Section"
                             << "electronics";
    QTest::newRow("priority") << "Priority"
                              << "optional";
    QTest::newRow("maintainer, name and address") << "Maintainer"
                                                  << "Vantrel developers <vantrel@example.org>";
    QTest::newRow("Wayland plug-in recommended") << "Recommends"
                                                 << "qt6-wayland";
}

void TestPackage::controlFields()
{
    QFETCH(QString, field);
    QFETCH(QString, expected);
    // Given a single field name, -f prints the value without the name in front, so the output can
    // be compared as it is once the newline is trimmed.
    const Run f = run("dpkg-deb", {"-f", m_deb, field});
    QCOMPARE(f.exitCode, 0);
    QCOMPARE(QString::fromUtf8(f.out.trimmed()), expected);
}

void TestPackage::declaredDependencies_data()
{
    // Package names alone; dependenciesCoverWhatTheProgramsLink() deals with the versions. Fonts,
    // translations and plug-ins need their rows here because a program does not link to them, so
    // dpkg-shlibdeps cannot report them.
    QTest::addColumn<QString>("package");
    QTest::newRow("Qt Widgets runtime") << "libqt6widgets6";
    QTest::newRow("Qt Gui with the X11 platform plug-in") << "libqt6gui6";
    QTest::newRow("Qt Core") << "libqt6core6";
    QTest::newRow("SVG plug-in for the icon") << "libqt6svg6";
    QTest::newRow("Song face for the Chinese captions") << "fonts-arphic-uming";
    QTest::newRow("Latin face of the large-font boxes") << "fonts-dejavu-core";
    QTest::newRow("Qt's Chinese dialogs and buttons") << "qt6-translations-l10n";
    QTest::newRow("C library") << "libc6";
    QTest::newRow("C++ library") << "libstdc++6";
    QTest::newRow("GCC support library") << "libgcc-s1";
}

void TestPackage::declaredDependencies()
{
    QFETCH(QString, package);
    const Run f = run("dpkg-deb", {"-f", m_deb, "Depends"});
    QCOMPARE(f.exitCode, 0);
    QStringList names;
    for (const QString &dep : QString::fromUtf8(f.out).split(',', Qt::SkipEmptyParts))
        names << dep.trimmed().section(' ', 0, 0);
    // Whole names are compared, so a longer package name that contains the wanted one does not
    // count.
    QVERIFY2(names.contains(package), qPrintable("Depends: " + QString::fromUtf8(f.out.trimmed())));
}

// The Depends line is written by hand, so a library linked in later, or a newer symbol
// from the C or C++ library, would slip through unnoticed; dpkg-shlibdeps says what the
// installed programs really need, and every need must be declared at least as strictly.
void TestPackage::dependenciesCoverWhatTheProgramsLink()
{
#ifdef SANITIZED_BUILD
    QSKIP("a sanitizer build links the sanitizer runtimes and keeps libraries the normal link "
          "drops (libGLX, libOpenGL); packages for users come from a normal build, checked there");
#endif
    QTemporaryDir dir; // dpkg-shlibdeps wants to run in a source package
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir("debian"));
    QFile control(dir.filePath("debian/control"));
    QVERIFY(control.open(QIODevice::WriteOnly));
    control.close();
    // -O prints the result instead of writing it to a file under debian/. Both programs go into
    // one call, so the answer covers their needs together.
    const Run needed =
        run("dpkg-shlibdeps",
            {"-O", QDir(m_root).filePath("usr/bin/vantrel"), QDir(m_root).filePath("usr/bin/vantrel-gen")}, dir.path());
    QVERIFY2(needed.exitCode == 0, needed.err.constData());
    const QString line = QString::fromUtf8(needed.out.trimmed());
    QVERIFY2(line.startsWith("shlibs:Depends="), qPrintable(line));

    const Run f = run("dpkg-deb", {"-f", m_deb, "Depends"});
    QCOMPARE(f.exitCode, 0);
    QMap<QString, QString> declared; // package -> lower bound, empty when unversioned
    // "libc6 (>= 2.34)" gives the name and "2.34"; a name alone gives an empty bound. Alternatives
    // with '|' and relations other than >= do not match, and the checks below turn them into
    // failures rather than skip them.
    static const QRegularExpression dep(R"(^\s*(\S+)\s*(?:\(>=\s*([^)\s]+)\s*\))?\s*$)");
    for (const QString &d : QString::fromUtf8(f.out).split(',')) {
        const QRegularExpressionMatch m = dep.match(d);
        QVERIFY2(m.hasMatch(), qPrintable("unexpected Depends entry: " + d));
        declared.insert(m.captured(1), m.captured(2));
    }

    // The first '=' is the one that ends "shlibs:Depends"; those in ">=" come later and stay with
    // their entries.
    for (const QString &d : line.mid(line.indexOf('=') + 1).split(',')) {
        const QRegularExpressionMatch m = dep.match(d);
        QVERIFY2(m.hasMatch(), qPrintable("unexpected dpkg-shlibdeps entry: " + d));
        const QString package = m.captured(1);
        const QString bound = m.captured(2);
        QVERIFY2(declared.contains(package), qPrintable(package + " is needed but not declared"));
        // A need without a version is met by the name alone.
        if (bound.isEmpty())
            continue;
        // Asks dpkg because Debian versions do not sort as plain text: 2.9 is older than 2.34. If
        // 2.34 is declared and 2.38 needed, "2.34 ge 2.38" is false and the test fails. A package
        // declared without a version fails against a versioned need as well.
        const Run cmp = run("dpkg", {"--compare-versions", declared.value(package), "ge", bound});
        QVERIFY2(!declared.value(package).isEmpty() && cmp.exitCode == 0,
                 qPrintable(QString("%1 is declared (>= %2), the programs need (>= %3)")
                                .arg(package, declared.value(package), bound)));
    }
}

// What the README's `apt install ./….deb` does, simulated: every declared dependency must
// name a package apt knows, in a version it can satisfy.
void TestPackage::aptCanInstallIt()
{
    if (QStandardPaths::findExecutable("apt-get").isEmpty())
        QSKIP("apt-get is not installed");
    // --simulate installs nothing. The absolute path makes apt take the argument as a file rather
    // than a package name, and without recommended packages the result rests on Depends.
    const Run r =
        run("apt-get", {"install", "--simulate", "--no-install-recommends", QFileInfo(m_deb).absoluteFilePath()});
    QVERIFY2(r.exitCode == 0, (r.out + r.err).constData());
    // Success alone could also mean that apt had nothing to do. The blank after the name keeps
    // packages whose names merely begin with "vantrel" from matching.
    QVERIFY2(r.out.contains("Inst vantrel ") || r.out.contains("Conf vantrel "), r.out.constData());
}

void TestPackage::noBuildTreePathInPrograms_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("window program") << "usr/bin/vantrel";
    QTest::newRow("generator") << "usr/bin/vantrel-gen";
}

// A run path into the build tree would let the installed programs pass here and fail on
// every other machine.
void TestPackage::noBuildTreePathInPrograms()
{
    QFETCH(QString, program);
    const QString path = QDir(m_root).filePath(program);
    QVERIFY(QFileInfo::exists(path));
    const Run r = run("readelf", {"-d", path});
    QCOMPARE(r.exitCode, 0);
    for (const QByteArray &line : r.out.split('\n')) {
        // Just the run path entries of the dynamic section matter here, and a program that has
        // none passes. Debug text elsewhere in the file may still mention the build tree.
        if (!line.contains("(RPATH)") && !line.contains("(RUNPATH)"))
            continue;
        QVERIFY2(!line.contains(BUILD_ROOT) && !line.contains(SOURCE_ROOT), line.constData());
    }
}

void TestPackage::noLibraryFromTheWorkingDirectory_data()
{
    QTest::addColumn<QString>("program");
    // Qt Test calls this function after initTestCase(), so m_root is already set. The rows hold
    // full paths because two of the programs lie in the build tree, outside m_root.
    QTest::newRow("installed window program") << QDir(m_root).filePath("usr/bin/vantrel");
    QTest::newRow("installed generator") << QDir(m_root).filePath("usr/bin/vantrel-gen");
    QTest::newRow("built window program") << QStringLiteral(BUILD_ROOT "/ui/vantrel");
    QTest::newRow("built generator") << QStringLiteral(BUILD_ROOT "/cli/vantrel-gen");
}

// An empty entry of a run path (or ".") makes the loader look for Qt in whatever folder the
// program is started from, so a library left there would run as the program.
void TestPackage::noLibraryFromTheWorkingDirectory()
{
    QFETCH(QString, program);
    QVERIFY2(QFileInfo::exists(program), qPrintable(program));
    const Run r = run("readelf", {"-d", program});
    QCOMPARE(r.exitCode, 0);
    for (const QByteArray &line : r.out.split('\n')) {
        if (!line.contains("(RPATH)") && !line.contains("(RUNPATH)"))
            continue;
        // readelf prints the run path in square brackets, as in "[/opt/lib:$ORIGIN/../lib]", which
        // gives the two entries "/opt/lib" and "$ORIGIN/../lib".
        const qsizetype open = line.indexOf('['), close = line.lastIndexOf(']');
        QVERIFY2(open >= 0 && close > open, line.constData());
        // split() keeps empty parts, so "/opt/lib:" yields an empty second entry and fails, as
        // does an empty run path. The != between the two startsWith() calls demands one of the two
        // beginnings: for "lib" both are false, and the entry is refused.
        for (const QByteArray &entry : line.mid(open + 1, close - open - 1).split(':'))
            QVERIFY2(!entry.isEmpty() && entry != "." && entry.startsWith('/') != entry.startsWith("$ORIGIN"),
                     line.constData());
    }
}

void TestPackage::installedGeneratorPrintsStartupListing()
{
    const QString installed = QDir(m_root).filePath("usr/bin/vantrel-gen");
    // Started without arguments and from the scratch folder, so the listing cannot depend on files
    // found in the source or build tree.
    const Run fromPackage = run(installed, {}, m_work.path());
    QVERIFY2(fromPackage.exitCode == 0, fromPackage.err.constData());
    QVERIFY(fromPackage.err.isEmpty());

    const QList<QByteArray> rows = fromPackage.out.split('\n');
    QCOMPARE(rows.size(), 22); // 21 rows, each closed by CR LF, and nothing after the last
    QVERIFY(rows.last().isEmpty());
    // Splitting at '\n' leaves the carriage return on the row, so it belongs to the expected text.
    QCOMPARE(rows.first(), QByteArray("FA00  000  0.0000  0000  0\r"));
    for (int i = 0; i < 21; ++i)
        QVERIFY2(rows.at(i).endsWith('\r'), rows.at(i).constData());

    // Comparing with the program in the build tree covers the rows not spelled out above, and
    // shows up a package named by VANTREL_DEB whose listing differs from this build's.
    const Run fromBuild = run(VANTREL_GEN_PATH, {}, m_work.path());
    QCOMPARE(fromBuild.exitCode, 0);
    QCOMPARE(fromPackage.out, fromBuild.out);
}

void TestPackage::versionFlag_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("name");
    QTest::newRow("window program") << "usr/bin/vantrel"
                                    << "vantrel";
    QTest::newRow("generator") << "usr/bin/vantrel-gen"
                               << "vantrel-gen";
}

void TestPackage::versionFlag()
{
    QFETCH(QString, program);
    QFETCH(QString, name);
    const Run r = run(QDir(m_root).filePath(program), {"--version"}, m_work.path(), 30000);
    QVERIFY2(r.exitCode == 0, r.err.constData());
    // The whole output is compared, so an extra line or a missing final newline fails.
    QCOMPARE(QString::fromUtf8(r.out), QString("%1 %2\n").arg(name, PROJECT_VERSION_TEXT));
}

// The README tells users which file to install; it has to be the one the build makes.
void TestPackage::readmeInstallsThisPackage()
{
    const QString readme = QString::fromUtf8(fixture::fileBytes(QString(SOURCE_ROOT) + "/README.md"));
    // Captures the file name after "build-pkg/". The first such command in the README is the one
    // checked.
    static const QRegularExpression aptLine(R"(apt install \./build-pkg/(\S+\.deb))");
    const QRegularExpressionMatch m = aptLine.match(readme);
    QVERIFY2(m.hasMatch(), "README.md shows no `apt install ./build-pkg/....deb` command");
    // The file name contains the version, so the README has to be updated with each new one.
    QCOMPARE(m.captured(1), QFileInfo(m_deb).fileName());
}

// dpkg and lintian read the compressed changelog; its newest entry must be this version.
void TestPackage::changelogNamesThisVersion()
{
    const QString changelog = QDir(m_root).filePath("usr/share/doc/vantrel/changelog.gz");
    // Without a range option the tool reports the newest entry, so raising the project version
    // calls for a new changelog entry as well.
    const Run r = run("dpkg-parsechangelog", {"-l", changelog, "-S", "Version"});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QCOMPARE(QString::fromUtf8(r.out.trimmed()), QString(PROJECT_VERSION_TEXT));
}

// The installed tree as a software centre reads it: the metainfo, the menu entry it
// launches and the icon, with every hint counted as a fault.
void TestPackage::metainfoPassesAppstreamcli()
{
    // A missing tool is a failure here, not a skip as with man or apt-get, so the check cannot
    // drop out unnoticed.
    if (QStandardPaths::findExecutable("appstreamcli").isEmpty())
        QFAIL("appstreamcli is missing (scripts/deps --test installs appstream)");
    // --no-net leaves out the checks that would go online, so the result does not depend on a
    // connection.
    const Run r = run("appstreamcli", {"validate-tree", "--strict", "--pedantic", "--no-net", m_root});
    QVERIFY2(r.exitCode == 0, (r.out + r.err).constData());
    // Looks for the lines that report an error, warning, information or pedantic hint, since the
    // exit code need not reflect the milder ones.
    for (const QByteArray &line : (r.out + r.err).split('\n'))
        QVERIFY2(!QRegularExpression("^[EWIP]: ").match(QString::fromUtf8(line)).hasMatch(), line.constData());
}

void TestPackage::metainfo_data()
{
    // A plain name asks for the element's text, "name@attribute" for an attribute:
    // "release@version" reads the version of each release element.
    QTest::addColumn<QString>("element");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("id is the menu entry's name") << "id" << QStringList{"org.example.vantrel"};
    QTest::newRow("launches the installed menu entry") << "launchable" << QStringList{"org.example.vantrel.desktop"};
    QTest::newRow("both programs") << "binary" << QStringList{"vantrel", "vantrel-gen"};
    QTest::newRow("menu categories") << "category" << QStringList{"Development", "Electronics"};
    // The empty string stands for the summary without a language attribute, the English one.
    QTest::newRow("summary in English and Chinese") << "summary@lang" << QStringList{"", "zh_CN"};
    QTest::newRow("release of this version") << "release@version" << QStringList{PROJECT_VERSION_TEXT};
    QTest::newRow("content rating") << "content_rating@type" << QStringList{"oars-1.1"};
}

void TestPackage::metainfo()
{
    QFETCH(QString, element);
    QFETCH(QStringList, expected);
    QFile f(QDir(m_root).filePath("usr/share/metainfo/org.example.vantrel.metainfo.xml"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString name = element.section('@', 0, 0);
    const QString attribute = element.section('@', 1);
    QStringList found;
    QXmlStreamReader xml(&f);
    while (!xml.atEnd()) {
        xml.readNext();
        // Elements are matched by name at any depth and collected in document order. The expected
        // list therefore fixes their number and order too: a second release element, or the two
        // programs swapped, fails.
        if (!xml.isStartElement() || xml.name() != name)
            continue;
        if (attribute.isEmpty())
            found << xml.readElementText().trimmed();
        else if (attribute == "lang")
            found << xml.attributes().value("xml:lang").toString();
        else
            found << xml.attributes().value(attribute).toString();
    }
    // A syntax error also ends the loop, so it is checked before the values found up to that point
    // are compared.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(found, expected);
    // A correct name is not enough for this row: the menu entry it refers to must be in the
    // package too.
    if (name == "launchable") {
        const QString entry = QDir(m_root).filePath("usr/share/applications/" + expected.first());
        QVERIFY2(QFileInfo(entry).isFile(), qPrintable(entry));
    }
}

// Debian's own checks of the .deb. Every error and warning fails; the information tags
// are shown.
void TestPackage::lintianFindsNoFault()
{
#ifdef SANITIZED_BUILD
    QSKIP("a sanitizer build is never packaged for users; its programs carry the sanitizer runtimes");
#endif
    if (QStandardPaths::findExecutable("lintian").isEmpty())
        QFAIL("lintian is missing (scripts/deps --test installs it)");
    // "--fail-on none" keeps the tags found from affecting the exit code, so a non-zero code means
    // that lintian itself did not run properly. The tags are judged below. --no-cfg leaves out the
    // configuration files of this machine.
    const Run r = run("lintian", {"--no-cfg", "--display-info", "--pedantic", "--fail-on", "none", m_deb}, {}, 300000);
    QVERIFY2(r.exitCode == 0, (r.out + r.err).constData());
    QStringList faults;
    // For "W: vantrel: some-tag details" the first group is "W", which decides between fault and
    // hint. The optional word after the package name allows for a package type such as "source".
    static const QRegularExpression tagLine(R"(^([EWIPX]): vantrel(?: \S+)?: (\S+)(.*)$)");
    for (const QString &line : QString::fromUtf8(r.out).split('\n')) {
        const QRegularExpressionMatch m = tagLine.match(line);
        if (!m.hasMatch()) {
            if (line.startsWith("E: ") || line.startsWith("W: ")) // in a form not understood here
                faults << line;
            continue;
        }
        if (m.captured(1) == "E" || m.captured(1) == "W")
            faults << line;
        else
            qInfo("hint: %s", qPrintable(line));
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
}

QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
