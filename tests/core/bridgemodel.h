#pragma once
// A time-stepping model of the unipolar H-bridge with dead time and body diodes, written
// for the tests from the circuit's definition and sharing nothing with the stage's solver.
//
// The bridge: legs A and B across a bus of V volts; the transformer (turns n, output side
// over bus side) puts n (v_A - v_B) on the filter: series L with its resistance R_L into C,
// the load R across C. The current i is i_L on the filter side, positive when it leaves leg
// A for the filter and comes back into leg B (so n i leaves leg A on the bus side).
//
// The commands: in the first half wave leg A follows the table (high from each PWM period's
// start for the pulse, (entry - ATRHL) ticks clamped to the period, low for the rest) and leg
// B is held low; in the second half wave the legs swap, which gives -V n. Every turn-on of a
// switch comes t_d after its command: after a command changes, both switches of that leg are
// off for t_d, and a command that lasts t_d or less turns its switch on not at all. A
// command that stays the same across a period's end (a pulse of the whole period, or none)
// is no edge.
//
// A leg's voltage, sOut = +1 when the current leaves the leg, -1 when it enters it:
//   high switch on:  V - V_s sOut        low switch on:  -V_s sOut
//   both off:        -V_d when sOut = +1 (the low-side diode carries the current out),
//                    V + V_d when sOut = -1 (the high-side diode carries it back to the bus).
// So in the first half wave's dead time a current i > 0 puts leg A at -V_d and i < 0 at
// V + V_d. The switches conduct both ways; V_s and V_d are constant drops against the
// current.
//
// With the current at zero the loop has two candidate drives, e+ (as if i > 0) and e- (as if
// i < 0), and e- >= e+. If e+ > v_C the current starts positive, if e- < v_C negative;
// otherwise it stays at zero: the off leg floats at whatever voltage keeps di/dt = 0 (its
// side of the transformer follows v_C), the capacitor discharges into the load alone, and
// the current restarts when v_C leaves [e+, e-] or an edge changes the drives. That is the
// discontinuous conduction of an inductor-input filter: a body diode's current that falls
// to zero stops there. With V_s = V_d = 0 and both legs switched, e+ = e- and the current
// passes through zero without stopping.
//
// The integration: between edges the drive is constant and the 2 x 2 system is solved in
// closed form (its matrix exponential); the period is stepped in steps of one counter tick
// (or a fraction of one), cut at every edge, at every zero crossing of the current while the
// drive depends on its sign (found by bisection on the closed form to 2^-60 of the step) and
// where a stopped current restarts. From rest, sine periods are run until two consecutive
// ones agree to 1e-10 of the largest |i_L| and |v_C| at every edge; one more period is then
// measured: every integral by 3-point Gauss-Legendre on every step (the solution within a
// step is a sum of exponentials far slower than a tick, so that is exact to rounding), the
// peaks by locating the extremum within each step.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <optional>
#include <vector>

