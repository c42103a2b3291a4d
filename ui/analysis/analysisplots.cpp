/*
 * Paints the three pictures of the analysis: the staircase over its ideal sine, the harmonic
 * spectrum, and THD against sample count. The shared base supplies the margins, the axes with
 * their labels, and the centred message; the setters store data, update the text for screen
 * readers and ask for a repaint. Spectrum and sweep are drawn afresh at each paint. The staircase
 * is cached under a key of table, frame, size and pixel ratio: a small table is stroked while
 * painting, a large one first appears as a filled band while a pool thread strokes the exact
 * image, which replaces the band if its key is still the one on show.
 */
#include "ui/analysis/analysisplots.h"

#include "ui/analysis/plotaxis.h"
#include "widgets/accessibility.h"

#include <QEvent>
#include <QFutureWatcher>
#include <QPainter>
#include <QPainterPath>
#include <QPromise>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <tuple>

namespace {

const QColor &kStaircase = plotColours::wave;
const QColor &kIdeal = plotColours::ideal;
const QColor kGrid(225, 225, 225);
const QColor kMark(200, 0, 0);

// Margins around the plot area: the left one holds the y labels, the top one the title, and the
// bottom one two lines of text, tick labels above the axis title.
constexpr int kLeft = 58;
constexpr int kRight = 12;
constexpr int kTop = 22;
constexpr int kBottom = 34;

const QString kNoData = QStringLiteral("没有数据");

} // namespace

AnalysisPlot::AnalysisPlot(const QString &title, QWidget *parent) : QWidget(parent), m_title(title)
{
    // Qt no longer clears the background, so a paintEvent has to cover the whole widget: two plots
    // fill it white, the staircase draws an image of its full size.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // A reader is told the title and the figure that matters most, as the eye reads them.
    vantrel::access::describe(this, QAccessible::Graphic);
    setAccessibleName(title);
    setAccessibleDescription(kNoData);
}

QRect AnalysisPlot::plotArea() const
{
    // For a widget of 600 by 200 the area starts at (58, 22) and measures 530 by 144. It can come
    // out empty or inverted when the widget is smaller than the margins.
    return rect().adjusted(kLeft, kTop, -kRight, -kBottom);
}

