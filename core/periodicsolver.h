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

#include <vector>

namespace vantrel::stage {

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

} // namespace vantrel::stage
