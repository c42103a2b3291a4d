// The window as a user meets it beyond the mouse: a count changed after the table was
// built, the keyboard in place of the mouse, where the focus goes after each step, and
// where the window opens on a small screen. Runs on an offscreen screen of 1024x768.

#include "tests/filefixture.h"
#include "tests/ui/windowfixture.h"

#include "widgets/lineshape.h"
#include "ui/placement.h"
#include "widgets/releasebuttons.h"
#include "preview/viewpic.h"

#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QComboBox>
#include <QDialog>
#include <QFocusFrame>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// The fixture's messages are compared as one string, title and text joined by a bar, so both have
// to match exactly for a refusal to be recognised.
const QString kCountMismatch = QStringLiteral("提示|采样点数与数表不一致,请重新生成数据");

// Converting to one fixed format lets two drawings be compared with a plain == on their pixels,
// whatever format the drawing is kept in.
QImage picture(const Window &w)
{
    return w.get<ViewPic>("ViewPic")->drawing().convertToFormat(QImage::Format_RGB32);
}

// The name has to belong to an existing LineShape child of the preview, since the result of
// findChild is used without a null check.
QLineF axis(const Window &w, const char *name)
{
    return w.get<ViewPic>("ViewPic")->findChild<LineShape *>(QLatin1String(name))->line();
}

// Everything the reactions of the option and check boxes can change.
QString reactionState(const Window &w)
{
    // The parts are added in a fixed order and labelled where the value alone would be unclear, so
    // two windows in the same state give equal strings and a failed comparison shows which part
    // differs.
    QStringList parts;
    for (const char *name : {"Option1", "Option2", "Check1", "Check4", "Check5"})
        parts << QStringLiteral("%1=%2").arg(QLatin1String(name)).arg(w.checked(name));
    parts << QStringLiteral("slider=%1").arg(w.slider()->value()) << w.text("Text2") << w.caption("Label2")
          << QString::number(w.form.registers().dcrValue);
    for (const char *name : {"LineX", "LineY"}) {
        const QLineF line = axis(w, name);
        parts << QStringLiteral("%1 %2,%3-%4,%5")
                     .arg(QLatin1String(name))
                     .arg(line.x1())
                     .arg(line.y1())
                     .arg(line.x2())
                     .arg(line.y2());
    }
    return parts.join(QLatin1Char(' '));
}

// Steps written as words: a control's name clicks it; "type:Box=text" types into a box;
// "slider=N" moves the thumb.
void perform(Window &w, const QStringList &steps)
{
    // The steps run strictly in list order. That matters because the workflow buttons depend on
    // one another: Command2 is enabled by Command1, Command3 by Command2, and so on.
    for (const QString &step : steps) {
        if (step.startsWith(QLatin1String("type:"))) {
            // "type:Text4=41" loses its first 5 characters and splits into "Text4" and "41". The
            // text must not hold a second "=", as what follows it would be dropped, and a step
            // with no "=" has no parts[1] to read.
            const QStringList parts = step.mid(5).split(QLatin1Char('='));
            w.typeInto(parts[0].toLatin1().constData(), parts[1]);
        } else if (step.startsWith(QLatin1String("slider="))) {
            // "slider=3000" without its first 7 characters is "3000". Text that is no number would
            // move the slider to 0, because toInt gives 0 on failure.
            w.moveSlider(step.mid(7).toInt());
        } else {
            w.click(step.toLatin1().constData());
        }
    }
}

// The control to give the focus: a name of the window's, or "analysisDialog", the analysis
// dialog opened on a new table (it keeps the focus it opens with).
QWidget *focusTarget(Window &w, const QString &name)
{
    if (name != QLatin1String("analysisDialog"))
        return w.get(name.toLatin1().constData());
    // The analysis needs a table. standardKeys has already built one when it gets here,
    // menusByKeyboard has not, so the workflow is run only where it is still due.
    if (!w.form.table())
        w.runUpTo("Command2");
    w.form.findChild<QAction *>(QStringLiteral("harmonics"))->trigger();
    // Activation arrives through the event loop, so it is waited for. QVERIFY cannot be used in a
    // function that returns a value, which is why a failure here ends the run with qFatal.
    auto *dialog = w.get<QDialog>("analysisDialog");
    // The dialog's own window, not only the main window, which would count as active too.
    if (!QTest::qWaitFor([dialog] { return QApplication::activeWindow() == dialog; }))
        qFatal("the analysis dialog did not become the active window");
    // A dialog with no focused child of its own takes the key itself, so the caller gets a widget
    // in either case.
    return dialog->focusWidget() ? dialog->focusWidget() : dialog;
}

