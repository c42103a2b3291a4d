// The engine end to end, from arbitrary registers, counts, periods, start addresses, modes
// and texts: table, listing, source, validity and the preview's points. Each text keeps its
// line-end rules and its layout, every value shown comes from the table, and nothing reads
// outside the table (ASan watches that) or fails to end.

#include "fuzz/fuzz_check.h"

#include "output/asmsource.h"
#include "core/checks.h"
#include "output/listing.h"
#include "core/numforms.h"
#include "core/sampletable.h"
#include "preview/waveform.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <set>

using namespace vantrel;

namespace {

// fmod keeps the sign of its first argument, so the remainder is compared with 0 and not with 1:
// -3 leaves -1 and still counts as odd. A fraction such as 2.5 fails the floor comparison, and so
// does NaN.
FUZZ_NOCOV bool isOddWhole(double n)
{
    return n == std::floor(n) && std::fmod(n, 2.0) != 0.0;
}

// The weights out of 16 are 6 for odd counts 3 to 25, 3 for odd counts up to 801, 1 for odd counts
// up to 32767, 2 for halves from -20 to 20, 1 for an arbitrary double and 3 for parsed text.
// Callers must therefore be ready for negative, fractional and huge counts.
double consumeCount(FuzzedDataProvider &in)
{
    // Large tables are slow to check, so they come up less often than small ones.
    switch (in.ConsumeIntegralInRange<int>(0, 15)) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
        return 2.0 * in.ConsumeIntegralInRange<int>(1, 12) + 1; // small odd counts
    case 6:
    case 7:
    case 8:
        return 2.0 * in.ConsumeIntegralInRange<int>(1, 400) + 1;
    case 9:
        return 2.0 * in.ConsumeIntegralInRange<int>(1, 16383) + 1; // up to 32767
    case 10:
    case 11:
        // Halving a whole number gives steps of 0.5: 5 becomes 2.5, 8 becomes 4 and -40 becomes
        // -20. An odd whole count such as 3 (from 6) can still come out here, so callers test the
        // value and do not rely on the case.
        return in.ConsumeIntegralInRange<int>(-40, 40) / 2.0; // even, halves, below 3
    case 12:
        return in.ConsumeFloatingPointInRange<double>(-1e6, 1e6);
    default:
        return textValue(QString::fromStdString(in.ConsumeRandomLengthString(24)));
    }
}

// Each of the four sources is equally likely: the usual value, a whole number in the range, a
// fraction in the range, or up to 24 arbitrary characters read by textValue. The last one is not
// held to low and high.
double consumeText(FuzzedDataProvider &in, double usual, double low, double high)
{
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
        return usual;
    case 1:
        return std::round(in.ConsumeFloatingPointInRange<double>(low, high));
    case 2:
        return in.ConsumeFloatingPointInRange<double>(low, high);
    default:
        return textValue(QString::fromStdString(in.ConsumeRandomLengthString(24)));
    }
}

// Lines of a text that must separate them with CR LF: no CR without LF after it, no LF
// without CR before it.
FUZZ_NOCOV QStringList crlfLines(const QString &text, const char *what)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r')
            FUZZ_CHECK(i + 1 < text.size() && text[i + 1] == u'\n', "%s: lone CR at %lld", what, (long long)i);
        if (text[i] == u'\n')
            FUZZ_CHECK(i > 0 && text[i - 1] == u'\r', "%s: lone LF at %lld", what, (long long)i);
    }
    // A text that ends with CR LF leaves an empty last item after the split, so a caller whose
    // text must end that way counts one row less than the list holds.
    return text.split(QStringLiteral("\r\n"));
}

// "-?D+": a plain decimal as the source writes it.
FUZZ_NOCOV std::optional<int> plainValue(QStringView s)
{
    const bool negative = s.startsWith(u'-');
    const QStringView digits = negative ? s.mid(1) : s;
    // The digits are tested before the conversion because toInt also accepts a plus sign and
    // surrounding spaces, which the source must not contain. A lone minus sign leaves no digits
    // and is refused, and so is a padded number: 0 passes, 007 does not.
    if (!digitsOnly(digits) || (digits.size() > 1 && digits[0] == u'0'))
        return std::nullopt;
    bool ok = false;
    const int v = s.toInt(&ok);
    // Digits alone do not make a value usable: a number too large for int gets this far and is
    // refused here.
    if (!ok)
        return std::nullopt;
    return v;
}

