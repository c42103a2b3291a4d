#include "viewpic.h"

#include "lineshape.h"

#include <QPaintEvent>
#include <QPainter>

namespace {
constexpr int kBorder = 2; // sunken picture-box border, in pixels
constexpr double kTwipsPerPixel = 15.0;
}

ViewPic::ViewPic(QWidget *parent)
    : QWidget(parent),
      m_lineX(new LineShape(QStringLiteral("LineX"), 0, 2280, 9360, 2280, this)),
      m_lineY(new LineShape(QStringLiteral("LineY"), 500, 0, 500, 4440, this))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(m_lineX, &LineShape::moved, this, qOverload<>(&QWidget::update));
    connect(m_lineY, &LineShape::moved, this, qOverload<>(&QWidget::update));
}

double ViewPic::outerWidthTwips() const { return width() * kTwipsPerPixel; }
double ViewPic::outerHeightTwips() const { return height() * kTwipsPerPixel; }

QSize ViewPic::sizeHint() const { return QSize(625, 305); }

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
    m_hasScale = true;
    update();
}

void ViewPic::erase()
{
    m_image.fill(Qt::white);
    update();
}

void ViewPic::drawLines(const std::vector<vantrel::WaveLine> &lines)
{
    QPainter painter(&m_image);
    painter.setTransform(userToPixels());
    painter.setPen(QPen(Qt::black, 0));
    for (const auto &l : lines)
        painter.drawLine(QLineF(l.x1, l.y1, l.x2, l.y2));
    update();
}

void ViewPic::resizeEvent(QResizeEvent *)
{
    QImage image(drawingArea().size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    m_image = image;
}

void ViewPic::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect area = drawingArea();
    painter.fillRect(rect(), palette().window());
    painter.drawImage(area.topLeft(), m_image);
    painter.setPen(palette().dark().color());
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.translate(area.topLeft());
    painter.setTransform(userToPixels(), true);
    painter.setPen(QPen(Qt::black, 0));
    for (const LineShape *shape : {m_lineX, m_lineY})
        painter.drawLine(shape->line());
}
