#pragma once
// Check boxes and option buttons that report the release of a mouse button after the
// press/release pair has taken effect on their value. The press grabs the mouse, so the
// release arrives here even when it happens outside the button; keyboard toggles never
// pass through here.

#include <QCheckBox>
#include <QRadioButton>

class ReleaseCheckBox : public QCheckBox {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;
signals:
    void mouseReleased();
protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

class ReleaseRadioButton : public QRadioButton {
    Q_OBJECT
public:
    using QRadioButton::QRadioButton;
signals:
    void mouseReleased();
protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};
