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
    // The filter and load the correction is made for. The source is the ideal bridge: a
    // pulse of +-V n for (entry - ATRHL) ticks from the period's start. Dead time, once the
    // stage's parameters carry it, enters here too: with the sign pattern of the nominal
    // load's current fixed, its error is a known pulse train whose Fourier sums are added to
    // the table's, and a +-1 tick move keeps its closed-form change; the pattern is then
    // taken again from the corrected table until it holds.
    StageParams params;
};

struct CorrectionResult {
    SampleTable entries; // N entries within ATRHL .. 4095
    // The start of the search: natural sampling, rounded, its fundamental matched.
    SampleTable natural;
    int sweeps = 0;       // sweeps of the search over the table
    long long moves = 0;  // accepted moves
    int movedEntries = 0; // entries that differ from the uncorrected table
    int largestMove = 0;  // the largest |corrected - uncorrected|, ticks
};

// The corrected table. Refuses what StageRefusal refuses, a table of fewer than 3 entries, a
// DCRHL not above ATRHL and entries outside ATRHL .. 4095. Cost: O(N) per sweep for the
// single moves and O(N W) for the paired ones (W neighbours), a few tens of sweeps.
Result<CorrectionResult> CorrectTable(const CorrectionInputs &in);

} // namespace vantrel
