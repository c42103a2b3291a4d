// The preview and saving through the window: the planes chosen with 半波 / 全波, the
// preview button and the scroll bars, the export, the refresh and failed writes, and the
// typical use from the first slider move to a refreshed file.
#include "tests/filefixture.h"
#include "tests/startuptexts.h"
#include "tests/ui/windowfixture.h"

#include "widgets/lineshape.h"
#include "preview/viewpic.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QTextBlock>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QClipboard>
#include <QProgressDialog>
#include <QPushButton>

#include <atomic>
#include <thread>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The start-up source as the export saves it.
const QByteArray kStartUpSourceFile = startup::source + "\r\n";

int blackPixels(const Window &w)
{
    const QImage image = w.get<ViewPic>("ViewPic")->drawing().convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += QColor(image.pixel(x, y)) == QColor(Qt::black);
    return count;
}

QLineF axis(const Window &w, const char *name)
{
    return w.get<ViewPic>("ViewPic")->findChild<LineShape *>(QLatin1String(name))->line();
}

} // namespace

class TestPreviewSaving : public QObject {
    Q_OBJECT
private slots:
    void planeOnRelease_data();
    void planeOnRelease();
    void releaseThatLeavesTheOptionUnset();
    void keyboardSelectionSetsThePlane();
    void previewButtonAndScrollBars();
    void periodLengthWarningAfterPreview();

    void exportWritesTheBox();
    void exportCancelled();
    void saveKeyOnTheEmptyBoxAtStartUp();
    void refreshWithoutAPathPopsUpTheMenu();
    void refreshRewritesAShorterFile();
    void refreshWritesNoListingOverTheSource();
    void failedWrites();
    void textGbkCannotHoldIsNotWritten();
    void pipeWithoutReaderDoesNotBlock();
    void slowReaderShowsProgress_data();
    void slowReaderShowsProgress();
    void outOfMemoryIsAMessage();
    void realDialogs();
    void typicalUse();
};

void TestPreviewSaving::planeOnRelease_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QLineF>("lineY");
    QTest::addColumn<QLineF>("lineX");

    QTest::newRow("half wave") << "Option1" << QLineF(0, 2287.5, 0, -2287.5) << QLineF(-500, 0, 8875, 0);
    QTest::newRow("full wave") << "Option2" << QLineF(0, 4075, 0, -500) << QLineF(-500, 0, 8875, 0);
}

void TestPreviewSaving::planeOnRelease()
{
    QFETCH(QString, option);
    QFETCH(QLineF, lineY);
    QFETCH(QLineF, lineX);
    Window w;
    QCOMPARE(axis(w, "LineX"), QLineF(0, 2280, 9360, 2280));
    QCOMPARE(axis(w, "LineY"), QLineF(500, 0, 500, 4440));
    w.runUpTo("Command3");
    QVERIFY(blackPixels(w) > 0);

    w.click(option.toLatin1().constData());
    QCOMPARE(axis(w, "LineY"), lineY);
    QCOMPARE(axis(w, "LineX"), lineX);
    QCOMPARE(blackPixels(w), 0); // erased; the axes are shapes above the drawing

    // The origin of the plane lands 500 units from the left edge of the drawing area.
    auto *view = w.get<ViewPic>("ViewPic");
    const QPointF origin = view->userToPixels().map(QPointF(0, 0));
    QVERIFY(qAbs(origin.x() - 500.0 * (view->width() - 4) / 9375) < 0.01);
}

