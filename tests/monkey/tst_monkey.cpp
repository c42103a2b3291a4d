// A seeded random user at the real window: thousands of clicks, key presses, focus changes,
// hostile texts, slider and scroll-bar moves, menu choices, exports and refreshes. Every
// message box is answered, every save dialog gets a temporary path, a path in a missing
// folder or a cancel. After every action the window must keep its promises:
//  - atrValue stays within 0 to 4093 (and the other working values within their ranges);
//  - Text4, once the focus is at another control, holds an odd whole number from 3 to 32767;
//  - the buttons follow the order of operations (a model of which click enables what);
//  - no text and no message shows inf or nan;
//  - every file written is exactly Text3 plus CR LF in GBK, and a failed write leaves the
//    earlier file as it was.
// The seed is printed; VANTREL_MONKEY_SEED replays a run (or, set to "random", takes a new
// seed from the clock) and VANTREL_MONKEY_ACTIONS sets its length. Without them the run is
// the same every time.

#include "tests/filefixture.h"
#include "tests/ui/windowfixture.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTemporaryDir>

#include "output/asmsource.h"
#include "core/checks.h"
#include "output/listing.h"
#include "core/numforms.h"
#include "core/sampletable.h"

#include <cmath>
#include <csignal>
#include <sys/resource.h>

namespace {

// The index of an entry drawn with chances in proportion to the entries' weights.
template <typename Entry, std::size_t N> std::size_t pickWeighted(QRandomGenerator &rng, const Entry (&entries)[N])
{
    int total = 0;
    for (const Entry &e : entries)
        total += e.weight;
    int pick = rng.bounded(total);
    std::size_t index = 0;
    while (pick >= entries[index].weight)
        pick -= entries[index++].weight;
    return index;
}

const char *const kToggles[] = {"Option1", "Option2", "Option3", "Option4", "Check1",
                                "Check2",  "Check3",  "Check4",  "Check5",  "Check6"};
const char *const kFocusable[] = {"Text1", "Text2", "Slider1", "Picture1", "Text3",  "ViewPic", "Text4", "Text5",
                                  "Text6", "Text7", "Text8",   "Text9",    "Text10", "Text11",  "Combo1"};

// What users paste or type into number boxes, the nasty cases first.
QStringList hostileTexts()
{
    QStringList texts{"",
                      " ",
                      "   ",
                      "-",
                      "+",
                      ".",
                      "1e999",
                      "-1e309",
                      "1e-400",
                      "-0",
                      "1e",
                      "e5",
                      "99999999999999999999",
                      "-99999999999999",
                      "2147483648",
                      "-2147483649",
                      "32767",
                      "32766",
                      "32768",
                      "40000",
                      "-4",
                      "0",
                      "1",
                      "2",
                      "3",
                      "4",
                      "20",
                      "21",
                      "21.5",
                      "20.5",
                      "0.5",
                      "2.4",
                      "64000",
                      "64000.5",
                      "1e3",
                      "1E+300",
                      "\t21",
                      "21abc",
                      "  7  ",
                      "0x1F",
                      QStringLiteral("中文"),
                      QStringLiteral("采样点数"),
                      QStringLiteral("１２３"),
                      QStringLiteral("数据有效性为"),
                      "8000000",
                      "0.001",
                      "-8000000",
                      "4093",
                      "4095"};
    texts << QString(400, QLatin1Char('9')) << QStringLiteral("-") + QString(300, QLatin1Char('7'));
    QString longText;
    for (int i = 0; i < 300; ++i)
        longText += QStringLiteral("12.5e-3 中文,");
    texts << longText;
    return texts;
}

bool showsInfOrNan(const QString &text)
{
    return text.contains(QLatin1String("inf"), Qt::CaseInsensitive)
        || text.contains(QLatin1String("nan"), Qt::CaseInsensitive);
}

QByteArray gbk(const QString &text)
{
    QStringEncoder encoder("GBK");
    return encoder.encode(text);
}

} // namespace

class TestMonkey : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void randomUser();

