#include "preview/viewpic.h"

#include "preview/linepainter.h"
#include "widgets/accessibility.h"
#include "widgets/lineshape.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <qdrawutil.h>

#include <cmath>
#include <limits>

namespace {
constexpr int kBorder = 2; // sunken picture-box border, in pixels
const QString kNothingDrawn = QStringLiteral("空白");

// What a reader is told the picture shows: the wave and the options it was drawn with,
// in the words of the window's controls.
QString describeWave(const vantrel::WaveInputs &in)
{
    using vantrel::WaveKind;
    if (in.kind == WaveKind::None || (in.kind == WaveKind::Actual && !in.table))
        return kNothingDrawn;
    QStringList parts;
    parts << (in.kind == WaveKind::Ideal ? QStringLiteral("理想波形")
                                         : QStringLiteral("实际波形，%1 个采样点").arg(in.count));
    parts << (in.singlePeriod ? QStringLiteral("单个周期") : QStringLiteral("多个周期"));
    if (in.rectified)
        parts << QStringLiteral("波形整流");
    if (in.dividers)
        parts << QStringLiteral("分割线");
    if (in.envelope)
        parts << QStringLiteral("包络线");
    parts << QStringLiteral("X轴周期长度 %1").arg(in.periodLength)
          << QStringLiteral("Y轴周期长度 %1").arg(in.amplitude);
    return parts.join(QStringLiteral("，"));
}
constexpr QSize kLaidOutSize(625, 305); // 9375 x 4575 twips

// A one-pixel black pen without antialiasing puts a vertical line into pixel column
// floor(x) and covers rows floor(y1) to floor(y2), both ends included. So among vertical
// lines that start on the same axis and fall into one column, the longest one upwards and
// the longest one downwards cover every pixel of all the others (one shorter than about
// 1/64 pixel draws nothing at all). Lines that reach into another column, or lie too close
// to a column's edge, are drawn as they are.
class ColumnReducer {
public:
    ColumnReducer(const vantrel::PixelColumns &columns, vantrel::LinePainter &out)
        : m_columns(columns), m_pointColumns(columns.scale, columns.offset + 0.5), m_out(out)
    {
    }

    void add(const vantrel::WaveLine &l)
    {
        if (l.x1 == l.x2 && l.y1 == l.y2) {
            addPoint(l);
            return;
        }
        double column;
        if (!m_columns.columnOf(l.x1, column)) {
            direct(l);
            return;
        }
        if (l.x2 != l.x1) {
            double column2;
            if (!m_columns.columnOf(l.x2, column2) || column2 != column) {
                direct(l); // reaches into another column
                return;
            }
        }
        if (column != m_column) {
            flush();
            m_column = column;
        }
        if (l.x1 == l.x2 && l.y1 == 0.0f)
            addDivider(l);
        else
            addSegment(l);
    }

    void flush()
    {
        if (m_hasUp)
            direct(m_up);
        if (m_hasDown)
            direct(m_down);
        m_hasUp = m_hasDown = false;
        endChain();
    }

private:
    void direct(const vantrel::WaveLine &l) { m_out.add(l.x1, l.y1, l.x2, l.y2); }

    // A line of no length is a single pixel at the nearest pixel centre, not in the floor
    // column. Runs of them at one place (a divider of a point on the axis, again and again)
    // are drawn once.
    void addPoint(const vantrel::WaveLine &l)
    {
        double column = 0;
        const bool clear = m_pointColumns.columnOf(l.x1, column);
        if (clear && m_hasPoint && column == m_pointColumn && l.y1 == m_pointY)
            return;
        direct(l);
        m_hasPoint = clear;
        m_pointColumn = column;
        m_pointY = l.y1;
    }

    void addDivider(const vantrel::WaveLine &l)
    {
        if (l.y2 > 0.0f) {
            if (!m_hasUp || l.y2 > m_up.y2)
                m_up = l;
            m_hasUp = true;
        } else if (l.y2 < 0.0f) {
            if (!m_hasDown || l.y2 < m_down.y2)
                m_down = l;
            m_hasDown = true;
        }
    }

