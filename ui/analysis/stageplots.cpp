/*
 * Draws a sampled waveform over time, its residual after the fundamental is removed, and a line
 * spectrum. New data or a new time range is only recorded, with the reduced columns marked stale;
 * the next paint or hover resamples and reduces them once, and both then read the same cached
 * columns. Wheel, drag and keys compute a clamped time range and pass it to the same setter, so
 * painting takes the view as it stands. The spectrum keeps its lines and floor and rebuilds its
 * axes on demand, so drawing and hit testing map frequencies alike.
 */
#include "ui/analysis/stageplots.h"

#include "ui/analysis/figuretext.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

const QColor &kOutput = plotColours::wave;
const QColor &kIdeal = plotColours::ideal;
const QColor kCarrier(230, 130, 0);
const QColor kZero(150, 150, 150);

// Samples a PWM period gets at least: the ripple's peak is found to a few per cent of the
// ripple's height (a parabola sampled every twelfth of its width).
constexpr int kSamplesPerPwmPeriod = 12;
// Decides the count when few PWM periods are in view: 600 columns ask for 2,400 samples, which
// outweighs the PWM rule up to 200 periods.
constexpr int kSamplesPerColumn = 4;
// What one view may cost: 65,532 PWM periods at 12 samples each.
constexpr int kMostSamples = 800000;

// A symmetric or fitted range with a margin, never empty.
std::pair<double, double> paddedRange(double low, double high)
{
    // Unusable ends give -1 to 1. Equal ends pass and take their margin from the value instead: a
    // flat 5 V becomes about 4.5 to 5.5.
    if (!std::isfinite(low) || !std::isfinite(high) || low > high)
        return {-1, 1};
    double margin = (high - low) * 0.08;
    if (margin == 0)
        margin = std::max(1e-9, std::abs(high) * 0.1 + 1e-9);
    return {low - margin, high + margin};
}

} // namespace

// Divides by periodSeconds, so it needs a wave that is not empty(); columns() and paintEvent both
// return early before reaching it otherwise.
double OutputWave::fundamentalAt(double seconds) const
{
    return fundamental * std::sin(2 * std::numbers::pi * seconds / periodSeconds + phaseRadians);
}

// ---------------------------------------------------------------------------------------

WavePlot::WavePlot(const QString &title, QWidget *parent) : AnalysisPlot(title, parent) { }

void WavePlot::setWave(OutputWave wave, const QString &message)
{
    m_wave = std::move(wave);
    m_message = message;
    m_viewStart = 0;
    m_viewEnd = m_wave.empty() ? 1 : m_wave.periodSeconds;
    m_columnsValid = false;
    update();
}

// Stores the ends unchecked: a caller keeps them ordered and within the period, as zoom, pan and
// the drag do by clamping.
void WavePlot::setView(double t0, double t1)
{
    m_viewStart = t0;
    m_viewEnd = t1;
    m_columnsValid = false;
    update();
}

int WavePlot::samplesForView() const
{
    if (m_wave.empty())
        return 0;
    return samplesFor(columnCount(), m_wave.pwmPeriods * (m_viewEnd - m_viewStart) / m_wave.periodSeconds);
}

int WavePlot::samplesFor(int columns, double periodsInView)
{
    const double wanted = std::max<double>(columns * kSamplesPerColumn, periodsInView * kSamplesPerPwmPeriod);
    // The cap is applied as a double, before the conversion to int could overflow. The extra
    // sample closes the last interval, as both ends are included: 600 columns over 1,000 PWM
    // periods give 12,001.
    return int(std::min<double>(kMostSamples, std::ceil(wanted))) + 1;
}

int WavePlot::columnCount() const
{
    return std::max(1, plotArea().width());
}