private:
    // Actions. Each returns a description for the history.
    QString act();
    QString typeIntoBox();
    QString clickButton();
    QString clickToggle();
    QString keyToggle();
    QString moveFocus();
    QString moveSlider();
    QString moveScrollBar();
    QString chooseMenu();
    QString exportFromMenu();
    QString doubleClickOutput();
    QString refreshWithFailingWrite();
    QString chooseCombo();

    // Keyboard and input method input as a user produces it.
    void typeText(QWidget *widget, const QString &text);
    QString randomText();
    QString savePathAnswer(QString *how);
    void answerRefreshPopup();

    // Invariants; each returns an empty text when they hold.
    QString checkInvariants();
    QString checkFile(const QString &path);
    // Watches what the window's own handlers did during an action, whatever key or click
    // set them off (a typed tab can carry the focus to a button and a blank press it).
    void watchWindow();
    void buttonPressed();
    void buttonClicked(const QString &name);
    void exported();
    void evaluated();
    void fault(const QString &what);

    std::unique_ptr<Window> w;
    QRandomGenerator rng;
    QStringList hostile;
    QTemporaryDir dir;
    int fileCounter = 0;

    // Expectations the actions set for the checks.
    struct Written {
        QString path;
        QByteArray bytes;
    };
    QList<Written> files;       // every file as last written successfully
    QStringList written;        // files the window wrote in this action
    bool writeMustFail = false; // the action's write was made to fail
    QByteArray earlierContent;  // the content it must leave
    qsizetype messagesBefore = 0;
    qsizetype dialogsBefore = 0;
    QString exportPathBefore;
    QStringList model;    // the buttons the order of operations has enabled
    QString pendingFault; // a broken promise seen while an action ran
    qsizetype messagesAtPress = 0;
    QString exportPathAtPress;
    std::optional<double> tableCount;  // the count of Text4 when the table was built
    std::optional<QString> lastAnswer; // the save dialog's last answer
    QString output;                    // Text3 as saving would write it, taken once after each action

    // What the run got through, printed at its end.
    struct {
        int generated = 0, largestCount = 0, sources = 0, previews = 0, failedWrites = 0;
    } reached;
};

namespace {

QtMessageHandler testHandler = nullptr;

// The offscreen platform says so on every menu it opens; thousands of these would use up
// Qt Test's warning budget and hide the replay history of a failure.
void dropPlatformNoise(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg
        && (message == QLatin1String("This plugin does not support raise()")
            || message == QLatin1String("This plugin does not support grabbing the keyboard")
            || message == QLatin1String("This plugin does not support propagateSizeHints()")))
        return;
    testHandler(type, context, message);
}

} // namespace

void TestMonkey::initTestCase()
{
    testHandler = qInstallMessageHandler(dropPlatformNoise);
    QVERIFY(dir.isValid());
    QVERIFY2(QStringEncoder("GBK").isValid(), "no GBK converter");
    hostile = hostileTexts();
    // A write beyond a file-size limit must fail with an error, not end the program.
    std::signal(SIGXFSZ, SIG_IGN);
}

static bool acceptsInputMethod(QWidget *widget)
{
    QInputMethodQueryEvent query(Qt::ImEnabled);
    QApplication::sendEvent(widget, &query);
    return query.value(Qt::ImEnabled).toBool();
}

void TestMonkey::typeText(QWidget *widget, const QString &text)
{
    // Printable ASCII goes key by key; anything else arrives as an input method commits it,
    // and a long text in one piece, as pasting it does.
    if (text.size() > 40) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        QApplication::sendEvent(widget, &press);
        return;
    }
    for (QChar c : text) {
        // Keys go where the focus is: a typed tab moves it on, and the rest follows it.
        if (QWidget *focus = QApplication::focusWidget())
            widget = focus;
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f) {
            QTest::keyClick(widget, char(c.unicode()));
        } else if (c == QLatin1Char('\t')) {
            QTest::keyClick(widget, Qt::Key_Tab);
        } else if (acceptsInputMethod(widget)) {
            // An input method asks the focused widget whether it takes input-method text,
            // as a real one does, and commits into it when it says yes.
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QApplication::sendEvent(widget, &commit);
        }
    }
}

QString TestMonkey::randomText()
{
    const int kind = rng.bounded(10);
    if (kind < 7)
        return hostile.at(rng.bounded(int(hostile.size())));
    // Random pieces of numbers and Chinese text; no letters that could spell inf or nan.
    static const QString alphabet = QStringLiteral("0123456789+-.eE ,xX中文数据采样 \t");
    QString text;
    const int length = rng.bounded(kind == 9 ? 200 : 16);
    for (int i = 0; i < length; ++i)
        text += alphabet.at(rng.bounded(int(alphabet.size())));
    return text;
}

