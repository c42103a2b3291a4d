#pragma once
// The periodic steady state of the filter driven by the pulse train: the state at the sine
// period's start, solved for directly rather than reached by running from rest. The drive is
// half-wave antisymmetric, so x(T_sine / 2) = -x(0); with Phi_h the filter's exponential over
// the half wave and x_h the state the first half wave reaches from rest,
// x(0) = -(I + Phi_h)^{-1} x_h. No start-up transient. An entry's K periods repeat one
// linear step, so they are taken whole: x_K = Phi_T^K x_0 + (sum_{m<K} Phi_T^m) g h, the
// ripple's energy from a quadratic form summed over the K periods by doubling, and the peaks
// from the periods a bound cannot rule out: cost linear in the entries, not the periods.
// Besides: the integral of v^2 over the half wave (closed form per segment, by quadrature
// where that cancels and the pieces stay few, stepped period by period: a second opinion
// the figures do not take), the ripple's energy the figures are taken from, the largest
// |v| and |v - v_1| over the continuous waveform, and each period's start.

#include "core/stagefilter.h"
#include "core/stagesource.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace vantrel::stage {

// Per pulse width: Phi over the pulse and over the rest of the period, and the state the
// pulse adds at the period's end per volt of height.
struct WidthCache {
    std::vector<char> ready;
    std::vector<Mat> on;
    std::vector<Mat> off;
    std::vector<Vec> gain;
    std::vector<Mat> onMinusI; // Phi - I over the pulse and over the rest, exact
    std::vector<Mat> offMinusI;
    std::vector<Vec> holdGain; // the state an entry's K periods add per volt: S_K gain
};

struct PeriodForm; // a width's ripple integrals as quadratic forms (periodicsolver.cpp)

// What a Solver makes per pulse width: its exponentials and its ripple's forms, one period's
// and an entry's K periods'. They depend on the filter, the counter, the period's ticks, the
// hold and the number of entries, not on the widths' heights or order, so the solvers of a
// search over the duty register share them: each width is built once for the whole search.
// A solver of other timing or another filter starts it afresh. One thread at a time.
class SolverCache {
public:
    SolverCache();
    ~SolverCache();
    SolverCache(const SolverCache &) = delete;
    SolverCache &operator=(const SolverCache &) = delete;

private:
    friend class Solver;
    struct Key {
        double inductance = 0, capacitance = 0, load = 0, winding = 0;
        double counterHz = 0, period = 0;
        int periodTicks = -1, hold = 0, entries = 0;
        bool operator==(const Key &) const = default;
    };
    // Starts afresh unless `key` is the one the widths were made for.
    void use(const Key &key);