void TestPreviewSaving::releaseThatLeavesTheOptionUnset()
{
    Window w;
    w.runUpTo("Command3"); // half wave set, preview drawn
    QVERIFY(blackPixels(w) > 0);
    QTest::mousePress(w.get("Option2"), Qt::LeftButton);
    QTest::mouseRelease(w.get("Option2"), Qt::LeftButton, {}, QPoint(-60, 40));
    QVERIFY(!w.checked("Option2"));
    QVERIFY(w.checked("Option1"));
    QCOMPARE(axis(w, "LineY"), QLineF(0, 2287.5, 0, -2287.5)); // the plane stays
    QCOMPARE(blackPixels(w), 0);                               // the picture is erased

    // Releasing on the option already set applies its plane again and erases.
    w.get<QScrollBar>("HScroll1")->setValue(2500);
    QVERIFY(blackPixels(w) > 0);
    w.click("Option1");
    QCOMPARE(blackPixels(w), 0);
    QCOMPARE(axis(w, "LineX"), QLineF(-500, 0, 8875, 0));
}

void TestPreviewSaving::keyboardSelectionSetsThePlane()
{
    Window w;
    w.runUpTo("Command3");
    QVERIFY(blackPixels(w) > 0);
    w.get("Option1")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w.get("Option1"), Qt::Key_Down); // moves the selection to 全波
    QVERIFY(w.checked("Option2"));
    QCOMPARE(axis(w, "LineY"), QLineF(0, 4075, 0, -500));
    QCOMPARE(blackPixels(w), 0);
}

void TestPreviewSaving::previewButtonAndScrollBars()
{
    Window w;
    w.runUpTo("Command2");
    QCOMPARE(blackPixels(w), 0);
    w.click("Command3");
    QCOMPARE(w.form.state().periodLength, int16_t(2000));
    const int first = blackPixels(w);
    QVERIFY(first > 0);
    auto *hscroll = w.get<QScrollBar>("HScroll1");
    auto *vscroll = w.get<QScrollBar>("VScroll1");
    QVERIFY(hscroll->isVisible() && vscroll->isVisible());

    // Dragging the thumb redraws nothing until it is released.
    const QImage before = w.get<ViewPic>("ViewPic")->drawing();
    hscroll->setSliderDown(true);
    hscroll->setSliderPosition(2500);
    QCOMPARE(w.text("Text6"), QStringLiteral("2000"));
    QCOMPARE(w.get<ViewPic>("ViewPic")->drawing(), before);
    hscroll->setSliderDown(false);
    QCOMPARE(w.text("Text6"), QStringLiteral("2500"));
    QCOMPARE(w.form.state().periodLength, int16_t(2500));
    QVERIFY(w.get<ViewPic>("ViewPic")->drawing() != before);

    // The amplitude: an arrow step at the top end (the minimum) lowers it.
    vscroll->triggerAction(QAbstractSlider::SliderSingleStepSub);
    QCOMPARE(w.text("Text11"), QStringLiteral("1999"));
    vscroll->setValue(3000);
    QCOMPARE(w.text("Text11"), QStringLiteral("3000"));
    QCOMPARE(w.form.state().amplitude, int16_t(3000));
    QVERIFY(blackPixels(w) > first); // taller dividers

    // Single period with 波形整流 changes the picture at the next redraw only.
    const QImage tall = w.get<ViewPic>("ViewPic")->drawing();
    w.click("Check2");
    QCOMPARE(w.get<ViewPic>("ViewPic")->drawing(), tall);
    hscroll->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QVERIFY(blackPixels(w) < first);
}

void TestPreviewSaving::periodLengthWarningAfterPreview()
{
    Window w;
    w.runUpTo("Command3");
    auto *hscroll = w.get<QScrollBar>("HScroll1");
    hscroll->setValue(999);
    w.messages.clear();
    w.click("Command1");
    QCOMPARE(w.messages, (QStringList{kDutyWarning, notice("时间轴长度太短,影响预览效果 ")}));
    hscroll->setValue(1000);
    w.messages.clear();
    w.click("Command1");
    QCOMPARE(w.messages, QStringList{kDutyWarning});
}

