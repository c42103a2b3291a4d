#pragma once
// A line shape: a straight line with settable end points, shown above a picture's drawing.
// It is not a widget; the picture that owns it paints it, in the picture's own units
// (twips in the duty sketch, plane units in the preview).

#include <QObject>
#include <QLineF>

// The layout's unit: 15 twips to a pixel, before Qt's high-DPI scaling.
inline constexpr double kTwipsPerPixel = 15.0;

class LineShape : public QObject {
    Q_OBJECT
    Q_PROPERTY(float x1 READ x1 WRITE setX1 NOTIFY moved)
    Q_PROPERTY(float y1 READ y1 WRITE setY1 NOTIFY moved)
    Q_PROPERTY(float x2 READ x2 WRITE setX2 NOTIFY moved)
    Q_PROPERTY(float y2 READ y2 WRITE setY2 NOTIFY moved)

public:
    LineShape(const QString &name, float x1, float y1, float x2, float y2, QObject *parent);

    float x1() const { return m_x1; }
    float y1() const { return m_y1; }
    float x2() const { return m_x2; }
    float y2() const { return m_y2; }
    void setX1(float v);
    void setY1(float v);
    void setX2(float v);
    void setY2(float v);
    QLineF line() const { return QLineF(m_x1, m_y1, m_x2, m_y2); }

signals:
    void moved();

private:
    void change(float &field, float value);

    float m_x1, m_y1, m_x2, m_y2;
};