    // Consecutive segments that join end to start form one connected chain, whose pixels
    // in this column are the rows between its lowest and its highest point.
    void addSegment(const vantrel::WaveLine &l)
    {
        if (m_chainLength > 0 && l.x1 == m_chainEndX && l.y1 == m_chainEndY) {
            m_chainLow = std::min(m_chainLow, l.y2);
            m_chainHigh = std::max(m_chainHigh, l.y2);
            ++m_chainLength;
        } else {
            endChain();
            m_first = l;
            m_chainLow = std::min(l.y1, l.y2);
            m_chainHigh = std::max(l.y1, l.y2);
            m_chainLength = 1;
        }
        m_chainEndX = l.x2;
        m_chainEndY = l.y2;
    }

    // The chain is drawn as one line across its part of the column, from its lowest to its
    // highest point: when it rises more than it runs that line covers the same rows as the
    // chain; when it runs more, the chain has at most two rows there and the line one of
    // them. A line of no length would be a rounded point instead, so that is never drawn.
    void endChain()
    {
        if (m_chainLength == 1 || (m_chainLength > 1 && m_first.x1 == m_chainEndX && m_chainLow == m_chainHigh))
            direct(m_first);
        else if (m_chainLength > 1)
            m_out.add(m_first.x1, m_chainLow, m_chainEndX, m_chainHigh);
        m_chainLength = 0;
    }

    const vantrel::PixelColumns m_columns;
    const vantrel::PixelColumns m_pointColumns; // columns of the nearest pixel centre
    vantrel::LinePainter &m_out;

    bool m_hasPoint = false;
    double m_pointColumn = 0;
    float m_pointY = 0;

    double m_column = std::numeric_limits<double>::quiet_NaN(); // no column yet
    vantrel::WaveLine m_up{}, m_down{};
    bool m_hasUp = false, m_hasDown = false;

    vantrel::WaveLine m_first{};
    float m_chainLow = 0, m_chainHigh = 0, m_chainEndX = 0, m_chainEndY = 0;
    long m_chainLength = 0;
};

class ReducingSink final : public vantrel::WaveLineSink {
public:
    explicit ReducingSink(ColumnReducer &reducer) : m_reducer(reducer) { }
    void addLines(const vantrel::WaveLine *lines, size_t count) override
    {
        for (size_t i = 0; i < count; ++i)
            m_reducer.add(lines[i]);
    }

private:
    ColumnReducer &m_reducer;
};

QPen drawingPen()
{
    // The picture's default foreground: solid black, one pixel whatever the scale.
    return QPen(Qt::black, 0);
}

} // namespace