// The buttons of the workflow in the order they become enabled, after the choice of Option1. This
// list ends with the preview drawn, the next one with the table built and no preview yet; neither
// types a count, so the table has the count the window starts with.
const QStringList kUpToPreview{"Option1", "Command1", "Command2", "Command3"};
const QStringList kUpToGenerate{"Option1", "Command1", "Command2"};

} // namespace

// Qt Test runs the private slots in turn, and a slot with a partner ending in _data runs once for
// each row the partner adds. The class has no fields: tests that need a window build their own,
// bring it to a known state through perform or runUpTo, do one thing to it and compare what can be
// seen. A new slot therefore need not care what ran before it, but its row types must match its
// QFETCH types.
class TestWindowUse : public QObject {
    Q_OBJECT
private slots:
    void countChangeAfterTheTable_data();
    void countChangeAfterTheTable();
    void heldScrollArrowWarnsOnce_data();
    void heldScrollArrowWarnsOnce();
    void keyboardLikeMouse_data();
    void keyboardLikeMouse();
    void workflowButtonsByKeyAndMouse_data();
    void workflowButtonsByKeyAndMouse();
    void focusPassesInAnInactiveWindow_data();
    void focusPassesInAnInactiveWindow();
    void standardKeys_data();
    void standardKeys();
    void menusByKeyboard_data();
    void menusByKeyboard();
    void focusFrames_data();
    void focusFrames();
    void placementRule_data();
    void placementRule();
    void placementOnTheSmallScreen();
    void everyControlReachableOnTheScreen();
};

void TestWindowUse::countChangeAfterTheTable_data()
{
    // The columns are filled by position with <<, so the order of these calls is the order of the
    // values in every row below.
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QString>("count");     // typed into Text4 after the table was built
    QTest::addColumn<QString>("operation"); // a button, the validity test or a scroll bar
    QTest::addColumn<bool>("refused");

    // Option4 goes in front of the usual steps and selects the ideal wave. Those rows expect no
    // refusal, whatever the count, while the other previews, the validity test and the source are
    // refused when the count differs from the table's.
    const QStringList ideal = QStringList{"Option4"} + kUpToPreview;
    QTest::newRow("validity test, count raised") << kUpToGenerate << "41"
                                                 << "evaluate" << true;
    QTest::newRow("validity test, count lowered") << kUpToGenerate << "11"
                                                  << "evaluate" << true;
    // The count is expected to be compared as a number: "21.0" equals the 21 of the table although
    // the text differs.
    QTest::newRow("validity test, the same count written otherwise") << kUpToGenerate << "21.0"
                                                                     << "evaluate" << false;
    QTest::newRow("source, count raised") << kUpToPreview << "41"
                                          << "Command4" << true;
    QTest::newRow("source, count lowered") << kUpToPreview << "11"
                                           << "Command4" << true;
    QTest::newRow("source, count typed back") << kUpToPreview << "21"
                                              << "Command4" << false;
    QTest::newRow("actual preview button") << kUpToGenerate << "41"
                                           << "Command3" << true;
    QTest::newRow("actual preview, period scroll bar") << kUpToPreview << "41"
                                                       << "HScroll1" << true;
    QTest::newRow("actual preview, amplitude scroll bar") << kUpToPreview << "11"
                                                          << "VScroll1" << true;
    QTest::newRow("ideal preview button") << QStringList{"Option4"} + kUpToGenerate << "41"
                                          << "Command3" << false;
    QTest::newRow("ideal preview, period scroll bar") << ideal << "41"
                                                      << "HScroll1" << false;
    QTest::newRow("ideal preview, amplitude scroll bar") << ideal << "11"
                                                         << "VScroll1" << false;
}

