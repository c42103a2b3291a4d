#pragma once
// The assembler source: a segment header, then the table's values in labelled rows of ten
// ("DCRHLn:   DB " or ":   DW "), each full row closed by the address of its first value.
// The text ends with the last value, without a line end.

#include "core/result.h"
#include "core/samplecount.h"
#include "core/sampletable.h"
#include "core/state.h"

#include <QChar>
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
    bool wordRows = false;   // DW rows; DB rows otherwise
    int16_t byteBase = 0;    // subtracted from every entry in DB rows
    std::vector<int> values; // as the rows show them (entry - byteBase in DB rows)
};

// Refuses what BuildAsmSource refuses, apart from the addresses.
Result<AsmImage> AsmMemoryImage(const SampleTable &table, const AsmInputs &in);

// The table's bytes in that source (DB rows one a value, DW rows two) and whether they are DW
// rows; {0, false} for a table the source refuses. The frequency design's byte count.
std::pair<int, bool> AsmTableBytes(const SampleTable &table, const TableInputs &in);

} // namespace vantrel