const std::vector<ColumnExtent> &WavePlot::columns()
{
    const int width = columnCount();
    // Width is part of the key because a resize does not clear m_columnsValid. Exact comparison of
    // the times works, as the stored ends are plain copies of the view's.
    if (m_columnsValid && m_columnsWidth == width && m_columnsFrom == m_viewStart && m_columnsTo == m_viewEnd)
        return m_columns;
    m_columns.clear();
    // Set before sampling, so an empty result is cached too and a sampler that failed is not
    // called again at every paint.
    m_columnsValid = true;
    m_columnsWidth = width;
    m_columnsFrom = m_viewStart;
    m_columnsTo = m_viewEnd;
    if (m_wave.empty())
        return m_columns;
    const int count = samplesForView();
    std::vector<double> values = m_wave.samples(m_viewStart, m_viewEnd, count);
    // With another count the index would no longer give a sample's time, so no band is drawn
    // rather than a shifted curve.
    if (int(values.size()) != count)
        return m_columns;
    // Must come before the reduction, which keeps a column's extremes but not the moments they
    // belong to. count is at least 5 here (one column times 4, plus 1), so the step never divides
    // by zero.
    if (subtractsFundamental()) {
        const double step = (m_viewEnd - m_viewStart) / (count - 1);
        for (int i = 0; i < count; ++i)
            values[std::size_t(i)] -= m_wave.fundamentalAt(m_viewStart + i * step);
    }
    m_columns = reduceToColumns(values, width);
    return m_columns;
}

void WavePlot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const QRect area = plotArea();
    const std::vector<ColumnExtent> &bands = columns();

    double low = bands.empty() ? -1 : bands.front().low;
    double high = bands.empty() ? 1 : bands.front().high;
    for (const ColumnExtent &c : bands) {
        low = std::min(low, c.low);
        high = std::max(high, c.high);
    }
    if (!subtractsFundamental()) {
        // The output's plot is symmetric about 0 and holds the ideal sine as well; the
        // residual's fits the values in view.
        double reach = std::max({std::abs(low), std::abs(high), std::abs(m_wave.fundamental)});
        if (!(reach > 0))
            reach = 1;
        low = -reach;
        high = reach;
    }
    const auto [yLow, yHigh] = paddedRange(low, high);
    const TimeUnit unit = timeUnitFor(m_viewEnd - m_viewStart, subtractsFundamental() ? 10 : 1);
    // The axis is in display units, not seconds: a time placed on it is first multiplied by
    // unit.perSecond, which is why drawExtras receives that factor.
    PlotAxis x(m_viewStart * unit.perSecond, m_viewEnd * unit.perSecond, area.left(), area.right());
    const PlotAxis y(yLow, yHigh, area.bottom(), area.top());
    drawAxes(painter, x, y, QStringLiteral("时间 (%1)").arg(unit.name), QStringLiteral(" V"));
    if (m_wave.empty()) {
        if (!m_message.isEmpty())
            drawMessage(painter, m_message);
        return;
    }
    painter.setClipRect(area);
    if (y.contains(0)) {
        painter.setPen(QPen(kZero, 1, Qt::DashLine));
        painter.drawLine(QPointF(area.left(), y.toPixel(0)), QPointF(area.right(), y.toPixel(0)));
    }
    // One vertical line a column, from its lowest to its highest value: at least a pixel
    // tall, so a flat stretch still shows.
    painter.setPen(QPen(kOutput, 1));
    for (std::size_t c = 0; c < bands.size(); ++c) {
        const double px = area.left() + double(c) + 0.5;
        const double top = y.toPixel(bands[c].high);
        const double bottom = std::max(y.toPixel(bands[c].low), top + 1);
        painter.drawLine(QPointF(px, top), QPointF(px, bottom));
    }
    drawExtras(painter, x, y, unit.perSecond);
}

// ---------------------------------------------------------------------------------------

OutputWavePlot::OutputWavePlot(QWidget *parent)
    : WavePlot(QStringLiteral("输出电压：一个正弦周期（蓝）与同样基波的理想正弦（红）"), parent)
{
}