void TestWindowUse::countChangeAfterTheTable()
{
    QFETCH(QStringList, setup);
    QFETCH(QString, count);
    QFETCH(QString, operation);
    QFETCH(bool, refused);
    Window w;
    // Everything up to the clear of the messages prepares the case. The state is recorded after
    // the count was typed, so that later differences come from the operation alone.
    perform(w, setup);
    w.typeInto("Text4", count);
    w.click("Text7"); // the count leaves its box, as it does before any button press
    // Leaving the box must not rewrite the text, otherwise the row with "21.0" would no longer
    // test another spelling of the same number.
    QCOMPARE(w.text("Text4"), count);
    const QImage before = picture(w);
    const QString output = w.form.outputText();
    const QStringList buttons = w.enabledButtons();
    const auto table = w.entries();
    // Messages from the setup are dropped here, so the exact comparison below counts only what the
    // operation reports.
    w.messages.clear();

    // The scroll bars are set by value instead of by mouse. A QScrollBar signals only a real
    // change, so 2600 and 1500 must differ from where the bars stand after the setup, or nothing
    // would be tested.
    if (operation == QLatin1String("evaluate"))
        w.chooseMenu("evaluate");
    else if (operation == QLatin1String("HScroll1"))
        w.get<QScrollBar>("HScroll1")->setValue(2600);
    else if (operation == QLatin1String("VScroll1"))
        w.get<QScrollBar>("VScroll1")->setValue(1500);
    else
        w.click(operation.toLatin1().constData());

    // The table has to survive in both outcomes: neither a refusal nor an accepted operation may
    // build it again or alter it.
    QCOMPARE(w.entries(), table);
    if (refused) {
        // Comparing the whole list demands one message and no more, so a refusal reported twice
        // fails as well.
        QCOMPARE(w.messages, QStringList{kCountMismatch});
        QCOMPARE(w.form.outputText(), output);
        QCOMPARE(w.enabledButtons(), buttons);
        QVERIFY(picture(w) == before);
        // In this row no preview was drawn before, so the scroll bar that comes with a preview has
        // to stay hidden after the refusal.
        if (operation == QLatin1String("Command3"))
            QVERIFY(!w.get("HScroll1")->isVisible());
        return;
    }
    // Only the mismatch is ruled out here; the validity test reports its own result, which the
    // next branch compares in full.
    QVERIFY2(!w.messages.contains(kCountMismatch), qPrintable(w.messages.join(QLatin1Char(';'))));
    if (operation == QLatin1String("evaluate")) {
        QCOMPARE(w.messages, QStringList{"消息|数据有效性为100.00"});
    } else if (operation == QLatin1String("Command4")) {
        QVERIFY(w.form.outputText().startsWith(QStringLiteral("RSEG RSE?CODE\r\n")));
    } else {
        // The ideal wave follows the count in the box; it is drawn anew.
        QVERIFY(picture(w) != before);
        QVERIFY(w.get("HScroll1")->isVisible());
    }
}

void TestWindowUse::heldScrollArrowWarnsOnce_data()
{
    QTest::addColumn<QString>("bar");
    QTest::newRow("period scroll bar") << "HScroll1";
    QTest::newRow("amplitude scroll bar") << "VScroll1";
}

void TestWindowUse::heldScrollArrowWarnsOnce()
{
    // A held arrow steps the bar again and again; the first step is refused and ends the
    // press, rather than a message at every step behind the box.
    QFETCH(QString, bar);
    Window w;
    perform(w, kUpToPreview);
    w.typeInto("Text4", "41");
    w.click("Text7");
    w.messages.clear();
    auto *scroll = w.get<QScrollBar>(bar.toLatin1().constData());
    // Read after the setup and before the press, so the final check measures exactly the steps
    // made by the held arrow.
    const int value = scroll->value();
    // A point 4 pixels inside the far end, and half way across the bar, lies on the arrow that
    // raises the value: the right one of a horizontal bar, the lower one of a vertical bar.
    const QPoint lastArrow = scroll->orientation() == Qt::Horizontal
        ? QPoint(scroll->width() - 4, scroll->height() / 2)
        : QPoint(scroll->width() / 2, scroll->height() - 4);
    // Press and release are sent apart, with the event loop running in between, because the repeat
    // of a held arrow is driven by a timer. A mouseClick would release before the first repeat.
    QTest::mousePress(scroll, Qt::LeftButton, {}, lastArrow);
    QTest::qWait(800); // several repeat intervals
    QTest::mouseRelease(scroll, Qt::LeftButton, {}, lastArrow);
    QCOMPARE(w.messages, QStringList{kCountMismatch});
    // The refusal does not take the first step back: the bar stands one further, and the repeats
    // that would have followed are missing.
    QCOMPARE(scroll->value(), value + 1);
}