QString TestMonkey::typeIntoBox()
{
    static const struct {
        const char *name;
        int weight;
    } boxes[] = {{"Text4", 40}, {"Text7", 18}, {"Text9", 18}, {"Text11", 8},
                 {"Text3", 8},  {"Combo1", 4}, {"Text1", 2},  {"Text5", 2}};
    const char *name = boxes[pickWeighted(rng, boxes)].name;
    // Large counts make every later step slow under the sanitizers; keep them a minority.
    QString text = randomText();
    if (qstrcmp(name, "Text4") == 0 && rng.bounded(4) != 0 && vantrel::textValue(text) > 401)
        text = QString::number(2 * rng.bounded(200) + 1);

    QWidget *target = w->get(name);
    if (auto *combo = qobject_cast<QComboBox *>(target)) {
        if (!combo->lineEdit())
            return QStringLiteral("type into Combo1 (not editable)");
        target = combo->lineEdit();
    }
    if (auto *edit = qobject_cast<QLineEdit *>(target)) {
        QTest::mouseClick(edit, Qt::LeftButton);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(target)) {
        QTest::mouseClick(plain->viewport(), Qt::LeftButton);
        if (rng.bounded(2))
            QTest::keyClick(plain, Qt::Key_End, Qt::ControlModifier);
        if (rng.bounded(4) == 0)
            text += QLatin1Char('\n'); // a new line typed with Enter
    }
    QString shown = text;
    if (text.endsWith(QLatin1Char('\n'))) {
        typeText(target, text.chopped(1));
        QTest::keyClick(target, Qt::Key_Return);
    } else {
        typeText(target, text);
    }
    if (shown.size() > 40)
        shown = shown.left(20) + QStringLiteral("...(%1 characters)").arg(text.size());
    return QStringLiteral("type into %1: \"%2\"").arg(QLatin1String(name), shown);
}

QString TestMonkey::clickButton()
{
    static const struct {
        int weight;
    } weights[] = {{30}, {25}, {18}, {15}, {12}}; // per button
    const std::size_t index = pickWeighted(rng, weights);
    const char *name = Window::kButtons[index];
    if (index == 4 && w->enabled("Command5") && w->form.state().exportPath.isEmpty())
        answerRefreshPopup();
    w->click(name);
    return QStringLiteral("click %1").arg(QLatin1String(name));
}

void TestMonkey::answerRefreshPopup()
{
    // "刷新代码文件" without a file shows the 文件 menu at the pointer: the user closes it or
    // picks the export or the validity test from it.
    const int choice = rng.bounded(3);
    QString how;
    if (choice == 1) {
        const QString answer = savePathAnswer(&how);
        if (!answer.isNull())
            w->saveAnswers << answer;
        else
            w->saveAnswers << std::nullopt;
    }
    QTimer::singleShot(0, this, [this, choice] {
        QWidget *popup = QApplication::activePopupWidget();
        auto *menu = qobject_cast<QMenu *>(popup);
        if (!menu)
            return;
        if (choice == 0) {
            QTest::keyClick(menu, Qt::Key_Escape);
            return;
        }
        QAction *action =
            w->form.findChild<QAction *>(choice == 1 ? QStringLiteral("EXPLOTDATA") : QStringLiteral("evaluate"));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    });
}

QString TestMonkey::clickToggle()
{
    const char *name = kToggles[rng.bounded(int(std::size(kToggles)))];
    w->click(name);
    return QStringLiteral("click %1").arg(QLatin1String(name));
}

QString TestMonkey::keyToggle()
{
    const char *name = kToggles[rng.bounded(int(std::size(kToggles)))];
    w->pressSpace(name);
    return QStringLiteral("space on %1").arg(QLatin1String(name));
}