// The axes passed in must be built on plotArea(), as the frame and labels are placed from it while
// the ticks come from the axes' own pixel mapping.
void AnalysisPlot::drawAxes(QPainter &painter, const PlotAxis &x, const PlotAxis &y, const QString &xTitle,
                            const QString &yUnit) const
{
    const QRect area = plotArea();
    const QFontMetrics metrics = painter.fontMetrics();
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, 2, width(), kTop - 4), Qt::AlignHCenter | Qt::AlignVCenter, m_title);

    // For a horizontal line px is a row, not a column.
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
    // Major lines come after the minor ones so that they lie on top. The argument 9 is repeated
    // for the labels below; with different values the labels would not match the lines.
    for (double v : x.majorTicks(9))
        gridLine(x.toPixel(v), true, false);
    for (double v : y.majorTicks())
        gridLine(y.toPixel(v), false, false);

    painter.setPen(Qt::black);
    // Qt's drawRect covers one pixel more to the right and below than the rectangle it is given,
    // hence the 1 taken off.
    painter.drawRect(area.adjusted(0, 0, -1, -1));
    const std::vector<double> xTicks = x.majorTicks(9);
    const std::vector<QString> xLabels = PlotAxis::labels(xTicks);
    for (std::size_t i = 0; i < xTicks.size(); ++i) {
        const double px = x.toPixel(xTicks[i]);
        painter.drawLine(QPointF(px, area.bottom()), QPointF(px, area.bottom() + 3));
        const QString &text = xLabels[i];
        const int w = metrics.horizontalAdvance(text);
        // Centred under its tick, but kept inside the picture at either end.
        const double left = std::clamp(px - w / 2.0, 0.0, std::max(0.0, double(width() - w - 1)));
        painter.drawText(QPointF(left, area.bottom() + 4 + metrics.ascent()), text);
    }
    const std::vector<double> yTicks = y.majorTicks();
    const std::vector<QString> yLabels = PlotAxis::labels(yTicks);
    for (std::size_t i = 0; i < yTicks.size(); ++i) {
        const double py = y.toPixel(yTicks[i]);
        painter.drawLine(QPointF(area.left() - 3, py), QPointF(area.left(), py));
        const QString text = yLabels[i] + yUnit;
        const int w = metrics.horizontalAdvance(text);
        // Right-aligned: the text ends 5 pixels left of the area, just beyond the tick.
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

// The staircase of one period in the picture's coordinates: what a worker thread needs to
// stroke it, apart from the widget.
struct StaircasePlot::Stairs {
    // A copy of the plot's values, so a new table set while a worker strokes this one does not
    // disturb it.
    std::vector<double> half;
    QRect area;
    PlotAxis x;
    PlotAxis y;
    // Axis units per interval. In degrees, with 20 stored values and so 40 intervals, it is 360 /
    // 40 = 9.
    double perInterval;

    int intervals() const { return int(2 * half.size()); }
    // Interval k + N - 1 holds -y_k.
    double value(int k) const
    {
        // Valid for k from 0 to intervals() - 1. Three stored values a, b, c read as a, b, c, -a,
        // -b, -c.
        const int P = int(half.size());
        return k < P ? half[std::size_t(k)] : -half[std::size_t(k - P)];
    }
    double left(int k) const { return x.toPixel(k * perInterval); }

    // The ideal sine, finely enough that it looks smooth at any width.
    QPainterPath ideal() const
    {
        QPainterPath path;
        // M is a divisor below, so an empty half wave would yield NaN; drawBackground makes no
        // Stairs for one.
        const int M = intervals();
        const int steps = std::max(200, area.width());
        for (int i = 0; i <= steps; ++i) {
            const double t = double(M) * i / steps;
            const QPointF p(x.toPixel(t * perInterval), y.toPixel(std::sin(2 * std::numbers::pi * t / M)));
            i == 0 ? path.moveTo(p) : path.lineTo(p);
        }
        return path;
    }
    // The ideal sine, then each value held for one interval, every step stroked.
    void strokeOn(QPainter &painter) const
    {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipRect(area);
        painter.setPen(QPen(kIdeal, 1.5));
        painter.drawPath(ideal());
        painter.setPen(QPen(kStaircase, 1.2));
        QPainterPath stairs;
        for (int k = 0; k < intervals(); ++k) {
            const double v = y.toPixel(value(k));
            const QPointF from(left(k), v);
            // This line is the riser from the previous value at the shared edge; the one after it
            // is the tread across the interval.
            k == 0 ? stairs.moveTo(from) : stairs.lineTo(from);
            stairs.lineTo(left(k + 1), v);
        }
        painter.drawPath(stairs);
    }
    // What each device pixel column holds: the rows from the column's highest value to its
    // lowest, widened by the pen and filled whole, as the many overlapping steps of a large
    // table nearly fill them. The staircase as it looks at this width, shown while its every step
    // is stroked; drawn without antialiasing, its edges on device pixels.
    QPolygonF reduced(qreal dpr) const
    {
        const int M = intervals();
        if (M == 0)
            return {};
        // Device columns and rows, both linear in the interval and the value.
        const double x0 = left(0) * dpr, perStep = (left(M) * dpr - x0) / M;
        // Rows grow downwards, so perUnit is negative and the highest value in a column has the
        // smallest row. That is why top collects minima and bottom maxima.
        const double y0 = y.toPixel(0) * dpr, perUnit = y.toPixel(1) * dpr - y0;
        const int firstColumn = int(std::floor(x0));
        const int columns = std::max(1, int(std::ceil(left(M) * dpr)) - firstColumn);
        // Catches a plot area with no width or a reversed one, as well as NaN, before any column
        // is indexed.
        if (!(perStep > 0) || !std::isfinite(perStep * M + y0 + perUnit))
            return {};
        std::vector<double> top(std::size_t(columns), std::numeric_limits<double>::infinity());
        std::vector<double> bottom(std::size_t(columns), -std::numeric_limits<double>::infinity());
        const auto hold = [&](int k, double row) {
            const double from = x0 + k * perStep - firstColumn, to = from + perStep;
            // An interval covers its columns half-open: from 2.0 to 4.0 it takes columns 2 and 3,
            // from 2.5 to 3.5 also 2 and 3. An end exactly on a boundary does not spill into the
            // next column.
            int last = int(to);
            if (double(last) == to)
                --last;
            last = std::min(last, columns - 1);
            for (int c = std::clamp(int(from), 0, std::max(last, 0)); c <= last; ++c) {
                top[std::size_t(c)] = std::min(top[std::size_t(c)], row);
                bottom[std::size_t(c)] = std::max(bottom[std::size_t(c)], row);
            }
        };
        const int P = int(half.size());
        for (int k = 0; k < P; ++k)
            hold(k, y0 + half[std::size_t(k)] * perUnit);
        for (int k = 0; k < P; ++k)
            hold(P + k, y0 - half[std::size_t(k)] * perUnit);
        // The first column must hold something, because the loop below fills an empty column from
        // its left neighbour.
        if (!std::isfinite(top.front()))
            return {};
        for (std::size_t c = 1; c < top.size(); ++c) { // a column no interval began in
            if (!std::isfinite(top[c])) {
                top[c] = top[c - 1];
                bottom[c] = bottom[c - 1];
            }
        }
        const double pen = 0.6 * dpr; // half the stroked pen's 1.2
        QPolygonF band;
        band.reserve(4 * columns);
        // Rows whose centre the pen covers, at least one.
        const auto firstRow = [&](std::size_t c) { return std::round(top[c] - pen); };
        // With a ratio of 1 and a flat value at row 10.3, the first row is round(9.7) = 10 and the
        // end round(10.9) = 11, so row 10 alone is filled. The end is exclusive.
        const auto endRow = [&](std::size_t c) { return std::max(std::round(bottom[c] + pen), firstRow(c) + 1); };
        // Builds one closed outline: the upper edge from left to right, then the lower edge back.
        // Dividing by dpr returns from device pixels to the painter's logical coordinates.
        for (int c = 0; c < columns; ++c) {
            const double row = firstRow(std::size_t(c));
            band << QPointF(firstColumn + c, row) / dpr << QPointF(firstColumn + c + 1, row) / dpr;
        }
        for (int c = columns - 1; c >= 0; --c) {
            const double row = endRow(std::size_t(c));
            band << QPointF(firstColumn + c + 1, row) / dpr << QPointF(firstColumn + c, row) / dpr;
        }
        return band;
    }
};

struct StaircasePlot::Stroke {
    QFutureWatcher<QImage> *watcher; // a child of the plot
    Key key;
    // The picture asked for while this one was stroked: started when this one ends.
    std::optional<std::tuple<QImage, Stairs, Key>> next;
};

StaircasePlot::StaircasePlot(QWidget *parent)
    : AnalysisPlot(QStringLiteral("一个周期：数表的阶梯波（蓝）与理想正弦（红）"), parent)
{
}

// Defined here, where Stroke is a complete type, as the owning pointer needs it to delete one. A
// worker still running is not waited for: it holds its own data and shares the promise.
StaircasePlot::~StaircasePlot() = default;

void StaircasePlot::setHalfWave(std::vector<double> halfWave)
{
    m_half = std::move(halfWave);
    // Changes the key, so the next paint builds a new picture even for a table of equal length.
    ++m_tableVersion;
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
    // The period matters to the time axis alone. A new period ignored on another axis is not lost,
    // because the call that switches to time brings its own. NaN never equals itself, so on the
    // time axis it always passes as a change.
    if (axis == m_axis && (periodSeconds == m_periodSeconds || axis != PeriodAxis::Time))
        return;
    m_axis = axis;
    m_periodSeconds = periodSeconds;
    ++m_frameVersion; // the labels change
    update();
}

namespace {

// Used for both the title and the scale, so that an unusable period makes the two fall back to
// intervals together.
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

StaircasePlot::Key StaircasePlot::currentKey() const
{
    // The whole key decides whether the picture is still right, its frame part whether the
    // background is. Axis and period are not in it, so whatever changes them must raise
    // m_frameVersion.
    return {m_tableVersion, {m_frameVersion, int(2 * m_half.size()), size(), devicePixelRatioF()}};
}

void StaircasePlot::paintEvent(QPaintEvent *)
{
    const Key key = currentKey();
    if (m_shown.isNull() || m_shownKey != key) {
        std::optional<Stairs> stairs;
        QImage picture = drawBackground(stairs);
        m_shownKey = key;
        // Without data the background is the complete picture, so it counts as exact and no band
        // is laid over it.
        m_shownExact = !stairs || stairs->intervals() <= kStrokedInPaint;
        m_reduced.clear();
        if (stairs && m_shownExact) {
            // The picture shares its pixels with m_background until this painter detaches it, so
            // the cached frame stays free of the curve.
            QPainter painter(&picture);
            stairs->strokeOn(painter);
        } else if (stairs) {
            m_reduced = stairs->reduced(key.frame.dpr);
            m_reducedIdeal = stairs->ideal();
            startStroke(picture, *stairs, key);
        }
        m_shown = std::move(picture);
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), m_shown);
    // Until the stroked image arrives, the sine and the band are laid over the background at each
    // paint; m_shown itself holds the axes alone.
    if (!m_shownExact) {
        // The sine in a thin pen, which the raster draws without a stroke outline.
        painter.setClipRect(plotArea());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(kIdeal, 1));
        painter.drawPath(m_reducedIdeal);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kStaircase);
        painter.drawPolygon(m_reduced);
    }
}

