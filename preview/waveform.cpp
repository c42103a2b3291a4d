#include "preview/waveform.h"

#include "core/numforms.h"
#include "core/sampletable.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

namespace vantrel {

namespace {

// The x limit is a 16-bit Integer: a view width beyond that range is held at its ends.
double limitOf(const WaveInputs &in)
{
    if (in.singlePeriod)
        return in.periodLength;
    const double r = roundEven(in.viewWidthTwips);
    return std::clamp(r, double(std::numeric_limits<int16_t>::min()), double(std::numeric_limits<int16_t>::max()));
}

// Points never number more than the limit over the step plus the two ends, so the
// vectors can be sized once; a run that would be absurdly long just grows them as usual.
size_t expectedPoints(double limit, double step)
{
    const double n = limit / step;
    if (!(n >= 0.0) || n > double(1 << 24))
        return 0;
    return static_cast<size_t>(n) + 2;
}

// Turns the points into their lines: the divider first, then the envelope segment from
// the previous point, which is the only place where the previous point moves on.
class LineMaker {
public:
    explicit LineMaker(const WaveInputs &in) : m_dividers(in.dividers), m_envelope(in.envelope) { }

    bool dividers() const { return m_dividers; }
    bool envelope() const { return m_envelope; }

    template <typename Out> void point(double x, double y, Out &&out)
    {
        const float fx = static_cast<float>(x);
        const float fy = static_cast<float>(y);
        if (m_dividers)
            out(WaveLine{fx, 0.0f, fx, fy}, true);
        if (m_envelope) {
            out(WaveLine{static_cast<float>(m_px), static_cast<float>(m_py), fx, fy}, false);
            m_px = x;
            m_py = y;
        }
    }

private:
    const bool m_dividers;
    const bool m_envelope;
    double m_px = 0.0;
    double m_py = 0.0;
};

// Keeps every point and line.
class Recorder {
public:
    Recorder(WaveDrawing &out, const WaveInputs &in) : m_out(out), m_maker(in) { }

    void expect(size_t points)
    {
        m_out.points.reserve(points);
        if (m_maker.dividers())
            m_out.dividers.reserve(points);
        if (m_maker.envelope())
            m_out.envelope.reserve(points);
        m_out.lines.reserve(points * ((m_maker.dividers() ? 1 : 0) + (m_maker.envelope() ? 1 : 0)));
    }

    void point(double x, double y)
    {
        m_out.points.push_back({x, y});
        m_maker.point(x, y, [this](const WaveLine &l, bool divider) {
            (divider ? m_out.dividers : m_out.envelope).push_back(l);
            m_out.lines.push_back(l);
        });
    }

private:
    WaveDrawing &m_out;
    LineMaker m_maker;
};

// Hands the lines on in batches.
class Streamer {
public:
    Streamer(WaveLineSink &sink, const WaveInputs &in) : m_sink(sink), m_maker(in) { }
    ~Streamer() { flush(); }

    void expect(size_t) { }

    void point(double x, double y)
    {
        m_maker.point(x, y, [this](const WaveLine &l, bool) {
            m_batch[m_used++] = l;
            if (m_used == kBatch)
                flush();
        });
    }

    void flush()
    {
        if (m_used > 0)
            m_sink.addLines(m_batch, m_used);
        m_used = 0;
    }

private:
    static constexpr size_t kBatch = 2048;
    WaveLineSink &m_sink;
    LineMaker m_maker;
    WaveLine m_batch[kBatch];
    size_t m_used = 0;
};

// Two y values on the same side of the axis, neither on it.
bool sameSide(double a, double b)
{
    const float fa = static_cast<float>(a), fb = static_cast<float>(b);
    return (fa > 0.0f && fb > 0.0f) || (fa < 0.0f && fb < 0.0f);
}

// The y of an ideal point, plain or rectified.
class IdealY {
public:
    IdealY(const WaveInputs &in, double step)
        : m_in(in), m_step(step), m_period(in.periodLength), m_span(int(in.dcrValue) - int(in.atrValue))
    {
    }