void TestPreviewSaving::exportWritesTheBox()
{
    QTemporaryDir dir;
    const QString first = dir.filePath("table.ST7");
    const QString second = dir.filePath("empty.txt");
    Window w;
    w.runUpTo("Command4");
    w.saveAnswers << first;
    w.chooseMenu("EXPLOTDATA");
    QCOMPARE(w.form.state().exportPath, first);
    QCOMPARE(fixture::fileBytes(first), kStartUpSourceFile);
    QCOMPARE(fixture::fileBytes(first).size(), 172);

    // From the second export on the dialog opens with the name confirmed last.
    w.saveAnswers << second;
    w.chooseMenu("EXPLOTDATA");
    QCOMPARE(w.dialogOpenedWith, (QStringList{QString(), first}));
    QCOMPARE(fixture::fileBytes(second), kStartUpSourceFile);
    QCOMPARE(w.form.state().exportPath, second);
    QVERIFY(w.messages.size() == 1); // the duty warning of the check, nothing else

    // An empty box is refused before the dialog opens: no file of CR LF alone over the
    // one chosen, and the name stays.
    w.get<QPlainTextEdit>("Text3")->clear();
    w.saveAnswers << first;
    w.chooseMenu("EXPLOTDATA");
    QCOMPARE(w.dialogOpenedWith.size(), 2);
    QCOMPARE(fixture::fileBytes(first), kStartUpSourceFile);
    QCOMPARE(w.form.state().exportPath, second);
    QCOMPARE(w.messages.constLast(), notice(QStringLiteral("文本框中没有数据,无法导出")));
}

// Ctrl+S at start-up, with nothing in the box yet: a notice, no dialog, no file.
void TestPreviewSaving::saveKeyOnTheEmptyBoxAtStartUp()
{
    Window w;
    w.saveAnswers << QStringLiteral("/nonexistent/never.txt");
    QTest::keyClick(w.get("Text1"), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(w.messages, QStringList{notice(QStringLiteral("文本框中没有数据,无法导出"))});
    QVERIFY(w.dialogOpenedWith.isEmpty());
    QVERIFY(w.form.state().exportPath.isEmpty());
}

void TestPreviewSaving::exportCancelled()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.INC");
    Window w;
    w.runUpTo("Command2");
    w.saveAnswers << path;
    w.chooseMenu("EXPLOTDATA");
    const QByteArray listing = fixture::fileBytes(path);
    QVERIFY(listing.endsWith("FA28  000  0.0000  0000  0\r\n\r\n"));

    w.click("Command3");
    w.click("Command4");
    w.chooseMenu("EXPLOTDATA"); // cancelled: nothing written, the path kept
    QCOMPARE(fixture::fileBytes(path), listing);
    QCOMPARE(w.form.state().exportPath, path);
    w.click("Command5");
    QCOMPARE(fixture::fileBytes(path), kStartUpSourceFile);

    // A first export cancelled leaves no path, so the refresh pops up the menu.
    Window v;
    v.runUpTo("Command4");
    v.chooseMenu("EXPLOTDATA");
    QVERIFY(v.form.state().exportPath.isEmpty());
}

void TestPreviewSaving::refreshWithoutAPathPopsUpTheMenu()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("chosen.txt");
    Window w;
    w.runUpTo("Command4");

    // Closed without a choice: nothing happens, and the button is spent.
    QCursor::setPos(w.get("Command5")->mapToGlobal(QPoint(5, 5)));
    QRect poppedAt;
    QString popupName;
    QTimer::singleShot(0, [&] {
        QWidget *popup = QApplication::activePopupWidget();
        if (!popup)
            return;
        poppedAt = popup->geometry();
        popupName = popup->objectName();
        QTest::keyClick(popup, Qt::Key_Escape);
    });
    w.click("Command5");
    QCOMPARE(popupName, QStringLiteral("files"));
    // At the pointer, moved left where the screen ends.
    QVERIFY(poppedAt.contains(QCursor::pos()));
    QCOMPARE(poppedAt.top(), QCursor::pos().y());
    QVERIFY(!w.enabled("Command5"));
    QVERIFY(w.dialogOpenedWith.isEmpty());

    // Choosing the export there runs it as from the menu bar.
    w.click("Command1");
    w.click("Command2");
    w.click("Command3");
    w.click("Command4");
    w.saveAnswers << path;
    QTimer::singleShot(0, [&w] {
        auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!popup)
            return;
        QAction *exportItem = w.form.findChild<QAction *>("EXPLOTDATA");
        QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(exportItem).center());
    });
    w.click("Command5");
    QCOMPARE(fixture::fileBytes(path), kStartUpSourceFile);
    QCOMPARE(w.form.state().exportPath, path);
    QVERIFY(!w.enabled("Command5"));
}