namespace bridgemodel {

struct Bridge {
    double busVolts;    // V
    double turns;       // n
    double inductance;  // L, H
    double capacitance; // C, F
    double load;        // R, ohm
    double winding;     // R_L, ohm
    double deadTime;    // t_d, s
    double diodeDrop;   // V_d, V
    double switchDrop;  // V_s, V
};

struct Playback {
    std::vector<int> entries; // the table's entries 0 .. N - 2, the ones that are played
    int atr;                  // ATRHL: a PWM period is 4096 - ATRHL ticks
    double counterHz;
    int hold;             // K, PWM periods per entry
    int substeps = 1;     // steps per counter tick
    int maxPeriods = 400; // sine periods run before giving up on the steady state
};

struct Sample {
    double t; // s from the sine period's start
    double current;
    double voltage;
};

struct Figures {
    bool settled = false;
    int periodsRun = 0;
    double sineSeconds = 0;
    double pwmSeconds = 0;
    double fundamental = 0;                           // peak volts of harmonic 1
    double phaseDegrees = 0;                          // v_1 = A sin(w t + phase)
    std::vector<double> harmonics;                    // peak volts, [h - 1] for h = 1 .. 50
    std::vector<std::complex<double>> phasors;        // a_h + j b_h: v_h = a_h cos(h w t) + b_h sin(h w t)
    std::vector<std::complex<double>> currentPhasors; // the same for i_L
    double rms = 0;
    double thd50Percent = 0;
    double peak = 0; // max |v_out|
    double inductorPeak = 0;
    double inductorRms = 0;
    double capacitorRms = 0;
    double loadRms = 0;
    double loadPower = 0;
    double sourceMean = 0; // the bus current, A, positive when the bus delivers
    double sourceRms = 0;
    std::vector<Sample> samples;  // every step's end over the measured period, and t = 0
    std::vector<Sample> atPeriod; // the state at each PWM period's start
    int stops = 0;                // stretches of the measured period with the current stopped at zero
    int ties = 0;                 // steps where a zero crossing could not be placed (should be none)
};

inline constexpr int kHarmonics = 50;

namespace detail {

enum class Device { High, Low, Off };

struct Segment {
    double from; // ticks from the sine period's start
    double to;
    Device a;
    Device b;
};

// A 2 x 2 matrix, row major.
struct M2 {
    double m00, m01, m10, m11;
};

// e^{A tau} from Cayley-Hamilton: e^{m tau} (c I + s (A - m I)), m = tr A / 2,
// q^2 = m^2 - det A, c = cosh(q tau), s = sinh(q tau) / q (their circular forms when q^2 < 0,
// their series when q tau is small).
inline M2 expm(const M2 &A, double tau)
{
    const double m = (A.m00 + A.m11) / 2;
    const double det = A.m00 * A.m11 - A.m01 * A.m10;
    const double q2 = m * m - det;
    const double z = q2 * tau * tau;
    double c;
    double s;
    if (std::abs(z) < 1e-6) {
        c = 1 + z / 2 + z * z / 24 + z * z * z / 720;
        s = tau * (1 + z / 6 + z * z / 120 + z * z * z / 5040);
    } else if (q2 > 0) {
        const double q = std::sqrt(q2);
        c = std::cosh(q * tau);
        s = std::sinh(q * tau) / q;
    } else {
        const double w = std::sqrt(-q2);
        c = std::cos(w * tau);
        s = std::sin(w * tau) / w;
    }
    const double g = std::exp(m * tau);
    return {g * (c + s * (A.m00 - m)), g * s * A.m01, g * s * A.m10, g * (c + s * (A.m11 - m))};
}

struct State {
    double i;
    double v;
};

// How the loop runs over a stretch: conducting with drive e (the state tends to its
// fixed point), or stopped at i = 0.
struct Mode {
    bool stopped;
    double e;
    int sign; // the current's sign the drive belongs to: +1, -1, or 0 when it does not matter
};

class Model {
public:
    Model(const Bridge &bridge, const Playback &play) : b_(bridge), p_(play)
    {
        tick_ = 1 / p_.counterHz;
        periodTicks_ = 4096 - p_.atr;
        pwmPeriods_ = int(p_.entries.size()) * p_.hold * 2;
        sineTicks_ = double(pwmPeriods_) * periodTicks_;
        run_ = {-b_.winding / b_.inductance, -1 / b_.inductance, 1 / b_.capacitance, -1 / (b_.load * b_.capacitance)};
        stop_ = {0, 0, 0, -1 / (b_.load * b_.capacitance)};
        h_ = 1.0 / p_.substeps; // ticks
        buildSegments();
        const double hs = h_ * tick_;
        runFull_ = expm(run_, hs);
        stopFull_ = expm(stop_, hs);
        for (int g = 0; g < 3; ++g) {
            runNode_[g] = expm(run_, hs * (1 + kNodes[g]) / 2);
            stopNode_[g] = expm(stop_, hs * (1 + kNodes[g]) / 2);
        }
    }

