#pragma once
// What a screen reader is told about the window's controls: each box is named by the label
// beside it (the label is its buddy), the controls without a label by what they are, the
// pictures are described by what they show, and the slider by the register it edits and
// that register's hexadecimal value, as the register boxes show it. The slider's and the
// sketch's texts are read from the controls whenever a reader asks, and announced after
// every change of the registers, the selection or the slider's range.

#include <QObject>

namespace Ui {
class Form1;
}

class WindowReaderTexts : public QObject {
    Q_OBJECT
public:
    // Names the controls of `ui`; `window` owns this and the controls.
    WindowReaderTexts(Ui::Form1 &ui, QObject *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void nameByLabels();
    void describeRegisterPanel();
    void announceSoon();
    void announce();

    Ui::Form1 &ui;
    bool m_announcing = false;
};