void OutputWavePlot::drawExtras(QPainter &painter, const PlotAxis &x, const PlotAxis &y, double perSecond)
{
    const QRect area = plotArea();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath ideal;
    const int steps = std::max(200, area.width());
    for (int i = 0; i <= steps; ++i) {
        const double t = m_viewStart + (m_viewEnd - m_viewStart) * i / steps;
        const QPointF p(x.toPixel(t * perSecond), y.toPixel(m_wave.fundamentalAt(t)));
        i == 0 ? ideal.moveTo(p) : ideal.lineTo(p);
    }
    painter.setPen(QPen(kIdeal, 1.2));
    painter.drawPath(ideal);
}

// ---------------------------------------------------------------------------------------

RipplePlot::RipplePlot(QWidget *parent)
    : WavePlot(QStringLiteral("纹波：输出减去基波（滚轮缩放，拖动平移，双击复原）"), parent)
{
    // Without focus the keys would not arrive; without tracking, moves would come only while a
    // button is held and hovering would show no values.
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
}

double RipplePlot::timeAtPixel(double px) const
{
    const QRect area = plotArea();
    // Pointers outside the area count as its edges. In an area 600 wide showing 0 to 20 ms, 150
    // pixels from the left is 5 ms.
    const double at = (px - area.left()) / std::max(1, area.width());
    return m_viewStart + std::clamp(at, 0.0, 1.0) * (m_viewEnd - m_viewStart);
}

void RipplePlot::zoom(double factor, double at)
{
    if (m_wave.empty() || !(factor > 0))
        return;
    const double whole = m_wave.periodSeconds;
    const double narrowest = whole / m_wave.pwmPeriods / 2;
    // With 1,000 PWM periods in 20 ms the narrowest span is 10 µs. The bounds are ordered because
    // a non-empty wave has at least one PWM period.
    const double span = std::clamp((m_viewEnd - m_viewStart) / factor, narrowest, whole);
    // The share of the view left of `at`, kept so the point under the pointer stays put: 0 to 20
    // ms zoomed by 2 at 5 ms gives 2.5 to 12.5 ms, with 5 ms still a quarter in.
    const double where = (m_viewEnd > m_viewStart) ? (at - m_viewStart) / (m_viewEnd - m_viewStart) : 0.5;
    double t0 = at - std::clamp(where, 0.0, 1.0) * span;
    // At either end of the period the view slides inside at full span, so there the fixed point
    // gives way.
    t0 = std::clamp(t0, 0.0, whole - span);
    setView(t0, t0 + span);
}

void RipplePlot::pan(double fraction)
{
    if (m_wave.empty())
        return;
    const double span = m_viewEnd - m_viewStart;
    // The span is kept and only the start is limited; with the whole period in view both limits
    // are 0 and nothing moves.
    const double t0 = std::clamp(m_viewStart + fraction * span, 0.0, m_wave.periodSeconds - span);
    setView(t0, t0 + span);
}

void RipplePlot::showWhole()
{
    if (!m_wave.empty())
        setView(0, m_wave.periodSeconds);
}

void RipplePlot::wheelEvent(QWheelEvent *event)
{
    // Qt reports 120 a notch for a usual wheel. The power makes turns cancel: two notches in give
    // 1.5625 and two back its inverse; finer wheels give fractions.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches != 0)
        zoom(std::pow(1.25, notches), timeAtPixel(event->position().x()));
    event->accept();
}

void RipplePlot::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        // Moves are measured from the press, not from the last event, so clamping at an end of the
        // period does not make the curve drift from the pointer.
        m_dragFromX = event->position().x();
        m_dragFromT0 = m_viewStart;
        setCursor(Qt::ClosedHandCursor);
    }
    WavePlot::mousePressEvent(event);
}

