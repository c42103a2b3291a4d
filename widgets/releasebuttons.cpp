/*
 * Key handlers hold a shared count above zero while the base class runs, and the toggled handlers
 * read it to tell key changes from clicks. The base call must therefore stay within the guard's
 * lifetime.
 */
#include "widgets/releasebuttons.h"

#include <QKeyEvent>

// A depth, not a flag: a nested key event takes it 1, 2, 1, so the outer one still counts.
int KeyboardChangeTracker::s_keyDepth = 0;

ReleaseCheckBox::ReleaseCheckBox(QWidget *parent) : QCheckBox(parent)
{
    connect(this, &QCheckBox::toggled, this, [this] {
        if (!m_keys.reportable())
            return;
        KeyboardChangeTracker::Reacting reacting(m_keys);
        emit keyChanged();
    });
}

void ReleaseCheckBox::mouseReleaseEvent(QMouseEvent *event)
{
    QCheckBox::mouseReleaseEvent(event);
    emit mouseReleased();
}

void ReleaseCheckBox::keyPressEvent(QKeyEvent *event)
{
    KeyboardChangeTracker::InKeyEvent inKey;
    QCheckBox::keyPressEvent(event);
}

void ReleaseCheckBox::keyReleaseEvent(QKeyEvent *event)
{
    // Space toggles the box on release, not on press, so this handler needs the guard too.
    KeyboardChangeTracker::InKeyEvent inKey;
    QCheckBox::keyReleaseEvent(event);
}

ReleaseRadioButton::ReleaseRadioButton(QWidget *parent) : QRadioButton(parent)
{
    connect(this, &QRadioButton::toggled, this, [this](bool selected) {
        // Moving from option A to B toggles both; A's false is dropped, leaving one keyChanged().
        if (!selected || !m_keys.reportable())
            return;
        KeyboardChangeTracker::Reacting reacting(m_keys);
        emit keyChanged();
    });
}

void ReleaseRadioButton::mouseReleaseEvent(QMouseEvent *event)
{
    QRadioButton::mouseReleaseEvent(event);
    emit mouseReleased();
}

void ReleaseRadioButton::keyPressEvent(QKeyEvent *event)
{
    KeyboardChangeTracker::InKeyEvent inKey;
    QRadioButton::keyPressEvent(event);
}

void ReleaseRadioButton::keyReleaseEvent(QKeyEvent *event)
{
    KeyboardChangeTracker::InKeyEvent inKey;
    QRadioButton::keyReleaseEvent(event);
}
