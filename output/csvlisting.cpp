#include "output/csvlisting.h"

#include <algorithm>
#include <cstring>

namespace vantrel {

namespace {

constexpr char kHeader[] = "address,index,sine,value,hex\r\n";
constexpr qsizetype kHeaderSize = qsizetype(sizeof kHeader) - 1;

} // namespace

Result<CsvRows> CsvRows::of(const SampleTable &table, const ListingInputs &in)
{
    auto rows = ListingRows::of(table, in);
    if (!rows)
        return rows.failure();
    return CsvRows(std::move(rows).value());
}

qsizetype CsvRows::longestRow() const
{
    return std::max(kHeaderSize, m_rows.longestRow());
}

qsizetype CsvRows::bytesLeftAtMost() const
{
    return (m_headerDone ? 0 : kHeaderSize) + m_rows.bytesLeftAtMost();
}

qsizetype CsvRows::next(char *out, qsizetype room)
{
    qsizetype made = 0;
    if (!m_headerDone) {
        if (room < kHeaderSize)
            return 0;
        std::memcpy(out, kHeader, std::size_t(kHeaderSize));
        made = kHeaderSize;
        m_headerDone = true;
    }
    // Made from the listing's bytes themselves, so a CSV row can never disagree with its
    // listing row. No field holds a blank or a comma, and the listing separates its fields
    // by exactly two blanks.
    char *const rows = out + made;
    const qsizetype formed = m_rows.next(rows, room - made);
    char *to = rows;
    for (const char *from = rows, *end = rows + formed; from < end;) {
        if (from[0] == ' ' && from + 1 < end && from[1] == ' ') {
            *to++ = ',';
            from += 2;
        } else {
            *to++ = *from++;
        }
    }
    return made + (to - rows);
}

Result<QByteArray> BuildCsvListingBytes(const SampleTable &table, const ListingInputs &in)
{
    auto made = CsvRows::of(table, in);
    if (!made)
        return made.failure();
    CsvRows rows = std::move(made).value();
    QByteArray text;
    text.resize(rows.bytesLeftAtMost()); // uninitialised, cut to size at the end
    text.truncate(rows.next(text.data(), text.size()));
    return text;
}

} // namespace vantrel