    Key m_key;
    WidthCache m_widths;
    std::vector<std::unique_ptr<PeriodForm>> m_forms; // one period's, per width
    std::vector<std::unique_ptr<PeriodForm>> m_holds; // an entry's K periods', per width (K > 1)
    // The output's share of the same forms alone, for the RMS, where no whole one is made.
    std::vector<std::unique_ptr<PeriodForm>> m_squareForms;
    std::vector<std::unique_ptr<PeriodForm>> m_squareHolds;
    std::vector<Complex> m_entryTurns; // e^{-j w t} at each entry's start, from integer turns
    std::vector<Complex> m_pulseTurns; // e^{-j w tau} over each width's pulse
    std::vector<char> m_pulseTurnReady;
};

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
    // All must outlive the solver. shared: the widths' exponentials and forms are kept there
    // for the next solver of the same filter and timing (null: the solver's own).
    Solver(const Filter &filter, const Playback &playback, SolverCache *shared = nullptr);

    // The periodic state. figures: also squareIntegral and peakEndpoints, stepped through
    // every period (the figures take the ripple's energy and peak(), which need neither).
    PeriodicState solve(bool figures = true);

    // The integral of v^2 over the first half wave from `start`, by 8-point Gauss-Legendre
    // on pieces short against the free response (|lambda| t <= 1/4): far below a rounding
    // of the values it sums, about 20 times the work of the closed form. solve() takes it
    // where the closed form's terms cancel and the filter is slow enough for few pieces.
    double quadratureSquares(const Vec &start) const;

    // The largest |v| over the first half wave (the second is its negation): a segment whose
    // free response's energy cannot pass the best so far is skipped, the others' extrema are
    // located from the modes (two at most count in a ringing segment, one in a damped one).
    // Of an entry's K periods only those its width's periodic state and the free response's
    // energy leave open are looked at (holdPeak). solve() first: it prepares the widths.
    double peak(const PeriodicState &st) const;

    // The largest |i_L| over the first half wave, found as the peak of v is.
    double currentPeak(const PeriodicState &st) const;

    // The largest |r| of the ripple r = v - v_1 over the first half wave, v_1 = 2 Re(P e^{j w t})
    // the output's fundamental for its phasor P: r is half-wave antisymmetric as v and v_1
    // are, so its peak to peak is twice this. Found as the peak of v is, piece by piece.
    // Of an entry's K periods only those the width's periodic state, v_1's range over them and
    // the free response's energy leave open are looked at. cut: set where a piece's search ran
    // out of evaluations (the result is then the largest found, possibly low), else cleared.
    double ripplePeak(const PeriodicState &st, Complex fundamental, bool *cut = nullptr) const;

    // The ripple's energy for the source's fundamental c1 (two-sided: u_1 = 2 Re(c1 e^{j w t})).
    // The deviation d = x - x_1 from the fundamental's own steady state x_1 is carried
    // segment by segment: where the segment is at most twice the filter's fastest time, as
    // the Taylor polynomial of d' = A d + B (u - u_1) (exact, no term larger than the
    // ripple itself) in up to 4 pieces; a stiff overdamped filter mode by mode (the slow
    // mode's share a Taylor polynomial, the fast one's in closed form); otherwise in closed
    // form, where the ripple is of the source's size and nothing cancels. The inductor's and
    // the capacitor's currents come the same way. A width that plays 25 periods or more
    // (not a stiff filter's pulse longer than that) is one quadratic form in the deviation,
    // the height and the phasor at its period's start, an entry's K periods the same form
    // summed by doubling; an entry of constant input whose period is not a Taylor piece is
    // one segment of K T.
    // squaresOnly: `squares` alone is wanted (the RMS): the periods taken by a form skip the
    // currents and the rounding bounds, and only `squares` is to be read.
    RippleSquares rippleSquares(const PeriodicState &st, Complex c1, bool squaresOnly = false) const;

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

    // One segment of constant input (any piecewise-constant drive's, the bridge's too), from
    // x0 to x1 = xp + Phi(t1) (x0 - xp): |v| and |i_L| at an extremum inside it that could
    // exceed `best` (else 0), and its ripple's energy: currents[] gathers the inductor's and
    // the capacitor's, the capacitor's rounding, and for u != 0 the integrals of i and i^2.
    double segmentPeak(const Vec &x0, const Vec &xp, double t1, const Vec &x1, double best) const;
    double stiffPeak(const Vec &x0, const Vec &xp, double t1, const Vec &x1) const;
    double segmentCurrentPeak(const Vec &x0, const Vec &xp, double u, double t1, const Vec &x1, double best) const;
    // The largest |r| over such a segment, ends included, where it passes `best` (else
    // `best`): z0 and z1 are 2 P e^{j w t} at its ends, so r = v - Re(z0 e^{j w tau}). The
    // extrema are the roots of r', located on sub-pieces where a bound of r''' keeps r''
    // off zero (one root at most), each found by safeguarded Newton; a sub-piece whose
    // bound of |r| from its ends' values and slopes and a bound of r'' cannot pass the best
    // so far is skipped, the others are halved. At most `budget` evaluations inside: a
    // filter that rings thousands of times within one segment has as many extrema, and
    // beyond the budget the largest found stands, and `cut` (if given) is set.
    double segmentRipplePeak(const Vec &x0, const Vec &xp, double t1, const Vec &x1, Complex z0, Complex z1,
                             double best, int budget, bool *cut = nullptr) const;
    // The evaluations a segment may take in a search over `segments` of them: about 2^19 in
    // all, from 256 to 16384 each.
    static int rippleBudget(long long segments)
    {
        return int(std::clamp((1LL << 19) / std::max(1LL, segments), 256LL, 1LL << 14));
    }
    // pulse: gather the integrals of i and i^2 (a segment the bus drives). deviation: d0
    // itself rather than x0 less the fundamental's state, and deviationEnd d at the end
    // (both where the segment is a Taylor polynomial, twice the fastest time at most).
    // squaresOnly: the return value alone; currents[] and the capacitor's bound are not kept.
    double segmentRipple(double t, double u, const Vec &x0, Complex z0, const Mat &phiT, double &error,
                         double currents[5], bool pulse, const Vec *deviation = nullptr, Vec *deviationEnd = nullptr,
                         bool squaresOnly = false) const;

