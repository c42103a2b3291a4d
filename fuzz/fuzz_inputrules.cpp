// The window's rules for what is typed: whatever the sample-count text, the box ends with
// an odd whole count from 3 to 32767 and the rule then leaves it alone; the hex echo of the
// start address is upper-case hexadecimal or the out-of-range notice, never inf or nan.

#include "fuzz/fuzz_check.h"
#include "core/inputrules.h"
#include "core/numforms.h"

#include <QString>
#include <cmath>

using namespace vantrel;

namespace {

FUZZ_NOCOV bool windowCount(double n)
{
    return n == std::floor(n) && n >= 3 && n <= 32767 && std::fmod(n, 2.0) != 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray shown = fuzzShow(text);

    const QStringList replacements = rules::sampleCountReplacements(text);
    for (const QString &r : replacements)
        FUZZ_CHECK(!r.contains(u'i') && !r.contains(u'n') && !r.isEmpty(), "\"%s\" replaced by \"%s\"",
                   shown.constData(), fuzzShow(r).constData());
    const QString final = replacements.isEmpty() ? text : replacements.last();
    const double n = textValue(final);
    FUZZ_CHECK(windowCount(n), "\"%s\" ends as \"%s\" (value %.17g)", shown.constData(), fuzzShow(final).constData(),
               n);
    FUZZ_CHECK(replacements.isEmpty() == windowCount(textValue(text)), "\"%s\": %lld replacements for value %.17g",
               shown.constData(), (long long)replacements.size(), textValue(text));
    FUZZ_CHECK(rules::sampleCountReplacements(final).isEmpty(), "the rule changes its own result \"%s\"",
               fuzzShow(final).constData());

    const QString hex = rules::startAddressHex(text);
    const auto expected = hexDouble(textValue(text));
    FUZZ_CHECK(expected ? hex == *expected : hex == QStringLiteral("超出范围"), "start address \"%s\" shows \"%s\"",
               shown.constData(), fuzzShow(hex).constData());
    return 0;
}