    Figures solve()
    {
        Figures f;
        f.sineSeconds = sineTicks_ * tick_;
        f.pwmSeconds = periodTicks_ * tick_;
        State x{0, 0};
        std::vector<State> previous;
        for (int period = 1; period <= p_.maxPeriods; ++period) {
            std::vector<State> edges;
            x = runPeriod(x, &edges, nullptr);
            f.periodsRun = period;
            if (!previous.empty() && agree(previous, edges)) {
                f.settled = true;
                break;
            }
            previous = std::move(edges);
        }
        if (!f.settled)
            return f;
        runPeriod(x, nullptr, &f);
        ++f.periodsRun;
        return f;
    }

private:
    static constexpr double kNodes[3] = {-0.7745966692414834, 0, 0.7745966692414834};
    static constexpr double kWeights[3] = {5.0 / 9, 8.0 / 9, 5.0 / 9};

    // A leg's command over the sine period, then its devices: maximal runs of one command,
    // taken cyclically, each starting with t_d of both off.
    void buildSegments()
    {
        const double P = periodTicks_;
        const int perHalf = pwmPeriods_ / 2;
        const auto highInPeriod = [&](int leg, int k) -> double { // ticks high from the start
            const int half = k < perHalf ? 0 : 1;
            if (half != leg)
                return 0;
            const int entry = p_.entries[std::size_t((k % perHalf) / p_.hold)];
            return std::clamp(double(entry - p_.atr), 0.0, P);
        };
        std::vector<std::vector<std::pair<double, Device>>> legs(2); // (from, device), cyclic
        const double td = b_.deadTime / tick_;
        for (int leg = 0; leg < 2; ++leg) {
            // The command's runs: (start, command), merged.
            std::vector<std::pair<double, bool>> runs;
            const auto push = [&runs](double at, bool high) {
                if (runs.empty() || runs.back().second != high)
                    runs.push_back({at, high});
            };
            for (int k = 0; k < pwmPeriods_; ++k) {
                const double w = highInPeriod(leg, k);
                if (w > 0)
                    push(k * P, true);
                if (w < P)
                    push(k * P + w, false);
            }
            std::vector<std::pair<double, Device>> devices;
            if (runs.size() > 1 && runs.front().second == runs.back().second)
                runs.erase(runs.begin()); // the last run goes on across the period's end
            if (runs.size() == 1) {
                devices.push_back({0, runs[0].second ? Device::High : Device::Low});
            } else {
                for (std::size_t r = 0; r < runs.size(); ++r) {
                    const double from = runs[r].first;
                    double to = runs[(r + 1) % runs.size()].first;
                    if (to <= from)
                        to += sineTicks_;
                    if (td > 0)
                        devices.push_back({from, Device::Off});
                    if (from + td < to)
                        devices.push_back({from + td, runs[r].second ? Device::High : Device::Low});
                }
            }
            // Into [0, sineTicks_), sorted; the device at 0 is the one whose stretch covers it.
            for (auto &d : devices)
                d.first = std::fmod(d.first, sineTicks_);
            std::stable_sort(devices.begin(), devices.end(),
                             [](const auto &l, const auto &r) { return l.first < r.first; });
            if (devices.front().first > 0)
                devices.insert(devices.begin(), {0.0, devices.back().second});
            legs[std::size_t(leg)] = devices;
        }
        std::vector<double> cuts;
        for (const auto &leg : legs)
            for (const auto &d : leg)
                cuts.push_back(d.first);
        for (int k = 0; k <= pwmPeriods_; ++k)
            cuts.push_back(double(k) * P); // the PWM periods' starts are where states are kept
        std::sort(cuts.begin(), cuts.end());
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
        while (!cuts.empty() && cuts.back() >= sineTicks_)
            cuts.pop_back();
        const auto deviceAt = [](const std::vector<std::pair<double, Device>> &leg, double t) {
            Device d = leg.front().second;
            for (const auto &e : leg)
                if (e.first <= t)
                    d = e.second;
                else
                    break;
            return d;
        };
        for (std::size_t c = 0; c < cuts.size(); ++c) {
            const double to = c + 1 < cuts.size() ? cuts[c + 1] : sineTicks_;
            segments_.push_back({cuts[c], to, deviceAt(legs[0], cuts[c]), deviceAt(legs[1], cuts[c])});
        }
    }