void TestPreviewSaving::refreshRewritesAShorterFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("code.txt");
    Window w;
    w.runUpTo("Command2");
    w.saveAnswers << path;
    w.chooseMenu("EXPLOTDATA");
    QVERIFY(fixture::fileBytes(path).size() > 500); // the listing
    w.click("Command3");
    w.click("Command4");
    w.click("Command5");
    QCOMPARE(fixture::fileBytes(path), kStartUpSourceFile);
    QVERIFY(!w.enabled("Command5"));
}

// The source saved, then a new check and table: the box holds the listing, and the refresh
// must not write it over the source.
void TestPreviewSaving::refreshWritesNoListingOverTheSource()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("edited.INC");
    Window w;
    w.runUpTo("Command4");
    QVERIFY(w.enabled("Command5"));
    w.saveAnswers << path;
    w.chooseMenu("EXPLOTDATA");
    QCOMPARE(fixture::fileBytes(path), kStartUpSourceFile);
    w.click("Command1");
    w.click("Command2");
    QVERIFY(w.get<QPlainTextEdit>("Text3")->toPlainText().startsWith(QStringLiteral("FA00  000  0.0000")));
    QCOMPARE(w.enabledButtons(), (QStringList{"Command1", "Command3"}));
    w.click("Command5"); // a disabled button takes no click
    QCOMPARE(fixture::fileBytes(path), kStartUpSourceFile);

    // The next source is refreshed into the file as before.
    w.click("Command3");
    w.click("Command4");
    QVERIFY(w.enabled("Command5"));
    QFile stale(path);
    QVERIFY(stale.open(QIODevice::WriteOnly | QIODevice::Truncate));
    stale.close();
    w.click("Command5");
    QCOMPARE(fixture::fileBytes(path), kStartUpSourceFile);
    QVERIFY(!w.enabled("Command5"));
}

void TestPreviewSaving::failedWrites()
{
    QTemporaryDir dir;
    const QString missing = dir.filePath("no such folder/code.txt");
    Window w;
    w.runUpTo("Command4");
    w.messages.clear();
    w.saveAnswers << missing;
    w.chooseMenu("EXPLOTDATA");
    QCOMPARE(w.form.state().exportPath, missing); // set before the write
    QCOMPARE(w.messages.size(), 1);
    QVERIFY(w.messages[0].startsWith(QStringLiteral("提示|")));
    QVERIFY(w.messages[0].contains(QDir::toNativeSeparators(missing)));
    QVERIFY(w.messages[0].contains(QStringLiteral("无法写入")));
    QVERIFY(!QFile::exists(missing));

    // The refresh tries the same name again and reports again; the program goes on.
    w.click("Command5");
    QCOMPARE(w.messages.size(), 2);
    QVERIFY(!w.enabled("Command5"));

    // A name that is a folder cannot be replaced by the file.
    const QString folder = dir.filePath("folder.txt");
    QVERIFY(QDir().mkpath(folder));
    w.saveAnswers << folder;
    w.chooseMenu("EXPLOTDATA");
    QCOMPARE(w.messages.size(), 3);
    QVERIFY(w.messages[2].contains(QDir::toNativeSeparators(folder)));
    QVERIFY(QFileInfo(folder).isDir());

    // A write cut short (a full disk; here a file-size limit) leaves the earlier file as it was.
    const QString existing = dir.filePath("existing.txt");
    QVERIFY(fixture::writeBytes(existing, "earlier content\r\n"));
    rlimit previous{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &previous), 0);
    signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 100; // the source has 172 bytes
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    w.saveAnswers << existing;
    w.chooseMenu("EXPLOTDATA");
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &previous), 0);
    QCOMPARE(w.messages.size(), 4);
    QVERIFY(w.messages[3].contains(QDir::toNativeSeparators(existing)));
    QCOMPARE(fixture::fileBytes(existing), QByteArray("earlier content\r\n"));
    QCOMPARE(w.form.state().exportPath, existing);
    QVERIFY(w.form.isVisible());
}

