#pragma once
// The figures the window shows for one set of inputs, one "name: value" line each, ending LF
// as a report does (vantrel-gen -o saves it with CR LF):
//   pwm frequency: Text10's text, f_counter / (4096 - ATRHL), "0.00" (the timer's arithmetic)
//   sine frequency: f_pwm / (K 2 (N - 1)), "0.00"    sample interval: Text5's text
//   duty: Label2's caption               validity: the validity percentage, "0.00"
//   warning: each plausibility warning, in order, as the window words it
//   verdict: "passed"; "warned" when a played entry lies below the frequency register (the
//            check's last warning names it); or the check's refusal
// The figures follow the registers as the window's do, and the wave kind is taken as
// "半波", which the check needs before it can pass.

#include "core/result.h"
#include "core/sampletable.h"
#include "core/state.h"

#include <QByteArray>
#include <QString>

namespace vantrel {

struct InfoInputs {
    TableInputs table;
    double counterHz; // the counter frequency, Text9 in the window
    int hold;         // K, PWM periods each entry is played for
};

// Refuses what the table, its validity percentage and the register arithmetic refuse
// (dcrValue below atrValue among them: no duty edit leaves the registers so) and a hold
// outside 1..1000.
Result<QString> BuildInfoSheet(const SampleTable &table, const InfoInputs &in);

// The same figures for scripts, unrounded (12 significant digits, as --analysis --json gives
// its figures), on one line ending LF: {"atr", "dcr", "samples", "hold", "counter_frequency",
// "pwm_frequency", "sine_frequency", "sample_interval", "duty_percent", "validity_percent",
// "warnings": [...], "verdict"}. The warnings and the verdict are the sheet's lines.
// Refuses what BuildInfoSheet refuses.
Result<QByteArray> BuildInfoJson(const SampleTable &table, const InfoInputs &in);

} // namespace vantrel