// Tests properties of the table and does not recompute its sine: the size that follows from the
// count, a band every entry must lie in and, for odd symmetric counts, the mirror image.
FUZZ_NOCOV void checkTable(const SampleTable &table, const TableInputs &ti)
{
    const int L = lastIndexOf(ti.count);
    FUZZ_CHECK(qsizetype(table.size()) == L + 1, "table of %zu entries for N %.17g", table.size(), ti.count.value());
    // Both registers are widened to int first, since the span of two int16_t values can reach
    // 65535. It is negative when DCRHL is below ATRHL, hence the abs below: ATRHL 1000 with DCRHL
    // 900 allows entries from 900 to 1100.
    const int span = int(ti.dcrValue) - int(ti.atrValue);
    // With an even or fractional count the symmetric fill skips some entries of the second
    // half (the mirror starts past the middle, or its index leaves the table): they keep 0.
    const bool gapsAllowed = ti.symmetric && !isOddWhole(ti.count);
    for (std::size_t i = 0; i < table.size(); ++i) {
        const int e = table[i];
        FUZZ_CHECK((gapsAllowed && e == 0) || (e >= ti.atrValue - std::abs(span) && e <= ti.atrValue + std::abs(span)),
                   "entry %zu = %d outside the span of %d..%d", i, e, int(ti.atrValue), int(ti.dcrValue));
    }
    if (ti.symmetric && isOddWhole(ti.count)) {
        for (std::size_t i = 0; i < table.size(); ++i)
            FUZZ_CHECK(table[i] == table[table.size() - 1 - i], "symmetric table differs at %zu", i);
    }
}

// Reads the listing back row by row and compares its columns with the start address, the row
// number and the table entry the row must show. The sine column is checked for its form and range
// only.
FUZZ_NOCOV void checkListing(const SampleTable &table, const ListingInputs &li, const QString &text)
{
    const QStringList rows = crlfLines(text, "listing");
    FUZZ_CHECK(text.endsWith(QStringLiteral("\r\n")), "listing does not end with CR LF");
    const int H = li.middleIndex;
    FUZZ_CHECK(rows.size() - 1 == 2LL * H + 1, "listing has %lld rows for H %d", (long long)rows.size() - 1, H);
    for (qsizetype k = 0; k + 1 < rows.size(); ++k) {
        // A symmetric listing climbs to the middle entry and walks back: with H = 3 the rows show
        // entries 0, 1, 2, 3, 2, 1, 0. Otherwise row k shows entry k, up to 2H.
        const int i = !li.symmetric || k <= H ? int(k) : int(2 * H - k);
        const QStringList f = rows[k].split(QStringLiteral("  "));
        FUZZ_CHECK(f.size() == 5, "row %lld has %lld fields: %s", (long long)k, (long long)f.size(),
                   fuzzShow(rows[k]).constData());
        // An entry takes two bytes. The address is worked out in double from the start for each
        // row, then converted, so a fractional start address goes through the same conversion for
        // the whole listing.
        const auto address = toLong(li.startAddress + 2.0 * double(k));
        FUZZ_CHECK(address && f[0] == hexLong(*address), "row %lld address %s", (long long)k,
                   fuzzShow(f[0]).constData());
        FUZZ_CHECK(digitsOnly(f[1]) && f[1].size() >= 3 && f[1].toInt() == i, "row %lld index %s, expected %d",
                   (long long)k, fuzzShow(f[1]).constData(), i);
        // The sign is taken off first so that one layout test serves both signs: six characters, a
        // digit, the point and four decimals, as in 0.7071.
        const QStringView sine = QStringView(f[2]).startsWith(u'-') ? QStringView(f[2]).mid(1) : QStringView(f[2]);
        FUZZ_CHECK(sine.size() == 6 && sine[1] == u'.' && digitsOnly(sine.left(1)) && digitsOnly(sine.mid(2))
                       && std::fabs(textValue(f[2])) <= 1.0,
                   "row %lld sine %s", (long long)k, fuzzShow(f[2]).constData());
        const int entry = table[std::size_t(i)];
        const QStringView value = QStringView(f[3]).startsWith(u'-') ? QStringView(f[3]).mid(1) : QStringView(f[3]);
        FUZZ_CHECK(digitsOnly(value) && value.size() >= 4 && textValue(f[3]) == entry, "row %lld value %s, entry %d",
                   (long long)k, fuzzShow(f[3]).constData(), entry);
        bool ok = false;
        // The hex column shows the entry's 16-bit pattern, so -1 has to appear as FFFF; the cast
        // to uint16_t makes the comparison match. ok stands last because toUInt sets it while the
        // condition is evaluated from left to right.
        FUZZ_CHECK(digitsOnly(f[4], true) && f[4].size() <= 4 && f[4].toUInt(&ok, 16) == uint16_t(entry) && ok,
                   "row %lld hex %s, entry %d", (long long)k, fuzzShow(f[4]).constData(), entry);
    }
}

