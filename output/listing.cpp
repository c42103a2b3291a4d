#include "output/listing.h"

#include "core/numforms.h"
#include "core/sampletable.h"

#include <cmath>
#include <cstring>
#include <string>

namespace vantrel {

namespace {

// The row's columns written straight into bytes. Each writer gives what the program's
// number forms (core/numforms.h) give for the column, and hands a value it does not
// settle at once (the sine next to a half) to those forms themselves.

// The decimal digits of v, zero-padded in front to at least `width` digits.
char *putDigits(char *out, uint32_t v, int width)
{
    char buffer[10];
    int n = 0;
    do {
        buffer[n++] = char('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n < width)
        buffer[n++] = '0';
    while (n > 0)
        *out++ = buffer[--n];
    return out;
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

// "0.0000" of a sine. appendPicture's own rule: a value clearly away from a remaining half
// rounds by its binary value; one within the width of its 15-digit decimal form from a half
// goes the long way, through appendPicture.
char *putSine(char *out, double value)
{
    const double scaled = std::fabs(value) * 10000;
    const double whole = std::floor(scaled);
    const double fraction = scaled - whole;
    if (!(std::fabs(fraction - 0.5) > scaled * 1e-13)) {
        std::string text;
        appendPicture(text, value, Picture::FourDecimals);
        std::memcpy(out, text.data(), text.size());
        return out + text.size();
    }
    const uint32_t units = uint32_t(whole) + (fraction > 0.5 ? 1 : 0);
    if (value < 0)
        *out++ = '-';
    out = putDigits(out, units / 10000, 1);
    *out++ = '.';
    return putDigits(out, units % 10000, 4);
}

char *putGap(char *out)
{
    out[0] = ' ';
    out[1] = ' ';
    return out + 2;
}

// The longest row: 8 hex digits, "32766", "-1.0000", "-32768", 4 hex digits, the blanks and
// CR LF.
constexpr std::size_t kLongestRow = 8 + 2 + 5 + 2 + 7 + 2 + 6 + 2 + 4 + 2;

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

Result<QByteArray> BuildDataListingBytes(const SampleTable &table, const ListingInputs &in)
{
    const int H = in.middleIndex;
    if (H < 0)
        return Failure{Fault::CountOutOfRange, QStringLiteral("the sample count must be at least 1")};
    const long long highestRead = in.symmetric ? H : 2LL * H;
    if (highestRead >= (long long)table.size())
        return Failure{Fault::CountExceedsTable, QStringLiteral("the sample count exceeds the table")};

    const long long rows = 2LL * H + 1;
    // Addresses grow with the row, so the first and the last decide whether all fit.
    if (!toLong(in.startAddress) || !toLong(in.startAddress + 2.0 * double(rows - 1)))
        return Failure{Fault::AddressOutOfRange, QStringLiteral("an address does not fit a 32-bit signed integer")};

    QByteArray text;
    text.resize(qsizetype(rows) * qsizetype(kLongestRow)); // uninitialised, cut to size at the end
    char *const begin = text.data();
    char *out = begin;

    // The address of row k is A + 2k summed row by row and rounded to a Long, ties to even.
    // A whole A makes every address whole: then it is counted in integers.
    const bool wholeStart = in.startAddress == std::floor(in.startAddress);
    long long wholeAddress = wholeStart ? (long long)in.startAddress : 0;
    double address = in.startAddress;
    auto putAddress = [&]() {
        const uint32_t bits = wholeStart ? uint32_t(int32_t(wholeAddress)) : uint32_t(*toLong(address));
        out = putHex(out, bits);
        wholeAddress += 2;
        address = address + 2;
    };
    // Everything after the address: index, sine, value and hex, and the line end.
    auto putRest = [&](int i) {
        const int16_t value = table[std::size_t(i)];
        out = putGap(out);
        out = putIndex(out, i);
        out = putGap(out);
        out = putSine(out, std::sin(SampleAngle(i, in.step, in.periodLength)));
        out = putGap(out);
        out = putValue(out, value);
        out = putGap(out);
        out = putHex(out, uint16_t(value));
        *out++ = '\r';
        *out++ = '\n';
    };

    if (in.symmetric) {
        // Rows H - 1 .. 0 repeat rows 0 .. H - 1 after their addresses.
        std::vector<std::pair<qsizetype, qsizetype>> rests(std::size_t(H) + 1);
        for (int i = 0; i <= H; ++i) {
            putAddress();
            const qsizetype from = out - begin;
            putRest(i);
            rests[std::size_t(i)] = {from, (out - begin) - from};
        }
        for (int i = H - 1; i >= 0; --i) {
            putAddress();
            const auto [from, length] = rests[std::size_t(i)];
            std::memcpy(out, begin + from, std::size_t(length));
            out += length;
        }
    } else {
        for (int i = 0; i <= 2 * H; ++i) {
            putAddress();
            putRest(i);
        }
    }
    text.truncate(out - begin);
    return text;
}

Result<QString> BuildDataListing(const SampleTable &table, const ListingInputs &in)
{
    auto bytes = BuildDataListingBytes(table, in);
    if (!bytes)
        return bytes.failure();
    return QString::fromLatin1(*bytes);
}

} // namespace vantrel