// An edited Text3 with a character outside GBK: the user is told which one and where,
// and the earlier file keeps its bytes (no "?" stands in for the lost text).
void TestPreviewSaving::textGbkCannotHoldIsNotWritten()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("code.INC");
    Window w;
    w.runUpTo("Command4");
    w.saveAnswers << path;
    w.chooseMenu("EXPLOTDATA");
    QCOMPARE(fixture::fileBytes(path), kStartUpSourceFile);

    auto *text3 = w.get<QPlainTextEdit>("Text3");
    QTest::mouseDClick(text3->viewport(), Qt::LeftButton);
    QVERIFY(!text3->isReadOnly());
    // The cursor put at the end of the third line, as a click there does (long lines wrap,
    // so arrow keys count lines on the screen).
    const auto toLineThree = [text3](QTextCursor::MoveMode mode) {
        QTextCursor cursor(text3->document()->findBlockByNumber(2));
        cursor.movePosition(QTextCursor::EndOfBlock, mode);
        text3->setTextCursor(cursor);
    };
    toLineThree(QTextCursor::MoveAnchor);
    QInputMethodEvent typed;
    typed.setCommitString(QString::fromUtf8(" ;数据 \U0001F600 ÿ"));
    QApplication::sendEvent(text3, &typed);
    QVERIFY(text3->toPlainText().contains(QString::fromUtf8("\U0001F600")));

    w.messages.clear();
    w.saveAnswers << path;
    w.chooseMenu("EXPLOTDATA");
    QCOMPARE(w.messages,
             QStringList{notice(QStringLiteral("文件 %1 无法写入\n第 3 行的字符 \"%2\" 无法用 GBK 编码保存")
                                    .arg(QDir::toNativeSeparators(path), QString::fromUtf8("\U0001F600")))});
    QCOMPARE(fixture::fileBytes(path), kStartUpSourceFile);
    QCOMPARE(w.form.state().exportPath, path);

    // The refresh refuses the same way; the line typed over with "ÿ", that one is named.
    toLineThree(QTextCursor::KeepAnchor); // the whole line selected, then typed over
    QInputMethodEvent again;
    again.setCommitString(QStringLiteral("ÿ"));
    QApplication::sendEvent(text3, &again);
    w.messages.clear();
    w.click("Command5");
    QCOMPARE(w.messages.size(), 1);
    QVERIFY2(w.messages[0].endsWith(QStringLiteral("第 3 行的字符 \"ÿ\" 无法用 GBK 编码保存")),
             qPrintable(w.messages[0]));
    QCOMPARE(fixture::fileBytes(path), kStartUpSourceFile);
}

