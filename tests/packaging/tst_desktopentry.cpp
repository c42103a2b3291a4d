// The menu entry as the desktop reads it: valid by freedesktop rules, starting the
// installed program with its icon, filed under development tools for electronics, and
// described in English and in Chinese.
#include <QtTest>

namespace {

// The [Desktop Entry] group as key -> raw value; localised keys keep their [locale].
QMap<QString, QString> readEntry(const QString &path)
{
    // An unreadable file gives an empty map instead of an error, so the tests then fail on their
    // first missing key.
    QMap<QString, QString> keys;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    bool inGroup = false;
    for (const QString &line : QString::fromUtf8(f.readAll()).split('\n')) {
        if (line.startsWith('[')) {
            // Another group's header switches reading off, so a Name in a later group cannot
            // replace the one of the main group.
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        // The split is at the first '=', so a value may hold more of them. A line without '=' (-1)
        // or with nothing before it (0) is dropped, and a repeated key keeps its last value.
        const qsizetype eq = line.indexOf('=');
        if (inGroup && eq > 0)
            keys.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return keys;
}

bool hasHanCharacter(const QString &text)
{
    // One character from U+4E00 to U+9FFF is enough. Chinese punctuation such as U+3002 lies
    // outside the range, and empty text gives false, so a missing Comment[zh_CN] fails the test
    // too.
    for (QChar c : text)
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return true;
    return false;
}

} // namespace

class TestDesktopEntry : public QObject {
    Q_OBJECT

private slots:
    void passesDesktopFileValidate();
    void keys_data();
    void keys();
    void commentsInEnglishAndChinese();
};

void TestDesktopEntry::passesDesktopFileValidate()
{
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    QVERIFY2(!validator.isEmpty(), "desktop-file-validate is missing (scripts/deps installs desktop-file-utils)");
    QProcess p;
    p.start(validator, {DESKTOP_ENTRY});
    // This is false as well when the validator could not be started, not just after 30 seconds.
    QVERIFY(p.waitForFinished(30000));
    const QByteArray said = p.readAllStandardOutput() + p.readAllStandardError();
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, said.constData());
    // Hints and warnings do not fail the validator; they would still mean a sloppy entry.
    QVERIFY2(said.isEmpty(), said.constData());
}

void TestDesktopEntry::keys_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("a program, not a link") << "Type"
                                           << "Application";
    QTest::newRow("menu name") << "Name"
                               << "Vantrel";
    QTest::newRow("starts the window program from the PATH") << "Exec"
                                                             << "vantrel";
    QTest::newRow("themed icon, found as hicolor/scalable/apps/vantrel.svg") << "Icon"
                                                                             << "vantrel";
    QTest::newRow("menu section") << "Categories"
                                  << "Development;Electronics;";
}

void TestDesktopEntry::keys()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    const QMap<QString, QString> entry = readEntry(DESKTOP_ENTRY);
    QVERIFY2(entry.contains(key), qPrintable(key + " is missing"));
    // The raw text is compared, so the closing semicolon of Categories counts.
    QCOMPARE(entry.value(key), value);
}

void TestDesktopEntry::commentsInEnglishAndChinese()
{
    const QMap<QString, QString> entry = readEntry(DESKTOP_ENTRY);
    const QString english = entry.value("Comment");
    const QString chinese = entry.value("Comment[zh_CN]");
    QVERIFY2(!english.isEmpty(), "no Comment");
    // Checking the English text for Han characters catches the two comments being swapped, which a
    // check for presence would let through.
    QVERIFY2(!hasHanCharacter(english), qPrintable(english));
    QVERIFY2(hasHanCharacter(chinese), qPrintable("Comment[zh_CN] is not Chinese: " + chinese));
}

QTEST_GUILESS_MAIN(TestDesktopEntry)
#include "tst_desktopentry.moc"
