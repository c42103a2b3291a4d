#include "output/listing.h"

#include "core/numforms.h"
#include "core/sampletable.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

namespace vantrel {

namespace {

// The row's columns written straight into bytes. Each writer gives what the program's
// number forms (core/numforms.h) give for the column, and hands a value it does not
// settle at once (the sine next to a half) to those forms themselves.

// "00" to "99".
constexpr std::array<char, 200> kPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[std::size_t(2 * i)] = char('0' + i / 10);
        pairs[std::size_t(2 * i + 1)] = char('0' + i % 10);
    }
    return pairs;
}();

// The decimal digits of v, zero-padded in front to at least `width` digits.
char *putDigits(char *out, uint32_t v, int width)
{
    const int digits = v < 10 ? 1
        : v < 100             ? 2
        : v < 1000            ? 3
        : v < 10000           ? 4
        : v < 100000          ? 5
                              : 6 + (v >= 1000000) + (v >= 10000000) + (v >= 100000000) + (v >= 1000000000);
    const int n = std::max(digits, width);
    char *p = out + n;
    while (v >= 100) {
        p -= 2;
        std::memcpy(p, &kPairs[2 * (v % 100)], 2);
        v /= 100;
    }
    if (v >= 10) {
        p -= 2;
        std::memcpy(p, &kPairs[2 * v], 2);
    } else {
        *--p = char('0' + v);
    }
    while (p > out)
        *--p = '0';
    return out + n;
}

int digitsOf(long long v)
{
    int n = 1;
    for (; v >= 10; v /= 10)
        ++n;
    return n;
}

// "000": the index, never negative.
char *putIndex(char *out, int i)
{
    return putDigits(out, uint32_t(i), 3);
}

// "0000": the entry, a minus sign in front of a negative one.
char *putValue(char *out, int16_t value)
{
    if (value < 0)
        *out++ = '-';
    return putDigits(out, uint32_t(value < 0 ? -int(value) : int(value)), 4);
}

// The "0.0000" of a sine (from -1 to 1) as a number: its ten-thousandths (0 to 10000) times
// two, plus one for a minus sign. appendPicture's own rule: a value clearly away from a
// remaining half rounds by its binary value; one within the width of its 15-digit decimal
// form from a half goes the long way, through appendPicture.
uint16_t sineCode(double value)
{
    const double scaled = std::fabs(value) * 10000;
    const double whole = std::floor(scaled);
    const double fraction = scaled - whole;
    if (!(std::fabs(fraction - 0.5) > scaled * 1e-13)) {
        std::string text;
        appendPicture(text, value, Picture::FourDecimals);
        uint32_t units = 0;
        for (char c : text)
            if (c >= '0' && c <= '9')
                units = units * 10 + uint32_t(c - '0');
        return uint16_t(units * 2 + (text.front() == '-' ? 1 : 0));
    }
    const uint32_t units = uint32_t(whole) + (fraction > 0.5 ? 1 : 0);
    return uint16_t(units * 2 + (value < 0 ? 1 : 0));
}

char *putSine(char *out, uint16_t code)
{
    if (code & 1)
        *out++ = '-';
    const uint32_t units = code >> 1;
    *out++ = char('0' + units / 10000);
    *out++ = '.';
    const uint32_t decimals = units % 10000;
    std::memcpy(out, &kPairs[2 * (decimals / 100)], 2);
    std::memcpy(out + 2, &kPairs[2 * (decimals % 100)], 2);
    return out + 4;
}

char *putGap(char *out)
{
    out[0] = ' ';
    out[1] = ' ';
    return out + 2;
}

} // namespace

ListingInputs listingInputsFor(const TableInputs &table, double startAddress)
{
    const double X = tablePeriod(table.periodLength).value_or(0.0); // the table was built, so it has one
    return ListingInputs{.symmetric = table.symmetric,
                         .middleIndex = table.count.middle(),
                         .startAddress = startAddress,
                         .step = SampleStep(X, table.count),
                         .periodLength = X};
}

