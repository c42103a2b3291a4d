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

} // namespace vantrel::defaults