    double operator()(float k) const
    {
        if (!m_in.rectified)
            return m_in.amplitude * std::sin(angle(k));
        if (m_span == 0)
            return 0.0; // no span to scale by: the point stays on the axis
        return m_in.amplitude * std::fabs(std::sin(angle(k)));
    }

    // Whether y runs one way (never up and down) from point k0 to point k1: no maximum
    // or minimum of the sine lies between their angles, with a small margin.
    bool monotone(float k0, float k1) const
    {
        if (m_in.rectified && m_span == 0)
            return true;
        double a = angle(k0), b = angle(k1);
        if (a > b)
            std::swap(a, b);
        const double margin = this->margin();
        // Plain: extremes at pi/2 + m pi. Rectified (|sin|): at every multiple of pi/2.
        const double period = m_in.rectified ? std::numbers::pi / 2.0 : std::numbers::pi;
        const double shift = m_in.rectified ? 0.0 : 0.5;
        return std::floor((a - margin) / period - shift) == std::floor((b + margin) / period - shift);
    }

    // How far from a turn monotone() wants the angles of a stretch. The angles it tests are
    // those the points' y are taken at (angle() is the same for both, and it never falls as
    // k rises), so every point between lies between them; what is left is the sine itself:
    // within about 1e-12 of a peak its rounding may put a later point below an earlier one,
    // and the floor of an angle over a turn's spacing is rounded too.
    double margin() const { return 1e-7; }

