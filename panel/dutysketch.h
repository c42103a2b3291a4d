#pragma once
// The duty-cycle sketch: one PWM period drawn as a square wave by five line shapes in twips
// (the high level, the low level, the falling edge and the two rising edges), on a white
// picture box that also holds the duty percentage label. The shapes keep the layout's
// names, Line1 to Line5 in that order, by which they are found.

#include <QWidget>

class LineShape;

class DutySketch : public QWidget {
    Q_OBJECT
public:
    explicit DutySketch(QWidget *parent = nullptr);

    // Moves the high level, the falling edge and the low level for slider position p within
    // m..M (M - m >= 2). Each step reads the end points the earlier steps stored.
    void updateSketch(int p, int m, int M);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The shapes in the order of their names, Line1 to Line5.
    enum Shape { HighLevel, LowLevel, FallingEdge, FirstRisingEdge, ClosingRisingEdge, ShapeCount };

    LineShape *m_lines[ShapeCount];
};