QString TestMonkey::moveFocus()
{
    const int how = rng.bounded(3);
    if (how == 0) {
        QWidget *focus = QApplication::focusWidget();
        if (!focus)
            focus = &w->form;
        const bool back = rng.bounded(2);
        QTest::keyClick(focus, Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
        return back ? QStringLiteral("shift+tab") : QStringLiteral("tab");
    }
    const char *name = kFocusable[rng.bounded(int(std::size(kFocusable)))];
    QWidget *target = w->get(name);
    if (auto *plain = qobject_cast<QPlainTextEdit *>(target))
        target = plain->viewport();
    if (auto *combo = qobject_cast<QComboBox *>(target); combo && combo->lineEdit())
        target = combo->lineEdit();
    QTest::mouseClick(target, Qt::LeftButton);
    return QStringLiteral("click into %1").arg(QLatin1String(name));
}

QString TestMonkey::moveSlider()
{
    QSlider *slider = w->slider();
    switch (rng.bounded(5)) {
    case 0:
        w->moveSlider(slider->minimum());
        return QStringLiteral("slider to its lower end");
    case 1:
        w->moveSlider(slider->maximum());
        return QStringLiteral("slider to its upper end");
    case 2: {
        const int position = slider->minimum() + rng.bounded(slider->maximum() - slider->minimum() + 1);
        w->moveSlider(position);
        return QStringLiteral("slider to %1").arg(position);
    }
    case 3: {
        static const Qt::Key keys[] = {Qt::Key_Home,     Qt::Key_End,  Qt::Key_PageUp,
                                       Qt::Key_PageDown, Qt::Key_Left, Qt::Key_Right};
        const Qt::Key key = keys[rng.bounded(int(std::size(keys)))];
        slider->setFocus(Qt::TabFocusReason);
        QTest::keyClick(slider, key);
        return QStringLiteral("key %1 on the slider").arg(int(key), 0, 16);
    }
    default: {
        const QPoint at(rng.bounded(slider->width()), slider->height() / 2);
        QTest::mouseClick(slider, Qt::LeftButton, {}, at);
        return QStringLiteral("click on the slider at x %1").arg(at.x());
    }
    }
}

QString TestMonkey::moveScrollBar()
{
    const char *name = rng.bounded(2) ? "HScroll1" : "VScroll1";
    auto *bar = w->get<QScrollBar>(name);
    if (!bar->isVisible())
        return moveSlider(); // hidden until the first preview
    switch (rng.bounded(5)) {
    case 0:
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
        return QStringLiteral("%1 to its minimum").arg(QLatin1String(name));
    case 1:
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
        return QStringLiteral("%1 to its maximum").arg(QLatin1String(name));
    case 2: {
        // A drag of the thumb: nothing changes until it is released.
        const int value = bar->minimum() + rng.bounded(bar->maximum() - bar->minimum() + 1);
        bar->setSliderDown(true);
        bar->setSliderPosition(value);
        bar->setSliderDown(false);
        return QStringLiteral("%1 dragged to %2").arg(QLatin1String(name)).arg(value);
    }
    case 3:
        bar->triggerAction(rng.bounded(2) ? QAbstractSlider::SliderSingleStepAdd
                                          : QAbstractSlider::SliderSingleStepSub);
        return QStringLiteral("%1 arrow step").arg(QLatin1String(name));
    default: {
        const QPoint at(rng.bounded(bar->width()), rng.bounded(bar->height()));
        QTest::mouseClick(bar, Qt::LeftButton, {}, at);
        return QStringLiteral("click on %1 at %2,%3").arg(QLatin1String(name)).arg(at.x()).arg(at.y());
    }
    }
}

QString TestMonkey::savePathAnswer(QString *how)
{
    const int kind = rng.bounded(10);
    if (kind < 3) {
        *how = QStringLiteral("cancel");
        return QString();
    }
    if (kind < 5) {
        *how = QStringLiteral("missing folder");
        return dir.filePath(QStringLiteral("missing/folder/out.txt"));
    }
    // A new file or one written before. Every action checks that the files it did not
    // write kept their content, so their number is held to a few and long runs stay linear.
    constexpr qsizetype kMostFiles = 12;
    if (!files.isEmpty() && (files.size() >= kMostFiles || rng.bounded(2))) {
        *how = QStringLiteral("earlier file");
        return files.at(rng.bounded(int(files.size()))).path;
    }
    *how = QStringLiteral("new file");
    return dir.filePath(QStringLiteral("out%1.txt").arg(++fileCounter));
}

QString TestMonkey::exportFromMenu()
{
    QString how;
    const QString answer = savePathAnswer(&how);
    if (answer.isNull())
        w->saveAnswers << std::nullopt;
    else
        w->saveAnswers << answer;
    w->chooseMenu("EXPLOTDATA");
    return QStringLiteral("menu 导出文本框数据, answered with %1 %2").arg(how, answer);
}

QString TestMonkey::chooseMenu()
{
    if (rng.bounded(3) == 0) {
        w->chooseMenu("evaluate");
        return QStringLiteral("menu 数据有效性测试");
    }
    return exportFromMenu();
}

QString TestMonkey::doubleClickOutput()
{
    QTest::mouseDClick(w->get<QPlainTextEdit>("Text3")->viewport(), Qt::LeftButton);
    return QStringLiteral("double-click on Text3");
}

QString TestMonkey::refreshWithFailingWrite()
{
    // "刷新代码文件" onto a file that cannot take the new text: a file-size limit below it
    // makes the write fail part way, as a full disk would.
    const QString path = w->form.state().exportPath;
    if (!w->enabled("Command5") || path.isEmpty() || !QFile::exists(path))
        return clickButton();
    const QByteArray expected = gbk(w->form.outputText()) + "\r\n";
    if (expected.size() < 4)
        return clickButton();
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limited = old;
    limited.rlim_cur = rlim_t(expected.size() / 2);
    setrlimit(RLIMIT_FSIZE, &limited);
    writeMustFail = true;
    earlierContent = fixture::fileBytes(path);
    w->click("Command5");
    setrlimit(RLIMIT_FSIZE, &old);
    return QStringLiteral("click Command5 with the file size limited to %1 bytes").arg(limited.rlim_cur);
}

QString TestMonkey::chooseCombo()
{
    auto *combo = w->get<QComboBox>("Combo1");
    combo->setFocus(Qt::TabFocusReason);
    QTest::keyClick(combo, rng.bounded(2) ? Qt::Key_Down : Qt::Key_Up);
    return QStringLiteral("arrow key in Combo1");
}

QString TestMonkey::act()
{
    static const struct {
        int weight;
        QString (TestMonkey::*action)();
    } actions[] = {
        {15, &TestMonkey::typeIntoBox},
        {20, &TestMonkey::clickButton},
        {13, &TestMonkey::clickToggle},
        {4, &TestMonkey::keyToggle},
        {10, &TestMonkey::moveFocus},
        {9, &TestMonkey::moveSlider},
        {8, &TestMonkey::moveScrollBar},
        {8, &TestMonkey::chooseMenu},
        {4, &TestMonkey::doubleClickOutput},
        {2, &TestMonkey::chooseCombo},
        {3, &TestMonkey::refreshWithFailingWrite},
    };
    return (this->*actions[pickWeighted(rng, actions)].action)();
}

void TestMonkey::fault(const QString &what)
{
    if (pendingFault.isEmpty())
        pendingFault = what;
}

void TestMonkey::watchWindow()
{
    model = w->enabledButtons();
    for (const char *name : Window::kButtons) {
        auto *button = w->get<QPushButton>(name);
        connect(button, &QPushButton::pressed, this, &TestMonkey::buttonPressed);
        // Connected after the window's own handler, so this runs once the handler is done.
        connect(button, &QPushButton::clicked, this, [this, name] { buttonClicked(QLatin1String(name)); });
    }
    connect(w->form.findChild<QAction *>(QStringLiteral("EXPLOTDATA")), &QAction::triggered, this,
            &TestMonkey::exported);
    connect(w->form.findChild<QAction *>(QStringLiteral("evaluate")), &QAction::triggered, this,
            &TestMonkey::evaluated);
    // Hand edits in the output box bring a question before the box is replaced or the
    // window closes; the user gives them up, and the step goes on as for untouched text.
    auto *handEdits = new QTimer(&w->form);
    handEdits->setInterval(5);
    connect(handEdits, &QTimer::timeout, this, [] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box && box->isVisible() && box->objectName() == QLatin1String("handEditsQuestion"))
            box->button(QMessageBox::Discard)->click();
    });
    handEdits->start();
    // The fixture's answers, plus a note of the answer given.
    w->form.setSaveDialog([this](const QString &lastName) -> std::optional<QString> {
        w->dialogOpenedWith << lastName;
        lastAnswer = w->saveAnswers.isEmpty() ? std::nullopt : w->saveAnswers.takeFirst();
        return lastAnswer;
    });
}

