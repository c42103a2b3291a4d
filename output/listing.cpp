#include "output/listing.h"

#include "core/numforms.h"
#include "core/sampletable.h"

#include <cmath>
#include <string>

namespace vantrel {

ListingInputs listingInputsFor(const TableInputs &table, double startAddress)
{
    const double X = tablePeriod(table.periodLength).value_or(0.0); // the table was built, so it has one
    return ListingInputs{.symmetric = table.symmetric,
                         .middleIndex = table.count.middle(),
                         .startAddress = startAddress,
                         .step = SampleStep(X, table.count),
                         .periodLength = X};
}

Result<QString> BuildDataListing(const SampleTable &table, const ListingInputs &in)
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

    // The rows are ASCII: built in one byte buffer and turned into a QString once.
    std::string text;
    text.reserve(std::size_t(rows) * 36);
    double address = in.startAddress;
    auto appendRow = [&](int i) {
        const int16_t value = table[std::size_t(i)];
        appendHex(text, uint32_t(*toLong(address)));
        text += "  ";
        appendPicture(text, i, Picture::ThreeDigits);
        text += "  ";
        appendPicture(text, std::sin(SampleAngle(i, in.step, in.periodLength)), Picture::FourDecimals);
        text += "  ";
        appendPicture(text, value, Picture::FourDigits);
        text += "  ";
        appendHex(text, uint16_t(value));
        text += "\r\n";
        address = address + 2;
    };

    if (in.symmetric) {
        for (int i = 0; i <= H; ++i)
            appendRow(i);
        for (int i = H - 1; i >= 0; --i)
            appendRow(i);
    } else {
        for (int i = 0; i <= 2 * H; ++i)
            appendRow(i);
    }
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

} // namespace vantrel
