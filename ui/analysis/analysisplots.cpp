#include "ui/analysis/analysisplots.h"

#include "ui/analysis/plotaxis.h"
#include "widgets/accessibility.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

const QColor kStaircase(0, 70, 160);
const QColor kIdeal(210, 60, 40);
const QColor kGrid(225, 225, 225);
const QColor kMark(200, 0, 0);

constexpr int kLeft = 58;
constexpr int kRight = 12;
constexpr int kTop = 22;
constexpr int kBottom = 34;

const QString kNoData = QStringLiteral("没有数据");

} // namespace

AnalysisPlot::AnalysisPlot(const QString &title, QWidget *parent) : QWidget(parent), m_title(title)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // A reader is told the title and the figure that matters most, as the eye reads them.
    vantrel::access::describe(this, QAccessible::Graphic);
    setAccessibleName(title);
    setAccessibleDescription(kNoData);
}

QRect AnalysisPlot::plotArea() const
{
    return rect().adjusted(kLeft, kTop, -kRight, -kBottom);
}

void AnalysisPlot::drawAxes(QPainter &painter, const PlotAxis &x, const PlotAxis &y, const QString &xTitle,
                            const QString &yUnit) const
{
    const QRect area = plotArea();
    const QFontMetrics metrics = painter.fontMetrics();
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, 2, width(), kTop - 4), Qt::AlignHCenter | Qt::AlignVCenter, m_title);

    auto gridLine = [&](double px, bool vertical, bool minor) {
        painter.setPen(QPen(minor ? kGrid.lighter(105) : kGrid, 1, minor ? Qt::DotLine : Qt::SolidLine));
        if (vertical)
            painter.drawLine(QPointF(px, area.top()), QPointF(px, area.bottom()));
        else
            painter.drawLine(QPointF(area.left(), px), QPointF(area.right(), px));
    };
    for (double v : x.minorTicks())
        gridLine(x.toPixel(v), true, true);
    for (double v : y.minorTicks())
        gridLine(y.toPixel(v), false, true);
    for (double v : x.majorTicks(9))
        gridLine(x.toPixel(v), true, false);
    for (double v : y.majorTicks())
        gridLine(y.toPixel(v), false, false);

    painter.setPen(Qt::black);
    painter.drawRect(area.adjusted(0, 0, -1, -1));
    for (double v : x.majorTicks(9)) {
        const double px = x.toPixel(v);
        painter.drawLine(QPointF(px, area.bottom()), QPointF(px, area.bottom() + 3));
        const QString text = PlotAxis::label(v);
        const int w = metrics.horizontalAdvance(text);
        // Centred under its tick, but kept inside the picture at either end.
        const double left = std::clamp(px - w / 2.0, 0.0, std::max(0.0, double(width() - w - 1)));
        painter.drawText(QPointF(left, area.bottom() + 4 + metrics.ascent()), text);
    }
    for (double v : y.majorTicks()) {
        const double py = y.toPixel(v);
        painter.drawLine(QPointF(area.left() - 3, py), QPointF(area.left(), py));
        const QString text = PlotAxis::label(v) + yUnit;
        const int w = metrics.horizontalAdvance(text);
        painter.drawText(QPointF(area.left() - 5 - w, py + metrics.ascent() / 2.0 - 1), text);
    }
    painter.drawText(QRect(area.left(), area.bottom() + 4 + metrics.height(), area.width(), metrics.height()),
                     Qt::AlignRight | Qt::AlignVCenter, xTitle);
}

void AnalysisPlot::drawMessage(QPainter &painter, const QString &text) const
{
    painter.setPen(Qt::darkGray);
    painter.drawText(plotArea(), Qt::AlignCenter, text);
}

// ---------------------------------------------------------------------------------------

StaircasePlot::StaircasePlot(QWidget *parent)
    : AnalysisPlot(QStringLiteral("一个周期：数表的阶梯波（蓝）与理想正弦（红）"), parent)
{
}

void StaircasePlot::setHalfWave(std::vector<double> halfWave)
{
    m_half = std::move(halfWave);
    m_picture = QImage();
    update();
    double peak = 0;
    for (double v : m_half)
        peak = std::max(peak, std::abs(v));
    setAccessibleDescription(m_half.empty() ? kNoData
                                            : QStringLiteral("一个周期 %1 个采样间隔，峰值 %2（以量程为 1）")
                                                  .arg(2 * m_half.size())
                                                  .arg(QString::number(peak, 'g', 4)));
}

void StaircasePlot::setXAxis(PeriodAxis axis, double periodSeconds)
{
    if (axis == m_axis && (periodSeconds == m_periodSeconds || axis != PeriodAxis::Time))
        return;
    m_axis = axis;
    m_periodSeconds = periodSeconds;
    m_picture = QImage(); // the labels change
    update();
}

