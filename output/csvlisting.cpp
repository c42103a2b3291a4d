#include "output/csvlisting.h"

namespace vantrel {

Result<QByteArray> BuildCsvListingBytes(const SampleTable &table, const ListingInputs &in)
{
    auto listing = BuildDataListingBytes(table, in);
    if (!listing)
        return listing.failure();
    // Made from the listing's bytes themselves, so a CSV row can never disagree with its
    // listing row. No field holds a blank or a comma, and the listing separates its fields
    // by exactly two blanks.
    QByteArray rows = std::move(listing).value();
    rows.replace("  ", ",");
    return rows.prepend("address,index,sine,value,hex\r\n");
}

} // namespace vantrel
