// How the window looks and speaks: readable text on its fixed backgrounds in a dark
// palette, Qt's own dialogs, buttons and menus in Chinese, and the extension the save
// dialog adds to a typed name.

#include "tests/filefixture.h"
#include "ui/systemreason.h"
#include "ui/translations.h"
#include "tests/ui/windowfixture.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <QImage>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

#include <cerrno>
#include <sys/stat.h>

using vantrel::Failure;
using vantrel::Fault;
using vantrel::WriteProblem;

namespace {

// A dark desktop palette: light text on dark grounds, as dark themes give it.
QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(53, 53, 53));
    p.setColor(QPalette::WindowText, QColor(240, 240, 240));
    p.setColor(QPalette::Base, QColor(35, 35, 35));
    p.setColor(QPalette::AlternateBase, QColor(53, 53, 53));
    p.setColor(QPalette::Text, QColor(240, 240, 240));
    p.setColor(QPalette::Button, QColor(53, 53, 53));
    p.setColor(QPalette::ButtonText, QColor(240, 240, 240));
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, QColor(0, 0, 0));
    return p;
}

// Pixels of the area that differ clearly (by more than 100 of 255 grey levels) from
// the ground colour: the strokes of text drawn on it, if it is readable.
int strokePixels(const QImage &image, const QRect &area, const QColor &ground)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qAbs(qGray(image.pixel(x, y)) - qGray(ground.rgb())) > 100)
                ++count;
    return count;
}

// Every character is Chinese, a digit or punctuation: no English word is left in it. The
// keyboard mnemonic that Chinese captions carry in brackets, "保存(&S)", is not a word.
bool hasNoLatinLetters(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("\\(&[A-Za-z]\\)")));
    for (const QChar c : text)
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')))
            return false;
    return true;
}

} // namespace

class TestLook : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void darkPaletteKeepsFixedGroundsReadable_data();
    void darkPaletteKeepsFixedGroundsReadable();
    void sliderAndBoxesFollowOneOrder_data();
    void sliderAndBoxesFollowOneOrder();
    void largeFontDigitsInOneFace_data();
    void largeFontDigitsInOneFace();
    void editableOutputBoxIsTinted_data();
    void editableOutputBoxIsTinted();

    void saveDialogSpeaksChinese();
    void replaceQuestionSpeaksChinese();
    void messageBoxButtonSpeaksChinese();
    void contextMenusSpeakChinese_data();
    void contextMenusSpeakChinese();

    void typedNameGetsTheTypesExtension_data();
    void typedNameGetsTheTypesExtension();
    void typedNameThatExistsKeepsItsName_data();
    void typedNameThatExistsKeepsItsName();

    void failedExportGivesTheReasonInChinese_data();
    void failedExportGivesTheReasonInChinese();
    void failedWriteReasonInChinese_data();
    void failedWriteReasonInChinese();
};

void TestLook::initTestCase()
{
    // The process locale here is C or English, as it is for many users: the catalogue
    // must be loaded all the same.
    QVERIFY2(vantrel::installChineseTranslations(*qApp), "qtbase_zh_CN.qm is not installed (qt6-translations-l10n)");
}

void TestLook::cleanup()
{
    QApplication::setPalette(QPalette());
}

void TestLook::darkPaletteKeepsFixedGroundsReadable_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QColor>("ground");
    QTest::addColumn<bool>("selectDuty");
    QTest::newRow("Text10, output frequency on grey") << "Text10" << QColor(224, 224, 224) << false;
    QTest::newRow("Text5, sample interval on grey") << "Text5" << QColor(224, 224, 224) << false;
    QTest::newRow("Text1 selected, on cyan") << "Text1" << QColor(0, 255, 255) << false;
    QTest::newRow("Text2 not selected, on white") << "Text2" << QColor(255, 255, 255) << false;
    QTest::newRow("Text2 selected, on cyan") << "Text2" << QColor(0, 255, 255) << true;
    QTest::newRow("Text1 not selected, on white") << "Text1" << QColor(255, 255, 255) << true;
    QTest::newRow("Label2, duty percentage in the white sketch") << "Label2" << QColor(255, 255, 255) << false;
}

