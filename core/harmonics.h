#pragma once
// How pure a sine the table plays.
//
// The firmware steps through entries 0 to N - 2 once per sample interval, then plays the
// same entries with the opposite sign for the second half wave, and the filter after the
// PWM stage smooths that into a staircase: M = 2(N - 1) intervals per period, interval k
// holding y_k = s_k (e_j - atr) / span with j = k mod (N - 1). The Fourier series of a
// staircase of held values is exact: the DFT of the y_k times sin(pi h / M) / (pi h / M)
// for the holding. So the figures here count everything the table itself does to the sine
// (the steps, the rounding of entries, 3.14 for pi, the rounded step, the dropped last
// entry) and nothing of the PWM carrier or of the filter.

#include "core/result.h"
#include "core/sampletable.h"
#include "core/state.h"

#include <vector>

namespace vantrel {

// Amplitudes are peak values in units of the span: an ideal sine of the span's height has
// a fundamental of 1.
struct Purity {
    double fundamental = 0; // A_1
    double thdPercent = 0;  // all harmonics above the first against A_1, in percent, RMS
};

struct HarmonicAnalysis {
    int samples = 0;            // N, the table's entries
    int intervalsPerPeriod = 0; // M = 2(N - 1)
    Purity purity;
    double dc = 0;                 // mean of the staircase
    double rmsSquared = 0;         // mean square of the staircase, every harmonic included
    std::vector<double> harmonics; // A_1, A_2, ... in order; harmonics[0] is the fundamental
};

inline constexpr int kAnalysedHarmonics = 50;

// A_1 and the exact THD of the table's staircase: the THD takes the power of all the
// harmonics, not a truncated sum, and is right to 12 significant digits. Linear in N.
// Refuses a span of 0 (nothing to divide by) and a table of fewer than 2 entries (no
// interval). When the fundamental is 0 the THD is infinite.
Result<Purity> TablePurity(const SampleTable &table, int atrValue, int dcrValue);

// The purity and the harmonics 1 to highest (at least 1).
Result<HarmonicAnalysis> AnalyseHarmonics(const SampleTable &table, int atrValue, int dcrValue,
                                          int highest = kAnalysedHarmonics);

// The staircase's first half wave, (e_j - atr) / span for j = 0 .. N - 2; the second half
// wave is its negation. Empty when the analysis would refuse the table.
std::vector<double> StaircaseHalfWave(const SampleTable &table, int atrValue, int dcrValue);

// The purity of the table "生成数据" makes from `base` with the count replaced by `count`.
Result<Purity> PurityAtCount(const TableInputs &base, int count);

// The rounded step SampleStep(X, count) gives for a whole period X and an odd count the
// count rule keeps, worked out in integers instead of through the "0.00" text: the same
// double for every such X and count.
double SweepStep(int X, int count);

struct SweepPoint {
    int samples = 0;
    Purity purity;
};

// The purity of the table "生成数据" would make for every odd count from `from` to `to`,
// with the other inputs (registers, period, symmetry) of `base`; its count is ignored.
// Refuses a bound the count rule would not keep (SampleCount::keptByCountRule), a first
// bound above the last and a span of 0. Each point is the same, to the last bit, as
// PurityAtCount gives for its count.
//
// The counts are spread over `threads` threads (0: as many as the process may run on);
// the points and every digit of them are the same for any number of threads.
Result<std::vector<SweepPoint>> SweepSampleCounts(const TableInputs &base, int from, int to, unsigned threads = 0);

// The same for the given counts, in their order: each one the count rule keeps. Refuses
// as a whole where PurityAtCount would refuse any of the counts.
Result<std::vector<SweepPoint>> SweepCounts(const TableInputs &base, const std::vector<int> &counts,
                                            unsigned threads = 0);

} // namespace vantrel
