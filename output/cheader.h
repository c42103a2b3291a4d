#pragma once
// The C header: the memory image of the assembler source as a C array, for firmware built
// with a C compiler. Byte rows give an unsigned char array of the DB values and a #define
// of the byte base the firmware adds back; word rows an unsigned short array of the DW
// values and a base of 0. NAME_ATRHL is the frequency register the table was made for and
// NAME_STEPS the entries one half wave plays, N - 1: the playback steps through entries 0 to
// N - 2 and then the same with the opposite sign, so an interrupt that wraps at LENGTH plays
// one step too many. Lines end with CR LF like every other text of the program.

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
    QString name;     // the array; the macros take its upper case
    QString madeBy;   // the command that makes the header again
};

inline constexpr int kCValuesPerRow = defaults::kValuesPerRow;

// A name the header can give its array: a C identifier that is no keyword of C or C++ and
// does not begin with an underscore (reserved at file scope, and its guard would be too).
bool isCArrayName(QStringView name);

// Refuses what BuildAsmSource refuses apart from the addresses, a name isCArrayName()
// refuses, and byte rows holding a value outside 0..255, which no unsigned char can hold.
Result<QString> BuildCHeader(const SampleTable &table, const CHeaderInputs &in);

} // namespace vantrel
