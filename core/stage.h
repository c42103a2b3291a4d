#pragma once
// The PWM stage through its filter, exact in periodic steady state: its figures, its
// spectrum and its waveform.
//
// Source (core/stagesource.h): in each PWM period a pulse of +V n (first half of the sine
// period) or -V n (second half) from the period's start for (entry - ATRHL) / f_counter
// seconds, clamped to 0..T, and 0 for the rest of the period: the ST7's edge-aligned PWM
// (high from the overflow until the counter equals DCRHL). Entry j of the table
// (j = 0 .. N - 2) drives `hold` consecutive PWM periods; the second half wave plays the
// same entries negated.
// Filter (core/stagefilter.h): series inductance L with its resistance R_L, shunt
// capacitance C, load R across C. State x = (i_L, v_C); the input is piecewise constant, so
// every segment is solved with the closed-form matrix exponential of the 2 x 2 system, and
// the periodic state is solved for directly (core/periodicsolver.h; the source is half-wave
// antisymmetric, so x(T_sine / 2) = -x(0)): no start-up transient, cost linear in the
// table's entries (an entry's K periods are taken whole). The harmonics are the source's
// Fourier coefficients times the filter's transfer function.
//
// Everything here is a pure function of its arguments: callable from any thread.

#include "core/dutysearch.h"
#include "core/result.h"
#include "core/sampletable.h"
#include "core/stageparameters.h"
#include "core/state.h"

#include <complex>
#include <memory>
#include <vector>

namespace vantrel {

// One line of the output's spectrum: harmonic `order` of the sine (frequency order * f_sine)
// with its peak volts. carrier 0: the baseband (below f_pwm / 2); carrier m >= 1: a sideband
// of m f_pwm, `offset` harmonics of f_sine away from it (order = m * 2(N - 1) * K + offset).
struct SpectrumLine {
    int order = 0;
    double frequency = 0; // Hz
    double peakVolts = 0;
    int carrier = 0;
    int offset = 0;
};

// Which lines of the spectrum to compute (only odd orders exist: the source is half-wave
// antisymmetric). Every line costs N - 1 complex terms. When every odd line up to
// highestHz fits maxLines they are all computed; otherwise the baseband up to
// maxLines / 4 lines, and the rest shared out as blocks of sidebands around each carrier
// multiple below highestHz (nearest lines first). maxLines 0: no spectrum.
// largest n > 0: of those lines only the n largest carrier sidebands (carrier >= 1, peak
// above 0; of equal ones the lower order), in increasing order, with the very bits the
// whole planned blocks give them. They are found computing lines outward from each carrier
// until every line left is bounded below the n-th largest found: by the output's ripple
// energy not yet accounted for (Parseval: the ripple's mean square is the sum of every
// line's peak^2 / 2) and, for the ideal source, by its pulses' edges (stage::EdgeBound);
// where neither closes, every planned sideband is computed. A report of its largest lines
// needs a few dozen lines, not all.
struct SpectrumRequest {
    double highestHz; // e.g. 3.5 * f_pwm
    int maxLines;
    int largest = 0;
};

// One PWM period of the steady state: the state at its start and its pulse.
struct StagePeriod {
    double current; // i_L at the period's start, A
    double voltage; // v_C = v_out at the period's start, V
    double pulseSeconds;
    int sign; // +1 first half wave, -1 second, 0 for a pulse of width 0
};

// A stretch of constant drive within a PWM period, for the bridge with dead time or drops.
struct StageSegment {
    double seconds;
    double volts; // the drive on the filter side
};

// Harmonics 1 to this are listed one by one (the even ones are 0: the output is half-wave
// antisymmetric, so it has no mean either).
inline constexpr int kStageHarmonics = 50;

struct StageResult {
    double pwmFrequency = 0;  // Hz
    double sineFrequency = 0; // Hz
    int samples = 0;          // N
    int hold = 0;             // K
    int pwmPeriods = 0;       // 2(N - 1) K per sine period

    // The waveform over one sine period from t = 0, the start of entry 0's first PWM
    // period: pwmPeriods periods, each with its start state; OutputAt evaluates within.
    std::vector<StagePeriod> periods;

    double periodSeconds = 0; // T, one PWM period

    // The bridge (dead time or a drop set, core/deadtime.h): each kept period's stretches of
    // constant drive, periods[k]'s from segments[segmentStart[k]] up to segmentStart[k + 1];
    // both empty for the ideal source, whose periods are one pulse each. bridgeRounds: the
    // solutions the diodes' pattern took to settle (0 for the ideal source).
    std::vector<StageSegment> segments;
    std::vector<int> segmentStart;
    int bridgeRounds = 0;