void StaircasePlot::changeEvent(QEvent *event)
{
    // The picture's labels follow the font.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        ++m_frameVersion;
        update();
    }
    AnalysisPlot::changeEvent(event);
}

// Returns the frame with axes and, if there are values, fills stairs. That must happen before the
// early return below, since a new table can reuse the cached frame yet needs its own Stairs.
QImage StaircasePlot::drawBackground(std::optional<Stairs> &stairs)
{
    const qreal dpr = devicePixelRatioF();
    const int M = int(2 * m_half.size());
    const QRect area = plotArea();
    // The data are drawn in intervals; the axis counts in the unit chosen, one period
    // being `span` of it.
    double span = std::max(1, M);
    double step = 0;
    if (m_axis == PeriodAxis::Time && timeAxisUsable(m_periodSeconds)) {
        // A period of 0.02 s in a unit with perSecond 1000 gives a span of 20; with 40 intervals
        // each is then 0.5 wide.
        span = m_periodSeconds * timeUnitFor(m_periodSeconds).perSecond;
    } else if (m_axis == PeriodAxis::Degrees) {
        span = 360;
        step = area.width() >= 400 ? 45 : 90;
    }
    PlotAxis axis(0, span, area.left(), area.right());
    axis.setStep(step);
    // The limits leave room above and below full scale. Bottom is given before top so that larger
    // values lie higher.
    const PlotAxis y(-1.2, 1.2, area.bottom(), area.top());
    const double perInterval = M > 0 ? span / M : 0;
    if (!m_half.empty())
        stairs = Stairs{m_half, area, axis, y, perInterval};
    // A new table of the same count keeps its frame and axes.
    const FrameKey key = currentKey().frame;
    if (!m_background.isNull() && m_backgroundKey == key)
        return m_background;

    QImage image((QSizeF(size()) * dpr).toSize(), QImage::Format_RGB32);
    // The image is sized in device pixels; setting the ratio before the painter starts lets the
    // drawing code use the widget's logical coordinates.
    image.setDevicePixelRatio(dpr);
    QPainter painter(&image);
    // A painter on an image does not take the widget's font by itself, and drawAxes places the
    // labels by this font's metrics.
    painter.setFont(font());
    painter.fillRect(rect(), Qt::white);
    drawAxes(painter, axis, y, xTitle(), QString());
    // Ended first because Qt makes a deep copy of an image that is still being painted, where the
    // copies here are meant to share pixels.
    painter.end();
    m_background = image;
    m_backgroundKey = key;
    return image;
}

