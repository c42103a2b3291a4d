#pragma once
// The start-up values and the limits of the inputs, one home each: the window starts from
// them, vantrel-gen takes them as its defaults and its help texts name them.

namespace vantrel::defaults {

// The PWM registers: frequency register ATRHL and peak duty register DCRHL.
inline constexpr int kFrequencyRegister = 0;
inline constexpr int kDutyRegister = 4095;
// The registers' top, 0xFFF, and the highest frequency register: two below the top, so
// that the duty range above it keeps at least two steps.
inline constexpr int kRegisterTop = 4095;
inline constexpr int kFrequencyCeiling = 4093;

// The half sine's sample count N (the count rule keeps it odd, see SampleCount).
inline constexpr int kSamples = 21;
// The counts the count rule leaves in the box: odd whole numbers from kSmallestKeptCount to
// kLargestCount. The largest table's indices, and the doubled repeat count of the validity
// test, stay within a 16-bit Integer.
inline constexpr int kSmallestKeptCount = 3;
inline constexpr int kLargestCount = 32767;

// The memory start address of the listing and the source (decimal 64000 is FA00).
inline constexpr int kStartAddress = 64000;
// The target's address space: a listing or source beyond it is warned about.
inline constexpr long long kAddressSpaceTop = 0xFFFF;

// The PWM counter frequency in Hz.
inline constexpr double kCounterHz = 8000000;

// The preview's x-axis period length and its range (HScroll1).
inline constexpr int kPeriodLength = 2000;
inline constexpr int kPeriodMinimum = 800;
inline constexpr int kPeriodMaximum = 9000;

// The preview's amplitude and its range (VScroll1).
inline constexpr int kAmplitude = 2000;
inline constexpr int kAmplitudeMinimum = 1000;
inline constexpr int kAmplitudeMaximum = 3000;

// Values on one row of the assembler source and of the C header.
inline constexpr int kValuesPerRow = 10;

// The playback: PWM periods per table entry (1 is the overflow interrupt stepping once a
// period) and its range.
inline constexpr int kHold = 1;
inline constexpr int kHoldMinimum = 1;
inline constexpr int kHoldMaximum = 1000;

// The PWM stage and its filter (SI units): an inverter's output filter, 2 mH and 10 uF with
// its corner near 1.13 kHz (Q 0.71 into 10 ohm), between the sine and a 16 kHz carrier.
inline constexpr double kBusVolts = 12;
inline constexpr double kTurns = 1;
inline constexpr double kInductance = 2e-3;
inline constexpr double kCapacitance = 10e-6;
inline constexpr double kLoad = 10;
inline constexpr double kWinding = 0;
// What the stage accepts: within these every steady state is well defined and its figures
// finite; beyond them a value is a typing slip (2e3 for 2e-3), not a circuit.
inline constexpr double kStageVoltsMinimum = 1e-6;
inline constexpr double kStageVoltsMaximum = 1e6;
inline constexpr double kTurnsMinimum = 1e-6;
inline constexpr double kTurnsMaximum = 1e6;
inline constexpr double kInductanceMinimum = 1e-12;
inline constexpr double kInductanceMaximum = 1e3;
inline constexpr double kCapacitanceMinimum = 1e-15;
inline constexpr double kCapacitanceMaximum = 1e3;
inline constexpr double kResistanceMinimum = 1e-6;
inline constexpr double kResistanceMaximum = 1e9;
// The bridge: a dead time of 0 or from a picosecond; StageRefusal keeps it to a quarter of
// the PWM period, and each drop below the bus voltage.
inline constexpr double kDeadTimeMinimum = 1e-12;
inline constexpr double kDeadTimeMaximum = 1e-3;
inline constexpr double kDropMinimum = 1e-9;
inline constexpr double kDropMaximum = 1e6;

// The frequency design: target tolerance, rows shown.
inline constexpr double kTolerancePpm = 100;
inline constexpr int kDesignRows = 10;
// vantrel-gen's band starts above the hearing range: a PWM below it whines in the coils.
inline constexpr double kDesignPwmMinimum = 20000;
// The firmware's budget: the update handler's CPU cycles, and the share of the CPU it may
// take at most (the CPU runs at the counter's clock unless told otherwise).
inline constexpr int kIsrCycles = 100;
inline constexpr double kMaxCpuSharePercent = 50;

} // namespace vantrel::defaults
