#pragma once
// The real Form1, shown and active, with its message box and save dialog answered by the
// test: messages are recorded as "caption|text", the save dialog returns the queued answers
// (nullopt, that is cancel, when none is queued) and records the name it opened with.
// With RealDialogs the window keeps its own message boxes and file dialog.
// Controls are reached by objectName and driven as a user drives them.

#include "ui/fonts.h"
#include "ui/form1.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>

// What the window keeps between runs (the save dialog's folder and type) goes to a folder
// of this test process, set before anything reads settings, and never to the user's own.
inline const bool kPrivateSettings = [] {
    static QTemporaryDir folder;
    qputenv("XDG_CONFIG_HOME", folder.path().toLocal8Bit());
    return true;
}();

class Window {
public:
    enum Dialogs { RecordedDialogs, RealDialogs };
    // A Wayland compositor may leave a new window inactive: MayStayInactive only waits
    // until the window is on the screen.
    enum Activation { MustBecomeActive, MayStayInactive };

    // A window starts as on a first run, without kept settings, unless it follows a run
    // whose settings it should find.
    enum Settings { FirstRun, LaterRun };

    explicit Window(Dialogs dialogs = RecordedDialogs, Activation activation = MustBecomeActive,
                    Settings settings = FirstRun)
    {
        if (settings == FirstRun)
            QSettings(QStringLiteral("vantrel"), QStringLiteral("vantrel")).clear();
        if (dialogs == RecordedDialogs)
            recordDialogs();
        form.showStarted();
        if (activation == MustBecomeActive && !QTest::qWaitForWindowActive(&form))
            qFatal("the window did not become active");
        if (activation == MayStayInactive && !QTest::qWaitForWindowExposed(&form))
            qFatal("the window was not shown");
    }

    void recordDialogs()
    {
        form.setMessageSink(
            [this](const QString &caption, const QString &text) { messages << caption + QLatin1Char('|') + text; });
        form.setSaveDialog([this](const QString &lastName) -> std::optional<QString> {
            dialogOpenedWith << lastName;
            if (saveAnswers.isEmpty())
                return std::nullopt;
            return saveAnswers.takeFirst();
        });
    }

    template <typename T = QWidget> T *get(const char *name) const
    {
        T *widget = form.findChild<T *>(QLatin1String(name));
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }
    QLineEdit *box(const char *name) const { return get<QLineEdit>(name); }
    QString text(const char *name) const { return box(name)->text(); }
    QString caption(const char *name) const { return get<QLabel>(name)->text(); }
    bool checked(const char *name) const { return get<QAbstractButton>(name)->isChecked(); }
    bool enabled(const char *name) const { return get<QWidget>(name)->isEnabled(); }
    // The operation buttons, in the order of the operations.
    static constexpr const char *kButtons[] = {"Command1", "Command2", "Command3", "Command4", "Command5"};
    // The names of those that are enabled, in that order.
    QStringList enabledButtons() const
    {
        QStringList names;
        for (const char *name : kButtons)
            if (enabled(name))
                names << QLatin1String(name);
        return names;
    }
    QSlider *slider() const { return get<QSlider>("Slider1"); }
    // The entries of the window's table; nullopt before the first "生成数据".
    std::optional<vantrel::SampleTable> entries() const
    {
        if (!form.table())
            return std::nullopt;
        return form.table()->entries;
    }
    bool highlighted(const char *name) const
    {
        return box(name)->palette().color(QPalette::Base) == QColor(0, 255, 255);
    }

    // A left click in the middle of the control: it takes the focus as a click does.
    void click(const char *name) const { QTest::mouseClick(get(name), Qt::LeftButton); }
    // The thumb dragged to a position.
    void moveSlider(int position) const { slider()->setSliderPosition(position); }
    // Clicks into a text box, selects its text and types over it; the focus stays there.
    void typeInto(const char *name, const QString &text) const
    {
        QLineEdit *edit = box(name);
        QTest::mouseClick(edit, Qt::LeftButton);
        edit->selectAll();
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        else
            QTest::keyClicks(edit, text);
    }
    // Makes the output box editable with a double-click and types a line into it: an
    // empty box is not exported.
    void typeIntoOutputBox(const QString &text) const
    {
        auto *box = get<QPlainTextEdit>("Text3");
        QTest::mouseDClick(box->viewport(), Qt::LeftButton);
        QTest::keyClicks(box, text);
    }
    // Toggles a check box or an option button with the keyboard.
    void pressSpace(const char *name) const
    {
        QWidget *button = get(name);
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Space);
    }
    // Opens the "文件" menu from the menu bar with the mouse and clicks one of its items.
    void chooseMenu(const char *actionName) const
    {
        QMenuBar *bar = form.menuBar();
        QMenu *files = get<QMenu>("files");
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(files->menuAction()).center());
        if (!QTest::qWaitForWindowExposed(files))
            qFatal("the menu did not open");
        QAction *action = form.findChild<QAction *>(QLatin1String(actionName));
        QTest::mouseClick(files, Qt::LeftButton, {}, files->actionGeometry(action).center());
    }
    // Answers the next popup menu (the one "刷新代码文件" pops up) with Escape, once it shows.
    static void closeNextPopupWithEscape()
    {
        QTimer::singleShot(0, [] {
            QWidget *popup = QApplication::activePopupWidget();
            if (popup)
                QTest::keyClick(popup, Qt::Key_Escape);
        });
    }
    // Hands the next modal window of type T to the handler (which must close it), as soon
    // as it shows.
    template <typename T> static void answerNextModal(std::function<void(T *)> handler)
    {
        auto *timer = new QTimer(qApp);
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, handler] {
            auto *modal = qobject_cast<T *>(QApplication::activeModalWidget());
            if (!modal || !modal->isVisible())
                return;
            timer->stop();
            timer->deleteLater();
            handler(modal);
        });
        timer->start();
    }
    // Presses the buttons of the normal sequence up to and including the given one.
    void runUpTo(const char *button)
    {
        for (const char *step : {"Option1", "Command1", "Command2", "Command3", "Command4"}) {
            click(step);
            if (qstrcmp(step, button) == 0)
                return;
        }
    }

private:
    // Before the window is built, as the program does it: the frames' controls keep the
    // font they were built with.
    [[maybe_unused]] const bool m_fontsInstalled = (vantrel::installFontSubstitutions(), true);

public:
    Form1 form;
    QStringList messages;
    QList<std::optional<QString>> saveAnswers;
    QStringList dialogOpenedWith;
};

inline QString notice(const QString &text)
{
    return QStringLiteral("提示|") + text;
}
inline const QString kDutyWarning = QStringLiteral("提示|占空比太大或太小,不利于变压器充分工作 ");