void TestWindowUse::keyboardLikeMouse_data()
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QString>("control"); // the control the mouse clicks
    QTest::addColumn<QString>("focused"); // the control the key goes to
    QTest::addColumn<int>("key");

    // The counterpart of kUpToPreview with Option2 in place of Option1, so that both directions of
    // the switch can start from a drawn preview.
    const QStringList fullWavePreview{"Option2", "Command1", "Command2", "Command3"};
    QTest::newRow("半波 by Space, from the start") << QStringList{} << "Option1"
                                                   << "Option1" << int(Qt::Key_Space);
    QTest::newRow("全波 by Space, from the start") << QStringList{} << "Option2"
                                                   << "Option2" << int(Qt::Key_Space);
    QTest::newRow("半波 by Space over a full-wave preview") << fullWavePreview << "Option1"
                                                            << "Option1" << int(Qt::Key_Space);
    // With arrow keys the key goes to the button that has the focus while the neighbour gets
    // selected. Here Down is sent to Option1 and Option2 is expected to react, which is why
    // control and focused are separate columns.
    QTest::newRow("全波 by arrow down from 半波, preview erased") << kUpToPreview << "Option2"
                                                                  << "Option1" << int(Qt::Key_Down);
    QTest::newRow("半波 by arrow up from 全波, preview erased") << fullWavePreview << "Option1"
                                                                << "Option2" << int(Qt::Key_Up);
    // The first click clears the box, the slider then moves to 3000, and the action under test
    // ticks the box again. The slider has to move between the two for the value to lie where the
    // unticked box allows it.
    QTest::newRow("小于50% ticked again in duty mode") << QStringList{"Text2", "Check1", "slider=3000"} << "Check1"
                                                       << "Check1" << int(Qt::Key_Space);
    QTest::newRow("小于50% cleared in duty mode") << QStringList{"Text2", "slider=1500"} << "Check1"
                                                  << "Check1" << int(Qt::Key_Space);
    QTest::newRow("小于50% ticked in frequency mode") << QStringList{"Check1", "slider=900"} << "Check1"
                                                      << "Check1" << int(Qt::Key_Space);
    QTest::newRow("分割线可见 cleared, envelope shown") << QStringList{} << "Check4"
                                                        << "Check4" << int(Qt::Key_Space);
    QTest::newRow("分割线可见 cleared, envelope hidden: ticked again") << QStringList{"Check5"} << "Check4"
                                                                       << "Check4" << int(Qt::Key_Space);
    QTest::newRow("包络线可见 cleared, dividers shown") << QStringList{} << "Check5"
                                                        << "Check5" << int(Qt::Key_Space);
    QTest::newRow("包络线可见 cleared, dividers hidden: ticked again") << QStringList{"Check4"} << "Check5"
                                                                       << "Check5" << int(Qt::Key_Space);
}

void TestWindowUse::keyboardLikeMouse()
{
    QFETCH(QStringList, setup);
    QFETCH(QString, control);
    QFETCH(QString, focused);
    QFETCH(int, key);
    // Kept in a variable of its own because its constData is used in several statements below; a
    // temporary would be gone after the first.
    const QByteArray name = control.toLatin1();

    // Two windows get the same setup, one is operated by mouse and the other by key, and their
    // results are compared. The test needs no expected values this way: the mouse is the
    // reference.
    Window mouse;
    perform(mouse, setup);
    // The controls are held as plain QWidget pointers, which do not declare these signals, so the
    // spies look them up by name with SIGNAL.
    QSignalSpy mouseReleases(mouse.get(name.constData()), SIGNAL(mouseReleased()));
    QSignalSpy mouseKeyReports(mouse.get(name.constData()), SIGNAL(keyChanged()));
    mouse.click(name.constData());
    // It does not matter which of the two signals reports the click, but a control sending both
    // would react twice, and the sum would be 2.
    QCOMPARE(mouseReleases.count() + mouseKeyReports.count(), 1); // one reaction per click

    Window keyboard;
    perform(keyboard, setup);
    // The spy sits on the control that should react, not on the one that gets the key. For the
    // arrow rows these differ, and the report must come from the newly selected button.
    QSignalSpy keyReports(keyboard.get(name.constData()), SIGNAL(keyChanged()));
    QWidget *target = keyboard.get(focused.toLatin1().constData());
    target->setFocus(Qt::TabFocusReason);
    QTest::keyClick(target, Qt::Key(key));
    QCOMPARE(keyReports.count(), 1);

    QCOMPARE(reactionState(keyboard), reactionState(mouse));
    QVERIFY(picture(keyboard) == picture(mouse));
    QCOMPARE(keyboard.messages, mouse.messages);
}

