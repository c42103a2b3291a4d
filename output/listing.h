#pragma once
// The data listing: one row per listed entry, "address  index  sine  value  hex" + CR LF.

#include "core/result.h"
#include "core/sampletable.h"
#include "core/state.h"

#include <QByteArray>

#include <cstdint>
#include <utility>
#include <vector>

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

// The same bytes again, a piece of whole rows at a time, formed into the caller's buffer:
// for a writer that passes them on as they come instead of holding the whole listing.
class ListingRows {
public:
    // Refuses what BuildDataListing refuses. The table must outlive the rows.
    static Result<ListingRows> of(const SampleTable &table, const ListingInputs &in);

    // The most bytes a row of this listing takes: a buffer of this much takes any row.
    qsizetype longestRow() const { return m_longestRow; }
    // The most bytes the rows still to come take.
    qsizetype bytesLeftAtMost() const { return m_rowsLeft * m_longestRow; }
    // Forms the next rows, as many as fit whole into room bytes at out; the bytes formed.
    // 0 once every row has been formed (or when room holds no row).
    qsizetype next(char *out, qsizetype room);

private:
    ListingRows(const SampleTable &table, const ListingInputs &in);
    char *putAddress(char *out);
    char *putRest(char *out, int i, uint16_t sine);

    const SampleTable *m_table;
    ListingInputs m_in;
    qsizetype m_longestRow = 0;
    qsizetype m_rowsLeft = 0;
    int m_next = 0; // the index of the next row
    bool m_descending = false;
    bool m_wholeStart = false;
    long long m_wholeAddress = 0;
    double m_address = 0;
    // Symmetric: what the rows coming down repeat of rows 0..H-1. Formed in one buffer, the
    // place of each row's columns after its address; in pieces, each row's sine.
    bool m_whole = false;
    bool m_started = false;
    std::vector<std::pair<uint32_t, uint32_t>> m_rests;
    std::vector<uint16_t> m_sines;
};

} // namespace vantrel
