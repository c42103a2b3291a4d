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

// The same bytes a piece of whole lines at a time, as ListingRows gives the listing's.
class CsvRows {
public:
    // Refuses what BuildDataListing refuses. The table must outlive the rows.
    static Result<CsvRows> of(const SampleTable &table, const ListingInputs &in);

    // The most bytes a line takes: a buffer of this much takes any line.
    qsizetype longestRow() const;
    // The most bytes the lines still to come take.
    qsizetype bytesLeftAtMost() const;
    // Forms the next lines, as many as fit whole into room bytes at out; the bytes formed.
    // 0 once every line has been formed (or when room holds no line).
    qsizetype next(char *out, qsizetype room);

private:
    explicit CsvRows(ListingRows rows) : m_rows(std::move(rows)) { }

    ListingRows m_rows;
    bool m_headerDone = false;
};

} // namespace vantrel