void TestWindowUse::workflowButtonsByKeyAndMouse_data()
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("how"); // mouse, Return, Enter (the keypad's) or Space
    QTest::addColumn<QStringList>("enabledAfter");
    QTest::addColumn<QString>("focusAfter");

    const QStringList checked{"Option1", "Command1"};
    const QStringList previewed = kUpToPreview;
    const QStringList coded = kUpToPreview + QStringList{"Command4"};
    // Six situations times four ways of pressing give 24 rows. The way is part of the row name, as
    // in "生成数据 by Space", which keeps the names distinct.
    for (const char *how : {"mouse", "Return", "Enter", "Space"}) {
        // Returning the reference from newRow lets the cells be appended with << as if newRow had
        // been called directly.
        auto row = [how](const char *what) -> QTestData & {
            return QTest::newRow(qPrintable(QStringLiteral("%1 by %2").arg(QLatin1String(what), QLatin1String(how))));
        };
        // The focus stays on the pressed button here, whereas the next three rows expect it on the
        // button that has just become enabled.
        row("检验数据合理性") << QStringList{"Option1"} << "Command1" << how << QStringList{"Command1", "Command2"}
                              << "Command1";
        row("生成数据") << checked << "Command2" << how << QStringList{"Command1", "Command3"} << "Command3";
        row("预览波形") << kUpToGenerate << "Command3" << how << QStringList{"Command1", "Command4"} << "Command4";
        row("生成代码") << previewed << "Command4" << how << QStringList{"Command1", "Command5"} << "Command5";
        // The last step leaves only Command1 enabled, so the focus returns to the start of the
        // workflow.
        row("刷新代码文件") << coded << "Command5" << how << QStringList{"Command1"} << "Command1";
        // After a refusal the same buttons are enabled and the focus has not moved, so the user
        // can correct the count and press again.
        row("生成代码 refused after a count change") << previewed + QStringList{"type:Text4=41"} << "Command4" << how
                                                     << QStringList{"Command1", "Command4"} << "Command4";
    }
}

void TestWindowUse::workflowButtonsByKeyAndMouse()
{
    QFETCH(QStringList, setup);
    QFETCH(QString, button);
    QFETCH(QString, how);
    QFETCH(QStringList, enabledAfter);
    QFETCH(QString, focusAfter);
    QTemporaryDir dir;
    Window w;
    perform(w, setup);
    if (button == QLatin1String("Command5")) {
        // A known file, so that the refresh writes it without asking.
        w.saveAnswers << dir.filePath(QStringLiteral("table.asm"));
        w.chooseMenu("EXPLOTDATA");
        // The export has just written the file. Removing it means that its existence at the end
        // can only come from the press of Command5.
        QFile::remove(dir.filePath(QStringLiteral("table.asm")));
    }
    auto *pushButton = w.get<QPushButton>(button.toLatin1().constData());
    if (how == QLatin1String("mouse")) {
        w.click(button.toLatin1().constData());
    } else {
        pushButton->setFocus(Qt::TabFocusReason);
        // Any word other than Return and Enter falls through to Space; "mouse" was already handled
        // above.
        const Qt::Key key = how == QLatin1String("Return") ? Qt::Key_Return
            : how == QLatin1String("Enter")                ? Qt::Key_Enter
                                                           : Qt::Key_Space;
        // Qt marks keys of the number pad with KeypadModifier, so the modifier is sent along to
        // make this the Enter a real keypad would produce.
        QTest::keyClick(pushButton, key, how == QLatin1String("Enter") ? Qt::KeypadModifier : Qt::NoModifier);
    }
    QCOMPARE(w.enabledButtons(), enabledAfter);
    // QApplication::focusWidget is set only for the active window, so this also requires the
    // window to have stayed active.
    QCOMPARE(QApplication::focusWidget(), w.get(focusAfter.toLatin1().constData()));
    if (button == QLatin1String("Command5"))
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("table.asm"))));
}

void TestWindowUse::focusPassesInAnInactiveWindow_data()
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("focusAfter");
    QTest::newRow("生成数据") << QStringList{"Option1", "Command1"} << "Command2"
                              << "Command3";
    QTest::newRow("预览波形") << kUpToGenerate << "Command3"
                              << "Command4";
    QTest::newRow("生成代码") << kUpToPreview << "Command4"
                              << "Command5";
    QTest::newRow("刷新代码文件") << kUpToPreview + QStringList{"Command4"} << "Command5"
                                  << "Command1";
}