void TestMonkey::buttonPressed()
{
    messagesAtPress = w->messages.size();
    exportPathAtPress = w->form.state().exportPath;
}

void TestMonkey::buttonClicked(const QString &name)
{
    // The order of operations: 检验数据合理性 enables 生成数据 (half wave, or full wave with a
    // count that is not 0); each later button is enabled by the one before it and disabled
    // by its own click; nothing else changes them. A refused step shows a message and
    // changes nothing.
    if (!model.contains(name))
        fault(QStringLiteral("%1 ran although the order of operations had it disabled").arg(name));
    // The warning that a listing or source leaves the 16-bit address space comes after
    // the step went on; every other message is a refusal.
    bool refused = false;
    for (qsizetype i = messagesAtPress; i < w->messages.size(); ++i)
        refused = refused || !w->messages.at(i).contains(QStringLiteral("超出 16 位地址空间"));
    auto set = [this](const char *button, bool on) {
        model.removeAll(QLatin1String(button));
        if (on)
            model << QLatin1String(button);
    };
    const QString text = w->form.outputText();
    // A table is read only with the count it was built with: the source and the actual
    // wave refuse another one.
    bool stale = !tableCount || vantrel::textValue(w->text("Text4")) != *tableCount;
    // A count that is no whole number (the count rule had no focus change to act on) builds a
    // table of round-even(N - 1) + 1 entries, from which the source of round-even(N) values
    // cannot be written: that refusal has the same words.
    if (name == QLatin1String("Command4") && !stale && w->entries()) {
        const vantrel::AsmInputs in{vantrel::textValue(w->text("Text4")), w->checked("Check6"),
                                    vantrel::textValue(w->text("Text7"))};
        const auto source = vantrel::BuildAsmSource(*w->entries(), in);
        stale = !source
            && (source.failure().fault == vantrel::Fault::CountOutOfRange
                || source.failure().fault == vantrel::Fault::CountExceedsTable);
    }
    const bool readsTable = name == QLatin1String("Command4")
        || (name == QLatin1String("Command3") && !w->checked("Option4") && w->checked("Option3"));
    const bool staleRefusal =
        refused && w->messages.constLast() == QStringLiteral("提示|采样点数与数表不一致,请重新生成数据");
    if (readsTable && model.contains(name) && stale != staleRefusal)
        fault(QStringLiteral("%1 %2 with Text4 at %3")
                  .arg(name, staleRefusal ? "refused" : "read the table", w->text("Text4")));
    if (name == QLatin1String("Command1")) {
        const auto count = vantrel::toLong(vantrel::textValue(w->text("Text4")));
        if (w->form.registers().dcrValue < w->form.registers().atrValue)
            set("Command2", false); // no table from a duty register below the frequency register
        else if (w->checked("Option1") || (w->checked("Option2") && count && *count != 0))
            set("Command2", true);
    } else if (name == QLatin1String("Command2") && !refused) {
        set("Command2", false);
        set("Command3", true);
        set("Command5", false); // the box holds a listing, which the refresh must not write
        const int H = vantrel::middleIndexOf(vantrel::textValue(w->text("Text4")));
        if (!text.endsWith(QLatin1String("\r\n")) || text.count(QLatin1String("\r\n")) != 2 * H + 1)
            fault(QStringLiteral("the listing does not have 2H + 1 = %1 rows ending with CR LF").arg(2 * H + 1));
        if (text.section(QLatin1String("  "), 0, 0) != w->text("Text8"))
            fault(QStringLiteral("the listing starts at %1 while Text8 shows %2")
                      .arg(text.section(QLatin1String("  "), 0, 0), w->text("Text8")));
        // Every digit as the engine forms it from what the controls show.
        const vantrel::TableInputs in{
            .atrValue = w->form.registers().atrValue,
            .dcrValue = w->form.registers().dcrValue,
            .count = vantrel::textValue(w->text("Text4")),
            .periodLength = vantrel::textValue(w->text("Text6")),
            .symmetric = w->checked("Check6"),
        };
        const auto table = vantrel::BuildSampleTable(in);
        if (!table || w->entries() != *table) {
            fault(QStringLiteral("the table is not the one the controls give"));
        } else {
            const double X = *vantrel::tablePeriod(in.periodLength);
            const vantrel::ListingInputs l{
                .symmetric = in.symmetric,
                .middleIndex = H,
                .startAddress = vantrel::textValue(w->text("Text7")),
                .step = vantrel::SampleStep(X, in.count),
                .periodLength = X,
            };
            const auto listing = vantrel::BuildDataListing(*table, l);
            if (!listing || text != *listing)
                fault(QStringLiteral("Text3 does not hold the listing of the table"));
        }
        tableCount = in.count;
        ++reached.generated;
        reached.largestCount = std::max(reached.largestCount, 2 * H + 1);
    } else if (name == QLatin1String("Command3") && !refused) {
        set("Command3", false);
        set("Command4", true);
        if (!w->get("HScroll1")->isVisible() || !w->get("VScroll1")->isVisible())
            fault(QStringLiteral("the scroll bars are hidden after the preview"));
        ++reached.previews;
    } else if (name == QLatin1String("Command4") && !refused) {
        set("Command4", false);
        set("Command5", true);
        if (!text.startsWith(QLatin1String("RSEG RSE?CODE\r\n")) || text.endsWith(QLatin1Char('\n')))
            fault(QStringLiteral("the source lacks its header or ends with a line end"));
        const vantrel::AsmInputs in{vantrel::textValue(w->text("Text4")), w->checked("Check6"),
                                    vantrel::textValue(w->text("Text7"))};
        const auto source =
            w->entries() ? vantrel::BuildAsmSource(*w->entries(), in) : vantrel::Result<QString>(vantrel::Failure{});
        if (!source || text != *source)
            fault(QStringLiteral("Text3 does not hold the source of the table"));
        ++reached.sources;
    } else if (name == QLatin1String("Command5")) {
        set("Command5", false);
        // With a file chosen before, the refresh wrote to it.
        if (!exportPathAtPress.isEmpty() && !writeMustFail && QFileInfo(exportPathAtPress).dir().exists())
            written << exportPathAtPress;
    }
}