// A pipe nobody reads: the export reports it at once and the window goes on.
void TestPreviewSaving::pipeWithoutReaderDoesNotBlock()
{
    QTemporaryDir dir;
    const QString pipe = dir.filePath("table.pipe");
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    Window w;
    w.runUpTo("Command4");
    w.messages.clear();
    w.saveAnswers << pipe;
    QElapsedTimer clock;
    clock.start();
    w.chooseMenu("EXPLOTDATA");
    QVERIFY(clock.elapsed() < 5000);
    QCOMPARE(w.messages,
             QStringList{
                 notice(QStringLiteral("文件 %1 无法写入\n没有进程在读取此管道").arg(QDir::toNativeSeparators(pipe)))});
    QCOMPARE(w.form.state().exportPath, pipe);
    QVERIFY(QFileInfo(pipe).exists() && !QFileInfo(pipe).isFile());

    // The window still answers: the refresh tries again and reports again.
    w.click("Command5");
    QCOMPARE(w.messages.size(), 2);
    QVERIFY(!w.enabled("Command5"));
}

// An export into a pipe whose reader takes 4 KiB every 50 ms: the window repaints while
// the write runs, Qt's progress dialog shows in Chinese, and 取消 stops the write (the
// reader then has a part) or, once the reader speeds up, the whole text arrives.
void TestPreviewSaving::slowReaderShowsProgress_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("cancelled") << true;
    QTest::newRow("the reader speeds up") << false;
}

void TestPreviewSaving::slowReaderShowsProgress()
{
    QFETCH(bool, cancel);
    QTemporaryDir dir;
    const QString pipe = dir.filePath("slow.pipe");
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const int readEnd = ::open(QFile::encodeName(pipe).constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(readEnd >= 0);
    std::atomic<bool> slow{true}, stop{false};
    QByteArray received;
    std::thread reader([&] {
        char buffer[65536];
        while (!stop) {
            const ssize_t n = ::read(readEnd, buffer, slow ? 4096 : sizeof buffer);
            if (n > 0)
                received.append(buffer, n);
            std::this_thread::sleep_for(std::chrono::milliseconds(slow ? 50 : 1));
        }
        for (ssize_t n; (n = ::read(readEnd, buffer, sizeof buffer)) > 0;)
            received.append(buffer, n);
    });

    Window w;
    w.runUpTo("Command2");
    w.messages.clear();
    // 400 KB of text pasted into the box, as a user may.
    QPlainTextEdit *box = w.get<QPlainTextEdit>("Text3");
    QTest::mouseDClick(box->viewport(), Qt::LeftButton, {}, box->viewport()->rect().center());
    box->selectAll();
    QString text;
    for (int line = 0; line < 20000; ++line)
        text += QStringLiteral("FA%1  000  0.0000  0000  0\n").arg(line % 100, 2, 10, QLatin1Char('0'));
    text.chop(1);
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(box->toPlainText(), text);

    // The output box's repaints while the dialog is up.
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    box->viewport()->installEventFilter(&counter);
    int repaintsWhileWriting = -1;
    QString label, button, title;
    Window::answerNextModal<QProgressDialog>([&](QProgressDialog *dialog) {
        label = dialog->labelText();
        title = dialog->windowTitle();
        for (QPushButton *b : dialog->findChildren<QPushButton *>())
            button = b->text();
        const int before = counter.paints;
        box->viewport()->update();
        QTimer::singleShot(300, dialog, [&, dialog, before] {
            repaintsWhileWriting = counter.paints - before;
            if (cancel) {
                QPushButton *b = dialog->findChild<QPushButton *>();
                QTest::mouseClick(b, Qt::LeftButton);
            } else {
                slow = false;
            }
        });
    });
    w.saveAnswers << pipe;
    QElapsedTimer clock;
    clock.start();
    w.chooseMenu("EXPLOTDATA");
    const qint64 took = clock.elapsed();
    stop = true;
    reader.join();
    ::close(readEnd);

    QVERIFY2(repaintsWhileWriting > 0, "the window did not repaint while the write ran");
    QCOMPARE(label, QStringLiteral("正在写入文件 %1").arg(QDir::toNativeSeparators(pipe)));
    QCOMPARE(button, QStringLiteral("取消"));
    QCOMPARE(title, QStringLiteral("保存"));
    QCOMPARE(w.messages, QStringList()); // a cancel needs no message
    const QByteArray whole = text.toLatin1().replace("\n", "\r\n") + "\r\n";
    if (cancel) {
        QVERIFY2(received.size() < whole.size(), qPrintable(QString::number(received.size())));
        QVERIFY(whole.startsWith(received));
    } else {
        QCOMPARE(received.size(), whole.size());
        QVERIFY(received == whole);
    }
    QVERIFY2(took < 8000, qPrintable(QString::number(took)));
    QVERIFY(w.form.isVisible());
}

// Memory running out during a save: here the in-place rewrite of a 300 MB file (a second
// hard link keeps it from being replaced), whose earlier bytes must be held in memory
// under a limit 100 MB above what the test uses. The window says so and goes on; the file
// stays as it was.
void TestPreviewSaving::outOfMemoryIsAMessage()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the address sanitizer reserves more address space than the limit here");
#endif
    QTemporaryDir dir;
    const QString path = dir.filePath("big.INC");
    const QString other = dir.filePath("big.bak");
    constexpr off_t kBig = 300LL * 1024 * 1024;
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::ftruncate(fd, kBig), 0); // sparse: zeros without the disk space
        ::close(fd);
    }
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    Window w;
    w.runUpTo("Command4");
    w.messages.clear();

    QFile status(QStringLiteral("/proc/self/status"));
    QVERIFY(status.open(QIODevice::ReadOnly));
    qint64 usedKb = 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmSize:"))
            usedKb = line.mid(7).trimmed().split(' ').value(0).toLongLong();
    QVERIFY(usedKb > 0);
    rlimit previous{};
    QCOMPARE(getrlimit(RLIMIT_AS, &previous), 0);
    rlimit tight = previous;
    tight.rlim_cur = rlim_t(usedKb + 100 * 1024) * 1024;
    QCOMPARE(setrlimit(RLIMIT_AS, &tight), 0);
    w.saveAnswers << path;
    w.chooseMenu("EXPLOTDATA");
    QCOMPARE(setrlimit(RLIMIT_AS, &previous), 0);

    QCOMPARE(w.messages,
             QStringList{notice(QStringLiteral("文件 %1 无法写入\n内存不足").arg(QDir::toNativeSeparators(path)))});
    QCOMPARE(QFileInfo(path).size(), qint64(kBig));
    QFile big(path);
    QVERIFY(big.open(QIODevice::ReadOnly));
    for (qint64 at = 0; at < kBig; at += 1 << 20)
        QVERIFY(big.read(1 << 20).count('\0') == 1 << 20);

    // And the window goes on: the next save works.
    const QString small = dir.filePath("small.INC");
    w.saveAnswers << small;
    w.chooseMenu("EXPLOTDATA");
    QCOMPARE(fixture::fileBytes(small), kStartUpSourceFile);
}