// Without a window manager the window is not active until it is activated, yet it takes
// clicks: the focus goes to the next step there too, not along the keyboard order into the
// formula box, where the next keystroke would land once the window is active.
void TestWindowUse::focusPassesInAnInactiveWindow()
{
    QFETCH(QStringList, setup);
    QFETCH(QString, button);
    QFETCH(QString, focusAfter);
    QTemporaryDir dir;
    Window w;
    // A second top-level window takes the activation away from the one under test. It has to be
    // shown after that one and must live until the end of the test.
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    QVERIFY(QTest::qWaitFor([&] { return QApplication::activeWindow() == &elsewhere; }));
    perform(w, setup);
    if (button == QLatin1String("Command5")) {
        w.saveAnswers << dir.filePath(QStringLiteral("table.asm"));
        w.form.findChild<QAction *>(QStringLiteral("EXPLOTDATA"))->trigger();
    }
    // Guards the premise: if the setup had activated the window again, the checks below would pass
    // without testing the inactive case.
    QVERIFY(!w.form.isActiveWindow());
    w.click(button.toLatin1().constData());
    // The window is asked for its own focus widget, which it remembers while inactive.
    // QApplication::focusWidget would not point into this window now.
    QCOMPARE(w.form.focusWidget(), w.get(focusAfter.toLatin1().constData()));

    const QString formula = w.get<QComboBox>("Combo1")->currentText();
    w.form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.form));
    // The key goes to whatever holds the focus after activation. If that were the formula box, the
    // letter would be typed there and the text would differ from the one saved above.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_X);
    QCOMPARE(w.get<QComboBox>("Combo1")->currentText(), formula);
}

void TestWindowUse::standardKeys_data()
{
    QTest::addColumn<QString>("focused");
    QTest::addColumn<int>("key");

    // Each place is tried with both keys, ten rows in all. The text boxes matter because an editor
    // sees a key before a shortcut can use it, and the dialog because it is a window of its own.
    for (const char *focused : {"Text1", "Text4", "Text3", "Command1", "analysisDialog"}) {
        QTest::newRow(qPrintable(QStringLiteral("Ctrl+S in %1").arg(QLatin1String(focused))))
            << focused << int(Qt::Key_S);
        QTest::newRow(qPrintable(QStringLiteral("Ctrl+Q in %1").arg(QLatin1String(focused))))
            << focused << int(Qt::Key_Q);
    }
}

void TestWindowUse::standardKeys()
{
    QFETCH(QString, focused);
    QFETCH(int, key);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.txt"));
    Window w;
    w.runUpTo("Command2");
    // Queued as the reply to the save dialog. Ctrl+S uses it, while Ctrl+Q must open no dialog and
    // leaves it unused.
    w.saveAnswers << path;
    QWidget *target = focusTarget(w, focused);
    target->setFocus(Qt::TabFocusReason);
    QTest::keyClick(target, Qt::Key(key), Qt::ControlModifier);
    if (key == Qt::Key_S) {
        QCOMPARE(w.dialogOpenedWith.size(), 1);
        // The file holds the text of the output box plus one closing line break, in Latin-1.
        QCOMPARE(fixture::fileBytes(path), (w.form.outputText() + QStringLiteral("\r\n")).toLatin1());
        QVERIFY(w.form.isVisible());
    } else {
        QVERIFY(w.dialogOpenedWith.isEmpty());
        QVERIFY(!w.form.isVisible());
    }
    // The items keep their captions; the keys are shown beside them.
    QCOMPARE(w.form.findChild<QAction *>(QStringLiteral("EXPLOTDATA"))->text(), QStringLiteral("导出文本框数据"));
    QCOMPARE(w.form.findChild<QAction *>(QStringLiteral("exitpro"))->text(), QStringLiteral("退出"));
}

void TestWindowUse::menusByKeyboard_data()
{
    QTest::addColumn<QString>("focused");
    // There are two menus and Right wraps around: 0 stays on files, 1 goes to analysis, 2 comes
    // back to files.
    QTest::addColumn<int>("rights"); // Right arrows after F10
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("item"); // the first item of that menu
    QTest::newRow("F10 in Text1 opens 文件") << "Text1" << 0 << "files"
                                             << "EXPLOTDATA";
    QTest::newRow("F10 in Text3, Right: 分析") << "Text3" << 1 << "analysis"
                                               << "harmonics";
    QTest::newRow("F10 on a button, Right twice: back to 文件") << "Command1" << 2 << "files"
                                                                << "EXPLOTDATA";
    QTest::newRow("F10 in the analysis dialog opens 文件") << "analysisDialog" << 0 << "files"
                                                           << "EXPLOTDATA";
}

