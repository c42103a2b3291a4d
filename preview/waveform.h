#pragma once
// The waveform preview as lines in plane units, computed without a display: the ideal wave
// from the sine law or the actual wave from the sample table, plain or rectified, each point
// shown as a divider from the axis and/or a vertex of the envelope.

#include "preview/pixelcolumns.h"
#include "core/state.h"

#include <vector>

namespace vantrel {

enum class WaveKind { None, Ideal, Actual };

struct WaveInputs {
    int16_t periodLength;  // the X axis period length, as its scroll bar gives it
    bool singlePeriod;     // the limit is the period length, else the view width
    double viewWidthTwips; // the picture's outer width
    double count;          // the sample count, the value of its box's text as read
    WaveKind kind;
    bool rectified;    // the wave drawn without its sign, as rectified
    bool dividers;     // a line from the axis to each point
    bool envelope;     // a line from each point to the next
    int16_t amplitude; // the Y axis period length
    int16_t atrValue;
    int16_t dcrValue;
    const SampleTable *table; // the actual wave reads it; null draws nothing
};

struct WaveLine {
    float x1, y1, x2, y2; // single-precision plane coordinates
};

struct WavePoint {
    double x, y;
};

struct WaveDrawing {
    std::vector<WavePoint> points;  // every point, in drawing order
    std::vector<WaveLine> dividers; // (x, 0)-(x, y) per point when dividers are on
    std::vector<WaveLine> envelope; // previous point to this point when the envelope is on
    std::vector<WaveLine> lines;    // all lines in the order they are drawn
};

WaveDrawing computeWaveform(const WaveInputs &in);

// Receives the lines of a waveform in drawing order, in batches, as they are computed:
// a preview at the finest step has about a million lines, which then need no memory.
class WaveLineSink {
public:
    virtual ~WaveLineSink() = default;
    virtual void addLines(const WaveLine *lines, size_t count) = 0;
};

// The lines of computeWaveform(in).lines, handed to the sink. Given the pixel columns of
// the surface, it leaves out those lines that merging lines per pixel column would cover
// anyway (what such merging draws stays the same, pixel for pixel).
void traceWaveform(const WaveInputs &in, WaveLineSink &sink, const PixelColumns *columns = nullptr);

} // namespace vantrel
