#pragma once
// A table corrected for the stage it plays through: integer entries whose pulse train,
// through the filter and the load, carries a cleaner sine than the samples of a sine do.
//
// The ST7's pulse starts at the period's start (edge-aligned), so a width that samples a sine
// at the period's start puts the pulse's centre late by half its width, more near the peak
// than near the zero: a third harmonic of about (8/5) m f_sine / f_pwm. The correction starts
// from natural sampling (the pulse ends on the sine: d = m T sin(w (t_j + d)), solved per
// entry) and then shapes the rounding to the counter's tick by an integer search: single and
// paired +-1 tick moves, each accepted when it lowers the output's harmonics 3..49 (the sum
// of their squares, that is THD 2-50) while the fundamental's amplitude stays within
// kCorrectionHold of the uncorrected table's. The harmonics are the pulse train's Fourier
// series times the filter's transfer function (StageTransfer); one move changes each by a
// closed-form term, so it costs O(harmonics).
//
// The result is not symmetric over its half wave; it is played as every table is: entries
// 0 .. N - 2, then the same negated. A pure function of its arguments: deterministic, callable
// from any thread.

#include "core/result.h"
#include "core/stageparameters.h"
#include "core/state.h"

namespace vantrel {

// The fundamental's amplitude may differ from the uncorrected table's by at most this
// fraction; the search keeps a margin within it.
inline constexpr double kCorrectionHold = 1e-4;

struct CorrectionInputs {
    // The uncorrected table (plain or symmetric, N entries): its fundamental through the
    // stage is held, its last entry (never played) is kept.
    SampleTable table;
    int dcrValue;       // DCRHL: the peak the natural sampling starts from
    StageTiming timing; // ATRHL, the counter clock, K
    // The filter and load the correction is made for, and the source: the ideal one (a
    // pulse of +-V n for (entry - ATRHL) ticks from the period's start), or with a dead time
    // or a drop the H-bridge of core/deadtime.h. Through the bridge the fundamental held is
    // the uncorrected table's through the same bridge. The bridge's steady state for the
    // uncorrected table gives the sign pattern of the load's current; its error against
    // the ideal pulses is then a fixed source term added to the table's sums (a +-1 tick
    // move keeps its closed-form change), and the natural sampling starts with each
    // period's lost or gained volt-seconds given back. The corrected table is played
    // through the bridge again, its pattern and error taken from it and the search goes on
    // (its forced pairs once the pattern holds), until the pattern holds (its change moves
    // the harmonics by less than a tenth of what is left of them) or, within a bounded
    // number of rounds, no longer yields a cleaner table: a stretch where the current is
    // near zero can latch one way for one table and the other way for the next. The best
    // table played is taken; its figures are its own steady state through the bridge.
    StageParams params;
};

struct CorrectionResult {
    SampleTable entries; // N entries within ATRHL .. 4095
    // The start of the search: natural sampling, rounded, its fundamental matched (through
    // the bridge, with the uncorrected pattern's dead-time error given back).
    SampleTable natural;
    int sweeps = 0;       // sweeps of the search over the table
    long long moves = 0;  // accepted moves
    int movedEntries = 0; // entries that differ from the uncorrected table
    int largestMove = 0;  // the largest |corrected - uncorrected|, ticks
    // Through the bridge: the times the sign pattern was taken again from the corrected
    // table (0 for the ideal source).
    int patternRounds = 0;
    // Whether the last pattern was the one the table was corrected against; false when a
    // stretch near the current's zero kept latching either way and the best table played
    // was taken (its figures are its own steady state all the same).
    bool patternSettled = true;
};

// The corrected table. Refuses what StageRefusal refuses, a table of fewer than 3 entries, a
// DCRHL not above ATRHL, entries outside ATRHL .. 4095, a bridge whose pattern SolveBridge
// refuses, and a pattern that keeps changing with no table played cleaner than the
// uncorrected one. Cost: O(N) per sweep for the
// single moves and O(N W) for the paired ones (W neighbours), a few tens of sweeps.
Result<CorrectionResult> CorrectTable(const CorrectionInputs &in);

// What one CorrectTable of `entries` played entries costs, in the unit of the design's work
// limit (core/design.h: a PWM period simulated), so that a search that corrects its
// candidates is bounded as one that only simulates them. Its forced pairs cost the same at
// every count, its sweeps are bounded by their number over the entries; through the bridge
// (`bridge`) each round plays the table once more, `playback` the work of one such play.
// Measured on one core against the design's simulations (RelWithDebInfo): a correction of
// 161 to 401 entries takes about 160 ms, the simulations of the work limit's 3e8 periods
// 3.7 to 11 s, so that a period counts about 12 ns at most.
double CorrectionWork(int entries, bool bridge, double playback);

} // namespace vantrel
