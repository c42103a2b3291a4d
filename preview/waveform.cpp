#include "waveform.h"

#include "numforms.h"

#include <cmath>
#include <limits>

namespace vantrel {

namespace {

// The x limit is a 16-bit Integer: a view width beyond that range is held at its ends.
double limitOf(const WaveInputs &in)
{
    if (in.singlePeriod)
        return in.periodLength;
    const double r = roundEven(in.viewWidthTwips);
    if (r > 32767.0)
        return 32767.0;
    if (r < -32768.0)
        return -32768.0;
    return r;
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

class Recorder {
public:
    Recorder(WaveDrawing &out, const WaveInputs &in, size_t expected)
        : m_out(out), m_dividers(in.dividers), m_envelope(in.envelope)
    {
        m_out.points.reserve(expected);
        if (m_dividers)
            m_out.dividers.reserve(expected);
        if (m_envelope)
            m_out.envelope.reserve(expected);
        m_out.lines.reserve(expected * ((m_dividers ? 1 : 0) + (m_envelope ? 1 : 0)));
    }

    // The divider first, then the envelope segment from the previous point, which is
    // the only place where the previous point moves on.
    void point(double x, double y)
    {
        m_out.points.push_back({x, y});
        const float fx = static_cast<float>(x);
        const float fy = static_cast<float>(y);
        if (m_dividers) {
            const WaveLine l{fx, 0.0f, fx, fy};
            m_out.dividers.push_back(l);
            m_out.lines.push_back(l);
        }
        if (m_envelope) {
            const WaveLine l{static_cast<float>(m_px), static_cast<float>(m_py), fx, fy};
            m_out.envelope.push_back(l);
            m_out.lines.push_back(l);
            m_px = x;
            m_py = y;
        }
    }

private:
    WaveDrawing &m_out;
    const bool m_dividers;
    const bool m_envelope;
    double m_px = 0.0;
    double m_py = 0.0;
};

void idealWave(const WaveInputs &in, double limit, double step, Recorder &rec)
{
    const double period = in.periodLength;
    const int span = int(in.dcrValue) - int(in.atrValue);
    float k = 0.0f;
    // The test comes before the increment, so the last point is the first one that
    // reaches or passes the limit.
    while (double(k) * step < limit) {
        const float next = k + 1.0f;
        if (next == k) // a float counter this large no longer moves: x would stand still
            break;
        k = next;
        const double x = double(k) * step;
        double y;
        if (!in.rectified) {
            y = in.amplitude * std::sin(((double(k) * 3.14) * step) / period);
        } else if (span == 0) {
            y = 0.0; // no span to scale by: the point stays on the axis
        } else {
            const double q = in.atrValue + roundEven(((double(span) * double(k)) * step) / period);
            y = in.amplitude * std::fabs(std::sin((q * 3.14) / span));
        }
        rec.point(x, y);
    }
}

void actualWave(const WaveInputs &in, double limit, double step, Recorder &rec)
{
    if (!in.table || in.table->empty())
        return;
    const SampleTable &table = *in.table;
    const size_t length = table.size();
    const int span = int(in.dcrValue) - int(in.atrValue);
    const double lastIndex = in.count - 1.0;
    float k = 0.0f;
    size_t i = 0;
    int s = 1;
    while (double(k) * step <= limit) {
        const double d = span == 0 ? 0.0 : double(int(table[i]) - int(in.atrValue)) / double(span);
        const double y = in.rectified ? in.amplitude * d : double(s * int(in.amplitude)) * d;
        rec.point(double(k) * step, y);
        const float next = k + 1.0f;
        if (next == k)
            break;
        k = next;
        ++i;
        // A half wave ends where the count says, or where the table itself ends when the
        // count no longer fits it (edited since the table was made, or not whole).
        if (double(i) == lastIndex || i >= length) {
            i = 0;
            s = -s;
        }
    }
}

} // namespace

WaveDrawing computeWaveform(const WaveInputs &in)
{
    WaveDrawing out;
    const double limit = limitOf(in);
    const double n1 = in.count - 1.0;
    // Without a positive step x would never reach the limit.
    if (!(n1 > 0.0))
        return out;
    const double quotient = double(in.periodLength) / n1;
    if (!std::isfinite(quotient))
        return out;
    const double step = roundTwoDecimals(quotient);
    if (!(step > 0.0) || !std::isfinite(step))
        return out;
    if (in.kind == WaveKind::None)
        return out;

    Recorder rec(out, in, expectedPoints(limit, step));
    if (in.kind == WaveKind::Ideal)
        idealWave(in, limit, step, rec);
    else
        actualWave(in, limit, step, rec);
    return out;
}

} // namespace vantrel
