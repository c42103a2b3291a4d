// The window's small texts in a Chinese locale (zh_CN.UTF-8, as the program's users run
// it): fontconfig then prefers the Song face for every character, and its Latin letters and
// digits are thin and of two designs. They come from one readable Latin face instead, as in
// the large boxes, and the Chinese characters still from a Chinese face.
#include "tests/ui/windowfixture.h"

#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

namespace {

// The faces the characters of `text` are drawn from in `font`, in order of appearance.
QStringList facesOf(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList faces;
    for (const QGlyphRun &run : layout.glyphRuns())
        if (!faces.contains(run.rawFont().familyName()))
            faces << run.rawFont().familyName();
    return faces;
}

} // namespace

class TestChineseFonts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void latinInOneReadableFace_data();
    void latinInOneReadableFace();
};

void TestChineseFonts::initTestCase()
{
    QVERIFY2(qgetenv("LANG").startsWith("zh_CN"), "runs under LANG=zh_CN.UTF-8 (CTest sets it)");
}

void TestChineseFonts::latinInOneReadableFace_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("latin"); // Latin letters, digits and signs the control shows
    QTest::addColumn<QString>("han");   // Chinese characters it shows; empty: none

    QTest::newRow("Label11, (HZ)") << "Label11"
                                   << "PWM(HZ)"
                                   << "计数器频率";
    QTest::newRow("Label2, the duty percentage") << "Label2"
                                                 << "50.01%"
                                                 << "";
    QTest::newRow("Label5, the slider's left end") << "Label5"
                                                   << "0"
                                                   << "";
    QTest::newRow("Label6, the slider's right end") << "Label6"
                                                    << "FFF"
                                                    << "";
    QTest::newRow("Check1") << "Check1"
                            << "50%"
                            << "小于";
    QTest::newRow("Text3, the listing") << "Text3"
                                        << "FA00 0 0.00 2048 800"
                                        << "";
    QTest::newRow("Command1") << "Command1"
                              << ""
                              << "检验数据合理性";
}

void TestChineseFonts::latinInOneReadableFace()
{
    QFETCH(QString, control);
    QFETCH(QString, latin);
    QFETCH(QString, han);
    Window w;
    const QFont font = w.get(control.toLatin1().constData())->font();
    if (!latin.isEmpty())
        QCOMPARE(facesOf(latin, font), QStringList{QStringLiteral("DejaVu Sans")});
    if (!han.isEmpty()) {
        const QStringList faces = facesOf(han, font);
        QCOMPARE(faces.size(), 1);
        QVERIFY2(faces[0].contains(QStringLiteral("UMing")) || faces[0].contains(QStringLiteral("CJK")),
                 qPrintable(faces[0]));
    }
}

QTEST_MAIN(TestChineseFonts)
#include "tst_chinesefonts.moc"
