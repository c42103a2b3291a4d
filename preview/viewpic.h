#pragma once
// The preview picture box: a persistent drawing (a backing image that lines are drawn onto
// and that stays until erased) on a white background, with a user coordinate system, and the
// two axis line shapes painted above the drawing (found by their names, LineX the horizontal
// one, LineY the vertical). Until a plane is set the coordinates are twips from the top-left
// corner of the drawing area, y growing downwards.

#include "preview/plane.h"
#include "preview/waveform.h"

#include <QImage>
#include <QWidget>

class LineShape;
class QPainter;

class ViewPic : public QWidget {
    Q_OBJECT
public:
    explicit ViewPic(QWidget *parent = nullptr);

    // Outer size in twips (15 twips a pixel): 9375 x 4575 as laid out.
    double outerWidthTwips() const;
    double outerHeightTwips() const;

    // Takes the plane: its edges become the user coordinate system, then the vertical and
    // the horizontal axis shapes move to the plane's axes, in the new units. The drawing
    // stays until erased.
    void setPlane(const vantrel::Plane &plane);
    // Sets the user coordinate system from the edges of a plane.
    void setUserScale(float left, float top, float right, float bottom);
    void erase();

    // Draws solid one-pixel lines, not antialiased, in user coordinates. Lines that fall
    // into one pixel column are merged into the vertical spans they cover, so a preview
    // of a million lines costs about as much as one of a few thousand: dividers give
    // exactly the pixels they would one by one, a chain of envelope segments at most one
    // pixel more or less at the ends of its span. The merged vertical lines are filled
    // straight into the image as QPainter would draw them (LinePainter), the rest go to
    // QPainter in one call.
    void drawLines(const std::vector<vantrel::WaveLine> &lines);
    // Draws the lines of the waveform, as drawLines(computeWaveform(in).lines) would, but
    // merges them while they are computed, without holding them: the way to redraw.
    void drawWaveform(const vantrel::WaveInputs &in);
    // Draws every line as it is, one by one.
    void drawLinesUnreduced(const std::vector<vantrel::WaveLine> &lines);

    // The drawing area's backing image, in device pixels.
    const QImage &drawing() const { return m_image; }
    // User coordinates to logical pixels of the drawing area.
    QTransform userToPixels() const;

    // The drawing area inside the border, in the picture box's own pixels. The controls
    // inside the picture box (its scroll bars) are placed from its top-left corner too.
    QRect drawingArea() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    vantrel::PixelColumns pixelColumns() const;
    void ensureImage();
    // Starts painting onto the drawing: user coordinates, the pen, no antialiasing.
    void beginDrawing(QPainter &painter);

    QImage m_image;
    std::vector<QLineF> m_pending; // the lines of a drawing left to QPainter, kept for the next
    float m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
    bool m_hasScale = false;
    LineShape *m_horizontalAxis;
    LineShape *m_verticalAxis;
};