// Rebuilds the list of values from the text and compares it with the table. The row format has to
// be settled first, because the label, the comment, the address step and the meaning of a value
// all depend on it.
FUZZ_NOCOV void checkSource(const SampleTable &table, const AsmInputs &ai, const QString &text)
{
    const QString header = QStringLiteral("RSEG RSE?CODE\r\n");
    FUZZ_CHECK(text.startsWith(header), "source does not start with its header");
    FUZZ_CHECK(!text.endsWith(u'\n') && !text.endsWith(u'\r'), "source ends with a line end");
    const QStringList lines = crlfLines(text, "source").mid(1);
    FUZZ_CHECK(!lines.isEmpty(), "source has no rows");

    const QChar lead = hexInteger(table[0]).at(0);
    const int h = int(roundEven((ai.count + 1) / 2));
    bool wordRows = false;
    // One entry whose hex text starts with another character than entry 0's is enough to require
    // word rows. Only entries up to the middle are looked at: N = 5 gives h = 3, so entries 1 and
    // 2 are compared with entry 0.
    for (int i = 1; i <= h - 1; ++i)
        wordRows = wordRows || hexInteger(table[std::size_t(i)]).at(0) != lead;
    // Byte rows hold each entry less a base taken from the shared leading digit. The base is added
    // back to every value read, so the comparisons below work on real entries in both formats.
    const int base = wordRows ? 0 : HexDigitBase(lead);
    const QString directive = wordRows ? QStringLiteral(":   DW ") : QStringLiteral(":   DB ");
    const QString comment = wordRows ? QStringLiteral("    ;") : QStringLiteral("     ;");
    // A full row holds ten values of two bytes or one byte. With word rows starting at 64000, the
    // comment of row 3 must show the address 64060.
    const double rowBytes = wordRows ? 20 : 10;
    const std::set<int> entries(table.begin(), table.end());

    std::vector<int> values;
    for (qsizetype r = 0; r < lines.size(); ++r) {
        const QString &line = lines[r];
        const QString label = QStringLiteral("DCRHL") + QString::number(r) + directive;
        const bool last = r + 1 == lines.size();
        // Full rows hold exactly ten values and the last row fewer, so a multiple of ten leaves a
        // last row with its label alone. Twenty values fill rows 0 and 1, and row 2 is the label
        // without its trailing space.
        if (last && line == label.chopped(1))
            break; // no value left for the last row
        FUZZ_CHECK(line.startsWith(label), "line %lld: %s", (long long)r, fuzzShow(line).constData());
        QString body = line.mid(label.size());
        if (!last) {
            const qsizetype mark = body.indexOf(comment);
            FUZZ_CHECK(mark > 0, "full row %lld without its comment: %s", (long long)r, fuzzShow(line).constData());
            const auto address = toLong(ai.startAddress + double(r) * rowBytes);
            FUZZ_CHECK(address && body.mid(mark + comment.size()) == hexLong(*address), "row %lld comment %s",
                       (long long)r, fuzzShow(line).constData());
            body.truncate(mark);
        }
        const QStringList parts = body.split(u',');
        FUZZ_CHECK(last ? parts.size() < 10 : parts.size() == 10, "row %lld has %lld values", (long long)r,
                   (long long)parts.size());
        for (const QString &part : parts) {
            const auto v = plainValue(part);
            FUZZ_CHECK(v, "row %lld value '%s'", (long long)r, fuzzShow(part).constData());
            // Membership is tested for every value as it is read, because symmetric counts that
            // are not odd and whole get no comparison in order further down.
            FUZZ_CHECK(entries.count(*v + base), "row %lld value %d (+ base %d) is no table entry", (long long)r, *v,
                       base);
            values.push_back(*v + base);
        }
    }

    const int n = int(roundEven(ai.count));
    std::vector<int> expected;
    if (!ai.symmetric) {
        for (int i = 0; i < n; ++i)
            expected.push_back(table[std::size_t(i)]);
    } else if (isOddWhole(ai.count)) {
        // The middle entry is written once: for N = 7 the first loop gives entries 0 to 3 and the
        // second gives 2, 1, 0.
        for (int i = 0; i <= n / 2; ++i)
            expected.push_back(table[std::size_t(i)]);
        for (int i = n / 2 - 1; i >= 0; --i)
            expected.push_back(table[std::size_t(i)]);
    }
    if (!ai.symmetric || isOddWhole(ai.count))
        FUZZ_CHECK(values == expected, "source holds %zu values, expected %zu in table order", values.size(),
                   expected.size());
    else
        FUZZ_CHECK(int(values.size()) <= n, "source holds %zu values for N %.17g", values.size(), ai.count.value());
}