    double rms = 0;            // of v_out over the sine period: sqrt(V1_rms^2 + ripple^2)
                               // 0 up to rounding: the output is half-wave antisymmetric
    double fundamental = 0;    // peak volts of harmonic 1
    double fundamentalRms = 0; // fundamental / sqrt 2
    double phaseDegrees = 0;   // of harmonic 1 against sin(2 pi f_sine t): v_1 = A sin(w t + phase)
    double thdPercent = 0;     // every harmonic above the first: the ripple's energy over V1_rms
    // The ripple's energy (so THD and the RMS beyond the fundamental) is known to better than
    // a part in 1e6. False where the output lies so far below the source that doubles cannot
    // resolve it: the figures then hold their definitions (THD >= THD 2-50, RMS >= V1_rms)
    // but their digits beyond the harmonics' are not to be trusted.
    bool resolved = true;
    // The currents, RMS over the sine period (A), and the load's power (W): each the
    // fundamental's share and the ripple's energy, taken like the output's.
    double inductorCurrentRms = 0;
    double inductorCurrentPeak = 0; // max |i_L|, ripple included (with the harmonics)
    double capacitorCurrentRms = 0; // C dv/dt
    // i_C = i_L - v / R resolved to a part in 1e6: false where the capacitor carries so
    // little against the inductor (a tiny C, a fast filter) that the difference is rounding.
    bool capacitorResolved = true;
    double loadCurrentRms = 0; // v / R
    double loadPower = 0;      // mean v^2 / R
    // The source's current on the bus side: n i_L with the pulse's sign while it is on, 0
    // otherwise (the unipolar bridge, the transformer on the output side); with dead time,
    // n i_L with the drive's sign while the switched leg is at the bus, its diode's current
    // returning charge.
    double sourceCurrentMean = 0;
    double sourceCurrentRms = 0;
    double thd50Percent = 0;     // harmonics 2 to 50
    double peak = 0;             // max |v_out| over the continuous waveform
    double ripplePeakToPeak = 0; // V, output minus fundamental: max - min of v_out - v_1, the same way
    // The ripple's search followed every extremum: false where a filter rings so often within
    // one pulse or rest that the search's evaluations ran out, ripplePeakToPeak then the
    // largest found and possibly low. The bridge's search (dead time) is not marked.
    bool ripplePeakResolved = true;
    std::vector<double> harmonics; // peak volts of harmonics 1 to 50; [0] is the fundamental

    // The same filter driven by the staircase the table describes (each PWM period's
    // average, V n (entry - ATRHL) / (4096 - ATRHL), held over the whole period): the
    // distortion the table itself brings; thdPercent minus it comes from the pulses'
    // edge-aligned placement and the carrier.
    double staircaseThdPercent = 0;

    std::vector<SpectrumLine> spectrum; // as requested, in increasing order
};

// What to compute besides the figures every caller needs (RMS, fundamental, THD).
struct StageWants {
    bool harmonics; // harmonics 2 to 50, thd50Percent, peak, ripplePeakToPeak, staircaseThdPercent
    bool waveform;  // keep `periods`
    SpectrumRequest spectrum;
};

// The most PWM periods whose waveform is kept (32 bytes each): 2(N - 1) K of them make a
// sine period, so N 32767 keeps it up to K 64. The figures need no waveform, whatever K.
inline constexpr long long kWaveformPeriodsMaximum = 1LL << 22;

// What the steady states of tables of one count, played with one timing through one filter,
// share: each pulse width's exponentials and ripple forms (some 50 periods' work a width at
// K 25 and more) and the twiddles. A search over the duty register keeps one for all the
// tables it tries; given a table of another count, timing or filter, it starts afresh. The
// figures are the same, bit for bit, with or without it. One thread at a time.
class StageCache {
public:
    StageCache();
    ~StageCache();
    StageCache(const StageCache &) = delete;
    StageCache &operator=(const StageCache &) = delete;
    struct Parts;
    Parts &parts() { return *m_parts; }

private:
    std::unique_ptr<Parts> m_parts;
};

// The steady state for the table's entries 0 .. N - 2 (the last entry is not played).
// With a dead time or a drop the source is the H-bridge of core/deadtime.h, whose diode
// pattern is iterated to its fixed point (refused when it does not settle); the staircase's
// THD stays the table's own, through the ideal source.
// Refuses what StageRefusal refuses, a table of fewer than 3 entries, a hold outside
// 1..1000, and a waveform of more than kWaveformPeriodsMaximum periods. Memory: the waveform
// only; the figures step through the periods without keeping them. Cost: about 0.1
// microseconds per entry, the first period of each and a width's forms (some 50 periods'
// work a width for K 25 and more), plus N - 1 terms per harmonic and spectrum line (N =
// 32767, harmonics and waveform: a few milliseconds; K 1000, 0.1 s). Period by period: the
// waveform, the bridge and a stiff filter's pulses (a fast mode beside a slow one).
Result<StageResult> SimulateStage(const SampleTable &table, const StageTiming &timing, const StageParams &params,
                                  const StageWants &wants);
// The same, keeping what the next table of the same count and timing can use in `cache`.
Result<StageResult> SimulateStage(const SampleTable &table, const StageTiming &timing, const StageParams &params,
                                  const StageWants &wants, StageCache &cache);
// The output's RMS alone, the same bits as SimulateStage's `rms` without the harmonics (the
// other figures are not made): for a search over the duty register. Refuses what
// SimulateStage refuses.
Result<double> SimulateStageRms(const SampleTable &table, const StageTiming &timing, const StageParams &params,
                                StageCache &cache);

// v_out at `seconds` after the period's start (taken modulo the sine period), exact.
double OutputAt(const StageResult &result, const StageParams &params, double seconds);
// `count` evenly spaced values of v_out from t0 to t1 (both included when count > 1).
std::vector<double> OutputSamples(const StageResult &result, const StageParams &params, double t0, double t1,
                                  int count);
// `count` evenly spaced values of the inductor current i_L (A) from t0 to t1, the same way.
std::vector<double> InductorCurrentSamples(const StageResult &result, const StageParams &params, double t0, double t1,
                                           int count);

// FindDutyForRms, the duty register for an output RMS, is a search over the steady state:
// core/dutysearch.h, included above for the stage's callers.

// The filter's transfer function v_out / v_source at angular frequency w (rad/s).
std::complex<double> StageTransfer(const StageParams &params, double w);

} // namespace vantrel