// The menu captions carry no mnemonic: F10 is the keyboard's way into the menus.
void TestWindowUse::menusByKeyboard()
{
    QFETCH(QString, focused);
    QFETCH(int, rights);
    QFETCH(QString, menu);
    QFETCH(QString, item);
    Window w;
    QWidget *target = focusTarget(w, focused);
    target->setFocus(Qt::TabFocusReason);
    // No popup may be open beforehand, or the wait after F10 would succeed without the key having
    // done anything.
    QVERIFY(!QApplication::activePopupWidget());
    QTest::keyClick(target, Qt::Key_F10);
    QTRY_VERIFY(QApplication::activePopupWidget());
    for (int i = 0; i < rights; ++i) {
        QWidget *open = QApplication::activePopupWidget();
        QTest::keyClick(open, Qt::Key_Right);
        // Waiting for a popup other than the one just left matters: the old menu may still be open
        // right after the key, and the next Right would then go to it.
        QTRY_VERIFY(QApplication::activePopupWidget() && QApplication::activePopupWidget() != open);
    }
    auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(popup);
    QCOMPARE(popup->objectName(), menu);
    QCOMPARE(popup->actions().value(0)->objectName(), item);
    // The first Escape closes the open menu, the second takes the menu bar out of its keyboard
    // mode. The window itself must not react to either, as the last check shows.
    QTest::keyClick(popup, Qt::Key_Escape);
    QTest::keyClick(w.form.menuBar(), Qt::Key_Escape);
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QVERIFY(w.form.isVisible());
}

void TestWindowUse::focusFrames_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("duty sketch") << "Picture1";
    QTest::newRow("output box") << "Text3";
    QTest::newRow("preview") << "ViewPic";
    QTest::newRow("horizontal scroll bar") << "HScroll1";
    QTest::newRow("vertical scroll bar") << "VScroll1";
}

void TestWindowUse::focusFrames()
{
    QFETCH(QString, control);
    Window w;
    QWidget *widget = w.get(control.toLatin1().constData());
    if (!widget->isVisible())
        perform(w, kUpToPreview); // the scroll bars show with the preview
    // The ring just outside the control, where the frame is drawn, as far as the parent shows
    // it (a scroll bar lies at the preview's edge; beyond it a grab holds no pixels).
    const QRect ring = widget->geometry().adjusted(-2, -2, 2, 2) & widget->parentWidget()->rect();
    // Collects only the outermost pixels of that rectangle, so changes inside the control, such as
    // a text cursor, do not count. The corners are taken twice, which does no harm as the lists
    // being compared are built alike.
    auto around = [&] {
        const QImage image = widget->parentWidget()->grab(ring).toImage();
        const QImage edges = image.convertToFormat(QImage::Format_RGB32);
        QList<QRgb> pixels;
        for (int x = 0; x < edges.width(); ++x)
            pixels << edges.pixel(x, 0) << edges.pixel(x, edges.height() - 1);
        for (int y = 0; y < edges.height(); ++y)
            pixels << edges.pixel(0, y) << edges.pixel(edges.width() - 1, y);
        return pixels;
    };
    const auto unfocused = around();

    // Reached in the keyboard order, as a keyboard user reaches it.
    QWidget *before = widget->previousInFocusChain();
    // Walks back over widgets that Tab would skip, being hidden, disabled or not reachable by Tab,
    // to find the one from which a single Tab lands on the control.
    while (!(before->focusPolicy() & Qt::TabFocus) || !before->isVisible() || !before->isEnabled())
        before = before->previousInFocusChain();
    before->setFocus(Qt::TabFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), widget);
    auto *frame = w.form.findChild<QFocusFrame *>();
    QVERIFY(frame && frame->isVisible());
    // The frame is looked up once in the window and may serve several controls in turn, so being
    // visible is not enough: it must belong to this one.
    QCOMPARE(frame->widget(), widget);
    QVERIFY(around() != unfocused);

    QTest::keyClick(widget, Qt::Key_Tab);
    // On past a neighbour whose own frame would fall into the ring (the other scroll bar).
    const QRect ringInWindow(widget->parentWidget()->mapTo(&w.form, ring.topLeft()), ring.size());
    const auto frameNearRing = [&] {
        const QWidget *focused = QApplication::focusWidget();
        // The margin of 3 pixels is one wider than the ring's 2, so a neighbour counts as near
        // even when its frame would only just touch the ring.
        const QRect framed = QRect(focused->mapTo(&w.form, QPoint(0, 0)), focused->size()).adjusted(-3, -3, 3, 3);
        return framed.intersects(ringInWindow);
    };
    // This ends only when the Tab order reaches a control far enough away, so the window needs at
    // least one such control.
    while (frameNearRing())
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Either nothing has a frame now, or the frame has moved on to another control.
    QVERIFY(!frame->isVisible() || frame->widget() != widget);
    QCOMPARE(around(), unfocused);
}

