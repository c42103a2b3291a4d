#include "output/asmsource.h"

#include "core/defaults.h"
#include "core/numforms.h"
#include "core/samplecount.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

int16_t HexDigitBase(QChar digit)
{
    for (int k = 0; k <= 9; ++k) {
        if (digit == QChar(u'0' + k))
            return int16_t(k * 256);
    }
    return int16_t((int(digit.unicode()) - 64 + 9) * 256);
}

namespace {

// The table indices in the order they are written. Returns false when that order would
// read past the table's end.
bool entryOrder(const SampleTable &table, const AsmInputs &in, std::vector<int> &order)
{
    const int n = in.count.sourceValues();
    const long long last = (long long)table.size() - 1;
    order.reserve(std::size_t(std::max(n, 0)));
    if (!in.symmetric) {
        if (n - 1 > last)
            return false;
        for (int i = 0; i < n; ++i)
            order.push_back(i);
        return true;
    }
    // Up while (N + 1) / 2 >= j, then down. For an even or fractional count the walk comes
    // back to 0 before n values; it stops there rather than ask for the entry before 0.
    const double half = in.count.sourceTurn();
    int position = 0;
    for (int j = 1; j <= n; ++j) {
        position += half >= double(j) ? 1 : -1;
        if (position - 1 < 0)
            break;
        if (position - 1 > last)
            return false;
        order.push_back(position - 1);
    }
    return true;
}

} // namespace

namespace {

// Everything a run decides before it writes: the row width, the byte base and the entries.
struct AsmPlan {
    static constexpr int kRow = defaults::kValuesPerRow;
    bool wordRows = false;
    int16_t byteBase = 0;
    std::vector<int> order;

    double rowBytes() const { return wordRows ? 2 * kRow : kRow; }
    // The value a row shows for a table entry: DB rows hold it less the byte base.
    int shown(int16_t entry) const { return wordRows ? int(entry) : int(entry) - int(byteBase); }
    long long fullRows() const { return (long long)order.size() / kRow; }
};

Result<AsmPlan> planSource(const SampleTable &table, const AsmInputs &in)
{
    if (!in.count.fitsTable())
        return SampleCount::notReadable();
    if (table.empty())
        return Failure{Fault::CountExceedsTable, QStringLiteral("the table is empty")};

    AsmPlan plan;
    // Byte rows when every entry of the first half shares the lead hex digit of entry 0.
    const QChar lead = hexInteger(table[0]).at(0);
    plan.byteBase = HexDigitBase(lead);
    const int h = in.count.sourceHalf();
    if ((long long)h - 1 > (long long)table.size() - 1)
        return Failure{Fault::CountExceedsTable, QStringLiteral("the sample count exceeds the table")};
    for (int i = 1; i <= h - 1; ++i) {
        if (hexInteger(table[std::size_t(i)]).at(0) != lead) {
            plan.wordRows = true;
            break;
        }
    }

    if (!entryOrder(table, in, plan.order))
        return Failure{Fault::CountExceedsTable, QStringLiteral("the sample count exceeds the table")};
    return plan;
}

} // namespace

Result<std::optional<double>> AsmLastCommentOffset(const SampleTable &table, const AsmInputs &in)
{
    auto plan = planSource(table, in);
    if (!plan)
        return plan.failure();
    if (plan->fullRows() == 0)
        return std::optional<double>{};
    return std::optional<double>{double(plan->fullRows() - 1) * plan->rowBytes()};
}

Result<AsmImage> AsmMemoryImage(const SampleTable &table, const AsmInputs &in)
{
    auto plan = planSource(table, in);
    if (!plan)
        return plan.failure();
    AsmImage image;
    image.wordRows = plan->wordRows;
    image.byteBase = plan->byteBase;
    image.values.reserve(plan->order.size());
    for (const int index : plan->order)
        image.values.push_back(plan->shown(table[std::size_t(index)]));
    image.entries = plan->order;
    return image;
}

std::pair<int, bool> AsmTableBytes(const SampleTable &table, const TableInputs &in)
{
    // The addresses do not change what is declared: any start address will do.
    const auto image =
        AsmMemoryImage(table, AsmInputs{.count = in.count, .symmetric = in.symmetric, .startAddress = 0});
    if (!image)
        return {0, false};
    return {int(image->values.size()) * (image->wordRows ? 2 : 1), image->wordRows};
}

