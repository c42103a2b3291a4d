#pragma once
// Where the window opens: at its own position when the whole frame fits in the screen's
// available area, otherwise moved the least needed to lie inside it. A frame larger than
// the area keeps its top-left corner, with the caption and the menu, on screen.

#include <QPoint>
#include <QRect>
#include <QSize>

QPoint windowPlacement(QPoint preferred, QSize frameSize, const QRect &available);