void TestWindowUse::placementRule_data()
{
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("expected");

    const QPoint home(175, 75);
    const QSize window(892, 612);
    QTest::newRow("fits: its own place") << window << QRect(0, 0, 1280, 1024) << home;
    // The right and bottom edges coincide with the area's, 175 + 892 = 1067 and 75 + 612 = 687. An
    // overhang of zero must not move the window.
    QTest::newRow("fits exactly") << window << QRect(0, 0, 175 + 892, 75 + 612) << home;
    // The right edge would be at 1067, which is 43 beyond 1024, so the window starts at 175 - 43 =
    // 132.
    QTest::newRow("1024x768: moved left by the overhang") << window << QRect(0, 0, 1024, 768) << QPoint(132, 75);
    // The bottom edge would be at 687, 117 beyond 570. Moving up by that much gives 75 - 117 =
    // -42, so the top edge of the area wins and y is 0.
    QTest::newRow("1024x600 with a panel at the bottom") << window << QRect(0, 0, 1024, 570) << QPoint(132, 0);
    QTest::newRow("panel on the left: moved right") << window << QRect(200, 0, 1080, 1024) << QPoint(200, 75);
    QTest::newRow("panel at the top: moved down") << window << QRect(0, 100, 1280, 900) << QPoint(175, 100);
    // The area starts at x = 1280, so the window moves to that edge; 1280 + 892 = 2172 still lies
    // inside the screen, which ends at 2304.
    QTest::newRow("second screen to the right") << window << QRect(1280, 0, 1024, 768) << QPoint(1280, 75);
    // Neither direction has room for 892x612. The left and top edges take precedence over the
    // right and bottom ones, which keeps the title bar and the menus in view.
    QTest::newRow("smaller than the window: top-left on screen") << window << QRect(0, 0, 800, 600) << QPoint(0, 0);
    QTest::newRow("no area known: its own place") << window << QRect() << home;
}

void TestWindowUse::placementRule()
{
    QFETCH(QSize, frame);
    QFETCH(QRect, available);
    QFETCH(QPoint, expected);
    // The point must stay the same as home in the data function, because the expected values are
    // worked out from it.
    QCOMPARE(windowPlacement(QPoint(175, 75), frame, available), expected);
}

void TestWindowUse::placementOnTheSmallScreen()
{
    Window w;
    const QRect available = w.form.screen()->availableGeometry();
    QCOMPARE(available.size(), QSize(1024, 768)); // the screen this test is given
    const QRect frame = w.form.frameGeometry();
    QVERIFY2(
        available.contains(frame),
        qPrintable(QStringLiteral("%1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())));
    // QRect::right is the last column inside the rectangle, so equality means the frame touches
    // the screen's edge without crossing it.
    QCOMPARE(frame.right(), available.right()); // moved no further than needed
    QCOMPARE(frame.top(), 75);
}

// On any screen, also one lower than the window (tst_windowuse_lowscreen gives it 1024x600):
// the whole frame lies in the available area, and the bottom row, the preview's scroll bar
// and the ends of the preview and the output box, can be brought into the window.
void TestWindowUse::everyControlReachableOnTheScreen()
{
    Window w;
    w.runUpTo("Command3"); // the preview shows its scroll bars
    const QRect available = w.form.screen()->availableGeometry();
    const QRect frame = w.form.frameGeometry();
    QVERIFY2(
        available.contains(frame),
        qPrintable(QStringLiteral("%1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())));
    // Where the window is lower or narrower than its controls, they are scrolled to the end.
    auto *area = qobject_cast<QScrollArea *>(w.form.centralWidget());
    QWidget *shownIn = area ? area->viewport() : static_cast<QWidget *>(&w.form);
    if (area) {
        QCoreApplication::processEvents(); // the area's ranges follow its size
        area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
    }
    // The bottom row with the vertical bar at its end; Text8, at the top right, with it at
    // its start, for the status line below the form takes a line more.
    for (const char *name : {"HScroll1", "VScroll1", "ViewPic", "Text3", "Text8"}) {
        QWidget *control = w.get(name);
        QVERIFY(control->isVisible());
        if (area) {
            QScrollBar *bar = area->verticalScrollBar();
            bar->setValue(qstrcmp(name, "Text8") == 0 ? bar->minimum() : bar->maximum());
        }
        // Its bottom right corner, where the window was cut off, with the bars at their ends.
        const QPoint corner = control->mapTo(shownIn, QPoint(control->width() - 1, control->height() - 1));
        QVERIFY2(shownIn->rect().contains(corner), name);
    }
}

// Supplies main with a QApplication and runs the slots. The moc output is included below it
// because the Q_OBJECT class is declared in this source file instead of a header.
QTEST_MAIN(TestWindowUse)
#include "tst_windowuse.moc"