void TestLook::darkPaletteKeepsFixedGroundsReadable()
{
    QFETCH(QString, control);
    QFETCH(QColor, ground);
    QFETCH(bool, selectDuty);
    QApplication::setPalette(darkPalette());
    Window w;
    if (selectDuty)
        w.click("Text2");
    QWidget *widget = w.get(control.toLatin1().constData());
    // The picture as the window shows it, the control's own area without its frame.
    const QImage shot = w.form.grab().toImage();
    const qreal ratio = shot.devicePixelRatio();
    const QRect area(widget->mapTo(&w.form, QPoint(0, 0)), widget->size());
    const QRect inner = QRect(area.topLeft() * ratio, area.size() * ratio).adjusted(3, 3, -3, -3);
    QCOMPARE(QColor(shot.pixel(inner.topLeft())), ground); // the ground is the fixed one
    QVERIFY2(strokePixels(shot, inner, ground) >= 10,
             qPrintable(QStringLiteral("%1: text hardly differs from its ground").arg(control)));
}

void TestLook::sliderAndBoxesFollowOneOrder_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("standard palette") << false;
    QTest::newRow("dark palette") << true;
}

// Under either palette the slider's track and handle stand out from the frame they lie on,
// and the read-only boxes are no lighter than the ones the user types into, as in the form.
void TestLook::sliderAndBoxesFollowOneOrder()
{
    QFETCH(bool, dark);
    if (dark)
        QApplication::setPalette(darkPalette());
    Window w;
    auto *slider = w.slider();
    w.moveSlider(slider->maximum() / 2);
    const QImage shot = w.form.grab().toImage();
    const qreal ratio = shot.devicePixelRatio();
    const auto at = [&](QPoint p) { return QColor(shot.pixel((slider->mapTo(&w.form, p) * ratio))); };
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.tickPosition = slider->tickPosition();
    option.tickInterval = slider->tickInterval();
    const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
    const QRect groove = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, slider);
    const QColor frameGround = w.get("Frame1")->palette().color(QPalette::Window);
    // The strongest difference from the frame within a part: its outline or its fill.
    const auto contrast = [&](const QRect &part) {
        int most = 0;
        for (int y = part.top(); y <= part.bottom(); ++y)
            for (int x = part.left(); x <= part.right(); ++x)
                most = std::max(most, qAbs(qGray(at(QPoint(x, y)).rgb()) - qGray(frameGround.rgb())));
        return most;
    };
    QVERIFY2(contrast(handle) > 80, qPrintable(QString::number(contrast(handle))));
    // The track beside the handle, towards the slider's right end.
    const QRect track(QPoint(handle.right() + 10, groove.top()), QPoint(handle.right() + 30, groove.bottom()));
    QVERIFY2(contrast(track) > 60, qPrintable(QString::number(contrast(track))));

    const auto ground = [&](const char *name) { return w.get(name)->palette().color(QPalette::Base); };
    for (const char *readOnly : {"Text10", "Text5", "Text1", "Text2", "Text8", "Text6"})
        for (const char *editable : {"Text9", "Text4", "Text7", "Text11"}) {
            QVERIFY2(ground(readOnly).lightness() <= ground(editable).lightness(),
                     qPrintable(QStringLiteral("%1 is lighter than %2").arg(readOnly, editable)));
            const int text = w.get(editable)->palette().color(QPalette::Text).lightness();
            QVERIFY2(qAbs(ground(editable).lightness() - text) > 100, editable);
        }
}