FUZZ_NOCOV void checkValidity(const SampleTable &table, double count)
{
    const auto percent = ValidityPercent(table, count);
    const double H = roundEven((count - 1) / 2);
    if (!percent) {
        // A refusal is accepted for a count below 1 or a middle index past the table's end.
        // Writing the test as !(count >= 1) lets NaN through as a valid reason too.
        FUZZ_CHECK(!(count >= 1) || H > double(table.size()) - 1, "validity refused N %.17g for %zu entries", count,
                   table.size());
        return;
    }
    FUZZ_CHECK(std::isfinite(*percent) && *percent <= 100.0, "validity %.17g for N %.17g", *percent, count);
    const QString message = validityMessage(*percent);
    FUZZ_CHECK(!message.contains(QStringLiteral("inf"), Qt::CaseInsensitive)
                   && !message.contains(QStringLiteral("nan"), Qt::CaseInsensitive),
               "validity message %s", fuzzShow(message).constData());
    // The search is quadratic, about 180000 comparisons at H = 600, so larger tables get just the
    // checks above.
    if (H <= 600) {
        // The search as a user would do it by hand: for each i, is its value met again up to H?
        int repeated = 0;
        for (int i = 0; i < int(H); ++i) {
            for (int j = i + 1; j <= int(H); ++j) {
                if (table[std::size_t(j)] == table[std::size_t(i)]) {
                    // An index counts once however often its value returns.
                    ++repeated;
                    break;
                }
            }
        }
        // Each repeat takes two entries off the count: N = 5 with one repeat gives (5 - 2) * 100 /
        // 5 = 60. The result is compared exactly, so the order of the operations matters;
        // rearranging them could change the rounding.
        const double expected = (count - double(2 * repeated)) * 100 / count;
        FUZZ_CHECK(*percent == expected, "validity %.17g, expected %.17g (N %.17g)", *percent, expected, count);
    }
}

FUZZ_NOCOV bool finite(const WaveLine &l)
{
    return std::isfinite(l.x1) && std::isfinite(l.y1) && std::isfinite(l.x2) && std::isfinite(l.y2);
}