void TestPreviewSaving::realDialogs()
{
    QTemporaryDir dir;
    const QString first = dir.filePath("first.txt");
    const QString second = dir.filePath("second.ST7");
    Window w(Window::RealDialogs);

    // The message: a modal warning with the caption, the text and one OK button.
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    Window::answerNextModal<QMessageBox>([&](QMessageBox *box) {
        caption = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = box->standardButtons();
        QTest::keyClick(box, Qt::Key_Enter);
    });
    w.chooseMenu("evaluate");
    QCOMPARE(caption, QStringLiteral("提示"));
    QCOMPARE(text, QStringLiteral("请先生成数据"));
    QCOMPARE(icon, QMessageBox::Warning);
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));

    // The save dialog: the four filters in order, opening with the name confirmed last. The
    // box holds a line typed by hand, as an empty one is not exported.
    auto *box = w.get<QPlainTextEdit>("Text3");
    QTest::mouseDClick(box->viewport(), Qt::LeftButton);
    QTest::keyClicks(box, "; note");
    QStringList filters, shownTypes;
    QString openedWith, name;
    bool saveMode = false;
    auto answer = [&](const QString &path) {
        Window::answerNextModal<QFileDialog>([&, path](QFileDialog *dialog) {
            filters = dialog->nameFilters();
            // What the user reads in the file-type list: the descriptions alone.
            shownTypes.clear();
            if (auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo")))
                for (int i = 0; i < types->count(); ++i)
                    shownTypes << types->itemText(i);
            openedWith = dialog->selectedFiles().value(0);
            saveMode = dialog->acceptMode() == QFileDialog::AcceptSave;
            name = dialog->objectName();
            // The name goes into the name box as a user types it. The dialog prefers a file
            // selected in its lists (the name confirmed last, once its folder has loaded)
            // over the name box; typing clears that selection, so it is cleared here too.
            auto *nameBox = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            if (!nameBox) { // no name box: cancel, and the checks below fail
                dialog->reject();
                return;
            }
            for (auto *view : dialog->findChildren<QAbstractItemView *>())
                if (view->selectionModel())
                    view->selectionModel()->clear();
            nameBox->setText(path);
            QMetaObject::invokeMethod(dialog, "accept"); // as the Save button does
        });
    };
    answer(first);
    w.chooseMenu("EXPLOTDATA");
    QCOMPARE(filters, (QStringList{"TXT文件 (*.txt)", "ST7文件 (*.ST7)", "INC文件 (*.INC)", "所有文件 (*.*)"}));
    QCOMPARE(shownTypes, (QStringList{"TXT文件", "ST7文件", "INC文件", "所有文件"}));
    QVERIFY(saveMode);
    QCOMPARE(name, QStringLiteral("CD"));
    QCOMPARE(w.form.state().exportPath, first);
    QCOMPARE(fixture::fileBytes(first), QByteArray("; note\r\n"));
    QVERIFY(!openedWith.endsWith(QStringLiteral("first.txt")));

    answer(second);
    w.chooseMenu("EXPLOTDATA");
    QCOMPARE(openedWith, first);
    QCOMPARE(w.form.state().exportPath, second);
    QCOMPARE(fixture::fileBytes(second), QByteArray("; note\r\n"));
}