void TestLook::largeFontDigitsInOneFace_data()
{
    QTest::addColumn<QString>("control");
    for (const char *name : {"Frame1", "Frame2", "Text9", "Text10", "Text1", "Text2", "Text4", "Text5", "Text6",
                             "Text7", "Text8", "Text11"})
        QTest::newRow(name) << name;
}

// The Song face's own Latin glyphs are of two designs (plain 0 and 8, slab-serif 1, 2 and
// F); every digit, point and hex letter must come from one face, the same in every box.
void TestLook::largeFontDigitsInOneFace()
{
    QFETCH(QString, control);
    Window w;
    const QFont font = w.get(control.toLatin1().constData())->font();
    QTextLayout layout(QStringLiteral("0123456789.-ABCDEF"), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs.first().rawFont().familyName().toLower(), QStringLiteral("dejavu sans mono"));
    QCOMPARE(runs.first().rawFont().weight(), int(QFont::Bold)); // a real bold, not a smeared one
}

void TestLook::editableOutputBoxIsTinted_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("standard palette") << false;
    QTest::newRow("dark palette") << true;
}

void TestLook::editableOutputBoxIsTinted()
{
    QFETCH(bool, dark);
    if (dark)
        QApplication::setPalette(darkPalette());
    Window w;
    auto *box = w.get<QPlainTextEdit>("Text3");
    const QColor readOnlyGround = box->palette().color(QPalette::Base);

    QTest::mouseDClick(box->viewport(), Qt::LeftButton);
    QVERIFY(!box->isReadOnly());
    const QColor editableGround = box->palette().color(QPalette::Base);
    QVERIFY2(editableGround != readOnlyGround, "the editable box looks like the read-only one");
    // Text stays readable on the tint: it is as far from the text colour as the plain ground.
    const int textLightness = box->palette().color(QPalette::Text).lightness();
    QVERIFY(qAbs(editableGround.lightness() - textLightness) > 100);
    QVERIFY(box->hasFocus()); // the text cursor shows where typing goes

    QTest::mouseDClick(box->viewport(), Qt::LeftButton);
    QVERIFY(box->isReadOnly());
    QCOMPARE(box->palette().color(QPalette::Base), readOnlyGround);
}