void RipplePlot::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging && !m_wave.empty()) {
        const double span = m_viewEnd - m_viewStart;
        // A pointer moving right gives negative seconds, so the curve follows it: 100 pixels left
        // in 500 at a span of 10 ms shows 2 ms later.
        const double seconds = (m_dragFromX - event->position().x()) * span / std::max(1, plotArea().width());
        const double t0 = std::clamp(m_dragFromT0 + seconds, 0.0, m_wave.periodSeconds - span);
        setView(t0, t0 + span);
        return;
    }
    const QRect area = plotArea();
    const std::vector<ColumnExtent> &bands = columns();
    const int c = int(event->position().x()) - area.left();
    if (area.contains(event->position().toPoint()) && c >= 0 && c < int(bands.size())) {
        const double t = timeAtPixel(event->position().x());
        const TimeUnit unit = timeUnitFor(m_viewEnd - m_viewStart, 10);
        QToolTip::showText(event->globalPosition().toPoint(),
                           QStringLiteral("t = %1 %2\n纹波 %3 至 %4 V")
                               .arg(QString::number(t * unit.perSecond, 'g', 7), unit.name,
                                    vantrel::figures::significant(bands[std::size_t(c)].low, 4),
                                    vantrel::figures::significant(bands[std::size_t(c)].high, 4)),
                           this);
    }
}

void RipplePlot::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = false;
        unsetCursor();
    }
    WavePlot::mouseReleaseEvent(event);
}

void RipplePlot::mouseDoubleClickEvent(QMouseEvent *)
{
    // Qt sends a double-click in place of the second press, so no drag starts here.
    showWhole();
}

void RipplePlot::keyPressEvent(QKeyEvent *event)
{
    const double centre = (m_viewStart + m_viewEnd) / 2;
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoom(2, centre);
        break;
    case Qt::Key_Minus:
        zoom(0.5, centre);
        break;
    case Qt::Key_Left:
        pan(-0.25);
        break;
    case Qt::Key_Right:
        pan(0.25);
        break;
    case Qt::Key_Home:
        showWhole();
        break;
    default:
        WavePlot::keyPressEvent(event);
        return;
    }
    event->accept();
}

// ---------------------------------------------------------------------------------------

StageSpectrumPlot::StageSpectrumPlot(QWidget *parent)
    : AnalysisPlot(QStringLiteral("输出频谱：相对基波 (dB)，红：基波，蓝：基带谐波，橙：载波及其边带"), parent)
{
    setMouseTracking(true);
}

void StageSpectrumPlot::setSpectrum(std::vector<vantrel::SpectrumLine> lines, double fundamental, double sineHz,
                                    double pwmHz, const QString &message)
{
    m_lines = std::move(lines);
    m_fundamental = fundamental;
    m_sineHz = sineHz;
    m_pwmHz = pwmHz;
    m_message = message;
    // The floor: 20 dB steps below the weakest line drawn, between -60 and -160 dB.
    double weakest = 0;
    for (const auto &line : m_lines)
        if (line.peakVolts > 0 && m_fundamental > 0)
            weakest = std::min(weakest, 20 * std::log10(line.peakVolts / m_fundamental));
    // A weakest line at -73 dB gives -80. With nothing usable weakest stays 0 and the floor is
    // -60.
    m_floor = std::clamp(std::floor(weakest / 20) * 20, kFloorDecibels, -60.0);
    update();
}

PlotAxis StageSpectrumPlot::xAxis() const
{
    const QRect area = plotArea();
    double highest = 3.5 * m_pwmHz;
    for (const auto &line : m_lines)
        highest = std::max(highest, line.frequency);
    // Whole decades, from below the fundamental to above the last line.
    const double low = m_sineHz > 0 ? std::pow(10.0, std::floor(std::log10(m_sineHz * 0.9))) : 1;
    // 50 Hz and 20 kHz give 10 Hz to 100 kHz. The factors 0.9 and 1.05 keep a line at an exact
    // decade off the edge: 100 Hz starts the axis at 10.
    const double high = highest > 0 ? std::pow(10.0, std::ceil(std::log10(highest * 1.05))) : 10;
    return PlotAxis(low, high, area.left(), area.right(), PlotAxis::Scale::Logarithmic);
}