// Runs one stroke at a time. A request made meanwhile waits in next, and strokeFinished starts it
// if it is still the picture on show.
void StaircasePlot::startStroke(QImage background, const Stairs &stairs, const Key &key)
{
    if (m_stroking) {
        m_stroking->next.emplace(std::move(background), stairs, key);
        return;
    }
    // QPromise can be moved but not copied; through a shared pointer the job can be copied, and
    // the promise outlives this function.
    auto promise = std::make_shared<QPromise<QImage>>();
    auto *watcher = new QFutureWatcher<QImage>(this);
    // Connected before setFuture, so the finish of a very quick job is not missed.
    connect(watcher, &QFutureWatcherBase::finished, this, &StaircasePlot::strokeFinished);
    watcher->setFuture(promise->future());
    m_stroking.reset(new Stroke{watcher, key, std::nullopt});
    QThreadPool::globalInstance()->start([promise, image = std::move(background), stairs]() mutable {
        promise->start();
        {
            QPainter painter(&image);
            stairs.strokeOn(painter);
        }
        // The image keeps the engine that painted it, and the engine keeps the stroke's
        // outline, megabytes of it: a copy goes on without them.
        QImage picture = image.copy();
        image = QImage();
        promise->addResult(std::move(picture));
        promise->finish();
    });
}

