#pragma once
// The data listing as CSV, for a spreadsheet or a plotting script: the header line
// "address,index,sine,value,hex", then one row per listing row with the listing's own
// fields, character for character, joined by commas. Lines end with CR LF.

#include "output/listing.h"
#include "core/result.h"

namespace vantrel {

// Refuses what BuildDataListing refuses.
Result<QString> BuildCsvListing(const SampleTable &table, const ListingInputs &in);

} // namespace vantrel