void TestMonkey::evaluated()
{
    // The validity test reports the percentage of the table for the count Text4 shows now.
    const auto &table = w->entries();
    if (!table || w->messages.isEmpty())
        return;
    if (vantrel::textValue(w->text("Text4")) != tableCount) {
        if (w->messages.constLast() != QStringLiteral("提示|采样点数与数表不一致,请重新生成数据"))
            fault(QStringLiteral("the validity test read the table with another count"));
        return;
    }
    const auto percent = vantrel::ValidityPercent(*table, vantrel::textValue(w->text("Text4")));
    if (percent && w->messages.constLast() != QStringLiteral("消息|") + vantrel::validityMessage(*percent))
        fault(QStringLiteral("the validity test showed \"%1\"").arg(w->messages.constLast()));
}

void TestMonkey::exported()
{
    // The export wrote to the answered path, unless the dialog was cancelled. An empty box
    // is refused before the dialog opens: its answer is not taken, and no file is written.
    if (output.isEmpty()) {
        if (lastAnswer)
            fault(QStringLiteral("the empty box was exported"));
        w->saveAnswers.clear();
    }
    if (lastAnswer && QFileInfo(*lastAnswer).dir().exists())
        written << *lastAnswer;
    lastAnswer.reset();
}

QString TestMonkey::checkFile(const QString &path)
{
    const QByteArray expected = gbk(output) + "\r\n";
    const QByteArray actual = fixture::fileBytes(path);
    if (actual != expected)
        return QStringLiteral("%1 holds %2 bytes, not Text3 plus CR LF in GBK (%3 bytes)")
            .arg(path)
            .arg(actual.size())
            .arg(expected.size());
    return {};
}

