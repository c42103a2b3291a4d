#pragma once
// The half-sine table of duty-register values.
//
// Index i of an N-sample table sits at the angle i * 3.14 * step / X, where the step is
// X / (N - 1) rounded to two decimals; its value is atr + round-even(span * sin(angle)).
// In symmetric mode only the first half goes through the sine and the second half mirrors
// it, so the table is exactly symmetric whatever the rounding of the step does.

#include "result.h"
#include "state.h"

namespace vantrel {

struct TableInputs {
    int16_t atrValue = 0;
    int16_t dcrValue = 4095;
    double count = 21;        // N, the value of the sample-count text, unrounded
    double periodText = 2000; // the value of the period text; rounded to an Integer here
    bool symmetric = true;
};

// X / (N - 1) rounded to two decimals (a remaining half rounds up). N must not be 1.
double SampleStep(double X, double N);
// ((i * 3.14) * step) / X in double precision, in this order.
double SampleAngle(double i, double step, double X);

// Last index L = round-even(N - 1) and middle index H = round-even((N - 1) / 2), saturated
// to the int range for counts far outside the table.
int lastIndexOf(double count);
int middleIndexOf(double count);

// Refuses a count below 1, equal to 1 or above 32767, a period that rounds to 0 or beyond
// an Integer, and registers whose values would leave the 16-bit range.
Result<SampleTable> BuildSampleTable(const TableInputs &in);

// The period length X as the table uses it: the rounded Integer, or nullopt when refused.
std::optional<double> tablePeriod(double periodText);

} // namespace vantrel