void TestLook::saveDialogSpeaksChinese()
{
    Window w(Window::RealDialogs);
    w.typeIntoOutputBox(QStringLiteral("x"));
    QString title;
    QStringList texts;
    Window::answerNextModal<QFileDialog>([&](QFileDialog *dialog) {
        title = dialog->windowTitle();
        for (const char *name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
            if (auto *label = dialog->findChild<QLabel *>(QLatin1String(name)))
                texts << label->text();
        if (auto *buttons = dialog->findChild<QDialogButtonBox *>())
            for (QAbstractButton *button : buttons->buttons())
                texts << button->text();
        dialog->reject();
    });
    w.chooseMenu("EXPLOTDATA");
    QCOMPARE(title, QStringLiteral("另存为"));
    QCOMPARE(texts.size(), 5);
    for (const QString &text : texts)
        QVERIFY2(hasNoLatinLetters(text) && !text.isEmpty(), qPrintable(texts.join(QLatin1Char('|'))));
    QVERIFY(texts.contains(QStringLiteral("保存(&S)")) || texts.contains(QStringLiteral("保存")));
}

void TestLook::replaceQuestionSpeaksChinese()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.txt"));
    QVERIFY(fixture::writeBytes(path, "old"));
    Window w(Window::RealDialogs);
    w.typeIntoOutputBox(QStringLiteral("x"));
    QString question;
    QStringList answers;
    Window::answerNextModal<QFileDialog>([&](QFileDialog *dialog) {
        // The question comes up while the dialog accepts: answer it with No, then cancel.
        Window::answerNextModal<QMessageBox>([&](QMessageBox *box) {
            question = box->text();
            for (QAbstractButton *button : box->buttons())
                answers << button->text();
            box->button(QMessageBox::No)->click();
            QTimer::singleShot(0, dialog, &QFileDialog::reject);
        });
        auto *nameBox = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(nameBox);
        // Typed without its extension: TXT文件 adds it before the dialog looks for the file.
        nameBox->setText(QDir(dir.path()).filePath(QStringLiteral("old")));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    w.chooseMenu("EXPLOTDATA");
    QVERIFY2(question.contains(QStringLiteral("已存在")), qPrintable(question));
    QVERIFY2(hasNoLatinLetters(QString(question).remove(QStringLiteral("old.txt"))), qPrintable(question));
    QCOMPARE(answers.size(), 2);
    for (const QString &answer : answers)
        QVERIFY2(hasNoLatinLetters(answer), qPrintable(answer));
    QCOMPARE(fixture::fileBytes(path), QByteArray("old")); // No keeps the file
}

void TestLook::messageBoxButtonSpeaksChinese()
{
    Window w(Window::RealDialogs);
    QStringList buttons;
    Window::answerNextModal<QMessageBox>([&](QMessageBox *box) {
        for (QAbstractButton *button : box->buttons())
            buttons << button->text();
        QTest::keyClick(box, Qt::Key_Enter);
    });
    w.chooseMenu("evaluate"); // "请先生成数据"
    QCOMPARE(buttons, QStringList{QStringLiteral("确定")});
}

void TestLook::contextMenusSpeakChinese_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("output box Text3") << "Text3";
    QTest::newRow("editable box Text9") << "Text9";
    QTest::newRow("read-only box Text10") << "Text10";
}

void TestLook::contextMenusSpeakChinese()
{
    QFETCH(QString, control);
    Window w;
    QWidget *widget = w.get(control.toLatin1().constData());
    std::unique_ptr<QMenu> menu;
    if (auto *lineEdit = qobject_cast<QLineEdit *>(widget))
        menu.reset(lineEdit->createStandardContextMenu());
    else
        menu.reset(qobject_cast<QPlainTextEdit *>(widget)->createStandardContextMenu());
    QStringList items;
    for (QAction *action : menu->actions())
        if (!action->isSeparator())
            items << action->text().section(QLatin1Char('\t'), 0, 0);
    QVERIFY(items.size() >= 2);
    for (const QString &item : items)
        QVERIFY2(hasNoLatinLetters(item), qPrintable(items.join(QLatin1Char('|'))));
    QVERIFY(items.contains(QStringLiteral("全选")));
}

void TestLook::typedNameGetsTheTypesExtension_data()
{
    QTest::addColumn<int>("type"); // entry of the file-type list, from the top
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::newRow("TXT文件 adds .txt") << 0 << "table"
                                       << "table.txt";
    QTest::newRow("ST7文件 adds .ST7") << 1 << "table"
                                       << "table.ST7";
    QTest::newRow("INC文件 adds .INC") << 2 << "table"
                                       << "table.INC";
    QTest::newRow("所有文件 keeps the name as typed") << 3 << "table"
                                                      << "table";
    QTest::newRow("TXT文件 keeps a typed extension") << 0 << "table.asm"
                                                     << "table.asm";
    QTest::newRow("INC文件 keeps a typed extension of another case") << 2 << "table.inc"
                                                                     << "table.inc";
    QTest::newRow("所有文件 keeps a typed extension") << 3 << "table.ST7"
                                                      << "table.ST7";
}

void TestLook::typedNameGetsTheTypesExtension()
{
    QFETCH(int, type);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QTemporaryDir dir;
    Window w(Window::RealDialogs);
    w.typeIntoOutputBox(QStringLiteral("x"));
    Window::answerNextModal<QFileDialog>([&](QFileDialog *dialog) {
        dialog->setDirectory(dir.path());
        // The type chosen in the list with the keyboard, the name typed into the name box.
        auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        auto *nameBox = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!types || !nameBox) {
            dialog->reject();
            return;
        }
        types->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < type; ++i)
            QTest::keyClick(types, Qt::Key_Down);
        nameBox->setFocus(Qt::TabFocusReason);
        nameBox->clear();
        QTest::keyClicks(nameBox, typed);
        QTest::keyClick(nameBox, Qt::Key_Return);
    });
    w.chooseMenu("EXPLOTDATA");
    const QString expected = QDir(dir.path()).filePath(written);
    QCOMPARE(w.form.state().exportPath, expected);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{written});
    QCOMPARE(fixture::fileBytes(expected), QByteArray("x\r\n"));
}

