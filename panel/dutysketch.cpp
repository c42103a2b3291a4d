/*
 * Holds one PWM period as five line shapes in twips and paints them scaled to pixels; updateSketch
 * moves three, and a shape's moved signal schedules the repaint.
 */
#include "panel/dutysketch.h"

#include "widgets/lineshape.h"

#include <QPainter>

namespace {
// Spans x 240 to 1440, where the two rising edges stand in the constructor.
constexpr int kPeriodTwips = 1200;
}

DutySketch::DutySketch(QWidget *parent)
    : QWidget(parent), m_lines{new LineShape(QStringLiteral("Line1"), 240, 240, 255, 255, this),
                               new LineShape(QStringLiteral("Line2"), 240, 1080, 1440, 1080, this),
                               new LineShape(QStringLiteral("Line3"), 240, 240, 240, 1080, this),
                               new LineShape(QStringLiteral("Line4"), 240, 240, 240, 1080, this),
                               new LineShape(QStringLiteral("Line5"), 1440, 240, 1440, 1095, this)}
{
    // Qt then skips erasing the background, so paintEvent must fill the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    for (LineShape *shape : m_lines)
        connect(shape, &LineShape::moved, this, qOverload<>(&QWidget::update));
}

void DutySketch::updateSketch(int p, int m, int M)
{
    LineShape *high = m_lines[HighLevel];
    LineShape *low = m_lines[LowLevel];
    LineShape *fall = m_lines[FallingEdge];
    const double range = double(M - m);

    high->setY2(high->y1());
    // With m = 0, M = 4096, p = 1024 the high level ends at 240 + 300 = 540, and the low level
    // runs 900 on to 1440.
    high->setX2(float(double(high->x1()) + double((p - m) * kPeriodTwips) / range));
    low->setX1(high->x2());
    low->setX2(float(double(low->x1()) + double((M - p) * kPeriodTwips) / range));
    fall->setX1(high->x2());
    fall->setY1(high->y2());
    fall->setX2(low->x1());
    fall->setY2(low->y1());
}

void DutySketch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(palette().dark().color());
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.scale(1.0 / kTwipsPerPixel, 1.0 / kTwipsPerPixel);
    // Width 0 is cosmetic: one pixel wide despite the scaling.
    painter.setPen(QPen(Qt::black, 0));
    for (const LineShape *shape : m_lines)
        painter.drawLine(shape->line());
}