namespace {

bool timeAxisUsable(double periodSeconds)
{
    return std::isfinite(periodSeconds) && periodSeconds > 0;
}

} // namespace

QString StaircasePlot::xTitle() const
{
    switch (m_axis) {
    case PeriodAxis::Time:
        if (timeAxisUsable(m_periodSeconds))
            return QStringLiteral("时间 (%1)").arg(timeUnitFor(m_periodSeconds).name);
        break;
    case PeriodAxis::Degrees:
        return QStringLiteral("角度 (°)");
    case PeriodAxis::Intervals:
        break;
    }
    return QStringLiteral("采样间隔");
}

void StaircasePlot::paintEvent(QPaintEvent *)
{
    // The staircase of a large table strokes every one of its steps, some 30 ms: the
    // picture is drawn once for its table and size and shown from then on.
    const qreal dpr = devicePixelRatioF();
    if (m_picture.isNull() || m_picture.deviceIndependentSize() != QSizeF(size())
        || m_picture.devicePixelRatio() != dpr) {
        m_picture = QImage((QSizeF(size()) * dpr).toSize(), QImage::Format_RGB32);
        m_picture.setDevicePixelRatio(dpr);
        QPainter picture(&m_picture);
        picture.setFont(font());
        paintPicture(picture);
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), m_picture);
}

void StaircasePlot::changeEvent(QEvent *event)
{
    // The picture's labels follow the font.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_picture = QImage();
    AnalysisPlot::changeEvent(event);
}

void StaircasePlot::paintPicture(QPainter &painter)
{
    painter.fillRect(rect(), Qt::white);
    const int M = int(2 * m_half.size());
    const QRect area = plotArea();
    // The data are drawn in intervals; the axis counts in the unit chosen, one period
    // being `span` of it.
    double span = std::max(1, M);
    double step = 0;
    if (m_axis == PeriodAxis::Time && timeAxisUsable(m_periodSeconds)) {
        span = m_periodSeconds * timeUnitFor(m_periodSeconds).perSecond;
    } else if (m_axis == PeriodAxis::Degrees) {
        span = 360;
        step = area.width() >= 400 ? 45 : 90;
    }
    PlotAxis axis(0, span, area.left(), area.right());
    axis.setStep(step);
    const PlotAxis y(-1.2, 1.2, area.bottom(), area.top());
    drawAxes(painter, axis, y, xTitle(), QString());
    const double perInterval = M > 0 ? span / M : 0;
    const auto px = [&](double interval) { return axis.toPixel(interval * perInterval); };
    if (m_half.empty())
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(area);

    // The ideal sine, finely enough that it looks smooth at any width.
    QPainterPath ideal;
    const int steps = std::max(200, area.width());
    for (int i = 0; i <= steps; ++i) {
        const double t = double(M) * i / steps;
        const QPointF p(px(t), y.toPixel(std::sin(2 * std::numbers::pi * t / M)));
        i == 0 ? ideal.moveTo(p) : ideal.lineTo(p);
    }
    painter.setPen(QPen(kIdeal, 1.5));
    painter.drawPath(ideal);

    // Each value held for one interval: interval k + N - 1 holds -y_k.
    QPainterPath stairs;
    const int P = int(m_half.size());
    for (int k = 0; k < M; ++k) {
        const double v = k < P ? m_half[std::size_t(k)] : -m_half[std::size_t(k - P)];
        const QPointF from(px(k), y.toPixel(v));
        k == 0 ? stairs.moveTo(from) : stairs.lineTo(from);
        stairs.lineTo(px(k + 1), y.toPixel(v));
    }
    painter.setPen(QPen(kStaircase, 1.2));
    painter.drawPath(stairs);
}

// ---------------------------------------------------------------------------------------

SpectrumPlot::SpectrumPlot(QWidget *parent)
    : AnalysisPlot(QStringLiteral("频谱：1 至 50 次谐波，相对基波 (dB)"), parent)
{
}

void SpectrumPlot::setHarmonics(std::vector<double> amplitudes)
{
    m_amplitudes = std::move(amplitudes);
    update();
    if (m_amplitudes.empty()) {
        setAccessibleDescription(kNoData);
        return;
    }
    const double a1 = m_amplitudes.front();
    std::size_t largest = 0;
    for (std::size_t i = 1; i < m_amplitudes.size(); ++i)
        if (m_amplitudes[i] > 0 && (largest == 0 || m_amplitudes[i] > m_amplitudes[largest]))
            largest = i;
    if (!(a1 > 0))
        setAccessibleDescription(QStringLiteral("没有基波"));
    else if (largest == 0)
        setAccessibleDescription(QStringLiteral("没有谐波"));
    else
        setAccessibleDescription(
            QStringLiteral("最大的谐波：%1 次，%2 dB")
                .arg(largest + 1)
                .arg(QString::number(std::max(kFloorDecibels, 20 * std::log10(m_amplitudes[largest] / a1)), 'f', 1)));
}