    double angle(float k) const
    {
        if (!m_in.rectified)
            return SampleAngle(double(k), m_step, m_period);
        const double q = m_in.atrValue + roundEven(((double(m_span) * double(k)) * m_step) / m_period);
        return (q * kHalfTurn) / m_span;
    }

private:
    const WaveInputs &m_in;
    const double m_step;
    const double m_period;
    const int m_span;
};

// The last of the points first .. last (x = xOf(k), rising with k) whose x lies clear in
// `column`, given that point first does. x rises with k, so those points are one stretch:
// it is found from where the column's edge falls and a few points either side, instead of
// point by point.
template <typename XOf>
float lastInColumn(const PixelColumns &columns, XOf xOf, float first, float last, double column, double step)
{
    const auto inColumn = [&](float k) {
        double c;
        return columns.columnOf(xOf(k), c) && c == column;
    };
    float k = first;
    if (columns.scale > 0 && step > 0) {
        const double edge = ((column + 1.0 - columns.offset) / columns.scale) / step;
        if (edge > double(first) && edge < double(last))
            k = std::floor(static_cast<float>(edge));
        else if (edge >= double(last))
            k = last;
    }
    k = std::clamp(k, first, last);
    while (k > first && !inColumn(k))
        k -= 1.0f;
    while (k < last && inColumn(k + 1.0f))
        k += 1.0f;
    return k;
}

// The ideal wave. With the pixel columns of the surface it is drawn on, the points of a
// column along which y runs one way are cut down to the first two and the last one: their
// dividers reach as far as all of them, and the envelope through them spans the same rows,
// so the merged drawing stays the same while most sines need not be taken.
template <typename Rec>
void idealWave(const WaveInputs &in, double limit, double step, Rec &rec, const PixelColumns *columns)
{
    const IdealY yOf(in, step);
    float runFirst = 0.0f, runLast = 0.0f;
    bool inRun = false;
    const auto put = [&](float k) { rec.point(double(k) * step, yOf(k)); };
    // Points of a column that belong to no stretch (near a turn), one after the other: of
    // those only the first two, a highest, a lowest, the last and any on the axis are drawn.
    // With the stretches' ends these still hold the column's first two points, its last, its
    // highest and lowest y and every point on the axis, and merging a column draws no more
    // than those: the longest divider either way, the envelope from its first to its last
    // point across the rows between its lowest and highest, and the dividers of no length.
    struct Point {
        float k;
        double y;
    };
    std::vector<Point> loose;
    const auto flushLoose = [&]() {
        if (loose.empty())
            return;
        size_t high = 0, low = 0;
        for (size_t j = 1; j < loose.size(); ++j) {
            const float y = static_cast<float>(loose[j].y);
            if (y > static_cast<float>(loose[high].y))
                high = j;
            if (y < static_cast<float>(loose[low].y))
                low = j;
        }
        const size_t last = loose.size() - 1;
        for (size_t j = 0; j <= last; ++j) {
            if (j <= 1 || j == high || j == low || j == last || static_cast<float>(loose[j].y) == 0.0f)
                rec.point(double(loose[j].k) * step, loose[j].y);
        }
        loose.clear();
    };
    const auto endRun = [&]() {
        if (!inRun)
            return;
        inRun = false;
        // The run is cut into stretches, each as long as it can be while y runs one way
        // along it and stays on one side of the axis, and each drawn as its first two
        // points and its last one. A point on the axis gives a divider of no length, which
        // is a pixel of its own (rounded, not in the floor column): with y running one way
        // between two ends on the same side of the axis, none lies between them. Near a
        // turn, within monotone()'s margin, no stretch of four points holds and the points
        // are drawn as they are. The points drawn still hold the column's highest and
        // lowest y, so the merged drawing stays the same.
        float from = runFirst;
        while (from <= runLast) {
            const double y0 = yOf(from);
            if (!loose.empty() && float(loose.back().k) + 1.0f != from)
                flushLoose();
            const auto holds = [&](float to, double &y) {
                if (!yOf.monotone(from, to))
                    return false;
                y = yOf(to);
                return sameSide(y0, y);
            };
            float to = from;
            double yTo = y0;
            double y = 0.0;
            if (runLast - from >= 3.0f && holds(runLast, y)) {
                to = runLast;
                yTo = y;
            } else if (runLast - from >= 3.0f && holds(from + 3.0f, y)) {
                // Stretches that hold from `from` on end where the first one fails: the
                // angle only moves away from `from`, and y keeps its side once it crossed.
                float good = from + 3.0f, bad = runLast;
                yTo = y;
                while (bad - good > 1.0f) {
                    const float mid = static_cast<float>(std::floor((double(good) + double(bad)) / 2.0));
                    if (holds(mid, y)) {
                        good = mid;
                        yTo = y;
                    } else {
                        bad = mid;
                    }
                }
                to = good;
            }
            if (to > from) {
                flushLoose();
                rec.point(double(from) * step, y0);
                put(from + 1.0f);
                rec.point(double(to) * step, yTo);
            } else {
                loose.push_back({from, y0});
            }
            if (to >= runLast) // also where a float counter of 2^24 would move no further
                break;
            from = to + 1.0f;
        }
        flushLoose();
    };

    // The test comes before the increment, so the last point is the first one that
    // reaches or passes the limit.
    if (!columns) {
        for (float k = 0.0f; double(k) * step < limit;) {
            const float next = k + 1.0f;
            if (next == k) // a float counter this large no longer moves: x would stand still
                break;
            k = next;
            put(k);
        }
        return;
    }
    // The points 1 .. last, last being the first at or past the limit; a float counter
    // moves in whole steps only up to 2^24.
    if (!(0.0 < limit))
        return;
    float last = 0.0f;
    {
        double n = std::ceil(limit / step);
        if (!(n >= 0.0))
            n = 0.0;
        n = std::min(n, double(1 << 24));
        while (n > 0.0 && (n - 1.0) * step >= limit)
            n -= 1.0;
        while (n < double(1 << 24) && n * step < limit)
            n += 1.0;
        last = static_cast<float>(std::max(n, 1.0));
    }
    const auto xOf = [step](float k) { return static_cast<float>(double(k) * step); };
    for (float k = 1.0f; k <= last; k += 1.0f) {
        double column;
        if (!columns->columnOf(xOf(k), column)) {
            put(k);
            if (k >= last)
                break;
            continue;
        }
        inRun = true;
        runFirst = k;
        runLast = lastInColumn(*columns, xOf, k, last, column, step);
        endRun();
        k = runLast;
        if (k >= last) // a float counter of 2^24 moves no further
            break;
    }
    endRun();
}

// The actual wave. With the pixel columns of the surface, the points of a column that
// draw a stretch of the table running one way, within one half wave and off the axis, are
// cut down as for the ideal wave.
template <typename Rec>
void actualWave(const WaveInputs &in, double limit, double step, Rec &rec, const PixelColumns *columns)
{
    if (!in.table || in.table->empty())
        return;
    const SampleTable &table = *in.table;
    const size_t length = table.size();
    const int span = int(in.dcrValue) - int(in.atrValue);
    const double lastIndex = in.count - 1.0;
    // Each entry's share of the span. Drawing every point passes every entry many times at a
    // fine step, so the shares are divided once then; the pixel columns need a few entries
    // a column, divided as they come.
    const auto shareOf = [&](size_t j) {
        return span != 0 ? double(int(table[j]) - int(in.atrValue)) / double(span) : 0.0;
    };
    std::vector<double> share;
    if (!columns) {
        share.resize(length);
        for (size_t j = 0; j < length; ++j)
            share[j] = shareOf(j);
    }

    struct State {
        float k = 0.0f;
        size_t i = 0;
        int s = 1;
        long halfWaves = 0; // how often the index has wrapped
    };
    const auto yOf = [&](const State &p) {
        const double d = share.empty() ? shareOf(p.i) : share[p.i];
        return in.rectified ? in.amplitude * d : double(p.s * int(in.amplitude)) * d;
    };
    const auto put = [&](const State &p) { rec.point(double(p.k) * step, yOf(p)); };
    // False when the float counter no longer moves, which would keep x standing still.
    const auto advance = [&](State &p) {
        const float next = p.k + 1.0f;
        if (next == p.k)
            return false;
        p.k = next;
        ++p.i;
        // A half wave ends where the count says, or where the table itself ends when the
        // count no longer fits it (edited since the table was made, or not whole).
        if (double(p.i) == lastIndex || p.i >= length) {
            p.i = 0;
            p.s = -p.s;
            ++p.halfWaves;
        }
        return true;
    };

    State p;
    if (!columns) {
        while (double(p.k) * step <= limit) {
            put(p);
            if (!advance(p))
                break;
        }
        return;
    }

    // oneWay[j]: the last index up to which the entries from j on never turn. Its memory
    // is kept for the next redraw.
    thread_local std::vector<size_t> oneWay;
    oneWay.resize(length);
    for (size_t j = length, up = length - 1, down = length - 1; j-- > 0;) {
        if (j + 1 == length || table[j + 1] < table[j])
            up = j;
        if (j + 1 == length || table[j + 1] > table[j])
            down = j;
        oneWay[j] = std::max(up, down);
    }

    // The index wraps where advance() wraps it: at the count's last index when that is a
    // whole index within the table, else at the table's end.
    const double wrapAt = lastIndex >= 1.0 && lastIndex == std::floor(lastIndex) && lastIndex <= double(length)
        ? lastIndex
        : double(length);
    const size_t wrap = static_cast<size_t>(wrapAt);
    // Point p advanced by n points at once, as n calls of advance() would leave it.
    const auto advancedBy = [&](const State &from, size_t n) {
        State q = from;
        q.k = from.k + static_cast<float>(n);
        const size_t total = from.i + n;
        const size_t flips = total / wrap;
        q.i = total % wrap;
        q.halfWaves = from.halfWaves + long(flips);
        if (flips % 2 == 1)
            q.s = -from.s;
        return q;
    };
    State first, second, last;
    long points = 0;
    const auto endRun = [&]() {
        if (points == 0)
            return;
        const long n = points;
        points = 0;
        if (n >= 4 && last.halfWaves == first.halfWaves && last.i <= oneWay[first.i]
            && sameSide(yOf(first), yOf(last))) {
            put(first);
            put(second);
            put(last);
            return;
        }
        // A run where the table turns or a half wave ends is cut into the stretches that
        // run one way within one half wave; each is cut down as a whole run would be, and
        // points on the axis are drawn as they are. The points drawn still hold the
        // column's highest and lowest y, so the merged drawing stays the same.
        State q = first;
        size_t left = size_t(n);
        while (left > 0) {
            size_t length = std::min({left, wrap - q.i, oneWay[q.i] - q.i + 1});
            const State end = advancedBy(q, length - 1);
            if (length >= 4 && sameSide(yOf(q), yOf(end))) {
                put(q);
                put(advancedBy(q, 1));
                put(end);
            } else if (length >= 4 && static_cast<float>(yOf(q)) == 0.0f) {
                length = 1; // an entry on the axis, then the rest of the stretch
                put(q);
            } else if (length >= 4) {
                // The stretch reaches or crosses the axis: the entries before it, on the side
                // of the first, are cut down as a stretch of their own (y runs one way along
                // the stretch, so they come first), then the rest of the stretch.
                const double y0 = yOf(q);
                size_t good = 0, bad = length - 1;
                while (bad - good > 1) {
                    const size_t mid = good + (bad - good) / 2;
                    if (sameSide(y0, yOf(advancedBy(q, mid))))
                        good = mid;
                    else
                        bad = mid;
                }
                length = good + 1;
                if (length >= 4) {
                    put(q);
                    put(advancedBy(q, 1));
                    put(advancedBy(q, length - 1));
                } else {
                    for (size_t j = 0; j < length; ++j)
                        put(advancedBy(q, j));
                }
            } else {
                for (size_t j = 0; j < length; ++j)
                    put(advancedBy(q, j));
            }
            left -= length;
            if (left > 0)
                q = advancedBy(q, length);
        }
    };
    // The points 0 .. lastK, the last not above the limit; a float counter moves in whole
    // steps only up to 2^24.
    if (!(0.0 <= limit))
        return;
    float lastK = 0.0f;
    {
        double n = std::min(std::floor(limit / step), double(1 << 24));
        if (!(n >= 0.0))
            n = 0.0;
        while (n > 0.0 && n * step > limit)
            n -= 1.0;
        while (n < double(1 << 24) && (n + 1.0) * step <= limit)
            n += 1.0;
        lastK = static_cast<float>(n);
    }
    const auto xOf = [step](float k) { return static_cast<float>(double(k) * step); };
    while (p.k <= lastK) {
        double column;
        if (!columns->columnOf(xOf(p.k), column)) {
            put(p);
        } else {
            const float runEnd = lastInColumn(*columns, xOf, p.k, lastK, column, step);
            const size_t n = static_cast<size_t>(runEnd - p.k) + 1;
            first = p;
            second = n >= 2 ? advancedBy(p, 1) : p;
            last = advancedBy(p, n - 1);
            points = long(n);
            endRun();
            p = last;
        }
        if (p.k == lastK || !advance(p))
            break;
    }
    endRun();
}

template <typename Rec> void trace(const WaveInputs &in, Rec &rec, const PixelColumns *columns)
{
    const double limit = limitOf(in);
    const double n1 = in.count - 1.0;
    // Without a positive step x would never reach the limit.
    if (!(n1 > 0.0))
        return;
    const double step = SampleStep(in.periodLength, in.count);
    if (!(step > 0.0) || !std::isfinite(step))
        return;
    if (in.kind == WaveKind::Ideal) {
        rec.expect(expectedPoints(limit, step));
        idealWave(in, limit, step, rec, columns);
    } else if (in.kind == WaveKind::Actual && in.table && !in.table->empty()) {
        rec.expect(expectedPoints(limit, step));
        actualWave(in, limit, step, rec, columns);
    }
}

} // namespace

WaveDrawing computeWaveform(const WaveInputs &in)
{
    WaveDrawing out;
    Recorder rec(out, in);
    trace(in, rec, nullptr);
    return out;
}

void traceWaveform(const WaveInputs &in, WaveLineSink &sink, const PixelColumns *columns)
{
    Streamer streamer(sink, in);
    trace(in, streamer, columns);
}

} // namespace vantrel