namespace {

SourceValue sourceValue(const AsmImage &image, std::size_t position)
{
    const int shown = image.values[position];
    return SourceValue{.position = int(position),
                       .entry = image.entries[position],
                       .shown = shown,
                       .duty = image.wordRows ? shown : shown + image.byteBase};
}

} // namespace

std::optional<SourceValue> FirstValueOutsideByte(const AsmImage &image)
{
    if (image.wordRows)
        return std::nullopt;
    for (std::size_t i = 0; i < image.values.size(); ++i)
        if (image.values[i] < 0 || image.values[i] > 255)
            return sourceValue(image, i);
    return std::nullopt;
}

std::optional<SourceValue> FirstPlayedBelowFrequency(const AsmImage &image, SampleCount count, int atrValue)
{
    if (!count.fitsTable())
        return std::nullopt;
    const std::size_t played = std::min(std::size_t(std::max(count.last(), 0)), image.values.size());
    for (std::size_t i = 0; i < played; ++i)
        if (sourceValue(image, i).duty < atrValue)
            return sourceValue(image, i);
    return std::nullopt;
}

QString byteRowsNotice(const SourceValue &value)
{
    return QStringLiteral("DCRHL%1 行第 %2 个值 DB %3 超出 0 到 255,一个字节存不下")
        .arg(value.position / defaults::kValuesPerRow)
        .arg(value.position % defaults::kValuesPerRow + 1)
        .arg(value.shown);
}

QString byteRowsWarning(const SourceValue &value)
{
    return QStringLiteral("warning: value %1 of row DCRHL%2 is DB %3, outside 0 to 255: no byte holds it")
        .arg(value.position % defaults::kValuesPerRow + 1)
        .arg(value.position / defaults::kValuesPerRow)
        .arg(value.shown);
}

Result<QString> BuildAsmSource(const SampleTable &table, const AsmInputs &in)
{
    auto planned = planSource(table, in);
    if (!planned)
        return planned.failure();
    const AsmPlan &plan = *planned;
    const bool wordRows = plan.wordRows;
    const std::vector<int> &order = plan.order;

    // Row offsets are taken in 64 bits, and every address a comment shows must fit 32 bits.
    const double rowBytes = plan.rowBytes();
    const long long fullRows = plan.fullRows();
    if (fullRows > 0 && (!toLong(in.startAddress) || !toLong(in.startAddress + double(fullRows - 1) * rowBytes)))
        return Failure{Fault::AddressOutOfRange, QStringLiteral("an address does not fit a 32-bit signed integer")};

    const std::string_view directive = wordRows ? ":   DW " : ":   DB ";
    const std::string_view commentMark = wordRows ? "    ;" : "     ;";
    auto appendDecimal = [](std::string &out, long long value) {
        char digits[24];
        out.append(digits, std::size_t(std::to_chars(digits, digits + sizeof digits, value).ptr - digits));
    };

    // The source is ASCII: built in one byte buffer and turned into a QString once.
    std::string text;
    text.reserve(order.size() * 7 + std::size_t(fullRows + 2) * 32);
    text += "RSEG RSE?CODE\r\n";

    long long row = 0;
    std::string pending;
    auto startRow = [&] {
        pending.assign("DCRHL");
        appendDecimal(pending, row);
        pending.append(directive);
    };
    startRow();
    std::size_t j = 0;
    for (const int index : order) {
        appendDecimal(pending, plan.shown(table[std::size_t(index)]));
        pending += ',';
        ++j;
        if (j % defaults::kValuesPerRow == 0) {
            pending.pop_back();
            text += pending;
            text += commentMark;
            appendHex(text, uint32_t(*toLong(in.startAddress + double(row) * rowBytes)));
            text += "\r\n";
            ++row;
            startRow();
        }
    }
    // The last line loses its last character: the comma after its last value, or the blank
    // of the directive when no value is left.
    pending.pop_back();
    text += pending;
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

} // namespace vantrel
