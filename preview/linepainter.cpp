#include "preview/linepainter.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {
// Larger images are left to QPainter whole: the raster engine limits its coordinates.
constexpr int kLargestSide = 16384;
} // namespace

QTransform LinePainter::deviceTransform(const QImage &image, const QTransform &world)
{
    // Composed as QPainter composes it, so that every coordinate comes out the same.
    QTransform device = world;
    const qreal ratio = std::max(qreal(1), image.devicePixelRatio());
    device *= QTransform::fromScale(ratio, ratio);
    return device;
}

LinePainter::LinePainter(QImage &image, const QTransform &world, const QColor &color, std::vector<QLineF> &pending)
    : m_image(image), m_world(world), m_color(color), m_pending(pending), m_device(deviceTransform(image, world))
{
    m_pending.clear();
    const QImage::Format format = image.format();
    m_fill = !image.isNull() && (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied)
        && color.isValid() && color.alpha() == 255 && m_device.type() <= QTransform::TxScale
        && image.width() <= kLargestSide && image.height() <= kLargestSide;
    if (m_fill) {
        m_bits = reinterpret_cast<uint32_t *>(image.bits());
        m_stride = image.bytesPerLine() / qsizetype(sizeof(uint32_t));
        m_ink = color.rgba(); // opaque: the same premultiplied
        m_width = image.width();
        m_height = image.height();
    }
}

bool LinePainter::fillVertical(float x, float y1, float y2)
{
    const QPointF a = m_device.map(QPointF(x, y1));
    const QPointF b = m_device.map(QPointF(x, y2));
    // Ends that QPointF's comparison calls equal (it allows for rounding) make a rounded
    // point instead: QPainter's to draw.
    if (a == b)
        return false;
    const double px = a.x();
    double py1 = a.y(), py2 = b.y();
    if (!std::isfinite(px) || !std::isfinite(py1) || !std::isfinite(py2))
        return true;
    if (px < -1.0 || px > double(m_width) + 1.0)
        return true;
    const double low = -1.0, high = double(m_height) + 1.0;
    py1 = std::clamp(py1, low, high);
    py2 = std::clamp(py2, low, high);
    const int fx = static_cast<int>(px * 64.);
    int f1 = static_cast<int>(py1 * 64.);
    int f2 = static_cast<int>(py2 * 64.);
    if (f1 == f2)
        return true;
    if (f1 > f2)
        std::swap(f1, f2);
    // Floor division by 64 (an arithmetic shift).
    const int column = fx >> 6;
    if (column < 0 || column >= m_width)
        return true;
    const int from = std::max(f1 >> 6, 0);
    const int to = std::min(f2 >> 6, m_height - 1);
    uint32_t *p = m_bits + qsizetype(from) * m_stride + column;
    for (int row = from; row <= to; ++row, p += m_stride)
        *p = m_ink;
    return true;
}

void LinePainter::finish()
{
    if (m_pending.empty())
        return;
    QPainter painter(&m_image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // A clip as large as the image (the engine cuts it to the image's pixels) changes no
    // pixel but lets the engine write them straight away instead of span by span.
    painter.setClipRect(QRect(-1, -1, m_image.width() + 2, m_image.height() + 2));
    painter.setTransform(m_world);
    painter.setPen(QPen(m_color, 0));
    constexpr size_t kCall = size_t(1) << 20;
    for (size_t at = 0; at < m_pending.size(); at += kCall)
        painter.drawLines(m_pending.data() + at, int(std::min(kCall, m_pending.size() - at)));
    painter.end();
    m_pending.clear();
}

} // namespace vantrel
