#pragma once
// The 分析 dialogs are windows of their own beside the main window, not over it: the window
// manager may stack the main window above them (a click on it brings it up), and each opens
// where it covers the main window least, never over its buttons while the screen has room
// elsewhere. They open at their preferred size where the screen has room for it and no larger
// than the screen's free area (their title bar and lower edge stay reachable on a 1024 x 600
// desktop); content that no longer fits scrolls.

#include <QRect>
#include <QSize>

class QWidget;

// Makes `dialog` an ordinary window of its own (not kept above its parent, the main window)
// and places it beside its parent the first time it is shown. Called in the constructor.
void showBesideOwner(QWidget *dialog);

void fitToScreen(QWidget *dialog, QSize preferred);

// Where a window of `frame` size goes (its frame's rectangle, possibly smaller than `frame`,
// never smaller than `smallest` unless the area is): beside `owner` within `available` if it
// fits there at `smallest` or more; otherwise where it covers `keepClear` not at all and
// `owner` least; otherwise at full size where it covers `keepClear`, then `owner`, least.
QRect placeBeside(const QRect &owner, QSize frame, QSize smallest, const QRect &available, const QRect &keepClear);
