#include "output/csvlisting.h"

namespace vantrel {

Result<QString> BuildCsvListing(const SampleTable &table, const ListingInputs &in)
{
    auto listing = BuildDataListing(table, in);
    if (!listing)
        return listing.failure();
    // Made from the listing's text itself, so a CSV row can never disagree with its listing
    // row. No field holds a blank or a comma, and the listing separates its fields by
    // exactly two blanks.
    QString rows = std::move(listing).value();
    rows.replace(QLatin1String("  "), QLatin1String(","));
    return QLatin1String("address,index,sine,value,hex\r\n") + rows;
}

} // namespace vantrel