    double legVolts(Device d, int sOut) const
    {
        switch (d) {
        case Device::High:
            return b_.busVolts - b_.switchDrop * sOut;
        case Device::Low:
            return -b_.switchDrop * sOut;
        case Device::Off:
            return sOut > 0 ? -b_.diodeDrop : b_.busVolts + b_.diodeDrop;
        }
        return 0;
    }

    // The filter-side drive for a current of sign s: leg A carries it out, leg B in.
    double drive(const Segment &seg, int s) const { return b_.turns * (legVolts(seg.a, s) - legVolts(seg.b, -s)); }

    // Whether leg `d` connects the bus's positive rail for a current leaving it with sign sOut.
    static bool onHighRail(Device d, int sOut) { return d == Device::High || (d == Device::Off && sOut < 0); }

    Mode modeAt(const Segment &seg, const State &x) const
    {
        const double ep = drive(seg, +1);
        const double em = drive(seg, -1);
        const bool free = ep == em; // the current's sign changes nothing
        if (x.i > 0)
            return {false, ep, free ? 0 : +1};
        if (x.i < 0)
            return {false, em, free ? 0 : -1};
        if (ep > x.v || (ep == x.v && x.v > 0))
            return {false, ep, free ? 0 : +1};
        if (em < x.v || (em == x.v && x.v < 0))
            return {false, em, free ? 0 : -1};
        return {true, 0, 0};
    }

    State fixedPoint(const Mode &mode) const
    {
        if (mode.stopped)
            return {0, 0};
        const double i = mode.e / (b_.winding + b_.load);
        return {i, i * b_.load};
    }

    static State apply(const M2 &E, const State &x0, const State &fix)
    {
        const double di = x0.i - fix.i;
        const double dv = x0.v - fix.v;
        return {fix.i + E.m00 * di + E.m01 * dv, fix.v + E.m10 * di + E.m11 * dv};
    }

    State advance(const Mode &mode, const State &x0, double ticks) const
    {
        const M2 E =
            ticks == h_ ? (mode.stopped ? stopFull_ : runFull_) : expm(mode.stopped ? stop_ : run_, ticks * tick_);
        State x = apply(E, x0, fixedPoint(mode));
        if (mode.stopped)
            x.i = 0;
        return x;
    }

    // How much of a step of `ticks` the mode holds for: up to a zero crossing of a current
    // whose drive depends on its sign, or to where a stopped current restarts (v_C there).
    struct Hold {
        double ticks;
        bool cut;
        double voltage; // a stopped current's restart: v_C at the bound it reaches
    };
    Hold holds(const Segment &seg, const Mode &mode, const State &x0, double ticks) const
    {
        if (mode.stopped) {
            // v_C = v0 e^{-t / RC}: it leaves [e+, e-] through e+ falling or e- rising.
            const double ep = drive(seg, +1);
            const double em = drive(seg, -1);
            double bound = 0;
            if (x0.v > 0 && ep > 0 && ep < x0.v)
                bound = ep;
            else if (x0.v < 0 && em < 0 && em > x0.v)
                bound = em;
            else
                return {ticks, false, 0};
            const double t = b_.load * b_.capacitance * std::log(x0.v / bound) / tick_;
            if (t >= ticks)
                return {ticks, false, 0};
            return {std::max(t, 0.0), true, bound};
        }
        if (mode.sign == 0)
            return {ticks, false, 0};
        const auto wrong = [&](double t) { return mode.sign * advance(mode, x0, t).i <= 0; };
        const bool midWrong = wrong(ticks / 2);
        if (!midWrong && !wrong(ticks))
            return {ticks, false, 0};
        double lo = midWrong ? 0 : ticks / 2;
        double hi = midWrong ? ticks / 2 : ticks;
        for (int k = 0; k < 60; ++k) {
            const double mid = (lo + hi) / 2;
            (wrong(mid) ? hi : lo) = mid;
        }
        return {hi, true, 0};
    }

