#include "widgets/releasebuttons.h"

#include <QKeyEvent>
#include <QMouseEvent>

// A depth, not a flag: a nested key event takes it 1, 2, 1, so the outer one still counts.
int KeyboardChangeTracker::s_keyDepth = 0;

template <typename Button, typename Owner, KeyReport reported>
ReleaseReporting<Button, Owner, reported>::ReleaseReporting(QWidget *parent) : Button(parent)
{
    QObject::connect(this, &QAbstractButton::toggled, this, [this](bool selected) {
        if ((reported == KeyReport::BecomingSelected && !selected) || !m_keys.reportable())
            return;
        KeyboardChangeTracker::Reacting reacting(m_keys);
        emit static_cast<Owner *>(this)->keyChanged();
    });
}

template <typename Button, typename Owner, KeyReport reported>
void ReleaseReporting<Button, Owner, reported>::mouseReleaseEvent(QMouseEvent *event)
{
    Button::mouseReleaseEvent(event);
    emit static_cast<Owner *>(this)->mouseReleased();
}

template <typename Button, typename Owner, KeyReport reported>
void ReleaseReporting<Button, Owner, reported>::keyPressEvent(QKeyEvent *event)
{
    KeyboardChangeTracker::InKeyEvent inKey;
    Button::keyPressEvent(event);
}

template <typename Button, typename Owner, KeyReport reported>
void ReleaseReporting<Button, Owner, reported>::keyReleaseEvent(QKeyEvent *event)
{
    KeyboardChangeTracker::InKeyEvent inKey;
    Button::keyReleaseEvent(event);
}

template class ReleaseReporting<QCheckBox, ReleaseCheckBox, KeyReport::EveryChange>;
template class ReleaseReporting<QRadioButton, ReleaseRadioButton, KeyReport::BecomingSelected>;

ReleaseCheckBox::ReleaseCheckBox(QWidget *parent) : ReleaseReporting(parent) { }

ReleaseRadioButton::ReleaseRadioButton(QWidget *parent) : ReleaseReporting(parent) { }
