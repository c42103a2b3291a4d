#pragma once
// The 分析 dialogs open at their preferred size where the screen has room for it, and no
// larger than the screen's free area (its title bar and lower edge stay reachable on a
// 1280 x 800 or smaller desktop).

#include <QSize>

class QWidget;

void fitToScreen(QWidget *dialog, QSize preferred);
