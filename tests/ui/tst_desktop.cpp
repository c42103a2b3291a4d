// The real window on whatever platform the run gives it (QT_QPA_PLATFORM): offscreen in the
// suite, a Wayland compositor (weston) in scripts/test. It checks what a user meets first
// and one typical use through the window's own message boxes and save dialog, without
// relying on what a Wayland compositor may refuse: the window's position and its
// activation. The picture of the window is saved as VANTREL_SCREENSHOT names it (default:
// vantrel-<platform>.png in the temporary folder).
#include "tests/ui/windowfixture.h"

#include <QStatusBar>

#include "tests/filefixture.h"
#include "preview/viewpic.h"

#include <QFileDialog>
#include <QAbstractItemView>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <QGroupBox>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>

namespace {

const QStringList kSongFaces{QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL UMing TW"),
                             QStringLiteral("Noto Serif CJK SC"), QStringLiteral("AR PL UKai CN")};

int pixelsNotWhite(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += (image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
    return count;
}

int pixelsOf(const QImage &image, QRgb colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) == colour;
    return count;
}

// Answers every message box with its OK button and the save dialog by typing the file name
// into it and confirming it, for as long as it lives.
class DialogAnswerer : public QObject {
public:
    explicit DialogAnswerer(QString saveAs) : m_saveAs(std::move(saveAs))
    {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, &DialogAnswerer::answer);
        m_timer.start();
    }

    QStringList messages;
    int saveDialogs = 0;

private:
    void answer()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            messages << box->windowTitle() + QLatin1Char('|') + box->text();
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        } else if (auto *dialog = qobject_cast<QFileDialog *>(modal); dialog && dialog != m_answered) {
            m_answered = dialog;
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            if (!name) {
                dialog->reject();
                return;
            }
            ++saveDialogs;
            // A file the dialog selected in its list would win over the typed name, as
            // typing deselects it for a user.
            for (auto *view : dialog->findChildren<QAbstractItemView *>())
                if (view->selectionModel())
                    view->selectionModel()->clear();
            // Typed key by key, the name would make the dialog's completer follow each
            // folder on the way; the whole name at once is what the user confirms.
            name->setText(m_saveAs);
            QMetaObject::invokeMethod(dialog, "accept"); // as the Save button does
        }
    }

    QString m_saveAs;
    QPointer<QFileDialog> m_answered;
    QTimer m_timer;
};

} // namespace

class TestDesktop : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void windowHasTitleAndFixedSize();
    void firstFocusSelectsFrequencyRegister();
    void captionsInSongFace_data();
    void captionsInSongFace();
    void previewAndExportThroughRealDialogs();
};

void TestDesktop::initTestCase()
{
    qInfo("platform: %s", qPrintable(QGuiApplication::platformName()));
}

void TestDesktop::windowHasTitleAndFixedSize()
{
    Window w(Window::RealDialogs, Window::MayStayInactive);
    QCOMPARE(w.form.windowHandle()->title(), QStringLiteral("Vantrel")); // as the title bar shows it
    // 13380 x 8850 twips outside: the central area is the form's 892 x 590 pixels, the
    // menu bar comes on top and the status line below; the window system must not have
    // resized it.
    QCOMPARE(w.get("centralwidget")->size(), QSize(892, 590));
    const QSize whole(892, 590 + w.form.menuBar()->height() + w.form.statusBar()->height());
    const QRect available = w.form.screen()->availableGeometry();
    const QSize frame = w.form.frameGeometry().size() - w.form.size();
    if (available.width() >= whole.width() + frame.width() && available.height() >= whole.height() + frame.height())
        QCOMPARE(w.form.size(), whole);
    else // a screen lower or narrower than the window: the window fills it, its controls scrolled
        QCOMPARE(w.form.size(), whole.boundedTo(available.size() - frame));
    QCOMPARE(w.form.minimumSize(), w.form.maximumSize());
    QTRY_COMPARE(w.form.windowHandle()->size(), w.form.size());
}

// The first focus is a wish the window system may ignore: the register the slider edits
// must be the frequency register from the start all the same.
void TestDesktop::firstFocusSelectsFrequencyRegister()
{
    Window w(Window::RealDialogs, Window::MayStayInactive);
    QVERIFY(w.highlighted("Text1"));
    QVERIFY(!w.highlighted("Text2"));
    QCOMPARE(w.caption("Label5"), QStringLiteral("000"));
    QCOMPARE(w.caption("Label6"), QStringLiteral("FFF"));
    w.moveSlider(256);
    QCOMPARE(w.text("Text1"), QStringLiteral("100"));
    QCOMPARE(w.text("Text2"), QStringLiteral("FFF"));
    QCOMPARE(w.form.registers().atrValue, 256);
}

void TestDesktop::captionsInSongFace_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("frequency and duty frame") << "Frame1";
    QTest::newRow("precision frame") << "Frame2";
    QTest::newRow("operations frame") << "Frame3";
}

// The frames' titles are set in "宋体", which the program maps onto the Song faces a
// Debian system has for the Chinese characters (the Latin ones come from a face of their
// own); a missing face would show the captions in some fallback.
void TestDesktop::captionsInSongFace()
{
    QFETCH(QString, name);
    Window w(Window::RealDialogs, Window::MayStayInactive);
    auto *frame = w.get<QGroupBox>(qPrintable(name));
    QString chinese;
    for (const QChar c : frame->title())
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            chinese += c;
    QVERIFY(!chinese.isEmpty());
    QTextLayout layout(chinese, frame->font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    QVERIFY(!runs.isEmpty());
    for (const QGlyphRun &run : runs)
        QVERIFY2(kSongFaces.contains(run.rawFont().familyName()), qPrintable(run.rawFont().familyName()));
}

void TestDesktop::previewAndExportThroughRealDialogs()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("TABLE.INC"));
    Window w(Window::RealDialogs, Window::MayStayInactive);
    DialogAnswerer answerer(path);

    auto *viewPic = w.get<ViewPic>("ViewPic");
    const int before = pixelsNotWhite(viewPic->drawing());
    w.runUpTo("Command3"); // 半波, 检验数据合理性, 生成数据, 预览波形
    QVERIFY(w.enabled("Command4"));
    const int after = pixelsNotWhite(viewPic->drawing());
    QVERIFY2(after > before + 1000, qPrintable(QStringLiteral("%1 -> %2 drawn pixels").arg(before).arg(after)));
    for (const QString &m : std::as_const(answerer.messages))
        QVERIFY2(m.startsWith(QStringLiteral("提示|")), qPrintable(m));

    w.chooseMenu("EXPLOTDATA");
    QTRY_COMPARE(answerer.saveDialogs, 1);
    QTRY_VERIFY(QFileInfo::exists(path));
    // The listing is ASCII, so its GBK bytes are its Latin-1 bytes; the file ends in CR LF.
    QCOMPARE(fixture::fileBytes(path), w.form.outputText().toLatin1() + "\r\n");
    QVERIFY(w.form.outputText().startsWith(QStringLiteral("FA00  000  0.0000  0000  0")));

    const QImage shot = w.form.grab().toImage();
    QString file = qEnvironmentVariable("VANTREL_SCREENSHOT");
    if (file.isEmpty())
        file = QDir::temp().filePath(QStringLiteral("vantrel-%1.png").arg(QGuiApplication::platformName()));
    QVERIFY2(shot.save(file), qPrintable(file));
    QVERIFY(pixelsOf(shot, qRgb(0, 255, 255)) > 500); // the selected register box
}

QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
