#include "viewpic.h"

#include "lineshape.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <qdrawutil.h>

#include <cmath>

namespace {
constexpr int kBorder = 2; // sunken picture-box border, in pixels
constexpr double kTwipsPerPixel = 15.0;
constexpr QSize kLaidOutSize(625, 305); // 9375 x 4575 twips

// A one-pixel black pen without antialiasing puts a vertical line into pixel column
// floor(x) and covers rows floor(y1) to floor(y2), both ends included. So among vertical
// lines that start on the same axis and fall into one column, the longest one upwards and
// the longest one downwards cover every pixel of all the others.
//
// Lines whose ends lie within this distance of a column edge are drawn as they are, so
// that no rounding inside the rasteriser can move one of them into the neighbouring
// column behind our back.
constexpr double kEdgeMargin = 1.0 / 64.0;

class ColumnReducer {
public:
    ColumnReducer(const QTransform &toDevice, std::vector<QLineF> &out)
        : m_sx(toDevice.m11()), m_shy(toDevice.m21()), m_dx(toDevice.dx()), m_out(out) {}

    void add(const vantrel::WaveLine &l)
    {
        const double d1 = m_sx * l.x1 + m_shy * l.y1 + m_dx;
        const double d2 = m_sx * l.x2 + m_shy * l.y2 + m_dx;
        const double c = std::floor(d1);
        if (!(std::floor(d2) == c && d1 - c > kEdgeMargin && d2 - c > kEdgeMargin
              && c + 1.0 - d1 > kEdgeMargin && c + 1.0 - d2 > kEdgeMargin)) {
            m_out.emplace_back(l.x1, l.y1, l.x2, l.y2); // reaches into another column
            return;
        }
        if (!m_open || c != m_column) {
            flush();
            m_open = true;
            m_column = c;
        }
        if (l.x1 == l.x2 && l.y1 == 0.0f)
            addDivider(l);
        else
            addSegment(l);
    }

    void flush()
    {
        if (!m_open)
            return;
        if (m_hasUp)
            m_out.emplace_back(m_up.x1, m_up.y1, m_up.x2, m_up.y2);
        if (m_hasDown)
            m_out.emplace_back(m_down.x1, m_down.y1, m_down.x2, m_down.y2);
        if (m_hasFlat)
            m_out.emplace_back(m_flat.x1, m_flat.y1, m_flat.x2, m_flat.y2);
        m_hasUp = m_hasDown = m_hasFlat = false;
        endChain();
        m_open = false;
    }

private:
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
        } else if (!m_hasFlat) {
            m_flat = l;
            m_hasFlat = true;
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

    void endChain()
    {
        if (m_chainLength == 1)
            m_out.emplace_back(m_first.x1, m_first.y1, m_first.x2, m_first.y2);
        else if (m_chainLength > 1)
            m_out.emplace_back(m_first.x1, m_chainLow, m_first.x1, m_chainHigh);
        m_chainLength = 0;
    }

    const double m_sx, m_shy, m_dx;
    std::vector<QLineF> &m_out;

    bool m_open = false;
    double m_column = 0;
    vantrel::WaveLine m_up{}, m_down{}, m_flat{};
    bool m_hasUp = false, m_hasDown = false, m_hasFlat = false;

    vantrel::WaveLine m_first{};
    float m_chainLow = 0, m_chainHigh = 0, m_chainEndX = 0, m_chainEndY = 0;
    long m_chainLength = 0;
};

QPen drawingPen()
{
    // The picture's default foreground: solid black, one pixel whatever the scale.
    return QPen(Qt::black, 0);
}

} // namespace

ViewPic::ViewPic(QWidget *parent)
    : QWidget(parent),
      m_lineX(new LineShape(QStringLiteral("LineX"), 0, 2280, 9360, 2280, this)),
      m_lineY(new LineShape(QStringLiteral("LineY"), 500, 0, 500, 4440, this))
{
    setObjectName(QStringLiteral("ViewPic"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(kLaidOutSize);
    ensureImage();
    connect(m_lineX, &LineShape::moved, this, qOverload<>(&QWidget::update));
    connect(m_lineY, &LineShape::moved, this, qOverload<>(&QWidget::update));
}

double ViewPic::outerWidthTwips() const { return width() * kTwipsPerPixel; }
double ViewPic::outerHeightTwips() const { return height() * kTwipsPerPixel; }

QSize ViewPic::sizeHint() const { return kLaidOutSize; }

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

void ViewPic::setUserScale(float left, float top, float right, float bottom)
{
    m_left = left;
    m_top = top;
    m_right = right;
    m_bottom = bottom;
    // Edges that span nothing would divide by zero; such a scale is not taken.
    m_hasScale = (right != left) && (bottom != top);
    update();
}

void ViewPic::erase()
{
    ensureImage();
    m_image.fill(Qt::white);
    update();
}

void ViewPic::drawLines(const std::vector<vantrel::WaveLine> &lines)
{
    ensureImage();
    if (lines.empty() || m_image.isNull())
        return;
    const qreal dpr = m_image.devicePixelRatio();
    const QTransform toDevice = userToPixels() * QTransform::fromScale(dpr, dpr);

    std::vector<QLineF> reduced;
    reduced.reserve(std::min<size_t>(lines.size(), 8 * size_t(m_image.width()) + 64));
    ColumnReducer reducer(toDevice, reduced);
    for (const auto &l : lines)
        reducer.add(l);
    reducer.flush();

    QPainter painter(&m_image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setTransform(userToPixels());
    painter.setPen(drawingPen());
    painter.drawLines(reduced.data(), int(reduced.size()));
    update();
}

void ViewPic::drawLinesUnreduced(const std::vector<vantrel::WaveLine> &lines)
{
    ensureImage();
    if (lines.empty() || m_image.isNull())
        return;
    QPainter painter(&m_image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setTransform(userToPixels());
    painter.setPen(drawingPen());
    for (const auto &l : lines)
        painter.drawLine(QLineF(l.x1, l.y1, l.x2, l.y2));
    update();
}

void ViewPic::ensureImage()
{
    const QSize logical = drawingArea().size();
    const qreal dpr = devicePixelRatioF();
    if (!m_image.isNull() && m_image.devicePixelRatio() == dpr
        && m_image.deviceIndependentSize().toSize() == logical)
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
    ensureImage();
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
    for (const LineShape *shape : {m_lineX, m_lineY})
        painter.drawLine(shape->line());
}