    bool agree(const std::vector<State> &a, const std::vector<State> &b) const
    {
        if (a.size() != b.size())
            return false;
        double iMax = 0;
        double vMax = 0;
        double di = 0;
        double dv = 0;
        for (std::size_t k = 0; k < a.size(); ++k) {
            iMax = std::max(iMax, std::abs(b[k].i));
            vMax = std::max(vMax, std::abs(b[k].v));
            di = std::max(di, std::abs(a[k].i - b[k].i));
            dv = std::max(dv, std::abs(a[k].v - b[k].v));
        }
        return di <= 1e-10 * iMax && dv <= 1e-10 * vMax;
    }

    // One sine period from x; the state at every segment's start into `edges`, the figures
    // into `f`.
    State runPeriod(State x, std::vector<State> *edges, Figures *f)
    {
        Integrals acc;
        if (f) {
            f->samples.push_back({0, x.i, x.v});
            f->peak = std::abs(x.v);
            f->inductorPeak = std::abs(x.i);
        }
        bool wasStopped = false;
        for (const Segment &seg : segments_) {
            if (edges)
                edges->push_back(x);
            if (f && std::fmod(seg.from, periodTicks_) == 0)
                f->atPeriod.push_back({seg.from * tick_, x.i, x.v});
            const long long steps = std::max(1LL, (long long)std::ceil((seg.to - seg.from) / h_ - 1e-9));
            for (long long s = 0; s < steps; ++s) {
                const double a = seg.from + double(s) * h_;
                const double end = s + 1 == steps ? seg.to : seg.from + double(s + 1) * h_;
                double t = a;
                int cuts = 0;
                while (t < end) {
                    const Mode mode = modeAt(seg, x);
                    Hold hold = holds(seg, mode, x, end - t);
                    if (hold.cut && ++cuts > 64) {
                        // A tie that keeps cutting without progress: go on in this mode.
                        hold = {end - t, false, 0};
                        if (f)
                            ++f->ties;
                    }
                    if (hold.ticks > 0) {
                        if (f) {
                            measure(seg, mode, x, t, hold.ticks, acc, *f);
                            f->stops += mode.stopped && !wasStopped ? 1 : 0;
                        }
                        wasStopped = mode.stopped;
                        x = advance(mode, x, hold.ticks);
                    }
                    if (hold.cut && mode.stopped)
                        x.v = hold.voltage; // the bound itself, so the restart is decided as one
                    else if (hold.cut)
                        x.i = 0; // the crossing
                    t = hold.cut ? t + hold.ticks : end;
                }
                if (f)
                    f->samples.push_back({end * tick_, x.i, x.v});
            }
        }
        if (f)
            finish(acc, *f);
        return x;
    }

    struct Integrals {
        double vv = 0;  // of v^2
        double ii = 0;  // of i_L^2
        double cc = 0;  // of i_C^2
        double bus = 0; // of the bus current
        double bb = 0;  // of its square
        std::vector<std::complex<double>> fv = std::vector<std::complex<double>>(kHarmonics + 1);
        std::vector<std::complex<double>> fi = std::vector<std::complex<double>>(kHarmonics + 1);
    };