QString TestMonkey::checkInvariants()
{
    const vantrel::WorkingState &state = w->form.state();
    const vantrel::registers::RegisterValues &r = w->form.registers();
    if (r.atrValue < 0 || r.atrValue > 4093)
        return QStringLiteral("atrValue %1 outside 0 to 4093").arg(r.atrValue);
    if (r.dcrValue < 0 || r.dcrValue > 4095)
        return QStringLiteral("dcrValue %1 outside 0 to 4095").arg(r.dcrValue);
    if (state.amplitude < 1000 || state.amplitude > 3000)
        return QStringLiteral("amplitude %1 outside 1000 to 3000").arg(state.amplitude);
    if (state.periodLength != 0 && (state.periodLength < 800 || state.periodLength > 9000))
        return QStringLiteral("periodLength %1 outside 800 to 9000").arg(state.periodLength);
    // The figures tell the registers as they are now: a period of 4096 - ATRHL ticks, high
    // for DCRHL - ATRHL of them.
    const long double period = 4096 - r.atrValue;
    const long double duty = std::round((r.dcrValue - r.atrValue) * 10000.0L / period) / 100;
    if (std::abs(r.dutyPercent - duty) > 1e-3L + 1e-6L * std::abs(duty)) // a Single's precision
        return QStringLiteral("dutyPercent %1 for registers %2 and %3")
            .arg(r.dutyPercent)
            .arg(r.atrValue)
            .arg(r.dcrValue);
    if (std::abs(vantrel::textValue(w->caption("Label2")) - double(r.dutyPercent))
        > 1e-4 + 1e-6 * std::abs(r.dutyPercent))
        return QStringLiteral("Label2 reads %1 for a duty of %2").arg(w->caption("Label2")).arg(r.dutyPercent);
    const long double hz = (long double)vantrel::textValue(w->text("Text9")) / period;
    if (std::abs(vantrel::textValue(w->text("Text10")) - hz) > 0.0051L + 1e-12L * std::abs(hz))
        return QStringLiteral("Text10 reads %1 where the counter and ATRHL %2 give %3")
            .arg(w->text("Text10"))
            .arg(r.atrValue)
            .arg(double(hz), 0, 'f', 4);

    // Text4 once the focus is at another control of the window.
    QWidget *focus = QApplication::focusWidget();
    QLineEdit *count = w->box("Text4");
    // The rule works on the value of the text: an odd count followed by other characters
    // ("21abc") is left as typed, and every reader takes its value, 21.
    if (focus && focus != count && w->form.isAncestorOf(focus) && !QApplication::activePopupWidget()) {
        const double n = vantrel::textValue(count->text());
        if (n != std::floor(n) || n < 3 || n > 32767 || std::fmod(n, 2.0) == 0)
            return QStringLiteral("Text4 holds \"%1\" with the focus at %2").arg(count->text(), focus->objectName());
    }

    for (QLineEdit *edit : w->form.findChildren<QLineEdit *>()) {
        if (showsInfOrNan(edit->text()))
            return QStringLiteral("%1 shows \"%2\"").arg(edit->objectName(), edit->text().left(80));
    }
    for (QLabel *label : w->form.findChildren<QLabel *>()) {
        if (showsInfOrNan(label->text()))
            return QStringLiteral("%1 shows \"%2\"").arg(label->objectName(), label->text().left(80));
    }
    if (showsInfOrNan(output))
        return QStringLiteral("Text3 shows inf or nan");
    for (qsizetype i = messagesBefore; i < w->messages.size(); ++i) {
        const QString &m = w->messages.at(i);
        // A message may name the file; the random name of the temporary folder does not count.
        QString shown = m;
        shown.replace(QDir::toNativeSeparators(dir.path()), QStringLiteral("<folder>"));
        if (showsInfOrNan(shown) || !(m.startsWith(QStringLiteral("提示|")) || m.startsWith(QStringLiteral("消息|"))))
            return QStringLiteral("message \"%1\"").arg(m);
    }
    // The save dialog opens with the name confirmed last.
    for (qsizetype i = dialogsBefore; i < w->dialogOpenedWith.size(); ++i) {
        if (w->dialogOpenedWith.at(i) != exportPathBefore)
            return QStringLiteral("save dialog opened with \"%1\", not \"%2\"")
                .arg(w->dialogOpenedWith.at(i), exportPathBefore);
    }

    if (!pendingFault.isEmpty())
        return pendingFault;
    QStringList expected;
    for (const char *name : Window::kButtons) {
        if (model.contains(QLatin1String(name)))
            expected << QLatin1String(name);
    }
    if (w->enabledButtons() != expected)
        return QStringLiteral("enabled buttons %1, expected %2")
            .arg(w->enabledButtons().join(QLatin1Char(' ')), expected.join(QLatin1Char(' ')));
    if ((w->enabled("Command4") || w->enabled("Command3")) && !w->form.table())
        return QStringLiteral("a later step is enabled without a table");

    // Files.
    if (writeMustFail) {
        ++reached.failedWrites;
        const QByteArray now = fixture::fileBytes(state.exportPath);
        if (now != earlierContent)
            return QStringLiteral("a failed write changed %1 (%2 bytes, was %3)")
                .arg(state.exportPath)
                .arg(now.size())
                .arg(earlierContent.size());
        if (w->messages.size() == messagesBefore)
            return QStringLiteral("a failed write showed no message");
    }
    for (const QString &path : std::as_const(written)) {
        if (const QString wrong = checkFile(path); !wrong.isEmpty())
            return wrong;
        bool known = false;
        for (Written &f : files) {
            if (f.path == path) {
                f.bytes = fixture::fileBytes(path);
                known = true;
            }
        }
        if (!known)
            files << Written{path, fixture::fileBytes(path)};
    }
    // Files not written in this action keep their content.
    for (const Written &f : std::as_const(files)) {
        if (!written.contains(f.path) && fixture::fileBytes(f.path) != f.bytes)
            return QStringLiteral("%1 changed without being written").arg(f.path);
    }
    return {};
}