void TestPreviewSaving::typicalUse()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("sine.inc");
    Window w;
    // 1. The duty register, edited with the slider, back at its top.
    w.click("Check1"); // no below-50% limit
    w.click("Text2");
    w.moveSlider(3000);
    QCOMPARE(w.caption("Label2"), QStringLiteral("73.24%")); // 3000 of 4096 ticks
    w.moveSlider(4095);
    QCOMPARE(w.text("Text2"), QStringLiteral("FFF"));
    QCOMPARE(w.text("Text10"), QStringLiteral("1953.13")); // 8 MHz / 4096
    // 2. Half wave, and the plausibility check.
    w.click("Option1");
    w.click("Command1");
    QCOMPARE(w.messages, QStringList{kDutyWarning});
    // 3 to 5. Table, preview, source.
    w.click("Command2");
    w.click("Command3");
    QVERIFY(blackPixels(w) > 0);
    w.click("Command4");
    // 6. Export, then a new source refreshed into the same file.
    w.saveAnswers << path;
    w.chooseMenu("EXPLOTDATA");
    QCOMPARE(fixture::fileBytes(path), kStartUpSourceFile);

    w.typeInto("Text7", "0");
    QCOMPARE(w.text("Text8"), QStringLiteral("0"));
    w.click("Command1");
    w.click("Command2");
    w.click("Command3");
    w.click("Command4");
    w.click("Command5");
    QByteArray expected = kStartUpSourceFile;
    expected.replace(";FA00", ";0").replace(";FA14", ";14");
    QCOMPARE(fixture::fileBytes(path), expected);
    QCOMPARE(fixture::fileBytes(path).size(), 167);
}

QTEST_MAIN(TestPreviewSaving)
#include "tst_previewsaving.moc"
