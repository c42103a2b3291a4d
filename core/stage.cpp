#include "core/stage.h"

#include "core/deadtime.h"
#include "core/periodicsolver.h"
#include "core/stagefilter.h"
#include "core/stagesource.h"
#include "core/timer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

namespace vantrel {

using namespace stage;

namespace {

// The output's peak amplitude at order h from the source's coefficient.
double outputPeak(const Filter &f, const Playback &pb, long long h, Complex c)
{
    const double w = kTwoPi * double(h) / (2 * pb.halfSeconds());
    return 2 * std::abs(mul(f.transfer(w), c));
}

struct CoreFigures {
    double rms = 0;
    double fundamental = 0;
    Complex fundamentalPhasor;
    double rippleSquare = 0; // mean square of v - v_1 over the sine period, V^2
    double rippleError = 0;  // its rounding bound
    double thdPercent = 0;
    double inductorRms = 0;  // A
    double capacitorRms = 0; // A
    bool capacitorResolved = true;
    double pulseSquares = 0; // of i_L^2, A^2 s
    double pulseCharge = 0;  // of i_L, A s
};

// RMS and THD from the fundamental and the ripple's energy taken directly: RMS^2 =
// V1_rms^2 + ripple^2, THD = ripple / V1_rms, never a difference of two near-equal squares.
void setFromRipple(CoreFigures &out);

CoreFigures figuresOf(const Filter &f, const Playback &pb, const RippleSquares &ripple, Complex c1)
{
    CoreFigures out;
    const double w1 = kTwoPi / (2 * pb.halfSeconds());
    out.fundamentalPhasor = mul(f.transfer(w1), c1);
    out.fundamental = 2 * std::abs(out.fundamentalPhasor);
    out.rippleSquare = std::max(0.0, ripple.squares) / pb.halfSeconds();
    out.rippleError = ripple.error / pb.halfSeconds();
    // The currents' fundamentals from the output's: i_C = C dv/dt, i_L = i_C + v / R.
    const Complex capacitor = mul(out.fundamentalPhasor, Complex(0, w1 * f.capacitance()));
    const Complex inductor = capacitor + out.fundamentalPhasor / f.load();
    out.inductorRms = std::sqrt(2 * std::norm(inductor) + std::max(0.0, ripple.inductorSquares) / pb.halfSeconds());
    out.capacitorRms = std::sqrt(2 * std::norm(capacitor) + std::max(0.0, ripple.capacitorSquares) / pb.halfSeconds());
    out.capacitorResolved = ripple.capacitorError <= 1e-6 * ripple.capacitorSquares;
    out.pulseSquares = ripple.pulseSquares;
    out.pulseCharge = ripple.pulseCharge;
    setFromRipple(out);
    return out;
}

void setFromRipple(CoreFigures &out)
{
    const double v1rms = out.fundamental / std::numbers::sqrt2;
    out.rms = std::sqrt(v1rms * v1rms + out.rippleSquare);
    if (v1rms == 0)
        out.thdPercent = std::numeric_limits<double>::infinity();
    else
        out.thdPercent = 100 * std::sqrt(out.rippleSquare) / v1rms;
}

// Resolved: the ripple's energy is known to better than a part in 1e6 (THD to 5e-7).
bool resolved(const CoreFigures &c)
{
    return std::isfinite(c.rippleSquare) && c.rippleError <= 1e-6 * c.rippleSquare;
}

SpectrumLine lineOf(const Filter &f, const Playback &pb, long long h, Complex c, double sineHz)
{
    const long long MK = 2LL * pb.entries() * pb.hold;
    SpectrumLine line;
    line.order = int(h);
    line.frequency = double(h) * sineHz;
    line.peakVolts = outputPeak(f, pb, h, c);
    line.carrier = int((h + MK / 2) / MK);
    line.offset = int(h - (long long)line.carrier * MK);
    return line;
}

// The sidebands (carrier >= 1) above 0 from the largest down, of equal ones the lower order
// first.
std::vector<SpectrumLine> bySize(std::vector<SpectrumLine> lines)
{
    std::erase_if(lines, [](const SpectrumLine &l) { return !(l.carrier > 0 && l.peakVolts > 0); });
    std::sort(lines.begin(), lines.end(), [](const auto &x, const auto &y) { return x.order < y.order; });
    std::stable_sort(lines.begin(), lines.end(),
                     [](const auto &x, const auto &y) { return x.peakVolts > y.peakVolts; });
    return lines;
}

// The first n of them, in increasing order.
std::vector<SpectrumLine> firstInOrder(std::vector<SpectrumLine> lines, int n)
{
    if (lines.size() > std::size_t(n))
        lines.resize(std::size_t(n));
    std::sort(lines.begin(), lines.end(), [](const auto &x, const auto &y) { return x.order < y.order; });
    return lines;
}

// What the search for the largest sidebands knows besides the source: the ripple's energy
// (CoreFigures, after setFigures), the harmonics already computed (c: orders 1, 3, ...), the
// most the drive's magnitude reaches (V), which scales the lines' rounding, and whether the
// source is the ideal one, whose pulses `pb` holds.
struct KnownEnergy {
    const CoreFigures &core;
    const std::vector<Complex> &harmonics;
    double volts;
    bool pulses;
};

// One carrier's planned sidebands, odd orders lo..hi, and the part computed, left..right;
// bound[(h - lo) / 2]: what EdgeBound allows line h's peak (infinite for the bridge),
// rounding[...]: eps(h) below.
struct CarrierRun {
    long long lo, hi;
    long long centre;
    long long origin; // the first order of the planned block it lies in
    long long left = 1, right = 0;
    std::vector<double> bound;
    std::vector<double> rounding;
};

// The largest carrier sidebands among the planned blocks (SpectrumRequest). A line's
// computed peak is within eps(h) = 1e-9 2 V |H(j w_h)| of its true value (its Fourier sum
// rounds to about 1e-12 of 2 V, the most any line of a drive within +-V reaches), so the
// lines computed account for at least sum (p - eps)^2 / 2 of the ripple's energy, and the
// rest, R, holds every line not computed: each is at most sqrt(2 R), and for the ideal
// source at most its EdgeBound. The search stops once every line left, by the smaller of
// the two and its rounding, stays below the n-th largest less its own.
template <typename Source>
std::vector<SpectrumLine> largestSidebands(const Filter &f, const Playback &pb, const Source &source,
                                           const std::vector<std::pair<long long, long long>> &blocks, int largest,
                                           const KnownEnergy &known, double sineHz)
{
    const long long M = 2LL * pb.entries();
    const long long MK = M * pb.hold;
    const auto carrierOf = [MK](long long h) { return (h + MK / 2) / MK; };
    const double Ts = 2 * pb.halfSeconds();
    const auto eps = [&](long long h) {
        return 1e-9 * 2 * known.volts * std::abs(f.transfer(kTwoPi * double(h) / Ts));
    };
    std::vector<CarrierRun> runs;
    for (const auto &[lo, hi] : blocks) {
        for (long long m = std::max<long long>(1, carrierOf(lo)); m <= carrierOf(hi); ++m) {
            long long a = std::max(lo, m * MK - MK / 2);
            long long b = std::min(hi, m * MK + MK / 2 - 1);
            if (a % 2 == 0)
                ++a;
            if (b % 2 == 0)
                --b;
            if (a > b)
                continue;
            CarrierRun run{a, b, std::clamp(m * MK, a, b), lo, 1, 0, {}, {}};
            const EdgeBound edges(pb, b);
            for (long long h = a; h <= b; h += 2) {
                const double H = std::abs(f.transfer(kTwoPi * double(h) / Ts));
                // peak = 2 |H| |c_h|
                run.bound.push_back(known.pulses ? (1 + 1e-9) * 2 * H * edges(h)
                                                 : std::numeric_limits<double>::infinity());
                run.rounding.push_back(1e-9 * 2 * known.volts * H);
            }
            runs.push_back(std::move(run));
        }
    }
    std::vector<SpectrumLine> computed;
    // Each line to the last bit as the whole block would give it.
    const auto compute = [&](const CarrierRun &run, long long a, long long b) {
        const auto coefficients = source.coefficients(a, b, run.origin);
        for (std::size_t k = 0; k < coefficients.size(); ++k)
            computed.push_back(lineOf(f, pb, a + 2LL * (long long)k, coefficients[k], sineHz));
    };
    // Sixteen lines about each carrier first: the clusters of edge-aligned PWM are a few
    // lines wide.
    constexpr long long kFirst = 8;
    for (CarrierRun &run : runs) {
        long long a = run.centre - 2 * kFirst + 1;
        if (a % 2 == 0)
            ++a;
        long long b = a + 2 * (2 * kFirst - 1);
        a = std::max(a, run.lo);
        b = std::min(b, run.hi);
        compute(run, a, b);
        run.left = a;
        run.right = b;
    }
    const bool usable = resolved(known.core) && std::isfinite(known.core.rippleError);
    for (;;) {
        // The largest any line not computed can be, and where.
        double accounted = 0;
        const auto account = [&](long long h, double peak) {
            const double low = std::max(0.0, peak - eps(h));
            accounted += low * low / 2;
        };
        for (const SpectrumLine &l : computed)
            account(l.order, l.peakVolts);
        for (std::size_t k = 1; k < known.harmonics.size(); ++k) {
            const long long h = 1 + 2LL * (long long)k;
            if (carrierOf(h) == 0)
                account(h, outputPeak(f, pb, h, known.harmonics[k]));
        }
        const double rest = std::max(0.0, known.core.rippleSquare * (1 + 4e-12) + known.core.rippleError - accounted);
        const double energyBound = usable ? std::sqrt(2 * rest) : std::numeric_limits<double>::infinity();
        CarrierRun *worst = nullptr;
        long long worstOrder = 0;
        double worstBound = -1;
        for (CarrierRun &run : runs)
            for (long long h = run.lo; h <= run.hi; h += 2) {
                if (h == run.left)
                    h = run.right + 2;
                if (h > run.hi)
                    break;
                const std::size_t at = std::size_t((h - run.lo) / 2);
                const double b = std::min(run.bound[at], energyBound) + run.rounding[at];
                if (b > worstBound) {
                    worstBound = b;
                    worst = &run;
                    worstOrder = h;
                }
            }
        if (!worst)
            break; // every planned sideband is computed: the largest are exact as they are
        const std::vector<SpectrumLine> top = bySize(computed);
        if (top.size() >= std::size_t(largest)) {
            const SpectrumLine &last = top[std::size_t(largest) - 1];
            if (worstBound < last.peakVolts - eps(last.order))
                break;
        }
        // Compute towards that line, at least as many more as the side has.
        const long long grow = 2 * std::max(kFirst, (worst->right - worst->left) / 4 + 1);
        if (worstOrder < worst->left) {
            const long long a = std::max(worst->lo, std::min(worstOrder, worst->left - grow));
            compute(*worst, a, worst->left - 2);
            worst->left = a;
        } else {
            const long long b = std::min(worst->hi, std::max(worstOrder, worst->right + grow));
            compute(*worst, worst->right + 2, b);
            worst->right = b;
        }
    }
    return firstInOrder(bySize(computed), largest);
}

template <typename Source>
std::vector<SpectrumLine> spectrumOf(const Filter &f, const Playback &pb, const Source &source,
                                     const SpectrumRequest &req, const KnownEnergy &known, double sineHz)
{
    std::vector<SpectrumLine> lines;
    if (req.maxLines <= 0 || !(req.highestHz >= sineHz))
        return lines;
    const long long MK = 2LL * pb.entries() * pb.hold;
    const double highest = std::min(req.highestHz / sineHz, 2e9);
    const auto blocks = planSpectrum(highest, req.maxLines, MK);
    long long planned = 0;
    for (const auto &[lo, hi] : blocks)
        planned += (hi - lo) / 2 + 1;
    // A few dozen lines cost less than the search's first sixteen a carrier.
    constexpr long long kSearched = 64;
    if (req.largest > 0 && planned > kSearched)
        return largestSidebands(f, pb, source, blocks, req.largest, known, sineHz);
    for (const auto &[lo, hi] : blocks) {
        const auto coefficients = source.coefficients(lo, hi);
        for (std::size_t k = 0; k < coefficients.size(); ++k)
            lines.push_back(lineOf(f, pb, lo + 2LL * (long long)k, coefficients[k], sineHz));
    }
    return req.largest > 0 ? firstInOrder(bySize(std::move(lines)), req.largest) : lines;
}

// The sine period `seconds` (wrapped into the sine's own period) falls in, and the time
// into it.
std::pair<std::size_t, double> periodAt(const StageResult &result, double seconds)
{
    const double T = result.periodSeconds;
    const double Ts = T * double(result.periods.size());
    double t = std::fmod(seconds, Ts);
    if (t < 0)
        t += Ts;
    std::size_t k = std::size_t(std::floor(t / T));
    if (k >= result.periods.size())
        k = result.periods.size() - 1;
    return {k, t - double(k) * T};
}

// The state `local` into period k carried from x through that period's stretches exactly.
Vec stretchesState(const StageResult &result, const Filter &filter, std::size_t k, Vec x, double local)
{
    double at = 0;
    const int last = result.segmentStart[k + 1] - 1;
    for (int s = result.segmentStart[k]; s <= last; ++s) {
        const StageSegment &seg = result.segments[std::size_t(s)];
        const Vec xp = filter.particular(seg.volts);
        if (local <= at + seg.seconds || s == last)
            return xp + filter.phi(std::max(0.0, local - at)) * (x - xp);
        x = xp + filter.phi(seg.seconds) * (x - xp);
        at += seg.seconds;
    }
    return x;
}

double outputAt(const StageResult &result, const Filter &filter, const Vec &unit, double seconds)
{
    const auto [k, local] = periodAt(result, seconds);
    const StagePeriod &p = result.periods[k];
    const Vec x0{p.current, p.voltage};
    if (!result.segments.empty())
        return stretchesState(result, filter, k, x0, local).v;
    const Vec xp = double(p.sign) * unit;
    if (local <= p.pulseSeconds)
        return (x0 + filter.phiMinusI(local) * (x0 - xp)).v;
    const Vec end = x0 + filter.phiMinusI(p.pulseSeconds) * (x0 - xp);
    return (end + filter.phiMinusI(local - p.pulseSeconds) * end).v;
}

// Every figure but the peaks, the staircase's THD and the waveform, from the fundamental
// and the ripple's energy (core) and the source's odd coefficients c (harmonics 1, 3, ...):
// the same for the ideal source and the bridge.
void setFigures(StageResult &r, CoreFigures &core, const std::vector<Complex> &c, const Filter &filter,
                const Playback &pb, const StageParams &params, const StageWants &wants)
{
    // The fundamental, its phase and the harmonics are exact products of the Fourier sums
    // and the transfer function whatever the filter; the ripple's energy can fall below
    // what doubles resolve (an output far below the source's level).
    r.resolved = resolved(core);
    r.capacitorResolved = core.capacitorResolved;

    if (wants.harmonics) {
        r.harmonics.assign(kStageHarmonics, 0.0);
        double rest = 0;
        for (std::size_t k = 0; k < c.size(); ++k) {
            const long long h = 1 + 2LL * (long long)k;
            r.harmonics[std::size_t(h - 1)] = outputPeak(filter, pb, h, c[k]);
            if (h > 1)
                rest += r.harmonics[std::size_t(h - 1)] * r.harmonics[std::size_t(h - 1)];
        }
        r.harmonics[0] = core.fundamental;
        r.thd50Percent =
            core.fundamental == 0 ? std::numeric_limits<double>::infinity() : 100 * std::sqrt(rest) / core.fundamental;
        // Harmonics 3 to 49 are part of the ripple: a ripple below their energy is rounding
        // (within its bound), or unresolved; either way the harmonics' share is the floor.
        const double rest50 = rest / 2;
        if (core.rippleSquare < rest50) {
            if (rest50 - core.rippleSquare > core.rippleError)
                r.resolved = false;
            core.rippleSquare = rest50;
            setFromRipple(core);
        }
    }
    r.rms = core.rms;
    r.fundamental = core.fundamental;
    r.fundamentalRms = core.fundamental / std::numbers::sqrt2;
    // v_1 = 2 |c| cos(w t + arg c) = 2 |c| sin(w t + arg c + 90 degrees).
    double phase = core.fundamental == 0 ? 0 : std::arg(core.fundamentalPhasor) * 180 / std::numbers::pi + 90;
    if (phase > 180)
        phase -= 360;
    r.phaseDegrees = phase;
    r.thdPercent = core.thdPercent;
    r.inductorCurrentRms = core.inductorRms;
    r.capacitorCurrentRms = core.capacitorRms;
    r.loadCurrentRms = core.rms / params.load;
    r.loadPower = core.rms * core.rms / params.load;
    // The bus carries n i_L with the pulse's sign while a pulse is on: the second half wave's
    // pulses and currents are the first's negated, so the half wave gives both figures.
    // Its mean from the energy's balance, V_bus I_mean = V_rms^2 / R + R_L I_L^2 (L and C
    // store nothing over a period): the integral of i over the pulses is a small difference
    // where the current is mostly reactive.
    r.sourceCurrentMean = (r.loadPower + params.winding * core.inductorRms * core.inductorRms) / params.busVolts;
    r.sourceCurrentRms = params.turns * std::sqrt(std::max(0.0, core.pulseSquares) / pb.halfSeconds());
    if (wants.harmonics)
        r.thdPercent = std::max(r.thdPercent, r.thd50Percent);
}

} // namespace

struct StageCache::Parts {
    SolverCache pulses;
    SolverCache stairs;
    // twiddlesFor's, which depend on the number of entries alone.
    std::vector<Complex> twiddle;
    int twiddleEntries = -1;
    const std::vector<Complex> &twiddlesOf(const Playback &pb)
    {
        if (pb.entries() != twiddleEntries) {
            twiddle = twiddlesFor(pb);
            twiddleEntries = pb.entries();
        }
        return twiddle;
    }
};

StageCache::StageCache() : m_parts(std::make_unique<Parts>()) { }
StageCache::~StageCache() = default;

namespace {

// The staircase's THD (and its resolution) into r.
void staircase(StageResult &r, const SampleTable &table, const StageTiming &timing, double height, const Filter &filter,
               StageCache::Parts *cache)
{
    const Playback stairs = playbackOf(table, timing, height, true);
    Solver stairSolver(filter, stairs, cache ? &cache->stairs : nullptr);
    std::vector<Complex> own;
    if (!cache)
        own = twiddlesFor(stairs);
    const std::vector<Complex> &twiddle = cache ? cache->twiddlesOf(stairs) : own;
    const SourceSpectrum stairSource(stairs, twiddle);
    const PeriodicState stairState = stairSolver.solve(false);
    const Complex c1 = stairSource.coefficients(1, 1)[0];
    const CoreFigures stairFigures = figuresOf(filter, stairs, stairSolver.rippleSquares(stairState, c1), c1);
    r.staircaseThdPercent = stairFigures.thdPercent;
    r.resolved = r.resolved && resolved(stairFigures);
}

bool bridged(const StageParams &p)
{
    return p.deadTime != 0 || p.diodeDrop != 0 || p.switchDrop != 0;
}

// The bridge's steady state (core/deadtime.h) into r, whose timing and staircase THD the
// caller fills.
std::optional<Failure> simulateBridge(const Filter &filter, const Playback &pb, const StageParams &params,
                                      const StageWants &wants, StageResult &r)
{
    const BridgeDrive drive(pb, params);
    const SegmentSolver solver(filter, drive);
    auto solved = SolveBridge(solver, drive);
    if (!solved)
        return solved.failure();
    const BridgeSolution &sol = *solved;
    const BridgeSpectrum::Height height = [&sol](std::size_t index, const BridgeSegment &s) {
        return sol.height(index, s);
    };
    const BridgeSpectrum source(drive, height);
    const std::vector<Complex> c = source.coefficients(1, wants.harmonics ? kStageHarmonics - 1 : 1);
    CoreFigures core =
        figuresOf(filter, pb, solver.rippleSquares(sol.state, height, c[0], params.busVolts * params.turns), c[0]);
    r.bridgeRounds = sol.rounds;
    setFigures(r, core, c, filter, pb, params, wants);
    if (wants.harmonics) {
        r.peak = solver.peak(sol.state, height);
        r.ripplePeakToPeak = 2 * solver.ripplePeak(sol.state, height, core.fundamentalPhasor);
        r.inductorCurrentPeak = solver.currentPeak(sol.state, height);
    }
    // The charge the bus delivers over the half wave, both half waves alike: no energy
    // balance here, the drops' and the diodes' losses come from the bus too.
    r.sourceCurrentMean = params.turns * core.pulseCharge / pb.halfSeconds();
    if (wants.waveform) {
        // The first half wave as solved; the second is its negation, stretch by stretch.
        const long long H = pb.halfPeriods();
        std::vector<StagePeriod> half;
        std::vector<StageSegment> segments;
        std::vector<int> starts;
        half.reserve(std::size_t(H));
        BridgeSegment seg[kBridgeSegmentsMaximum];
        std::size_t next = 0;
        long long k = 0;
        int inPeriod = 0;
        solver.walk(sol.state.start, height,
                    [&](std::size_t index, const BridgeSegment &, double seconds, double volts, const Vec &x0,
                        const Vec &, const Mat &, const Vec &) {
                        if (index == next) {
                            inPeriod = drive.segments(k, seg);
                            const int w = pb.drives[std::size_t(k / pb.hold)].ticks;
                            half.push_back({x0.i, x0.v, double(w) / pb.counterHz, w == 0 ? 0 : 1});
                            starts.push_back(int(segments.size()));
                            next += std::size_t(inPeriod);
                            ++k;
                        }
                        segments.push_back({seconds, volts});
                    });
        const int perHalf = int(segments.size());
        r.periods = half;
        for (const StagePeriod &p : half)
            r.periods.push_back({-p.current, -p.voltage, p.pulseSeconds, -p.sign});
        r.segmentStart = starts;
        for (const int start : starts)
            r.segmentStart.push_back(start + perHalf);
        r.segmentStart.push_back(2 * perHalf);
        r.segments = segments;
        for (const StageSegment &s : segments)
            r.segments.push_back({s.seconds, -s.volts});
    }
    const double volts = std::abs(params.turns)
        * (std::abs(params.busVolts) + 2 * std::abs(params.diodeDrop) + 2 * std::abs(params.switchDrop));
    r.spectrum = spectrumOf(filter, pb, source, wants.spectrum, {core, c, volts, false}, r.sineFrequency);
    return std::nullopt;
}

// SimulateStage, with `cache` or without (null); rms: *rms the output's RMS alone, r
// unfilled.
Result<StageResult> simulate(const SampleTable &table, const StageTiming &timing, const StageParams &params,
                             const StageWants &wants, StageCache::Parts *cache, double *rms)
{
    if (const auto fault = StageRefusal(params, timing))
        return Failure{Fault::ValueOutOfRange, QString::fromLatin1(fault->parameter) + u' ' + fault->detail};
    if (table.size() < 3)
        return Failure{Fault::CountOutOfRange, QStringLiteral("the table must have at least 3 entries")};
    const long long periods = 2LL * (long long)(table.size() - 1) * timing.hold;
    if (wants.waveform && periods > kWaveformPeriodsMaximum)
        return Failure{Fault::CountOutOfRange,
                       QStringLiteral("the waveform of %1 PWM periods is not kept (at most %2); the figures are "
                                      "computed without it")
                           .arg(periods)
                           .arg(kWaveformPeriodsMaximum)};

    const Filter filter(params);
    const double height = params.busVolts * params.turns;
    const Playback pb = playbackOf(table, timing, height, false);
    if (bridged(params)) {
        StageResult r;
        r.samples = int(table.size());
        r.hold = timing.hold;
        r.pwmPeriods = int(2 * pb.halfPeriods());
        r.pwmFrequency = timer::pwmFrequency(timing.counterHz, timing.atrValue);
        r.sineFrequency = 1.0 / (2 * pb.halfSeconds());
        r.periodSeconds = pb.period;
        if (const auto failure = simulateBridge(filter, pb, params, wants, r))
            return *failure;
        if (wants.harmonics)
            staircase(r, table, timing, height, filter, cache);
        if (rms)
            *rms = r.rms;
        return r;
    }
    Solver solver(filter, pb, cache ? &cache->pulses : nullptr);
    const PeriodicState st = solver.solve(false);
    std::vector<Complex> own;
    if (!cache)
        own = twiddlesFor(pb);
    const std::vector<Complex> &twiddle = cache ? cache->twiddlesOf(pb) : own;
    const SourceSpectrum source(pb, twiddle);
    const std::vector<Complex> c = source.coefficients(1, wants.harmonics ? kStageHarmonics - 1 : 1);
    CoreFigures core = figuresOf(filter, pb, solver.rippleSquares(st, c[0], rms != nullptr), c[0]);
    if (rms) {
        // setFigures takes the RMS as it is without the harmonics.
        *rms = core.rms;
        return StageResult{};
    }

    StageResult r;
    r.samples = int(table.size());
    r.hold = timing.hold;
    r.pwmPeriods = int(2 * pb.halfPeriods());
    r.pwmFrequency = timer::pwmFrequency(timing.counterHz, timing.atrValue);
    r.sineFrequency = 1.0 / (2 * pb.halfSeconds());
    r.periodSeconds = pb.period;
    setFigures(r, core, c, filter, pb, params, wants);
    if (wants.harmonics) {
        r.peak = std::max(solver.peak(st), 0.0);
        bool cut = false;
        r.ripplePeakToPeak = 2 * solver.ripplePeak(st, core.fundamentalPhasor, &cut);
        r.ripplePeakResolved = !cut;
        r.inductorCurrentPeak = solver.currentPeak(st);
        staircase(r, table, timing, height, filter, cache);
    }
    if (wants.waveform) {
        r.periods.reserve(std::size_t(r.pwmPeriods));
        solver.periodStarts(st, [&](const Vec &x, const Drive &d, double sign) {
            r.periods.push_back({x.i, x.v, double(d.ticks) / pb.counterHz, d.ticks == 0 ? 0 : int(sign)});
        });
    }
    r.spectrum = spectrumOf(filter, pb, source, wants.spectrum, {core, c, std::abs(height), true}, r.sineFrequency);
    return r;
}

} // namespace

Result<StageResult> SimulateStage(const SampleTable &table, const StageTiming &timing, const StageParams &params,
                                  const StageWants &wants)
{
    return simulate(table, timing, params, wants, nullptr, nullptr);
}

Result<StageResult> SimulateStage(const SampleTable &table, const StageTiming &timing, const StageParams &params,
                                  const StageWants &wants, StageCache &cache)
{
    return simulate(table, timing, params, wants, &cache.parts(), nullptr);
}

Result<double> SimulateStageRms(const SampleTable &table, const StageTiming &timing, const StageParams &params,
                                StageCache &cache)
{
    double rms = 0;
    const auto r =
        simulate(table, timing, params, StageWants{.harmonics = false, .waveform = false, .spectrum = {0, 0}},
                 &cache.parts(), &rms);
    if (!r)
        return r.failure();
    return rms;
}

double OutputAt(const StageResult &result, const StageParams &params, double seconds)
{
    if (result.periods.empty() || !(result.periodSeconds > 0))
        return 0;
    const Filter filter(params);
    return outputAt(result, filter, filter.particular(params.busVolts * params.turns), seconds);
}

std::vector<double> OutputSamples(const StageResult &result, const StageParams &params, double t0, double t1, int count)
{
    std::vector<double> out;
    if (count <= 0)
        return out;
    out.reserve(std::size_t(count));
    if (result.periods.empty() || !(result.periodSeconds > 0)) {
        out.assign(std::size_t(count), 0.0);
        return out;
    }
    const Filter filter(params);
    const Vec unit = filter.particular(params.busVolts * params.turns);
    for (int k = 0; k < count; ++k) {
        const double t = count == 1 ? t0 : t0 + (t1 - t0) * double(k) / double(count - 1);
        out.push_back(outputAt(result, filter, unit, t));
    }
    return out;
}

namespace {

// The state (i_L, v_C) at `seconds` into the sine period: the period's start state carried
// through its pulse, or its stretches, exactly (as outputAt carries v_out).
Vec stateAt(const StageResult &result, const Filter &filter, const Vec &unit, double seconds)
{
    const auto [k, local] = periodAt(result, seconds);
    const StagePeriod &p = result.periods[k];
    Vec x{p.current, p.voltage};
    if (!result.segments.empty())
        return stretchesState(result, filter, k, x, local);
    const Vec xp = double(p.sign) * unit;
    if (local <= p.pulseSeconds)
        return xp + filter.phi(local) * (x - xp);
    const Vec end = xp + filter.phi(p.pulseSeconds) * (x - xp);
    return filter.phi(local - p.pulseSeconds) * end;
}

} // namespace

std::vector<double> InductorCurrentSamples(const StageResult &result, const StageParams &params, double t0, double t1,
                                           int count)
{
    std::vector<double> out;
    if (count <= 0)
        return out;
    if (result.periods.empty() || !(result.periodSeconds > 0)) {
        out.assign(std::size_t(count), 0.0);
        return out;
    }
    out.reserve(std::size_t(count));
    const Filter filter(params);
    const Vec unit = filter.particular(params.busVolts * params.turns);
    for (int k = 0; k < count; ++k) {
        const double t = count == 1 ? t0 : t0 + (t1 - t0) * double(k) / double(count - 1);
        out.push_back(stateAt(result, filter, unit, t).i);
    }
    return out;
}

std::complex<double> StageTransfer(const StageParams &params, double w)
{
    return Filter(params).transfer(w);
}

} // namespace vantrel