void TestLook::typedNameThatExistsKeepsItsName_data()
{
    // What the typed name stands for before the save: a file, a link to one, a link to a
    // file not there yet (the save makes it). Each under TXT文件, the type that adds .txt.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("written"); // the file that then holds the text
    QTest::newRow("a file without an extension") << "file"
                                                 << "table";
    QTest::newRow("a file without an extension in another folder, typed with its path") << "elsewhere"
                                                                                        << "sub/table";
    QTest::newRow("a device typed with its path") << "device"
                                                  << "/dev/null";
    QTest::newRow("a link to a file") << "link"
                                      << "data.bin";
    QTest::newRow("a link to a missing file") << "dangling"
                                              << "data.bin";
}

void TestLook::typedNameThatExistsKeepsItsName()
{
    QFETCH(QString, kind);
    QFETCH(QString, written);
    QTemporaryDir dir;
    const QDir folder(dir.path());
    const bool device = kind == QStringLiteral("device");
    const bool plain = kind == QStringLiteral("file") || kind == QStringLiteral("elsewhere") || device;
    const QString typed = plain ? written : QStringLiteral("link");
    QVERIFY(folder.mkdir(QStringLiteral("sub")));
    if (kind != QStringLiteral("dangling") && !device)
        QVERIFY(fixture::writeBytes(folder.filePath(written), "old"));
    if (!plain)
        QVERIFY(QFile::link(QStringLiteral("data.bin"), folder.filePath(typed)));
    const bool replaces = kind != QStringLiteral("dangling");
    Window w(Window::RealDialogs);
    w.typeIntoOutputBox(QStringLiteral("x"));
    Window::answerNextModal<QFileDialog>([&](QFileDialog *dialog) {
        dialog->setDirectory(dir.path());
        dialog->selectNameFilter(QStringLiteral("TXT文件 (*.txt)"));
        auto *nameBox = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!nameBox) {
            dialog->reject();
            return;
        }
        if (replaces) // Qt asks whether to replace what is there: yes
            Window::answerNextModal<QMessageBox>([](QMessageBox *box) {
                if (QAbstractButton *yes = box->button(QMessageBox::Yes))
                    yes->click();
                else
                    box->reject();
            });
        // The whole name in the name box, no file of the list selected, then 保存.
        for (auto *view : dialog->findChildren<QAbstractItemView *>())
            if (view->selectionModel())
                view->selectionModel()->clear();
        nameBox->setText(kind == QStringLiteral("elsewhere") ? folder.filePath(typed) : typed);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    w.chooseMenu("EXPLOTDATA");
    const QString beside = folder.filePath(typed + QStringLiteral(".txt"));
    const bool madeBeside = QFileInfo::exists(beside);
    if (device && madeBeside)
        QFile::remove(beside); // not left in /dev
    QVERIFY2(!madeBeside, "a new file beside the typed one");
    QCOMPARE(w.form.state().exportPath, folder.filePath(typed));
    if (!device)
        QCOMPARE(fixture::fileBytes(folder.filePath(written)), QByteArray("x\r\n"));
}

void TestLook::failedExportGivesTheReasonInChinese_data()
{
    QTest::addColumn<QString>("target"); // "missing": in a missing folder; "fifo": a pipe no one reads
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing folder") << "missing" << QStringLiteral("此文件或目录不存在");
    QTest::newRow("pipe without a reader") << "fifo" << QStringLiteral("没有进程在读取此管道");
    QTest::newRow("a file of /proc") << "proc"
                                     << QStringLiteral("这是内核自身文件系统(/proc、/sys 等)中的文件,它保存的是设置,"
                                                       "不能写入文本");
}

// The message is Chinese throughout: no English text of the writer's comes into it.
void TestLook::failedExportGivesTheReasonInChinese()
{
    QFETCH(QString, target);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QString path = QDir(dir.path()).filePath(QStringLiteral("missing/table.txt"));
    if (target == QLatin1String("fifo")) {
        path = QDir(dir.path()).filePath(QStringLiteral("table.pipe"));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (target == QLatin1String("proc")) {
        path = QStringLiteral("/proc/self/comm");
    }
    Window w;
    w.typeIntoOutputBox(QStringLiteral("x"));
    w.saveAnswers << path;
    w.chooseMenu("EXPLOTDATA");
    QCOMPARE(w.messages,
             QStringList{notice(QStringLiteral("文件 %1 无法写入\n").arg(QDir::toNativeSeparators(path)) + reason)});
    // Folder names such as /proc aside, no Latin word.
    const QString given =
        w.messages.first().section(QLatin1Char('\n'), 1).remove(QRegularExpression(QStringLiteral("/[a-z]+")));
    QVERIFY2(!given.contains(QRegularExpression(QStringLiteral("[A-Za-z]{3}"))), qPrintable(given));
}

void TestLook::failedWriteReasonInChinese_data()
{
    QTest::addColumn<int>("problem");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("restoreError");
    QTest::addColumn<QString>("chinese");
    const auto row = [](const char *name, WriteProblem problem, int error, int restoreError, const char *chinese) {
        QTest::newRow(name) << int(problem) << error << restoreError << QString::fromUtf8(chinese);
    };
    row("no permission", WriteProblem::System, EACCES, 0, "权限被拒绝");
    row("missing folder", WriteProblem::System, ENOENT, 0, "此文件或目录不存在");
    row("full disk", WriteProblem::System, ENOSPC, 0, "设备中已没有剩余空间");
    row("file-size limit", WriteProblem::System, EFBIG, 0, "文件过大");
    row("read-only file system", WriteProblem::System, EROFS, 0, "只读文件系统");
    row("a code without a text of its own", WriteProblem::System, ENOTSOCK, 0, "");
    row("no reader", WriteProblem::NoReader, 0, 0, "没有进程在读取此管道");
    row("reader stalled", WriteProblem::ReaderStalled, 0, 0, "读取此管道的进程长时间没有取走数据");
    row("out of memory", WriteProblem::OutOfMemory, ENOMEM, 0, "内存不足");
    row("the way back failed too", WriteProblem::System, EIO, ENOSPC,
        "输入/输出错误;文件原有的内容也无法恢复:设备中已没有剩余空间");
    row("folder not synced", WriteProblem::FolderNotSynced, EIO, 0, "文件已写入,但其所在文件夹无法同步:输入/输出错误");
    row("cancelled: no reason", WriteProblem::Cancelled, 0, 0, "");
}

void TestLook::failedWriteReasonInChinese()
{
    QFETCH(int, problem);
    QFETCH(int, error);
    QFETCH(int, restoreError);
    QFETCH(QString, chinese);
    const Failure failure{Fault::WriteFailed, QStringLiteral("English"), WriteProblem(problem), error, restoreError};
    const QString reason = vantrel::chineseReason(failure);
    if (chinese.isEmpty() && problem == int(WriteProblem::System)) {
        // The window's own words and the code, with the system's text after them.
        QVERIFY2(reason.startsWith(QStringLiteral("系统错误 %1").arg(error)), qPrintable(reason));
        return;
    }
    QCOMPARE(reason, chinese);
}

QTEST_MAIN(TestLook)
#include "tst_look.moc"