    // The integrals over one stretch of `ticks` from `t` in one mode, and the peaks within.
    void measure(const Segment &seg, const Mode &mode, const State &x0, double t, double ticks, Integrals &acc,
                 Figures &f) const
    {
        const double seconds = ticks * tick_;
        const State fix = fixedPoint(mode);
        const double R = b_.load;
        int sign = mode.stopped ? 0 : (mode.sign != 0 ? mode.sign : (x0.i >= 0 ? 1 : -1));
        // The bus current: n i on leg A's high rail, -n i on leg B's.
        double rails = 0;
        if (!mode.stopped) {
            const int s = sign;
            rails = (onHighRail(seg.a, s) ? 1.0 : 0.0) - (onHighRail(seg.b, -s) ? 1.0 : 0.0);
        }
        const double w1 = 2 * std::numbers::pi / (sineTicks_ * tick_);
        for (int g = 0; g < 3; ++g) {
            const double frac = (1 + kNodes[g]) / 2;
            const M2 E = ticks == h_ ? (mode.stopped ? stopNode_[g] : runNode_[g])
                                     : expm(mode.stopped ? stop_ : run_, seconds * frac);
            State x = apply(E, x0, fix);
            if (mode.stopped)
                x.i = 0;
            const double wgt = kWeights[g] * seconds / 2;
            const double ic = x.i - x.v / R;
            acc.vv += wgt * x.v * x.v;
            acc.ii += wgt * x.i * x.i;
            acc.cc += wgt * ic * ic;
            const double ib = b_.turns * x.i * rails;
            acc.bus += wgt * ib;
            acc.bb += wgt * ib * ib;
            const double tn = (t + ticks * frac) * tick_;
            const std::complex<double> step = std::polar(1.0, w1 * tn);
            std::complex<double> z = step;
            for (int h = 1; h <= kHarmonics; ++h) {
                acc.fv[std::size_t(h)] += wgt * x.v * z;
                acc.fi[std::size_t(h)] += wgt * x.i * z;
                z *= step;
            }
        }
        // The peaks: at the stretch's end, and where dv/dt or di/dt changes sign within it.
        const State x1 = advance(mode, x0, ticks);
        f.peak = std::max(f.peak, std::abs(x1.v));
        f.inductorPeak = std::max(f.inductorPeak, std::abs(x1.i));
        const auto dv = [&](const State &x) { return x.i - x.v / R; };
        const auto di = [&](const State &x) { return mode.stopped ? 0.0 : mode.e - b_.winding * x.i - x.v; };
        const auto extremum = [&](auto slope, auto value, double &peak) {
            if (slope(x0) * slope(x1) >= 0)
                return;
            double lo = 0;
            double hi = ticks;
            for (int k = 0; k < 60; ++k) {
                const double mid = (lo + hi) / 2;
                (slope(advance(mode, x0, mid)) * slope(x0) > 0 ? lo : hi) = mid;
            }
            peak = std::max(peak, std::abs(value(advance(mode, x0, (lo + hi) / 2))));
        };
        extremum(
            dv, [](const State &x) { return x.v; }, f.peak);
        extremum(
            di, [](const State &x) { return x.i; }, f.inductorPeak);
    }

    void finish(const Integrals &acc, Figures &f) const
    {
        const double Ts = sineTicks_ * tick_;
        f.rms = std::sqrt(acc.vv / Ts);
        f.inductorRms = std::sqrt(acc.ii / Ts);
        f.capacitorRms = std::sqrt(acc.cc / Ts);
        f.loadRms = f.rms / b_.load;
        f.loadPower = acc.vv / Ts / b_.load;
        f.sourceMean = acc.bus / Ts;
        f.sourceRms = std::sqrt(acc.bb / Ts);
        double rest = 0;
        for (int h = 1; h <= kHarmonics; ++h) {
            // (2 / Ts) integral of v e^{j h w t} = a_h + j b_h.
            const std::complex<double> c = 2.0 * acc.fv[std::size_t(h)] / Ts;
            const std::complex<double> ci = 2.0 * acc.fi[std::size_t(h)] / Ts;
            f.phasors.push_back(c);
            f.currentPhasors.push_back(ci);
            f.harmonics.push_back(std::abs(c));
            if (h > 1)
                rest += std::norm(c);
        }
        f.fundamental = f.harmonics[0];
        // v_1 = a cos + b sin = A sin(w t + phase): A sin(phase) = a, A cos(phase) = b.
        f.phaseDegrees = std::atan2(f.phasors[0].real(), f.phasors[0].imag()) * 180 / std::numbers::pi;
        f.thd50Percent = 100 * std::sqrt(rest) / f.fundamental;
    }

    Bridge b_;
    Playback p_;
    double tick_ = 0;
    double periodTicks_ = 0;
    int pwmPeriods_ = 0;
    double sineTicks_ = 0;
    double h_ = 1;
    M2 run_{};
    M2 stop_{};
    M2 runFull_{};
    M2 stopFull_{};
    M2 runNode_[3]{};
    M2 stopNode_[3]{};
    std::vector<Segment> segments_;
};

} // namespace detail

// The steady state of the bridge playing `play`; settled is false when maxPeriods sine periods
// did not reach it.
inline Figures simulate(const Bridge &bridge, const Playback &play)
{
    return detail::Model(bridge, play).solve();
}

} // namespace bridgemodel
