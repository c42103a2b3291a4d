/*
 * Both overrides let Qt's own handler update the button before emitting mouseReleased().
 */
#include "releasebuttons.h"

void ReleaseCheckBox::mouseReleaseEvent(QMouseEvent *event)
{
    QCheckBox::mouseReleaseEvent(event);
    emit mouseReleased();
}

void ReleaseRadioButton::mouseReleaseEvent(QMouseEvent *event)
{
    QRadioButton::mouseReleaseEvent(event);
    emit mouseReleased();
}
