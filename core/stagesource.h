#pragma once
// The stage's source: the pulse train a table plays, and its Fourier coefficients.
//
// In each PWM period a pulse of +h (first half of the sine period) or -h (second half) from
// the period's start for (entry - ATRHL) / f_counter seconds, clamped to 0..T, and 0 for the
// rest of the period: the ST7's edge-aligned PWM (high from the overflow until the counter
// equals DCRHL). Entry j of the table (j = 0 .. N - 2) drives `hold` consecutive PWM
// periods; the second half wave plays the same entries negated, so the source is half-wave
// antisymmetric and only its odd orders are nonzero.

#include "core/complexmath.h"
#include "core/stageparameters.h"
#include "core/state.h"

#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace vantrel::stage {

// The first half wave's drive: per table entry, the pulse's counter ticks and its height.
struct Drive {
    int ticks;
    double height;
};

struct Playback {
    int periodTicks = 0; // P = 4096 - ATRHL
    double counterHz = 0;
    int hold = 1;
    double period = 0; // T, seconds
    std::vector<Drive> drives;
    int entries() const { return int(drives.size()); }
    long long halfPeriods() const { return (long long)drives.size() * hold; }
    double halfSeconds() const { return double(halfPeriods()) * period; }
};

// The table's entries 0 .. N - 2 as pulses of `height` volts. staircase: each PWM period's
// average instead, height (entry - ATRHL) / P held over the whole period.
Playback playbackOf(const SampleTable &table, const StageTiming &timing, double height, bool staircase);

// twiddle[n] = exp(-2 pi i n / M) for n = 0 .. M - 1, M = 2 (N - 1).
std::vector<Complex> twiddlesFor(const Playback &pb);

// The first half wave's drive as Fourier sums: for odd orders h, the complex coefficient
// of the source, c_h = (2 / T_s) G_h / (j w_h) sum_j height_j e^{-j w_h t_j}
// (1 - e^{-j w_h tau_j}), where t_j = j K T, tau_j the pulse and G_h = sum_m e^{-j w_h m T}
// the hold: the two-sided coefficient of the whole sine period, u = sum_h c_h e^{j w_h t}.
// The phases are reduced in integers: w_h t_j = 2 pi h j / M and w_h tau_j = 2 pi h w_j /
// (M K P); within a block of orders each term steps on by exact products, anchored to exact
// phases every kAnchor orders.
class SourceSpectrum {
public:
    // twiddle as twiddlesFor gives it; both arguments must outlive this.
    SourceSpectrum(const Playback &pb, const std::vector<Complex> &twiddle);

    // c_h for the odd orders h0, h0 + 2, ..., h1. Cost: N - 1 terms per order.
    std::vector<Complex> coefficients(long long h0, long long h1) const { return coefficients(h0, h1, h0); }
    // The same orders to the last bit as coefficients(origin, h1) gives them (origin <= h0,
    // both odd): the products step on from that block's anchor at or below h0, so a part of
    // a block is computed without the lines before it, only their steps.
    std::vector<Complex> coefficients(long long h0, long long h1, long long origin) const;

private:
    static constexpr std::size_t kAnchor = 256;
    const Playback &m_pb;
    long long m_M = 0;
    long long m_D = 0;
    const std::vector<Complex> &m_twiddle;
    std::vector<Complex> m_width; // e^{-j w_1 tau} - 1 per pulse width
    std::vector<char> m_widthReady;
};

// An upper bound on |c_h| of the pulses (SourceSpectrum's c_h) for the odd orders up to
// `highest`, without the sums: S_h = sum_j g_j z^j, z = e^{-j 2 pi h / M}, g_j = height_j
// (1 - u_j), u_j = e^{-j 2 pi h w_j / D} (D ticks a sine period), summed by parts: |S_h| <=
// (|g_last| + sum_j |g_{j+1} - g_j|) / |sin(pi h / M)| (the partial sums of z^j), and
// |g_{j+1} - g_j| <= 2 |height_{j+1} - height_j| + |height_j| min(2, 2 pi h |w_{j+1} - w_j| /
// D), which grows with h, so `highest` serves every order below it. Far from a carrier's
// cluster a line is bounded by the cluster's total variation over its distance.
class EdgeBound {
public:
    EdgeBound(const Playback &pb, long long highest);
    double operator()(long long h) const;

private:
    long long m_M = 0;
    long long m_MK = 0;
    double m_Ts = 0;
    double m_variation = 0;
};

