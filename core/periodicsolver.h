#pragma once
// The periodic steady state of the filter driven by the pulse train: the state at the sine
// period's start, solved for directly rather than reached by running from rest. The drive is
// half-wave antisymmetric, so x(T_sine / 2) = -x(0); with Phi_h the filter's exponential over
// the half wave and x_h the state the first half wave reaches from rest,
// x(0) = -(I + Phi_h)^{-1} x_h. No start-up transient; cost linear in the PWM periods.
// Besides: the integral of v^2 over the half wave (closed form per segment, by quadrature
// where that cancels), the largest |v| over the continuous waveform, and each period's start.

#include "core/stagefilter.h"
#include "core/stagesource.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>
#include <vector>

namespace vantrel::stage {

// The integral of v^2 over a stretch of t seconds from x0 with the drive holding xp, by
// Gauss-Legendre on pieces short against the free response; and |v| at the extremum of v
// inside such a stretch (x1 at its end) when one could exceed `best`, else 0.
double quadratureSquares(const Filter &f, const Vec &x0, const Vec &xp, double t);
double segmentPeak(const Filter &f, const Vec &x0, const Vec &xp, double t1, const Vec &x1, double best);

struct PeriodicState {
    Vec start;                 // the state at the sine period's start; x(T_sine / 2) = -start
    double squareIntegral = 0; // of v over the first half wave, V^2 s
    double peakEndpoints = 0;  // the largest |v| at the segments' ends
};

class Solver {
public:
    // Both must outlive the solver.
    Solver(const Filter &filter, const Playback &playback);

    PeriodicState solve();

    // The integral of v^2 over the first half wave from `start`, by 8-point Gauss-Legendre
    // on pieces short against the free response (|lambda| t <= 1/4): far below a rounding
    // of the values it sums, about 20 times the work of the closed form. solve() takes it
    // where the closed form's terms cancel.
    double quadratureSquares(const Vec &start) const;

    // The largest |v| over the first half wave (the second is its negation), with the
    // extrema inside segments found where dv/dt changes sign.
    double peak(const PeriodicState &st) const;

    // visit(x, drive, sign) with the state at each PWM period's start over the whole sine
    // period, in order; sign +1 in the first half wave, -1 in the second.
    template <typename Visit> void periodStarts(const PeriodicState &st, Visit visit) const
    {
        for (const double sign : {1.0, -1.0}) {
            Vec x = sign * st.start;
            for (const Drive &d : m_pb.drives) {
                const Vec xp = (sign * d.height) * m_unit;
                for (int m = 0; m < m_pb.hold; ++m) {
                    visit(x, d, sign);
                    const Vec end = xp + m_cache.on[std::size_t(d.ticks)] * (x - xp);
                    x = m_cache.off[std::size_t(d.ticks)] * end;
                }
            }
        }
    }

private:
    // Per pulse width: Phi over the pulse and over the rest of the period, and the state the
    // pulse adds at the period's end per volt of height.
    struct WidthCache {
        std::vector<char> ready;
        std::vector<Mat> on;
        std::vector<Mat> off;
        std::vector<Vec> gain;
    };

    double pulseSeconds(int ticks) const { return double(ticks) / m_pb.counterHz; }
    void prepare(int w);
    double segmentPeak(const Vec &x0, const Vec &xp, double t1, const Vec &x1, double best) const;

    const Filter &m_f;
    const Playback &m_pb;
    Mat m_phiT;
    Vec m_unit;
    WidthCache m_cache;
};

// The same steady state for a drive given as stretches per PWM period (the bridge's,
// core/stagesource.h) rather than one pulse by width: `height(index, segment)` gives each
// stretch's StretchDrive, index counting the stretches of the first half wave in order. The
// second half wave must be the first's negation, as the bridge's is for a mirrored pattern.
class SegmentSolver {
public:
    // Both must outlive the solver.
    SegmentSolver(const Filter &filter, const BridgeDrive &drive);