private:
    // The state at the end of an entry's K periods from x at its start.
    Vec entryEnd(const Vec &x, const Drive &d) const
    {
        return x + m_holdMinusI * x + d.height * m_cache.holdGain[std::size_t(d.ticks)];
    }
    // The largest |v| (current: |i_L|) over the first half wave, by the bound that rules out
    // an entry's remaining periods.
    double holdPeak(const PeriodicState &st, bool current) const;

    double pulseSeconds(int ticks) const { return double(ticks) / m_pb.counterHz; }
    template <class Part, class Share, class Slope>
    double modePeak(const Vec &x0, const Vec &d, double t1, const Vec &x1, double g, Part part, Share share,
                    Slope slope) const;
    void prepare(int w);
    // The periodic state c of a width held for ever, (Phi_T - I) c = -g per volt of height
    // (0 where Phi_T - I is singular), and what rounding leaves of (Phi_T - I) c + g.
    Vec heldState(int ticks, Vec &residual) const;
    // The same for a stiff overdamped filter, mode by mode; pv, pi the fundamental's state
    // phasors at the segment's start, level the size d0's rounding is relative to.
    double modalRipple(double t, double u, const Vec &x0, Complex z0, Complex pv, Complex pi, double level,
                       double &error, double currents[5], bool pulse) const;

    const Filter &m_f;
    const Playback &m_pb;
    std::unique_ptr<SolverCache> m_own; // where no cache is shared
    SolverCache &m_shared;
    WidthCache &m_cache;
    Mat m_phiT;
    Mat m_periodMinusI; // Phi_T - I, exact
    Mat m_holdMinusI;   // Phi_T^K - I, exact
    Mat m_holdSum;      // sum_{m<K} Phi_T^m
    Vec m_unit;
    double m_w = 0;       // the sine's angular frequency
    Complex m_x1i, m_x1v; // the fundamental's state phasors per unit of c1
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
        walkTimed(start, height,
                  [&](long long, double, std::size_t index, const BridgeSegment &s, double t, double volts,
                      const Vec &x0, const Vec &xp, const Mat &phi,
                      const Vec &x1) { visit(index, s, t, volts, x0, xp, phi, x1); });
    }

    // The same with the PWM period k each piece lies in and its start's offset in it, seconds.
    template <typename Height, typename Visit> void walkTimed(const Vec &start, Height height, Visit visit) const
    {
        const long long H = m_drive.playback().halfPeriods();
        BridgeSegment seg[kBridgeSegmentsMaximum];
        Vec x = start;
        std::size_t index = 0;
        int n = 0;
        for (long long k = 0; k < H; ++k) {
            if (!m_drive.repeats(k))
                n = m_drive.segments(k, seg);
            double at = 0;
            for (int s = 0; s < n; ++s, ++index) {
                const StretchDrive d = height(index, seg[s]);
                const double t = m_drive.seconds(seg[s]);
                if (!(d.split < t)) {
                    const Vec xp = d.first * m_unit;
                    const Mat &phi = exponential(seg[s]);
                    const Vec x1 = xp + phi * (x - xp);
                    visit(k, at, index, seg[s], t, d.first, x, xp, phi, x1);
                    x = x1;
                    at += t;
                    continue;
                }
                const double split = std::max(0.0, d.split);
                const double pieces[2][2] = {{split, d.first}, {t - split, d.second}};
                double within = at;
                for (const auto &piece : pieces) {
                    if (!(piece[0] > 0))
                        continue;
                    const Vec xp = piece[1] * m_unit;
                    const Mat phi = m_f.phi(piece[0]);
                    const Vec x1 = xp + phi * (x - xp);
                    visit(k, within, index, seg[s], piece[0], piece[1], x, xp, phi, x1);
                    x = x1;
                    within += piece[0];
                }
                at += t;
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

    // The integral of v^2 over the first half wave (closed form only: the figures take the
    // ripple's energy) and the largest |v| at the pieces' ends, from `start`.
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
        return st;
    }

    // The largest |v| over the first half wave (the second is its negation), each piece's
    // extremum found from the modes as Solver::peak finds it.
    template <typename Height> double peak(const PeriodicState &st, Height height) const
    {
        double best = st.peakEndpoints;
        walk(st.start, height,
             [&](std::size_t, const BridgeSegment &, double t, double, const Vec &x0, const Vec &xp, const Mat &,
                 const Vec &x1) { best = std::max(best, m_pieces.segmentPeak(x0, xp, t, x1, best)); });
        return best;
    }

    // The largest |r| of the ripple r = v - v_1 over the first half wave, as Solver::ripplePeak
    // finds it: the bridge's second half wave is the first's negation, so r is antisymmetric.
    template <typename Height> double ripplePeak(const PeriodicState &st, Height height, Complex fundamental) const
    {
        const Playback &pb = m_drive.playback();
        const long long MK = 2LL * pb.entries() * pb.hold;
        const double w = kTwoPi / (2 * pb.halfSeconds());
        const Complex z = 2.0 * fundamental;
        // About three stretches a period with dead time.
        const int budget = Solver::rippleBudget(3 * pb.halfPeriods());
        double best = std::abs(st.start.v - z.real());
        walkTimed(st.start, height,
                  [&](long long k, double at, std::size_t, const BridgeSegment &, double t, double, const Vec &x0,
                      const Vec &xp, const Mat &, const Vec &x1) {
                      const Complex z0 = mul(mul(z, std::conj(turn(k % MK, MK))), std::polar(1.0, w * at));
                      const Complex z1 = mul(z0, std::polar(1.0, w * t));
                      best = m_pieces.segmentRipplePeak(x0, xp, t, x1, z0, z1, best, budget);
                  });
        return best;
    }

    // The largest |i_L| over the first half wave.
    template <typename Height> double currentPeak(const PeriodicState &st, Height height) const
    {
        double best = std::abs(st.start.i);
        walk(st.start, height,
             [&](std::size_t, const BridgeSegment &, double t, double volts, const Vec &x0, const Vec &xp, const Mat &,
                 const Vec &x1) {
                 best = std::max({best, std::abs(x1.i), m_pieces.segmentCurrentPeak(x0, xp, volts, t, x1, best)});
             });
        return best;
    }

    // The ripple's energy and the currents' as Solver::rippleSquares gives them, piece by
    // piece of constant drive. The bus carries the current only while the switched leg is
    // at the bus (a diode's or a switch's drive above half of `busHeight`, V n, in size;
    // a floating leg carries none): pulseCharge is the integral of i with the drive's sign over those pieces, the
    // charge the bus delivers, and pulseSquares that of i^2.
    template <typename Height>
    RippleSquares rippleSquares(const PeriodicState &st, Height height, Complex c1, double busHeight) const
    {
        RippleSquares out;
        double totals[3] = {0, 0, 0};
        const Playback &pb = m_drive.playback();
        const long long MK = 2LL * pb.entries() * pb.hold;
        const double w = kTwoPi / (2 * pb.halfSeconds());
        walkTimed(st.start, height,
                  [&](long long k, double at, std::size_t, const BridgeSegment &seg, double t, double volts,
                      const Vec &x0, const Vec &, const Mat &phi, const Vec &) {
                      const Complex z0 = mul(mul(c1, std::conj(turn(k % MK, MK))), std::polar(1.0, w * at));
                      double currents[5] = {0, 0, 0, 0, 0};
                      out.squares += m_pieces.segmentRipple(t, volts, x0, z0, phi, out.error, currents, volts != 0);
                      for (int c = 0; c < 3; ++c)
                          totals[c] += currents[c];
                      const bool latched = volts == seg.positive || volts == seg.negative;
                      if (latched && std::abs(volts) > 0.5 * std::abs(busHeight)) {
                          out.pulseCharge += (volts > 0 ? 1 : -1) * currents[3];
                          out.pulseSquares += currents[4];
                      }
                  });
        out.inductorSquares = totals[0];
        out.capacitorSquares = totals[1];
        out.capacitorError = totals[2];
        return out;
    }

    Vec unit() const { return m_unit; }
    const Filter &filter() const { return m_f; }
    const BridgeDrive &drive() const { return m_drive; }
    // Phi over the whole stretch.
    const Mat &exponential(const BridgeSegment &s) const;

private:
    const Filter &m_f;
    const BridgeDrive &m_drive;
    Solver m_pieces; // each piece's ripple and extrema, the same mathematics as the pulses'
    Vec m_unit;
    Mat m_closing; // (I + Phi_h)^{-1}
    // Phi per stretch length, by (ticks + P) * 5 + dead + 2.
    mutable std::vector<Mat> m_phi;
    mutable std::vector<char> m_ready;
    mutable std::map<std::pair<int, int>, Mat> m_otherPhi; // the rest, by (ticks, dead)
};

} // namespace vantrel::stage