ViewPic::ViewPic(QWidget *parent)
    : QWidget(parent), m_horizontalAxis(new LineShape(QStringLiteral("LineX"), 0, 2280, 9360, 2280, this)),
      m_verticalAxis(new LineShape(QStringLiteral("LineY"), 500, 0, 500, 4440, this))
{
    setObjectName(QStringLiteral("ViewPic"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(kLaidOutSize);
    ensureImage();
    connect(m_horizontalAxis, &LineShape::moved, this, qOverload<>(&QWidget::update));
    connect(m_verticalAxis, &LineShape::moved, this, qOverload<>(&QWidget::update));
    vantrel::access::describe(this, QAccessible::Graphic);
    setAccessibleDescription(kNothingDrawn);
}

double ViewPic::outerWidthTwips() const
{
    return width() * kTwipsPerPixel;
}
double ViewPic::outerHeightTwips() const
{
    return height() * kTwipsPerPixel;
}

QSize ViewPic::sizeHint() const
{
    return kLaidOutSize;
}

QRect ViewPic::drawingArea() const
{
    return rect().adjusted(kBorder, kBorder, -kBorder, -kBorder);
}

QTransform ViewPic::userToPixels() const
{
    const QRect area = drawingArea();
    if (!m_hasScale)
        return QTransform::fromScale(1.0 / kTwipsPerPixel, 1.0 / kTwipsPerPixel);
    const double sx = area.width() / double(m_right - m_left);
    const double sy = area.height() / double(m_bottom - m_top);
    return QTransform(sx, 0, 0, sy, -m_left * sx, -m_top * sy);
}

void ViewPic::setPlane(const vantrel::Plane &plane)
{
    setUserScale(plane.left, plane.top, plane.right, plane.bottom);
    // Each end point moves on its own and repaints when it changes, so the order in which
    // they move is kept: the vertical axis's x then y, the horizontal axis's y then x.
    m_verticalAxis->setX1(float(plane.lineYFrom.x()));
    m_verticalAxis->setX2(float(plane.lineYTo.x()));
    m_verticalAxis->setY1(float(plane.lineYFrom.y()));
    m_verticalAxis->setY2(float(plane.lineYTo.y()));
    m_horizontalAxis->setY1(float(plane.lineXFrom.y()));
    m_horizontalAxis->setY2(float(plane.lineXTo.y()));
    m_horizontalAxis->setX1(float(plane.lineXFrom.x()));
    m_horizontalAxis->setX2(float(plane.lineXTo.x()));
}

void ViewPic::setUserScale(float left, float top, float right, float bottom)
{
    // Edges that span nothing would divide by zero: such a scale is not taken, and the
    // one in force stays.
    const bool finite = std::isfinite(left) && std::isfinite(top) && std::isfinite(right) && std::isfinite(bottom);
    if (!finite || right == left || bottom == top)
        return;
    m_left = left;
    m_top = top;
    m_right = right;
    m_bottom = bottom;
    m_hasScale = true;
    update();
}

void ViewPic::erase()
{
    ensureImage();
    m_image.fill(Qt::white);
    update();
    setAccessibleDescription(kNothingDrawn);
}

vantrel::PixelColumns ViewPic::pixelColumns() const
{
    // The columns of the device pixels the raster engine draws into.
    const QTransform toDevice = vantrel::LinePainter::deviceTransform(m_image, userToPixels());
    return vantrel::PixelColumns{toDevice.m11(), toDevice.dx()};
}

void ViewPic::beginDrawing(QPainter &painter)
{
    painter.begin(&m_image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setTransform(userToPixels());
    painter.setPen(drawingPen());
}

void ViewPic::drawLines(const std::vector<vantrel::WaveLine> &lines)
{
    ensureImage();
    if (lines.empty() || m_image.isNull())
        return;
    vantrel::LinePainter painter(m_image, userToPixels(), drawingPen().color(), m_pending);
    ColumnReducer reducer(pixelColumns(), painter);
    for (const auto &l : lines)
        reducer.add(l);
    reducer.flush();
    painter.finish();
    update();
}

void ViewPic::drawWaveform(const vantrel::WaveInputs &in)
{
    ensureImage();
    if (m_image.isNull())
        return;
    setAccessibleDescription(describeWave(in));
    const vantrel::PixelColumns columns = pixelColumns();
    vantrel::LinePainter painter(m_image, userToPixels(), drawingPen().color(), m_pending);
    ColumnReducer reducer(columns, painter);
    ReducingSink sink(reducer);
    vantrel::traceWaveform(in, sink, &columns);
    reducer.flush();
    painter.finish();
    if (painter.used())
        update();
}

void ViewPic::drawLinesUnreduced(const std::vector<vantrel::WaveLine> &lines)
{
    ensureImage();
    if (lines.empty() || m_image.isNull())
        return;
    QPainter painter;
    beginDrawing(painter);
    for (const auto &l : lines)
        painter.drawLine(QLineF(l.x1, l.y1, l.x2, l.y2));
    update();
}

void ViewPic::ensureImage()
{
    const QSize logical = drawingArea().size();
    const qreal dpr = devicePixelRatioF();
    if (!m_image.isNull() && m_image.devicePixelRatio() == dpr && m_image.deviceIndependentSize().toSize() == logical)
        return;
    if (logical.isEmpty()) {
        m_image = QImage();
        return;
    }
    QImage image((QSizeF(logical) * dpr).toSize(), QImage::Format_RGB32);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::white);
    // The drawing is persistent: a new size or pixel ratio carries over what was drawn.
    if (!m_image.isNull()) {
        QPainter painter(&image);
        painter.drawImage(QPointF(0, 0), m_image);
    }
    m_image = image;
}

void ViewPic::resizeEvent(QResizeEvent *)
{
    ensureImage();
}

void ViewPic::paintEvent(QPaintEvent *)
{
    // Only reads: a new pixel ratio takes effect at the next erase or drawing, until then
    // the image is shown scaled.
    QPainter painter(this);
    const QRect area = drawingArea();
    painter.fillRect(rect(), Qt::white);
    if (!m_image.isNull())
        painter.drawImage(area.topLeft(), m_image);
    qDrawWinPanel(&painter, rect(), palette(), true, nullptr);

    painter.setClipRect(area);
    painter.translate(area.topLeft());
    painter.setTransform(userToPixels(), true);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(drawingPen());
    for (const LineShape *shape : {m_horizontalAxis, m_verticalAxis})
        painter.drawLine(shape->line());
}
