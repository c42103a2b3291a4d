#pragma once
// Draws solid one-pixel lines onto an image exactly as a QPainter with a cosmetic pen (width
// 0, square caps, no antialiasing) draws them with drawLine, but fills the vertical ones
// straight into the image's rows. Qt's raster engine spends about a hundred instructions a
// pixel on such a line; a waveform's dividers are most of its pixels.
//
// A vertical line the raster engine draws (its two ends mapped to the same device x, their
// device y different) lands in 26.6 fixed point: each end's coordinate times 64, cut toward
// zero. Lines outside x in [-1, width + 1] are dropped, y is held to [-1, height + 1]. With
// the square caps the line covers column floor(X / 64) and rows floor(Y1 / 64) to
// floor(Y2 / 64) of those fixed-point values, both ends included, within the image; ends
// that meet in one fixed-point value draw nothing. Everything else (slanted lines, lines of
// no length) goes to QPainter, all in one drawLines call when finish() is called.

#include <QColor>
#include <QImage>
#include <QLineF>
#include <QTransform>

#include <vector>

namespace vantrel {

class LinePainter {
public:
    // `world` maps the line coordinates to the image's logical pixels, as QPainter's world
    // transform; `pending` holds the lines left to QPainter (kept by the caller, so that
    // its memory serves one drawing after another).
    LinePainter(QImage &image, const QTransform &world, const QColor &color, std::vector<QLineF> &pending);
    ~LinePainter() { finish(); }

    LinePainter(const LinePainter &) = delete;
    LinePainter &operator=(const LinePainter &) = delete;

    void add(float x1, float y1, float x2, float y2)
    {
        m_used = true;
        if (x1 == x2 && m_fill && fillVertical(x1, y1, y2))
            return;
        m_pending.emplace_back(x1, y1, x2, y2);
    }

    // Whether any line was given.
    bool used() const { return m_used; }

    // Draws the lines left to QPainter. Until then they may not be on the image.
    void finish();

    // The map from line coordinates to device pixels that the raster engine uses: the world
    // transform, then the image's pixel ratio (never below 1).
    static QTransform deviceTransform(const QImage &image, const QTransform &world);

private:
    bool fillVertical(float x, float y1, float y2);

    QImage &m_image;
    const QTransform m_world;
    const QColor m_color;
    std::vector<QLineF> &m_pending;
    QTransform m_device;
    bool m_fill = false; // vertical lines go straight into the pixels
    bool m_used = false;
    uint32_t *m_bits = nullptr;
    qsizetype m_stride = 0; // pixels a row
    uint32_t m_ink = 0;
    int m_width = 0, m_height = 0;
};

} // namespace vantrel