FUZZ_NOCOV void checkWaveform(FuzzedDataProvider &in, const SampleTable *table, const TableInputs &ti, double count)
{
    WaveInputs wi{};
    const bool windowRange = in.ConsumeBool();
    wi.periodLength = windowRange ? int16_t(in.ConsumeIntegralInRange<int>(800, 9000)) : in.ConsumeIntegral<int16_t>();
    wi.singlePeriod = in.ConsumeBool();
    wi.viewWidthTwips = windowRange ? 9375 : in.ConsumeFloatingPointInRange<double>(-1e5, 1e5);
    wi.count = in.ConsumeBool() ? count : consumeCount(in);
    const int kind = in.ConsumeIntegralInRange<int>(0, 2);
    wi.kind = kind == 0 ? WaveKind::None : kind == 1 ? WaveKind::Ideal : WaveKind::Actual;
    wi.rectified = in.ConsumeBool();
    wi.dividers = in.ConsumeBool();
    wi.envelope = in.ConsumeBool();
    wi.amplitude = windowRange ? int16_t(in.ConsumeIntegralInRange<int>(1000, 3000)) : in.ConsumeIntegral<int16_t>();
    wi.atrValue = ti.atrValue;
    wi.dcrValue = ti.dcrValue;
    // One run in six has no table, which must leave an Actual wave without points.
    wi.table = in.ConsumeIntegralInRange<int>(0, 5) == 0 ? nullptr : table;

    const WaveDrawing d = computeWaveform(wi);
    const std::size_t n = d.points.size();
    for (const WavePoint &p : d.points)
        FUZZ_CHECK(std::isfinite(p.x) && std::isfinite(p.y), "preview point (%g, %g)", p.x, p.y);
    FUZZ_CHECK(d.dividers.size() == (wi.dividers ? n : 0), "%zu dividers for %zu points", d.dividers.size(), n);
    FUZZ_CHECK(d.envelope.size() == (wi.envelope ? n : 0), "%zu envelope lines for %zu points", d.envelope.size(), n);
    FUZZ_CHECK(d.lines.size() == d.dividers.size() + d.envelope.size(), "%zu lines", d.lines.size());
    for (const WaveLine &l : d.lines)
        FUZZ_CHECK(finite(l), "preview line (%g, %g)-(%g, %g)", l.x1, l.y1, l.x2, l.y2);
    for (std::size_t k = 0; k < d.dividers.size(); ++k) {
        const WaveLine &l = d.dividers[k];
        // The point is narrowed to float before the exact comparison, because the line's ends are
        // compared as floats.
        FUZZ_CHECK(l.x1 == float(d.points[k].x) && l.y1 == 0 && l.x2 == l.x1 && l.y2 == float(d.points[k].y),
                   "divider %zu does not rise from the axis to its point", k);
    }
    for (std::size_t k = 0; k < d.envelope.size(); ++k) {
        const WaveLine &l = d.envelope[k];
        // The envelope is one connected path that starts at the origin; each later segment must
        // begin exactly where the previous one ended.
        const float px = k == 0 ? 0.0f : d.envelope[k - 1].x2;
        const float py = k == 0 ? 0.0f : d.envelope[k - 1].y2;
        FUZZ_CHECK(l.x1 == px && l.y1 == py && l.x2 == float(d.points[k].x) && l.y2 == float(d.points[k].y),
                   "envelope segment %zu is not joined to the one before", k);
    }
    if (wi.kind == WaveKind::None || (wi.kind == WaveKind::Actual && !wi.table))
        FUZZ_CHECK(n == 0, "%zu points drawn without a wave", n);

    // The streamed lines: all of them without pixel columns. With columns, points inside a
    // column may be left out, so the lines end at some of the computed points, in order.
    struct Collect : WaveLineSink {
        std::vector<WaveLine> lines;
        void addLines(const WaveLine *l, size_t count) override { lines.insert(lines.end(), l, l + count); }
    };
    auto same = [](const WaveLine &a, const WaveLine &b) {
        return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
    };
    Collect all;
    traceWaveform(wi, all);
    FUZZ_CHECK(all.lines.size() == d.lines.size(), "traced %zu lines, computed %zu", all.lines.size(), d.lines.size());
    for (std::size_t k = 0; k < all.lines.size(); ++k)
        FUZZ_CHECK(same(all.lines[k], d.lines[k]), "traced line %zu differs", k);
    const PixelColumns columns(in.ConsumeFloatingPointInRange<double>(0.01, 1.0),
                               in.ConsumeFloatingPointInRange<double>(-1000, 1000));
    Collect some;
    traceWaveform(wi, some, &columns);
    FUZZ_CHECK(some.lines.size() <= d.lines.size(), "traced %zu lines with columns, computed %zu", some.lines.size(),
               d.lines.size());
    std::size_t k = 0;
    for (const WaveLine &l : some.lines) {
        FUZZ_CHECK(finite(l), "traced line (%g, %g)-(%g, %g)", l.x1, l.y1, l.x2, l.y2);
        // k moves forward and never back, which enforces the order: ends A, C, D pass against
        // computed A, B, C, D, while C, A fails. Just the end is compared, since leaving out
        // points changes where a line starts. k stays on a match, so two traced lines may share an
        // end.
        while (k < d.lines.size() && !(d.lines[k].x2 == l.x2 && d.lines[k].y2 == l.y2))
            ++k;
        FUZZ_CHECK(k < d.lines.size(), "a line traced with pixel columns ends at (%g, %g), no computed point", l.x2,
                   l.y2);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The order of the draws defines what a saved input means, so adding or moving one changes how
    // existing inputs decode. When the data runs out the provider returns the low end of a range,
    // so even an empty input yields a usable count: case 0 gives 2 * 1 + 1 = 3.
    FuzzedDataProvider in(data, size);

    TableInputs ti{};
    const bool windowRegisters = in.ConsumeBool();
    ti.atrValue = windowRegisters ? int16_t(in.ConsumeIntegralInRange<int>(0, 4093)) : in.ConsumeIntegral<int16_t>();
    ti.dcrValue = windowRegisters ? int16_t(in.ConsumeIntegralInRange<int>(0, 4095)) : in.ConsumeIntegral<int16_t>();
    ti.count = consumeCount(in);
    ti.periodLength = consumeText(in, 2000, -40000, 40000);
    ti.symmetric = in.ConsumeBool();
    const double address = consumeText(in, 64000, -3e9, 3e9);
    // The count read again later (source, validity, preview) is mostly the one of the table.
    const double laterCount = in.ConsumeIntegralInRange<int>(0, 3) ? ti.count.value() : consumeCount(in);
    // Three times in four the later mode and count are those of the table; otherwise the source is
    // asked for a layout or length the table was not built for.
    const bool laterSymmetric = in.ConsumeIntegralInRange<int>(0, 3) ? ti.symmetric : !ti.symmetric;

    const auto X = tablePeriod(ti.periodLength);
    const bool windowCount = isOddWhole(ti.count) && ti.count >= 3 && ti.count <= 32767;
    const auto built = BuildSampleTable(ti);
    if (!built) {
        // A refusal breaks the property only when registers, count and period are all usable; any
        // other refused input simply ends the run.
        FUZZ_CHECK(!(windowRegisters && windowCount && X), "table refused for window values (N %.17g, X %.17g): %s",
                   ti.count.value(), ti.periodLength, fuzzShow(built.failure().detail).constData());
        return 0;
    }
    const SampleTable &table = *built;
    // This has to precede the listing inputs below, which dereference X.
    FUZZ_CHECK(X, "table built although the period %.17g was refused", ti.periodLength);
    checkTable(table, ti);

    // The margin of 4 * 32767 = 131068 bytes exceeds the 65534 bytes that 32767 two-byte entries
    // take, so every row address stays under 2.1e9 and within a signed 32-bit range.
    const bool addressesFit = std::fabs(address) < 2.1e9 - 4 * 32767.0;
    ListingInputs li{ti.symmetric, middleIndexOf(ti.count), address, SampleStep(*X, ti.count), *X};
    const auto listing = BuildDataListing(table, li);
    if (listing)
        checkListing(table, li, *listing);
    else
        FUZZ_CHECK(!(windowCount && addressesFit), "listing refused for N %.17g at %.17g: %s", ti.count.value(),
                   address, fuzzShow(listing.failure().detail).constData());

    const AsmInputs ai{laterCount, laterSymmetric, address};
    const auto source = BuildAsmSource(table, ai);
    // A successful result is checked whatever the inputs were, but a refusal counts as broken only
    // if the later count equals the table's own and the addresses fit.
    if (source)
        checkSource(table, ai, *source);
    else
        FUZZ_CHECK(!(windowCount && laterCount == ti.count && addressesFit), "source refused for N %.17g at %.17g: %s",
                   laterCount, address, fuzzShow(source.failure().detail).constData());

    checkValidity(table, laterCount);

    checkWaveform(in, &table, ti, laterCount);
    return 0;
}