void SpectrumPlot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const QRect area = plotArea();
    const int count = std::max<int>(50, int(m_amplitudes.size()));
    const PlotAxis x(0.5, count + 0.5, area.left(), area.right());
    const PlotAxis y(kFloorDecibels, 0, area.bottom(), area.top());
    drawAxes(painter, x, y, QStringLiteral("谐波次数"), QString());
    if (m_amplitudes.empty())
        return;
    const double a1 = m_amplitudes.front();
    if (!(a1 > 0)) {
        drawMessage(painter, QStringLiteral("没有基波"));
        return;
    }
    painter.setClipRect(area);
    const double barWidth = std::max(1.0, (x.toPixel(1.5) - x.toPixel(0.5)) * 0.6);
    for (std::size_t i = 0; i < m_amplitudes.size(); ++i) {
        const double a = m_amplitudes[i];
        if (!(a > 0))
            continue; // exactly 0: the even harmonics of a half-wave symmetric staircase
        const double db = std::max(kFloorDecibels, 20 * std::log10(a / a1));
        const double px = x.toPixel(double(i + 1));
        const QRectF bar(QPointF(px - barWidth / 2, y.toPixel(db)), QPointF(px + barWidth / 2, area.bottom()));
        painter.fillRect(bar, i == 0 ? kIdeal : kStaircase);
    }
}

// ---------------------------------------------------------------------------------------

SweepPlot::SweepPlot(QWidget *parent)
    : AnalysisPlot(QStringLiteral("THD 与采样点数（同样的寄存器、周期长度与对称方式）"), parent)
{
}

void SweepPlot::setSweep(std::vector<vantrel::SweepPoint> points, int markedCount, double markedThdPercent)
{
    m_points = std::move(points);
    m_markedCount = markedCount;
    m_markedThd = markedThdPercent;
    update();
    setAccessibleDescription(m_points.empty() ? kNoData
                                              : QStringLiteral("N = %1: THD %2 %，采样点数 %3 至 %4")
                                                    .arg(m_markedCount)
                                                    .arg(QString::number(m_markedThd, 'g', 3))
                                                    .arg(m_points.front().samples)
                                                    .arg(m_points.back().samples));
}

void SweepPlot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const QRect area = plotArea();
    double lowest = 100;
    double highest = 1;
    int lastCount = 3;
    for (const auto &p : m_points) {
        if (std::isfinite(p.purity.thdPercent) && p.purity.thdPercent > 0) {
            lowest = std::min(lowest, p.purity.thdPercent);
            highest = std::max(highest, p.purity.thdPercent);
        }
        lastCount = std::max(lastCount, p.samples);
    }
    // Whole decades, so that the labels are round numbers.
    const PlotAxis x(3, std::max(10, lastCount), area.left(), area.right(), PlotAxis::Scale::Logarithmic);
    const PlotAxis y(std::pow(10.0, std::floor(std::log10(lowest))), std::pow(10.0, std::ceil(std::log10(highest))),
                     area.bottom(), area.top(), PlotAxis::Scale::Logarithmic);
    drawAxes(painter, x, y, QStringLiteral("采样点数（对数坐标）"), QStringLiteral("%"));
    if (m_points.empty())
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(area);
    QPainterPath curve;
    bool open = false;
    for (const auto &p : m_points) {
        if (!(std::isfinite(p.purity.thdPercent) && p.purity.thdPercent > 0)) {
            open = false;
            continue;
        }
        const QPointF at(x.toPixel(p.samples), y.toPixel(p.purity.thdPercent));
        open ? curve.lineTo(at) : curve.moveTo(at);
        open = true;
    }
    painter.setPen(QPen(kStaircase, 1.2));
    painter.drawPath(curve);

    if (m_markedCount >= 3 && std::isfinite(m_markedThd) && m_markedThd > 0) {
        const QPointF at(x.toPixel(m_markedCount), y.toPixel(m_markedThd));
        painter.setPen(QPen(kMark, 1, Qt::DashLine));
        painter.drawLine(QPointF(at.x(), area.top()), QPointF(at.x(), area.bottom()));
        painter.setPen(QPen(kMark, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(at, 4, 4);
        const QString text =
            QStringLiteral("N = %1: %2 %").arg(m_markedCount).arg(QString::number(m_markedThd, 'g', 3));
        const int w = painter.fontMetrics().horizontalAdvance(text);
        const bool leftOfMark = at.x() + 8 + w > area.right();
        painter.drawText(
            QPointF(leftOfMark ? at.x() - 8 - w : at.x() + 8, area.top() + painter.fontMetrics().ascent() + 2), text);
    }
}
