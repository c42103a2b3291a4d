#pragma once
// The C header: the memory image of the assembler source as a C array, for firmware built
// with a C compiler. Byte rows give an unsigned char array of the DB values and a #define
// of the byte base the firmware adds back; word rows an unsigned short array of the DW
// values and a base of 0. NAME_ATRHL is the frequency register the table was made for and
// NAME_STEPS the entries one half wave plays, N - 1: the playback steps through entries 0 to
// N - 2 and then the same with the opposite sign, so an interrupt that wraps at LENGTH plays
// one step too many.
//
// The header also carries the timing the table is played with, for a firmware to check its
// clock set-up against at compile time: NAME_PERIOD_TICKS (4096 - ATRHL), NAME_SPAN (DCRHL -
// ATRHL), NAME_HOLD (K), NAME_COUNTER_HZ, the PWM and sine frequencies as exact fractions
// reduced to lowest terms (NAME_PWM_HZ_NUM / NAME_PWM_HZ_DEN = f_counter / (4096 - ATRHL),
// NAME_SINE_HZ_NUM / NAME_SINE_HZ_DEN = f_pwm / (K 2 STEPS)) and NAME_MADE_FOR(atr, dcr,
// steps), 1 only for the registers and steps the table was made for. The array is declared
// extern and defined only where NAME_DEFINE is defined before the header is included, so
// that a firmware of many files holds it in flash once. Lines end with CR LF like every
// other text of the program.

#include "core/defaults.h"
#include "output/asmsource.h"
#include "core/result.h"
#include "core/state.h"

#include <QString>
#include <QStringView>

namespace vantrel {

struct CHeaderInputs {
    AsmInputs source; // the source whose memory image it holds
    int atrValue;     // the frequency register the table was made for: NAME_ATRHL
    // The duty register the table was made for: NAME_SPAN is dcrValue - atrValue. A caller
    // gives it with the other registers; the start-up value stands only for a caller that
    // has not yet been taught to.
    int dcrValue = defaults::kDutyRegister;
    QString name;   // the array; the macros take its upper case
    QString madeBy; // the command that makes the header again, with every option that shaped it
    // The playback: PWM periods each entry is played for (NAME_HOLD) and the counter's
    // frequency in Hz (NAME_COUNTER_HZ); the defaults are the start-up values.
    int hold = defaults::kHold;
    double counterHz = defaults::kCounterHz;
};

inline constexpr int kCValuesPerRow = defaults::kValuesPerRow;

// A name the header can give its array: a C identifier that is no keyword of C or C++ and
// does not begin with an underscore (reserved at file scope, and its guard would be too).
bool isCArrayName(QStringView name);

// Refuses what BuildAsmSource refuses apart from the addresses, a name isCArrayName()
// refuses, byte rows holding a value outside 0..255, which no unsigned char can hold,
// registers outside 0 <= ATRHL <= 4093 and ATRHL <= DCRHL <= 4095, a hold outside 1..1000,
// a counter frequency that is no whole number of Hz from 1 to 2^53 (the fractions are
// exact integers), a count whose half wave plays no entry, and a table whose played
// entries (0 to STEPS - 1) include a duty register value below ATRHL: the PWM would give a
// full-width pulse there, and an unsigned short would hold a negative one as 65536 less it.
Result<QString> BuildCHeader(const SampleTable &table, const CHeaderInputs &in);

} // namespace vantrel
