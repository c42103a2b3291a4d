#pragma once
// Check boxes and option buttons that report the release of a mouse button after the
// press/release pair has taken effect on their value. The press grabs the mouse, so the
// release arrives here even when it happens outside the button.
//
// A change made with the keyboard (Space, or an arrow key that moves the selection of an
// option group) is reported once as keyChanged(), so that the window can give it the same
// reaction as the mouse release: for a check box every change, for an option button only
// becoming selected, as a click selects it. Changes made by the program, including those
// a reaction makes while it runs, are not reported, and a mouse click is reported only
// as its release.
//
// Both buttons are one ReleaseReporting over their Qt button; each declares the two
// signals itself, since a template cannot declare signals.

#include <QCheckBox>
#include <QRadioButton>

class QKeyEvent;
class QMouseEvent;

// Counts the key events being handled by any of these buttons: an arrow key pressed on one
// option button selects another one, so the key and the change arrive at different buttons.
class KeyboardChangeTracker {
public:
    // A toggle that happened inside a key event and outside any reaction.
    bool reportable() const { return s_keyDepth > 0 && !m_reacting; }
    struct Reacting {
        explicit Reacting(KeyboardChangeTracker &t) : tracker(t) { tracker.m_reacting = true; }
        ~Reacting() { tracker.m_reacting = false; }
        KeyboardChangeTracker &tracker;
    };
    struct InKeyEvent {
        InKeyEvent() { ++s_keyDepth; }
        ~InKeyEvent() { --s_keyDepth; }
    };

private:
    static int s_keyDepth;
    bool m_reacting = false;
};

// What to report of a toggle made with the keyboard.
enum class KeyReport { EveryChange, BecomingSelected };

// The reporting of Button (QCheckBox or QRadioButton) for Owner, the class derived from it
// that declares mouseReleased() and keyChanged().
template <typename Button, typename Owner, KeyReport reported> class ReleaseReporting : public Button {
protected:
    explicit ReleaseReporting(QWidget *parent);

    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    KeyboardChangeTracker m_keys;
};

class ReleaseCheckBox : public ReleaseReporting<QCheckBox, ReleaseCheckBox, KeyReport::EveryChange> {
    Q_OBJECT
public:
    explicit ReleaseCheckBox(QWidget *parent = nullptr);
signals:
    void mouseReleased();
    void keyChanged();
};

class ReleaseRadioButton : public ReleaseReporting<QRadioButton, ReleaseRadioButton, KeyReport::BecomingSelected> {
    Q_OBJECT
public:
    explicit ReleaseRadioButton(QWidget *parent = nullptr);
signals:
    void mouseReleased();
    void keyChanged();
};
