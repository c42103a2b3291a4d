#pragma once
// The half-sine table of duty-register values.
//
// Index i of an N-sample table sits at the angle i * kHalfTurn * step / X, where the step
// is X / (N - 1) rounded to two decimals; its value is atr + round-even(span * sin(angle)).
// In symmetric mode only the first half goes through the sine and the second half mirrors
// it, so the table is exactly symmetric whatever the rounding of the step does.

#include "core/result.h"
#include "core/samplecount.h"
#include "core/state.h"

namespace vantrel {

// The angle the last index of a table reaches: the constant 3.14, not pi, so a plain
// table's second half is no exact mirror of its first.
inline constexpr double kHalfTurn = 3.14;

// The inputs of an operation are plain structs without start-up values: every field is
// given by the caller, with designated initializers, and one left out fails the build
// (-Werror=missing-field-initializers).
struct TableInputs {
    int16_t atrValue;
    int16_t dcrValue;
    SampleCount count;   // N, the value of the sample-count text, unrounded
    double periodLength; // X as typed, the value of the period text; rounded to an Integer here
    bool symmetric;
};

// X / (N - 1) rounded to two decimals (a remaining half rounds up). N must not be 1.
double SampleStep(double X, double N);
// ((i * kHalfTurn) * step) / X in double precision, in this order.
double SampleAngle(double i, double step, double X);

// Last index L and middle index H of a count.
inline int lastIndexOf(SampleCount count)
{
    return count.last();
}
inline int middleIndexOf(SampleCount count)
{
    return count.middle();
}

// A table with what it was made from: it is read with no other count, registers or period.
struct GeneratedTable {
    SampleTable entries;
    TableInputs inputs;
};

// Refuses a count that builds no table (SampleCount::buildsTable), a period that rounds to 0 or beyond
// an Integer, and registers whose values would leave the 16-bit range.
Result<SampleTable> BuildSampleTable(const TableInputs &in);

// The period length X as the table uses it: the rounded Integer, or nullopt when refused.
std::optional<double> tablePeriod(double periodLength);

} // namespace vantrel
