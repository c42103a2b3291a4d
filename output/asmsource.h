#pragma once
// The assembler source: a segment header, then the table's values in labelled rows of ten
// ("DCRHLn:   DB " or ":   DW "), each full row closed by the address of its first value.
// The text ends with the last value, without a line end.

#include "result.h"
#include "state.h"

#include <QChar>
#include <optional>

namespace vantrel {

struct AsmInputs {
    double count = 21;            // N, the value of the sample-count text, unrounded
    bool symmetric = true;
    double startAddress = 64000;  // decimal, unrounded
};

// The value of one hexadecimal digit (0-9, A-F) times 256.
int16_t HexDigitBase(QChar digit);

// Refuses a count below 1 or above 32767, a count that would read past the table's end,
// and an address comment beyond a 32-bit signed integer.
Result<QString> BuildAsmSource(const SampleTable &table, const AsmInputs &in);

// How far the last address comment of that source lies above the start address (bytes),
// or nullopt when the source has no full row and so shows no address. Lets a caller tell
// which start addresses the source can show before it asks for it. Refuses what
// BuildAsmSource refuses, apart from the address itself.
Result<std::optional<double>> AsmLastCommentOffset(const SampleTable &table, const AsmInputs &in);

} // namespace vantrel
