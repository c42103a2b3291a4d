/*
 * Resizes a dialog to a wanted size, held within the free area of the screen its parent is on.
 */
#include "ui/analysis/placedialog.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void fitToScreen(QWidget *dialog, QSize preferred)
{
    const QWidget *owner = dialog->parentWidget() ? dialog->parentWidget() : dialog;
    const QScreen *screen = owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        dialog->resize(preferred);
        return;
    }
    // Room for the window manager's frame and title bar.
    const QSize room = screen->availableGeometry().size() - QSize(40, 80);
    // The minimum size hint is applied last, so it wins where the screen has less room.
    dialog->resize(preferred.boundedTo(room).expandedTo(dialog->minimumSizeHint()));
}