Result<ListingRows> ListingRows::of(const SampleTable &table, const ListingInputs &in)
{
    const int H = in.middleIndex;
    if (H < 0)
        return SampleCount::notReadable();
    const long long highestRead = in.symmetric ? H : 2LL * H;
    if (highestRead >= (long long)table.size())
        return Failure{Fault::CountExceedsTable, QStringLiteral("the sample count exceeds the table")};

    const long long rows = 2LL * H + 1;
    // Addresses grow with the row, so the first and the last decide whether all fit.
    if (!toLong(in.startAddress) || !toLong(in.startAddress + 2.0 * double(rows - 1)))
        return Failure{Fault::AddressOutOfRange, QStringLiteral("an address does not fit a 32-bit signed integer")};
    return ListingRows(table, in);
}

ListingRows::ListingRows(const SampleTable &table, const ListingInputs &in) : m_table(&table), m_in(in)
{
    const int H = in.middleIndex;
    m_rowsLeft = 2 * qsizetype(H) + 1;
    // 8 hex digits, the index, "-1.0000", "-32768", 4 hex digits, the blanks and CR LF.
    const int indexDigits = std::max(3, digitsOf(in.symmetric ? H : 2LL * H));
    m_longestRow = 8 + 2 + indexDigits + 2 + 7 + 2 + 6 + 2 + 4 + 2;
    // The address of row k is A + 2k summed row by row and rounded to a Long, ties to even.
    // A whole A makes every address whole: then it is counted in integers.
    m_wholeStart = in.startAddress == std::floor(in.startAddress);
    m_wholeAddress = m_wholeStart ? (long long)in.startAddress : 0;
    m_address = in.startAddress;
}

char *ListingRows::putAddress(char *out)
{
    const uint32_t bits = m_wholeStart ? uint32_t(int32_t(m_wholeAddress)) : uint32_t(*toLong(m_address));
    m_wholeAddress += 2;
    m_address = m_address + 2;
    return putHex(out, bits);
}

// Everything after the address: index, sine, value and hex, and the line end.
char *ListingRows::putRest(char *out, int i, uint16_t sine)
{
    const int16_t value = (*m_table)[std::size_t(i)];
    out = putGap(out);
    out = putIndex(out, i);
    out = putGap(out);
    out = putSine(out, sine);
    out = putGap(out);
    out = putValue(out, value);
    out = putGap(out);
    out = putHex(out, uint16_t(value));
    *out++ = '\r';
    *out++ = '\n';
    return out;
}

qsizetype ListingRows::next(char *out, qsizetype room)
{
    const int H = m_in.middleIndex;
    char *const begin = out;
    char *const end = out + room;
    if (!m_started) {
        // A buffer that takes the whole listing holds the rows that the descending ones
        // repeat; pieces keep their sines.
        m_started = true;
        m_whole = room >= bytesLeftAtMost();
        if (m_in.symmetric && m_whole)
            m_rests.reserve(std::size_t(H));
        else if (m_in.symmetric)
            m_sines.reserve(std::size_t(H));
    }
    for (; m_rowsLeft > 0 && end - out >= m_longestRow; --m_rowsLeft) {
        const int i = m_next;
        out = putAddress(out);
        if (m_descending) {
            // Rows H - 1 .. 0 repeat rows 0 .. H - 1 after their addresses.
            if (m_whole) {
                const auto [from, length] = m_rests[std::size_t(i)];
                std::memcpy(out, begin + from, length);
                out += length;
            } else {
                out = putRest(out, i, m_sines[std::size_t(i)]);
            }
            --m_next;
            continue;
        }
        const uint16_t sine = sineCode(std::sin(SampleAngle(i, m_in.step, m_in.periodLength)));
        char *const rest = out;
        out = putRest(out, i, sine);
        if (m_in.symmetric && i < H) {
            if (m_whole)
                m_rests.emplace_back(uint32_t(rest - begin), uint32_t(out - rest));
            else
                m_sines.push_back(sine);
        } else if (m_in.symmetric) {
            m_descending = true;
            m_next = H - 1;
            continue;
        }
        ++m_next;
    }
    return out - begin;
}

Result<QByteArray> BuildDataListingBytes(const SampleTable &table, const ListingInputs &in)
{
    return FormAllRows<ListingRows>(table, in);
}

Result<QString> BuildDataListing(const SampleTable &table, const ListingInputs &in)
{
    auto bytes = BuildDataListingBytes(table, in);
    if (!bytes)
        return bytes.failure();
    return QString::fromLatin1(*bytes);
}

} // namespace vantrel