void TestMonkey::randomUser()
{
    // A fixed seed unless one is given; "random" takes one from the system's generator, for
    // runs by hand that look further than the suite's (several started at once differ).
    const QByteArray seedText = qgetenv("VANTREL_MONKEY_SEED");
    bool seedGiven = false;
    quint32 usedSeed = seedText.toUInt(&seedGiven);
    if (seedText == "random")
        usedSeed = QRandomGenerator::system()->generate();
    else if (!seedGiven)
        usedSeed = 20261222u;
    bool actionsGiven = false;
    int actions = qEnvironmentVariableIntValue("VANTREL_MONKEY_ACTIONS", &actionsGiven);
    if (!actionsGiven || actions <= 0)
        actions = 3000;
    rng.seed(usedSeed);
    qInfo("monkey: seed %u, %d actions (replay with VANTREL_MONKEY_SEED=%u VANTREL_MONKEY_ACTIONS=%d)", usedSeed,
          actions, usedSeed, actions);

    w = std::make_unique<Window>();
    watchWindow();
    QStringList history;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < actions; ++i) {
        messagesBefore = w->messages.size();
        dialogsBefore = w->dialogOpenedWith.size();
        exportPathBefore = w->form.state().exportPath;
        written.clear();
        pendingFault.clear();
        writeMustFail = false;
        earlierContent.clear();

        const QString action = act();
        QCoreApplication::processEvents();
        output = w->form.outputText();
        history << QStringLiteral("%1: %2").arg(i).arg(action);
        if (history.size() > 40)
            history.removeFirst();

        const QString fault = checkInvariants();
        if (!fault.isEmpty()) {
            qInfo("monkey: the last actions of seed %u:\n%s", usedSeed, qPrintable(history.join(QLatin1Char('\n'))));
            QFAIL(qPrintable(QStringLiteral("after action %1 (%2): %3").arg(i).arg(action, fault)));
        }
    }
    qInfo("monkey: %d actions in %lld ms: %lld messages answered, %d tables generated (largest %d rows), "
          "%d previews, %d sources, %lld files written, %d writes made to fail",
          actions, timer.elapsed(), (long long)w->messages.size(), reached.generated, reached.largestCount,
          reached.previews, reached.sources, (long long)files.size(), reached.failedWrites);

    // The last menu item: 退出 ends the program at once.
    w->chooseMenu("exitpro");
    QVERIFY(!w->form.isVisible());
}

QTEST_MAIN(TestMonkey)
#include "tst_monkey.moc"
