#pragma once
// The data listing as CSV, for a spreadsheet or a plotting script: the header line
// "address,index,sine,value,hex", then one row per listing row with the listing's own
// fields, character for character, joined by commas. Lines end with CR LF.

#include "output/listing.h"
#include "core/result.h"

#include <QByteArray>

namespace vantrel {

// As bytes (ASCII, which is also its GBK and UTF-8), as the listing's own bytes are.
// Refuses what BuildDataListing refuses.
Result<QByteArray> BuildCsvListingBytes(const SampleTable &table, const ListingInputs &in);

} // namespace vantrel