PlotAxis StageSpectrumPlot::yAxis() const
{
    const QRect area = plotArea();
    return PlotAxis(m_floor, 10, area.bottom(), area.top());
}

void StageSpectrumPlot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const QRect area = plotArea();
    const PlotAxis x = xAxis();
    const PlotAxis y = yAxis();
    drawAxes(painter, x, y, QStringLiteral("频率 (Hz，对数坐标)"), QString());
    if (m_lines.empty() || !(m_fundamental > 0)) {
        drawMessage(painter, m_message.isEmpty() ? QStringLiteral("没有基波") : m_message);
        return;
    }
    painter.setClipRect(area);
    // Weaker lines first, so that a strong one is never hidden behind a weak neighbour.
    std::vector<const vantrel::SpectrumLine *> order;
    // Lines of zero height are dropped, as their logarithm is not finite. The pointers hold
    // because m_lines is not changed while painting.
    for (const auto &line : m_lines)
        if (line.peakVolts > 0)
            order.push_back(&line);
    std::sort(order.begin(), order.end(), [](auto *a, auto *b) { return a->peakVolts < b->peakVolts; });
    for (const vantrel::SpectrumLine *line : order) {
        const double db = std::max(m_floor, 20 * std::log10(line->peakVolts / m_fundamental));
        const double px = x.toPixel(line->frequency);
        const QColor colour = line->order == 1 ? kIdeal : line->carrier == 0 ? kOutput : kCarrier;
        painter.setPen(QPen(colour, line->order == 1 ? 2.0 : 1.2));
        painter.drawLine(QPointF(px, y.toPixel(db)), QPointF(px, area.bottom()));
    }
    if (m_pwmHz > 0 && x.contains(m_pwmHz)) {
        painter.setPen(QPen(kCarrier, 1, Qt::DotLine));
        const double px = x.toPixel(m_pwmHz);
        painter.drawLine(QPointF(px, area.top()), QPointF(px, area.bottom()));
        painter.drawText(QPointF(px + 3, area.top() + painter.fontMetrics().ascent() + 1), QStringLiteral("f_pwm"));
    }
}

const vantrel::SpectrumLine *StageSpectrumPlot::lineNear(double px) const
{
    if (!(m_fundamental > 0))
        return nullptr;
    const PlotAxis x = xAxis();
    const vantrel::SpectrumLine *best = nullptr;
    double bestDistance = 4;
    for (const auto &line : m_lines) {
        const double distance = std::abs(x.toPixel(line.frequency) - px);
        // Of lines equally near, the strongest.
        if (distance < bestDistance || (best && distance == bestDistance && line.peakVolts > best->peakVolts)) {
            best = &line;
            bestDistance = distance;
        }
    }
    // Points into m_lines, so it holds only until the next setSpectrum.
    return best;
}

void StageSpectrumPlot::mouseMoveEvent(QMouseEvent *event)
{
    const vantrel::SpectrumLine *line = lineNear(event->position().x());
    if (!line || !plotArea().contains(event->position().toPoint())) {
        QToolTip::hideText();
        return;
    }
    // Sign and size are set apart: carrier 2 with offset -3 reads "2 × f_pwm − 3 × f_sine".
    const QString where = line->carrier == 0 ? QStringLiteral("基带")
                                             : QStringLiteral("%1 × f_pwm %2 %3 × f_sine")
                                                   .arg(line->carrier)
                                                   .arg(line->offset < 0 ? QStringLiteral("−") : QStringLiteral("+"))
                                                   .arg(std::abs(line->offset));
    QToolTip::showText(event->globalPosition().toPoint(),
                       QStringLiteral("%1 次（%2）\n%3 Hz\n%4 V 峰值，%5 dB")
                           .arg(line->order)
                           .arg(where, vantrel::figures::hertz(line->frequency),
                                vantrel::figures::significant(line->peakVolts, 4),
                                QString::number(20 * std::log10(line->peakVolts / m_fundamental), 'f', 1)),
                       this);
}
