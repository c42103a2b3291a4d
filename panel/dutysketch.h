#pragma once
// The duty-cycle sketch: one PWM period drawn as a square wave by five line shapes in twips
// (Line1 high level, Line2 low level, Line3 falling edge, Line4 and Line5 the rising edges),
// on a white picture box that also holds the duty label Label2.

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
    LineShape *line(int number) const; // 1..5

    LineShape *m_lines[5];
};
