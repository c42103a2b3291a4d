#pragma once
// The window's one-line text boxes.
//
// TextBox: a read-only QLineEdit reports itself open to input methods and inserts what
// they commit, which would let a Chinese input method type into the sample interval, the
// X axis period length or the output frequency, boxes that later operations read. A
// read-only TextBox answers that it takes no input method and drops what one sends anyway.
//
// SelectorBox: a register box, which selects its register when it takes the focus. The
// focus arrives by click, by Tab or from the program (at start-up), and gotFocus() is
// raised before the box itself reacts to it.

#include <QLineEdit>

#include <functional>

// For a read-only box: drops what an input method sends and answers that the box takes
// none (the other queries of the same event still get the box's own answers, from
// answer). True when the event was handled here.
bool refusesInputMethod(QEvent *event, const std::function<bool(QEvent *)> &answer);

class TextBox : public QLineEdit {
    Q_OBJECT
public:
    explicit TextBox(QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;
};

class SelectorBox : public TextBox {
    Q_OBJECT
public:
    explicit SelectorBox(QWidget *parent = nullptr);
signals:
    void gotFocus();

protected:
    bool event(QEvent *event) override;
};
