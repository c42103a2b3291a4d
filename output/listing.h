#pragma once
// The data listing: one row per listed entry, "address  index  sine  value  hex" + CR LF.

#include "core/result.h"
#include "core/sampletable.h"
#include "core/state.h"

#include <QByteArray>

namespace vantrel {

struct ListingInputs {
    bool symmetric;
    int middleIndex;     // H
    double startAddress; // A, unrounded
    double step;
    double periodLength; // X, the Integer the table was built with
};

// The listing of the table that BuildSampleTable built from these inputs, starting at
// startAddress: H and the step follow from the count and the period as the table took them.
ListingInputs listingInputsFor(const TableInputs &table, double startAddress);

// Symmetric: rows 0..H then H-1..0; plain: rows 0..2H. Row k has address A + 2k.
// Refuses a negative H, rows that would read past the table's end, and addresses beyond
// a 32-bit signed integer.
Result<QString> BuildDataListing(const SampleTable &table, const ListingInputs &in);
// The same text as bytes (ASCII, which is also its GBK and UTF-8), formatted straight into
// them: the way for whoever writes the listing out.
Result<QByteArray> BuildDataListingBytes(const SampleTable &table, const ListingInputs &in);

} // namespace vantrel