void StaircasePlot::strokeFinished()
{
    // Taken out of m_stroking first, so that startStroke below sees no stroke running and starts
    // the waiting one instead of queueing it again.
    const std::unique_ptr<Stroke> done = std::move(m_stroking);
    done->watcher->deleteLater();
    // If table B was painted while A was being stroked, A's key no longer matches and its image is
    // dropped; B, waiting in next, is started below. If the plot went back to A's key instead, the
    // image is used and next is not needed.
    const bool wanted = !m_shownExact && done->key == m_shownKey;
    // A future can finish without a result; the band then stays on show.
    if (wanted && done->watcher->future().resultCount() > 0) {
        m_shown = done->watcher->result();
        m_shownExact = true;
        update();
    }
    if (done->next && !m_shownExact && std::get<2>(*done->next) == m_shownKey) {
        auto &[background, stairs, key] = *done->next;
        startStroke(std::move(background), stairs, key);
    }
    // Emitted last, when the shown picture and m_stroking are already settled for whoever reacts
    // to it.
    if (wanted)
        emit pictureDrawn();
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
    // Index i stands for harmonic i + 1, and 0 means none found, as index 0 is the fundamental.
    // For amplitudes 1, 0, 0.01 the largest is index 2: harmonic 3 at 20 * log10(0.01) = -40 dB.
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
    // Half a step is added at both ends so that the first and last bars fit whole around their
    // numbers.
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
    // Six tenths of the distance between harmonics, so 6 pixels where they stand 10 apart, and at
    // least one pixel on a narrow plot.
    const double barWidth = std::max(1.0, (x.toPixel(1.5) - x.toPixel(0.5)) * 0.6);
    for (std::size_t i = 0; i < m_amplitudes.size(); ++i) {
        const double a = m_amplitudes[i];
        if (!(a > 0))
            continue; // exactly 0: the even harmonics of a half-wave symmetric staircase
        // A harmonic below the floor is raised to it and so gets a bar without height, not one
        // reaching below the axis.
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

// The message matters while points is empty, such as during a running sweep; once there are points
// it is not drawn. A markedCount of 0 means no mark.
void SweepPlot::setSweep(std::vector<vantrel::SweepPoint> points, int markedCount, double markedThdPercent,
                         const QString &message)
{
    m_points = std::move(points);
    m_markedCount = markedCount;
    m_markedThd = markedThdPercent;
    m_message = message;
    update();
    setAccessibleDescription(m_points.empty() ? (message.isEmpty() ? kNoData : message)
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
        // Zero and non-finite values have no place on a logarithmic axis, so they do not affect
        // the range.
        if (std::isfinite(p.purity.thdPercent) && p.purity.thdPercent > 0) {
            lowest = std::min(lowest, p.purity.thdPercent);
            highest = std::max(highest, p.purity.thdPercent);
        }
        lastCount = std::max(lastCount, p.samples);
    }
    // Whole decades, so that the labels are round numbers.
    const PlotAxis x(3, std::max(10, lastCount), area.left(), area.right(), PlotAxis::Scale::Logarithmic);
    // Values from 0.03 to 48 give an axis from 0.01 to 100.
    const PlotAxis y(std::pow(10.0, std::floor(std::log10(lowest))), std::pow(10.0, std::ceil(std::log10(highest))),
                     area.bottom(), area.top(), PlotAxis::Scale::Logarithmic);
    drawAxes(painter, x, y, QStringLiteral("采样点数（对数坐标）"), QStringLiteral("%"));
    if (m_points.empty()) {
        if (!m_message.isEmpty())
            drawMessage(painter, m_message);
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(area);
    QPainterPath curve;
    // Tells whether the next point continues a line. For a, NaN, b, c the curve is a move to a,
    // then a move to b and a line to c, with no line across the gap.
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

    // The x axis starts at 3, so a smaller count, including the 0 for no mark, is not drawn.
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
        // The label goes right of the mark unless it would leave the area: with the mark at 540, a
        // text 90 wide and the edge at 587, 638 is too far, so it starts at 442.
        const bool leftOfMark = at.x() + 8 + w > area.right();
        painter.drawText(
            QPointF(leftOfMark ? at.x() - 8 - w : at.x() + 8, area.top() + painter.fontMetrics().ascent() + 2), text);
    }
}
