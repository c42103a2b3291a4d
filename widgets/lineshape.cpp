/*
 * Every setter goes through change(), which stores the value before emitting moved(), so a
 * connected slot already reads the new end point.
 */
#include "widgets/lineshape.h"

LineShape::LineShape(const QString &name, float x1, float y1, float x2, float y2, QObject *parent)
    : QObject(parent), m_x1(x1), m_y1(y1), m_x2(x2), m_y2(y2)
{
    setObjectName(name);
}

void LineShape::change(float &field, float value)
{
    // Rewriting 5 over 5 emits nothing; NaN never equals itself, so it always emits.
    if (field == value)
        return;
    field = value;
    emit moved();
}

void LineShape::setX1(float v)
{
    change(m_x1, v);
}
void LineShape::setY1(float v)
{
    change(m_y1, v);
}
void LineShape::setX2(float v)
{
    change(m_x2, v);
}
void LineShape::setY2(float v)
{
    change(m_y2, v);
}