// Which odd orders of the spectrum to compute, as blocks [first, last] of odd orders in
// increasing order. Every odd order up to highestOrder when they fit maxLines; otherwise the
// baseband's first maxLines / 4 lines, and the rest shared out as blocks around each
// multiple of carrierOrder (the orders of the PWM frequency) up to highestOrder, nearest
// lines first, never fewer than 2 a carrier (so more than maxLines when the carriers
// outnumber the lines).
std::vector<std::pair<long long, long long>> planSpectrum(double highestOrder, int maxLines, long long carrierOrder);

} // namespace vantrel::stage

namespace vantrel::stage {

// The unipolar H-bridge's drive over the first half wave (core/deadtime.h describes the
// bridge): per PWM period, stretches of constant drive, each with the drive for either sign
// of the current latched at its start. A stretch's length is `ticks + dead * t_d` counter
// ticks, so that lengths repeat exactly and their exponentials can be kept.
struct BridgeSegment {
    int ticks;
    int dead;        // dead times: -2 to 2 (an edge is -1, 0 or 1 of them from its tick)
    double positive; // the drive on the filter side, V, for i > 0 (leaving the switched leg)
    double negative; // for i < 0
    double ideal;    // the ideal source's drive over the same stretch: +V n while commanded high
};

// A stretch's drive: `first` for its first `split` seconds and `second` after (split at or
// beyond the stretch's end: `first` throughout).
struct StretchDrive {
    double first;
    double second = 0;
    double split = std::numeric_limits<double>::infinity();
};

// A boundary inside a period: `ticks + dead * t_d` ticks from its start, dead 0 or 1.
struct BridgePoint {
    int ticks;
    int dead;
};

inline constexpr int kBridgeSegmentsMaximum = 8;

class BridgeDrive {
public:
    // pb: the table's pulses (not the staircase), which must outlive this.
    BridgeDrive(const Playback &pb, const StageParams &p);

    const Playback &playback() const { return m_pb; }
    double deadTicks() const { return m_dead; }
    double seconds(const BridgeSegment &s) const { return (double(s.ticks) + s.dead * m_dead) / m_pb.counterHz; }

    // Period k (0 .. halfPeriods - 1) of the first half wave: its stretches in order from the
    // period's start, into `out`, and their count; `points`, when given, their starts and
    // the period's end (one more than the count).
    int segments(long long k, BridgeSegment *out, BridgePoint *points = nullptr) const;

    // The stretches over the whole first half wave.
    long long segmentCount() const;

    // Whether period k's stretches are period k - 1's: they depend on its width and on the
    // width before it only (and on the last one's for period 0).
    bool repeats(long long k) const { return k >= 2 && width(k) == width(k - 1) && width(k - 1) == width(k - 2); }

private:
    int width(long long k) const { return m_pb.drives[std::size_t(k / m_pb.hold)].ticks; }
    const Playback &m_pb;
    double m_dead = 0; // t_d in counter ticks
    double m_bus = 0;
    double m_turns = 0;
    double m_diode = 0;
    double m_switch = 0;
};

// The Fourier coefficients of the bridge's drive with the heights `height(index, segment)`
// chooses for the index-th stretch of the half wave. The same c_h as
// SourceSpectrum gives for the ideal source: (2 / T_s) / (j w_h) times the sum over the
// stretches of height (e^{-j w_h a} - e^{-j w_h b}), the phases reduced in integer ticks.
class BridgeSpectrum {
public:
    // Both must outlive this.
    using Height = std::function<StretchDrive(std::size_t, const BridgeSegment &)>;
    BridgeSpectrum(const BridgeDrive &drive, const Height &height);

    // c_h for the odd orders h0, h0 + 2, ..., h1. Cost: per order, the stretches of one period
    // of each run of equal periods (two runs an entry once its pattern repeats: its first
    // period, whose stretches follow the width before, and the rest), each run's periods
    // summed in closed form; a pass over the half wave's stretches once to find the runs.
    std::vector<Complex> coefficients(long long h0, long long h1) const;
    // Each order's sum is its own, whatever block it is computed in: origin changes nothing.
    std::vector<Complex> coefficients(long long h0, long long h1, long long) const { return coefficients(h0, h1); }

private:
    const BridgeDrive &m_drive;
    const Height &m_height;
};

} // namespace vantrel::stage