    // visit(index, segment, seconds, volts, x0, xp, phi, x1) over the first half wave from
    // `start`, once for each piece of constant drive (two for a split stretch): x1 = xp + phi
    // (x0 - xp) at the piece's end, xp the state its drive of `volts` holds.
    template <typename Height, typename Visit> void walk(const Vec &start, Height height, Visit visit) const
    {
        const long long H = m_drive.playback().halfPeriods();
        BridgeSegment seg[kBridgeSegmentsMaximum];
        Vec x = start;
        std::size_t index = 0;
        for (long long k = 0; k < H; ++k) {
            const int n = m_drive.segments(k, seg);
            for (int s = 0; s < n; ++s, ++index) {
                const StretchDrive d = height(index, seg[s]);
                const double t = m_drive.seconds(seg[s]);
                if (!(d.split < t)) {
                    const Vec xp = d.first * m_unit;
                    const Mat &phi = exponential(seg[s]);
                    const Vec x1 = xp + phi * (x - xp);
                    visit(index, seg[s], t, d.first, x, xp, phi, x1);
                    x = x1;
                    continue;
                }
                const double split = std::max(0.0, d.split);
                const double pieces[2][2] = {{split, d.first}, {t - split, d.second}};
                for (const auto &piece : pieces) {
                    if (!(piece[0] > 0))
                        continue;
                    const Vec xp = piece[1] * m_unit;
                    const Mat phi = m_f.phi(piece[0]);
                    const Vec x1 = xp + phi * (x - xp);
                    visit(index, seg[s], piece[0], piece[1], x, xp, phi, x1);
                    x = x1;
                }
            }
        }
    }

    // The state at the sine period's start for the drives `height` gives: x(T_sine / 2) =
    // -x(0), with x_h the half wave's end from rest, x(0) = -(I + Phi_h)^{-1} x_h.
    template <typename Height> Vec periodicStart(Height height) const
    {
        Vec end;
        walk(Vec{}, height,
             [&](std::size_t, const BridgeSegment &, double, double, const Vec &, const Vec &, const Mat &,
                 const Vec &x1) { end = x1; });
        return -1.0 * (m_closing * end);
    }

    // The integral of v^2 over the first half wave and the largest |v| at the pieces' ends,
    // from `start`, as Solver::solve gives them.
    template <typename Height> PeriodicState figures(const Vec &start, Height height) const
    {
        PeriodicState st;
        st.start = start;
        double squares = 0;
        double size = 0;
        double peak = std::abs(start.v);
        walk(start, height,
             [&](std::size_t, const BridgeSegment &, double t, double, const Vec &x0, const Vec &xp, const Mat &,
                 const Vec &x1) {
                 squares += m_f.squareIntegral(t, xp.v, x0 - xp, x1 - xp, size);
                 peak = std::max(peak, std::abs(x1.v));
             });
        st.squareIntegral = squares;
        st.peakEndpoints = peak;
        if (squares < 1e7 * std::numeric_limits<double>::epsilon() * size) {
            squares = 0;
            walk(start, height,
                 [&](std::size_t, const BridgeSegment &, double t, double, const Vec &x0, const Vec &xp, const Mat &,
                     const Vec &) { squares += quadratureSquares(m_f, x0, xp, t); });
            st.squareIntegral = squares;
        }
        return st;
    }

    // The largest |v| over the first half wave (the second is its negation).
    template <typename Height> double peak(const PeriodicState &st, Height height) const
    {
        double best = st.peakEndpoints;
        walk(st.start, height,
             [&](std::size_t, const BridgeSegment &, double t, double, const Vec &x0, const Vec &xp, const Mat &,
                 const Vec &x1) { best = std::max(best, segmentPeak(m_f, x0, xp, t, x1, best)); });
        return best;
    }

    Vec unit() const { return m_unit; }
    const Filter &filter() const { return m_f; }
    const BridgeDrive &drive() const { return m_drive; }
    // Phi over the whole stretch.
    const Mat &exponential(const BridgeSegment &s) const;

private:
    const Filter &m_f;
    const BridgeDrive &m_drive;
    Vec m_unit;
    Mat m_closing; // (I + Phi_h)^{-1}
    // Phi per stretch length, by (ticks + P) * 5 + dead + 2.
    mutable std::vector<Mat> m_phi;
    mutable std::vector<char> m_ready;
    mutable std::map<std::pair<int, int>, Mat> m_otherPhi; // the rest, by (ticks, dead)
};

} // namespace vantrel::stage
