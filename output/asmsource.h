#pragma once
// The assembler source: a segment header, then the table's values in labelled rows of ten
// ("DCRHLn:   DB " or ":   DW "), each full row closed by the address of its first value.
// The text ends with the last value, without a line end.

#include "core/result.h"
#include "core/samplecount.h"
#include "core/sampletable.h"
#include "core/state.h"

#include <QChar>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace vantrel {

struct AsmInputs {
    SampleCount count; // N, the value of the sample-count text, unrounded
    bool symmetric;
    double startAddress; // decimal, unrounded
};

// The value of one hexadecimal digit (0-9, A-F) times 256.
int16_t HexDigitBase(QChar digit);

// Refuses a count that no table is read with (SampleCount::fitsTable), a count that would
// read past the table's end,
// and an address comment beyond a 32-bit signed integer.
Result<QString> BuildAsmSource(const SampleTable &table, const AsmInputs &in);

// How far the last address comment of that source lies above the start address (bytes),
// or nullopt when the source has no full row and so shows no address. Lets a caller tell
// which start addresses the source can show before it asks for it. Refuses what
// BuildAsmSource refuses, apart from the address itself.
Result<std::optional<double>> AsmLastCommentOffset(const SampleTable &table, const AsmInputs &in);

// The values the source declares, in the order it writes them, and how it declares them:
// a C header or any other rendering of the same memory image starts from this.
struct AsmImage {
    bool wordRows = false;    // DW rows; DB rows otherwise
    int16_t byteBase = 0;     // subtracted from every entry in DB rows
    std::vector<int> values;  // as the rows show them (entry - byteBase in DB rows)
    std::vector<int> entries; // the table index each of them shows
};

// Refuses what BuildAsmSource refuses, apart from the addresses.
Result<AsmImage> AsmMemoryImage(const SampleTable &table, const AsmInputs &in);

// The table's bytes in that source (DB rows one a value, DW rows two) and whether they are DW
// rows; {0, false} for a table the source refuses. The frequency design's byte count.
std::pair<int, bool> AsmTableBytes(const SampleTable &table, const TableInputs &in);

// One value of the source: its position in the order the rows write them (the C header's
// array index; row DCRHL<position / 10>), the table entry it shows, the value as its row
// shows it and the duty register value it stands for (the shown value plus the byte base).
struct SourceValue {
    int position;
    int entry;
    int shown;
    int duty;
};

// The first value of byte rows outside 0..255, which no byte holds (the lead-digit rule
// looks only at the first half, and short hexadecimal values share a lead digit with long
// ones); nullopt for word rows and for byte rows that all fit.
std::optional<SourceValue> FirstValueOutsideByte(const AsmImage &image);

// The first value the playback reads, positions 0 to N - 2 (SampleCount::last()), whose
// duty register value lies below the frequency register: the PWM gives a full-width pulse
// there. The table's own check is FirstPlayedBelowFrequency of core/checks.h; this one reads
// what the source holds, which a source order other than the table's makes differ.
std::optional<SourceValue> FirstPlayedBelowFrequency(const AsmImage &image, SampleCount count, int atrValue);

// The window's notice about a value FirstValueOutsideByte found (caption "提示"), and the
// command line's warning (one line, without the program's name).
QString byteRowsNotice(const SourceValue &value);
QString byteRowsWarning(const SourceValue &value);

} // namespace vantrel
