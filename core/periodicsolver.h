#pragma once
// The periodic steady state of the filter driven by the pulse train: the state at the sine
// period's start, solved for directly rather than reached by running from rest. The drive is
// half-wave antisymmetric, so x(T_sine / 2) = -x(0); with Phi_h the filter's exponential over
// the half wave and x_h the state the first half wave reaches from rest,
// x(0) = -(I + Phi_h)^{-1} x_h. No start-up transient; cost linear in the PWM periods.
// Besides: the integral of v^2 over the half wave (closed form per segment, by quadrature
// where that cancels and the pieces stay few), the ripple's energy the figures are taken
// from, the largest |v| over the continuous waveform, and each period's start.

#include "core/stagefilter.h"
#include "core/stagesource.h"

#include <vector>

namespace vantrel::stage {

// The integral of (v - v_1)^2 over the first half wave, v_1 the output's fundamental: the
// ripple's energy, which THD and the RMS are taken from. `error` bounds its rounding.
struct RippleSquares {
    double squares = 0; // V^2 s
    double error = 0;   // V^2 s
    // The same for the inductor's current and the capacitor's, i - i_1 and
    // (i - v / R) - (i - v / R)_1, A^2 s.
    double inductorSquares = 0;
    double capacitorSquares = 0;
    double capacitorError = 0; // i - v / R cancels where the capacitor carries little
    // Over the pulses only (the segments of nonzero input): the integrals of i and i^2,
    // the bus side's charge and square per turn.
    double pulseCharge = 0;  // A s
    double pulseSquares = 0; // A^2 s
};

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
    // where the closed form's terms cancel and the filter is slow enough for few pieces.
    double quadratureSquares(const Vec &start) const;

    // The largest |v| over the first half wave (the second is its negation): a segment whose
    // free response's energy cannot pass the best so far is skipped, the others' extrema are
    // located from the modes (two at most count in a ringing segment, one in a damped one).
    double peak(const PeriodicState &st) const;

    // The largest |i_L| over the first half wave, found as the peak of v is.
    double currentPeak(const PeriodicState &st) const;

    // The ripple's energy for the source's fundamental c1 (two-sided: u_1 = 2 Re(c1 e^{j w t})).
    // The deviation d = x - x_1 from the fundamental's own steady state x_1 is carried
    // segment by segment: where the segment is at most twice the filter's fastest time, as
    // the Taylor polynomial of d' = A d + B (u - u_1) (exact, no term larger than the
    // ripple itself) in up to 4 pieces; a stiff overdamped filter mode by mode (the slow
    // mode's share a Taylor polynomial, the fast one's in closed form); otherwise in closed
    // form, where the ripple is of the source's size and nothing cancels. The inductor's and
    // the capacitor's currents come the same way.
    RippleSquares rippleSquares(const PeriodicState &st, Complex c1) const;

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
                    const Vec end = x + m_cache.onMinusI[std::size_t(d.ticks)] * (x - xp);
                    x = end + m_cache.offMinusI[std::size_t(d.ticks)] * end;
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
        std::vector<Mat> onMinusI; // Phi - I over the pulse and over the rest, exact
        std::vector<Mat> offMinusI;
    };

    double pulseSeconds(int ticks) const { return double(ticks) / m_pb.counterHz; }
    void prepare(int w);
    double segmentPeak(const Vec &x0, const Vec &xp, double t1, const Vec &x1, double best) const;
    double stiffPeak(const Vec &x0, const Vec &xp, double t1, const Vec &x1) const;
    double segmentCurrentPeak(const Vec &x0, const Vec &xp, double u, double t1, const Vec &x1, double best) const;
    // The ripple's energy over one segment of input u from x0, where the source's
    // fundamental is u_1 = 2 Re(z0 e^{j w tau}); phiT the segment's exponential.
    double segmentRipple(double t, double u, const Vec &x0, Complex z0, const Mat &phiT, double &error,
                         double currents[5]) const;
    // The same for a stiff overdamped filter, mode by mode; pv, pi the fundamental's state
    // phasors at the segment's start, level the size d0's rounding is relative to.
    double modalRipple(double t, double u, const Vec &x0, Complex z0, Complex pv, Complex pi, double level,
                       double &error, double currents[5]) const;

    const Filter &m_f;
    const Playback &m_pb;
    Mat m_phiT;
    Vec m_unit;
    WidthCache m_cache;
    double m_w = 0;       // the sine's angular frequency
    Complex m_x1i, m_x1v; // the fundamental's state phasors per unit of c1
};

} // namespace vantrel::stage
