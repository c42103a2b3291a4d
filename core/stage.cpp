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

template <typename Source>
std::vector<SpectrumLine> spectrumOf(const Filter &f, const Playback &pb, const Source &source,
                                     const SpectrumRequest &req, double sineHz)
{
    std::vector<SpectrumLine> lines;
    if (req.maxLines <= 0 || !(req.highestHz >= sineHz))
        return lines;
    const long long MK = 2LL * pb.entries() * pb.hold;
    const double highest = std::min(req.highestHz / sineHz, 2e9);
    for (const auto &[lo, hi] : planSpectrum(highest, req.maxLines, MK)) {
        const auto coefficients = source.coefficients(lo, hi);
        for (std::size_t k = 0; k < coefficients.size(); ++k) {
            const long long h = lo + 2LL * (long long)k;
            SpectrumLine line;
            line.order = int(h);
            line.frequency = double(h) * sineHz;
            line.peakVolts = outputPeak(f, pb, h, coefficients[k]);
            line.carrier = int((h + MK / 2) / MK);
            line.offset = int(h - (long long)line.carrier * MK);
            lines.push_back(line);
        }
    }
    return lines;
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
    r.spectrum = spectrumOf(filter, pb, source, wants.spectrum, r.sineFrequency);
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
        r.inductorCurrentPeak = solver.currentPeak(st);
        staircase(r, table, timing, height, filter, cache);
    }
    if (wants.waveform) {
        r.periods.reserve(std::size_t(r.pwmPeriods));
        solver.periodStarts(st, [&](const Vec &x, const Drive &d, double sign) {
            r.periods.push_back({x.i, x.v, double(d.ticks) / pb.counterHz, d.ticks == 0 ? 0 : int(sign)});
        });
    }
    r.spectrum = spectrumOf(filter, pb, source, wants.spectrum, r.sineFrequency);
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
