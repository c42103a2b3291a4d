#pragma once
// Boxes of the window whose events go beyond a change of their text.
//
// CountBox, the sample-count box: lostFocus() is raised when the focus leaves it for
// another control of the same window, before the box itself reacts. Opening the menu, a
// message box or another window takes the focus away without moving it to another
// control, and raises nothing.
//
// OutputBox, the box that shows the listing or the source: doubleClicked() is raised by a
// double-click into its text area, before the box handles the click itself. While it is
// read-only it takes no input method's text: Qt's read-only text edit reports itself open
// to input methods and inserts what they commit, which saving would then write. A paste or a drop inserts the
// source's plain text and nothing when it holds none: Qt 6.4's own insertion crashes on a
// clipboard without an owner (a fresh X server, a desktop where nothing was copied yet).

#include "widgets/textbox.h"

#include <QPlainTextEdit>

class QFocusEvent;
class QMimeData;

class CountBox : public TextBox {
    Q_OBJECT
public:
    explicit CountBox(QWidget *parent = nullptr);
signals:
    void lostFocus();

protected:
    bool event(QEvent *event) override;

private:
    bool focusMovesToAnotherControl(const QFocusEvent *event) const;
};

class OutputBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit OutputBox(QWidget *parent = nullptr);
signals:
    void doubleClicked();

protected:
    bool event(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
};
