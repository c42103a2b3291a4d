// Keeps the layers apart: every project include names its folder, and a folder includes
// only from itself and from the folders below it. The README's folder map names each of
// the program's folders.
#include <QtTest>

namespace {

struct Layer {
    const char *folder;
    QStringList mayInclude; // besides itself
};

// Lowest first: a folder may include only from folders listed before it. ui/analysis is a
// folder of its own below ui/. The file writer lies below the text formats, which may hand
// it their texts.
const QList<Layer> &layers()
{
    static const QList<Layer> table = {
        {"core", {}},
        {"files", {"core"}},
        {"output", {"core", "files"}},
        {"widgets", {"core"}},
        {"panel", {"core", "widgets"}},
        {"preview", {"core", "widgets"}},
        {"ui/analysis", {"core", "output", "widgets"}},
        {"ui", {"core", "files", "output", "widgets", "panel", "preview", "ui/analysis"}},
        {"cli", {"core", "files", "output"}},
    };
    return table;
}

// The folder of a path relative to the root, as the table names folders: the longest
// table entry that the path lies in.
QString layerOf(const QString &relativePath)
{
    QString best;
    for (const Layer &l : layers()) {
        const QString f = QString::fromLatin1(l.folder);
        if (relativePath.startsWith(f + '/') && f.size() > best.size())
            best = f;
    }
    return best;
}

struct Include {
    int line;
    QString target;
};

// Quoted includes of C++ files, and the headers a Designer form names for its custom
// widgets. Generated files (ui_*.h, *.moc) have no folder.
QList<Include> includesOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    static const QRegularExpression include("^\\s*#\\s*include\\s+\"([^\"]+)\"");
    static const QRegularExpression header("<header>([^<]+)</header>");
    const bool form = path.endsWith(".ui");
    QList<Include> found;
    int n = 0;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine());
        ++n;
        const QRegularExpressionMatch m = (form ? header : include).match(line);
        if (!m.hasMatch())
            continue;
        const QString target = m.captured(1);
        if (target.startsWith("ui_") || target.endsWith(".moc"))
            continue;
        found.append({n, target});
    }
    return found;
}

} // namespace

class TestLayers : public QObject {
    Q_OBJECT
private slots:
    // The table is an order: a folder may include only folders listed before it, so no two
    // layers can come to include each other, however many steps apart.
    void tableListsEachFolderBeforeItsUsers()
    {
        QStringList below;
        for (const Layer &l : layers()) {
            for (const QString &used : l.mayInclude)
                QVERIFY2(below.contains(used),
                         qPrintable(QString("%1/ may include %2/, which is not listed before it").arg(l.folder, used)));
            below << QString::fromLatin1(l.folder);
        }
    }

    void includesStayInTheirLayer_data()
    {
        QTest::addColumn<QString>("folder");
        for (const Layer &l : layers())
            QTest::newRow(l.folder) << QString::fromLatin1(l.folder);
    }

    void includesStayInTheirLayer()
    {
        QFETCH(QString, folder);
        const QDir root(SOURCE_ROOT);
        QVERIFY2(root.exists(folder), qPrintable(folder + " is missing"));
        QStringList allowed{folder};
        for (const Layer &l : layers())
            if (folder == QLatin1String(l.folder))
                allowed += l.mayInclude;

        QStringList faults;
        int files = 0;
        QDirIterator it(root.filePath(folder), {"*.cpp", "*.h", "*.ui"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = root.relativeFilePath(path);
            if (layerOf(relative) != folder)
                continue; // a subfolder with a layer of its own is checked in its row
            ++files;
            for (const Include &inc : includesOf(path)) {
                const QString where = QString("%1:%2: \"%3\"").arg(relative).arg(inc.line).arg(inc.target);
                if (!inc.target.contains('/')) {
                    faults << where + " names no folder";
                    continue;
                }
                const QString layer = layerOf(inc.target);
                if (layer.isEmpty() || !QFileInfo::exists(root.filePath(inc.target)))
                    faults << where + " is no header of the program's folders";
                else if (!allowed.contains(layer))
                    faults << where + " reaches into " + layer + "/";
            }
        }
        QVERIFY2(files > 0, qPrintable(folder + " has no sources"));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    // The map in the README names every folder of the program with its path in backticks.
    void readmeMapsEveryFolder()
    {
        QFile f(QString(SOURCE_ROOT) + "/README.md");
        QVERIFY(f.open(QIODevice::ReadOnly | QIODevice::Text));
        const QString readme = QString::fromUtf8(f.readAll());
        const qsizetype map = readme.indexOf("\n## Folders");
        QVERIFY2(map >= 0, "README has no section Folders");
        const QString section = readme.mid(map, readme.indexOf("\n## ", map + 1) - map);
        for (const Layer &l : layers())
            QVERIFY2(section.contains(QString("`%1/`").arg(l.folder)),
                     qPrintable(QString("the folder map does not name %1/").arg(l.folder)));
    }
};

QTEST_GUILESS_MAIN(TestLayers)
#include "tst_layers.moc"
