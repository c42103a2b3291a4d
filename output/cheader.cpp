/*
 * Turns the table's memory image into the text of a C header that holds it as an array, with
 * macros for the registers and the timing. The builder makes every check before it writes a
 * character, so a refusal returns a Failure and no partial text. The checks also guard the
 * arithmetic behind them: they keep the divisors of the frequencies above zero and the byte values
 * within an unsigned char. The frequencies stay integer fractions throughout and become decimals
 * only for the comments in the header. All lines go through one helper, which gives them the same
 * line end.
 */
#include "output/cheader.h"

#include "core/numforms.h"
#include "core/registers.h"
#include "core/samplecount.h"
#include "core/timer.h"

#include <QSet>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

namespace vantrel {

namespace {

// C99 to C23, C++ to C++20 and the alternative operator spellings: the header must
// compile as C and as C++.
const QSet<QString> &keywords()
{
    // Filled once, on the first call; the language makes that initialisation safe across threads.
    // The set lives to the end of the program, so the returned reference stays valid.
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const char *word : {"auto",
                                 "break",
                                 "case",
                                 "char",
                                 "const",
                                 "continue",
                                 "default",
                                 "do",
                                 "double",
                                 "else",
                                 "enum",
                                 "extern",
                                 "float",
                                 "for",
                                 "goto",
                                 "if",
                                 "inline",
                                 "int",
                                 "long",
                                 "register",
                                 "restrict",
                                 "return",
                                 "short",
                                 "signed",
                                 "sizeof",
                                 "static",
                                 "struct",
                                 "switch",
                                 "typedef",
                                 "union",
                                 "unsigned",
                                 "void",
                                 "volatile",
                                 "while",
                                 "alignas",
                                 "alignof",
                                 "bool",
                                 "constexpr",
                                 "false",
                                 "nullptr",
                                 "static_assert",
                                 "thread_local",
                                 "true",
                                 "typeof",
                                 "typeof_unqual",
                                 "asm",
                                 "catch",
                                 "char8_t",
                                 "char16_t",
                                 "char32_t",
                                 "class",
                                 "concept",
                                 "consteval",
                                 "constinit",
                                 "const_cast",
                                 "co_await",
                                 "co_return",
                                 "co_yield",
                                 "decltype",
                                 "delete",
                                 "dynamic_cast",
                                 "explicit",
                                 "export",
                                 "friend",
                                 "mutable",
                                 "namespace",
                                 "new",
                                 "noexcept",
                                 "operator",
                                 "private",
                                 "protected",
                                 "public",
                                 "reinterpret_cast",
                                 "requires",
                                 "static_cast",
                                 "template",
                                 "this",
                                 "throw",
                                 "try",
                                 "typeid",
                                 "typename",
                                 "using",
                                 "virtual",
                                 "wchar_t",
                                 "and",
                                 "and_eq",
                                 "bitand",
                                 "bitor",
                                 "compl",
                                 "not",
                                 "not_eq",
                                 "or",
                                 "or_eq",
                                 "xor",
                                 "xor_eq"})
            set.insert(QString::fromLatin1(word));
        return set;
    }();
    return words;
}

bool isAsciiLetter(QChar c)
{
    // Compares ranges instead of asking QChar::isLetter(), which also accepts letters outside
    // ASCII such as é.
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

void appendLine(QString &text, const QString &line)
{
    // The line comes without its end; an empty string gives a blank line.
    text += line;
    text += QLatin1String("\r\n");
}

// A positive fraction in lowest terms.
struct Fraction {
    // Both parts are positive and den is never zero: decimalOf() divides by it without a check.
    long long num;
    long long den;
};

Fraction reduced(long long num, long long den)
{
    // With both arguments positive the divisor is at least 1. 2000000 over 1024 has the divisor
    // 128 and becomes 15625 / 8.
    const long long g = std::gcd(num, den);
    return Fraction{num / g, den / g};
}

// The fraction as a decimal for a comment: exact when it ends within 12 significant digits
// ("1953.125"), else rounded to 12, half up, and said to be so ("about 1.39508928571").
// Long division in integers: the double quotient could round the other way at the last digit.
QString decimalOf(Fraction f)
{
    constexpr int kSignificant = 12;
    long long whole = f.num / f.den;
    long long rest = f.num % f.den;
    // Digits of the whole part count towards the 12, but a lone 0 before the point does not. 15625
    // / 8 starts with whole 1953, rest 1 and 4 significant digits.
    int significant = whole > 0 ? int(std::to_string(whole).size()) : 0;
    std::vector<int> digits; // after the point
    // One decimal digit each turn. The rest stays below the denominator, so a digit is 0 to 9. For
    // 15625 / 8 the digits are 1, 2, 5 and the rest reaches 0, which ends the loop early. A whole
    // part of 12 or more digits skips the loop.
    while (rest != 0 && significant < kSignificant) {
        rest *= 10;
        const int digit = int(rest / f.den);
        rest %= f.den;
        digits.push_back(digit);
        // Zeros straight after the point of a value below 1 are kept as digits but not counted: 1
        // / 16 gives 0, 6, 2, 5 and counts three.
        if (significant > 0 || digit != 0)
            ++significant;
    }
    // Taken before the rounding below, which changes the digits but leaves the rest alone; the
    // word "about" depends on it.
    const bool exact = rest == 0;
    // The rest tells whether the cut-off part is at least half a unit of the last digit. 625 / 448
    // stops at 1.39508928571 with rest 192, and 384 is below 448, so it stays; 2 / 3 stops with
    // rest 2, and 4 is not below 3, so its last 6 becomes 7.
    if (!exact && 2 * rest >= f.den) {
        // Carries from the last digit leftwards: a 9 turns to 0 and passes the carry on, any other
        // digit takes it and ends the loop.
        std::size_t i = digits.size();
        for (; i > 0; --i) {
            if (digits[i - 1] < 9) {
                ++digits[i - 1];
                break;
            }
            digits[i - 1] = 0;
        }
        // The carry ran out of digits: either all were 9, or there were none because the whole
        // part already filled the 12 places. It goes into the whole part.
        if (i == 0)
            ++whole;
    }
    // Zeros at the end come from the carry or from a cut-off that happens to fall on a 0. An exact
    // division leaves none, since its last digit is never 0.
    while (!digits.empty() && digits.back() == 0)
        digits.pop_back();
    std::string text = std::to_string(whole);
    if (!digits.empty()) {
        text += '.';
        for (const int digit : digits)
            text += char('0' + digit);
    }
    return (exact ? QString() : QStringLiteral("about ")) + QString::fromLatin1(text);
}

// The counter frequency as a whole number of Hz that the fractions can be formed from
// exactly: up to 2^53, the whole numbers a double holds without a gap.
std::optional<long long> wholeHertz(double hz)
{
    // The range is tested in the positive and then negated, so that NaN, which fails every
    // comparison, is refused too. It also keeps the cast below within what a long long holds:
    // 2000000 passes, 2000000.5 does not.
    if (!(hz >= 1 && hz <= 9007199254740992.0) || hz != std::floor(hz))
        return std::nullopt;
    return (long long)hz;
}

} // namespace

bool isCArrayName(QStringView name)
{
    // The empty test must come first, because front() needs a character. Asking for a letter here
    // refuses a leading digit and a leading underscore alike.
    if (name.isEmpty() || !isAsciiLetter(name.front()))
        return false;
    for (const QChar c : name)
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != u'_')
            return false;
    // The comparison is case-sensitive, as C is: "int" is refused and "Int" is accepted.
    return !keywords().contains(name.toString());
}

Result<QString> BuildCHeader(const SampleTable &table, const CHeaderInputs &in)
{
    // The name is pasted unquoted into the declarations and, in upper case, into every macro, so
    // nothing may be built from it before this test.
    if (!isCArrayName(in.name))
        return Failure{Fault::ValueOutOfRange,
                       QStringLiteral("the array name must be a C identifier that is no keyword and does not begin "
                                      "with an underscore")};
    // Refusals about the count and the table's length come from here. The start address in
    // in.source is not read on this path.
    auto built = AsmMemoryImage(table, in.source);
    if (!built)
        return built.failure();
    // Refers into built, which must stay alive until the text is finished.
    const AsmImage &image = *built;
    if (const auto outside = FirstValueOutsideByte(image))
        return Failure{Fault::ValueOutOfRange,
                       QStringLiteral("the byte rows hold %1 (DB %1 in the assembler source), which an "
                                      "unsigned char cannot hold")
                           .arg(outside->shown)};
    // Has to precede the timing below: the period derived from ATRHL and the hold are factors of a
    // divisor.
    if (auto refused = registers::registersAndHoldRefusal(in.atrValue, in.dcrValue, in.hold))
        return *refused;
    const auto counterHz = wholeHertz(in.counterHz);
    if (!counterHz)
        return Failure{Fault::ValueOutOfRange,
                       QStringLiteral("the counter frequency must be a whole number of Hz from 1 to 2^53, so that "
                                      "the header's frequencies are exact fractions (got %1)")
                           .arg(plainDouble(in.counterHz))};
    // The entries one half wave plays, N - 1. Below 1 there is no wave, and the sine fraction
    // would get a zero denominator.
    const int stepCount = SampleCount(in.source.count).last();
    if (stepCount < 1)
        return Failure{Fault::CountOutOfRange, QStringLiteral("a half wave of this count plays no entry")};
    // Compares duty values, not array values: a byte row's 12 with base 3072 stands for 3084. As
    // ATRHL is not negative, a negative word that passes this test can only lie behind the played
    // entries.
    if (const auto played = FirstPlayedBelowFrequency(image, in.source.count, in.atrValue)) {
        // What the array would hold: a negative word is stored as its two's complement.
        const QString stored = image.wordRows && played->shown < 0
            ? QStringLiteral(" (the array would hold %1)").arg(played->shown + 65536)
            : QString();
        return Failure{Fault::ValueOutOfRange,
                       QStringLiteral("%1[%2] is played and stands for the duty register value %3, below ATRHL %4: the "
                                      "PWM would give a full-width pulse there%5; strict symmetry (the default) or "
                                      "another count avoids it")
                           .arg(in.name)
                           .arg(played->position)
                           .arg(played->duty)
                           .arg(in.atrValue)
                           .arg(stored)};
    }

    const QString upper = in.name.toUpper();
    const QString guard = upper + QLatin1String("_H");
    const QString length = upper + QLatin1String("_LENGTH");
    const QString base = upper + QLatin1String("_BASE");
    const QString atr = upper + QLatin1String("_ATRHL");
    const QString steps = upper + QLatin1String("_STEPS");
    const QString ticks = upper + QLatin1String("_PERIOD_TICKS");
    const QString span = upper + QLatin1String("_SPAN");
    const QString hold = upper + QLatin1String("_HOLD");
    const QString counter = upper + QLatin1String("_COUNTER_HZ");
    const QString pwmNum = upper + QLatin1String("_PWM_HZ_NUM");
    const QString pwmDen = upper + QLatin1String("_PWM_HZ_DEN");
    const QString sineNum = upper + QLatin1String("_SINE_HZ_NUM");
    const QString sineDen = upper + QLatin1String("_SINE_HZ_DEN");
    const QString madeFor = upper + QLatin1String("_MADE_FOR");
    const QString define = upper + QLatin1String("_DEFINE");
    const int periodTicks = timer::periodTicks(in.atrValue);
    const Fraction pwm = reduced(*counterHz, periodTicks);
    // The cast on the first factor makes the whole product 64-bit. In int, a period of 4096 ticks
    // with a hold of 1000 would overflow from 263 steps on. With 2000000 Hz, 1024 ticks, hold 1
    // and 100 steps the fraction is 2000000 / 204800, reduced to 625 / 64.
    const Fraction sine = reduced(*counterHz, (long long)periodTicks * in.hold * 2 * stepCount);
    QString madeBy = in.madeBy;
    madeBy.replace(QLatin1String("*/"), QLatin1String("* /")); // would end the comment early

    QString text;
    // Seven characters cover the widest entry, five digits with comma and blank. This is only a
    // size hint; the string grows when the fixed text needs more than 512.
    text.reserve(qsizetype(image.values.size()) * 7 + 512);
    appendLine(text, QLatin1String("/* ") + madeBy + QLatin1String(" */"));
    appendLine(text, QLatin1String("#ifndef ") + guard);
    appendLine(text, QLatin1String("#define ") + guard);
    appendLine(text, QString());
    // The base is defined for word rows too (as 0), so that firmware which adds it back
    // builds whichever width new parameters make the generator choose.
    appendLine(text,
               QLatin1String("/* The duty register value is ") + in.name + QLatin1String("[i] + ") + base
                   + (image.wordRows ? QLatin1String("; word rows hold the values themselves. */")
                                     : QLatin1String("; byte rows hold the values less the base. */")));
    // Counts all entries of the array, which can be more than the half wave plays; firmware wraps
    // at the steps macro instead.
    appendLine(text, QLatin1String("#define ") + length + u' ' + QString::number(image.values.size()));
    // The image carries a byteBase taken from entry 0 even when its rows are words, so the 0 must
    // be chosen here. Writing byteBase as it is would make firmware add a base to values that were
    // never reduced.
    appendLine(text, QLatin1String("#define ") + base + u' ' + QString::number(image.wordRows ? 0 : image.byteBase));
    appendLine(text,
               QLatin1String("/* ") + atr + QLatin1String(" is the frequency register the table was made for. */"));
    appendLine(text,
               QLatin1String("/* ") + steps
                   + QLatin1String(" = N - 1 entries make one half wave (the next plays them with the opposite "
                                   "sign): wrap at it, not at ")
                   + length + QLatin1String(". */"));
    appendLine(text, QLatin1String("#define ") + atr + u' ' + QString::number(in.atrValue));
    appendLine(text, QLatin1String("#define ") + steps + u' ' + QString::number(stepCount));
    // Takes a long long because the counter frequency and the fraction parts can exceed 32 bits.
    const auto defineLine = [&text](const QString &macro, long long value) {
        appendLine(text, QLatin1String("#define ") + macro + u' ' + QString::number(value));
    };
    appendLine(text,
               QLatin1String("/* The timing: a PWM period is ") + ticks
                   + QLatin1String(" = 4096 - ATRHL ticks of the counter, which runs at ") + counter
                   + QLatin1String(" Hz; the peak pulse is ") + span
                   + QLatin1String(" = DCRHL - ATRHL ticks, and each entry is played for ") + hold
                   + QLatin1String(" periods. */"));
    defineLine(ticks, periodTicks);
    defineLine(span, in.dcrValue - in.atrValue);
    defineLine(hold, in.hold);
    defineLine(counter, *counterHz);
    appendLine(text,
               QLatin1String("/* f_pwm = ") + counter + QLatin1String(" / ") + ticks + QLatin1String(" = ") + pwmNum
                   + QLatin1String(" / ") + pwmDen + QLatin1String(" Hz: ") + decimalOf(pwm)
                   + QLatin1String(" Hz. */"));
    // Written without a suffix: the compiler gives a decimal constant the first signed type that
    // holds it.
    defineLine(pwmNum, pwm.num);
    defineLine(pwmDen, pwm.den);
    appendLine(text,
               QLatin1String("/* f_sine = f_pwm / (") + hold + QLatin1String(" * 2 * ") + steps + QLatin1String(") = ")
                   + sineNum + QLatin1String(" / ") + sineDen + QLatin1String(" Hz: ") + decimalOf(sine)
                   + QLatin1String(" Hz. */"));
    defineLine(sineNum, sine.num);
    defineLine(sineDen, sine.den);
    appendLine(text,
               QLatin1String("/* ") + madeFor
                   + QLatin1String("(atr, dcr, steps) is 1 for the registers and steps the table was made for, else "
                                   "0: _Static_assert(")
                   + madeFor + QLatin1String("(ATR, DCR, STEPS), \"another table\"); */"));
    // The arguments stand in parentheses so that expressions can be passed. The duty register has
    // no macro of its own and is rebuilt as ATRHL plus the span: 3072 and 512 match a dcr of 3584.
    appendLine(text,
               QLatin1String("#define ") + madeFor + QLatin1String("(atr, dcr, steps) ((atr) == ") + atr
                   + QLatin1String(" && (dcr) == ") + atr + QLatin1String(" + ") + span
                   + QLatin1String(" && (steps) == ") + steps + QLatin1String(")"));
    appendLine(text, QString());
    // The extern declaration and the definition below both use this type and must agree, or the
    // defining source file would not compile.
    const QString type = image.wordRows ? QStringLiteral("unsigned short ") : QStringLiteral("unsigned char ");
    appendLine(text,
               QLatin1String("/* One copy in flash: the source file that defines ") + define
                   + QLatin1String(" before it includes this header holds the array; the others see it declared. */"));
    // A C compiler skips this block; a C++ compiler gives the array C linkage, so objects from
    // both languages link to the same symbol. The brace is closed by the matching block after the
    // definition.
    appendLine(text, QLatin1String("#ifdef __cplusplus"));
    appendLine(text, QLatin1String("extern \"C\" {"));
    appendLine(text, QLatin1String("#endif"));
    // Declared extern first: a C++ const at file scope has external linkage only so.
    appendLine(text, QLatin1String("extern const ") + type + in.name + u'[' + length + QLatin1String("];"));
    // Encloses the definition with its whole initialiser, up to the #endif after the closing
    // brace.
    appendLine(text, QLatin1String("#ifdef ") + define);
    appendLine(text, QLatin1String("const ") + type + in.name + u'[' + length + QLatin1String("] = {"));
    const std::size_t count = image.values.size();
    QString row;
    // A row starts at each multiple of kCValuesPerRow, the same width the assembler rows use, so
    // both texts break at the same values. With ten to a row, 12 values are flushed at i = 9 and i
    // = 11.
    for (std::size_t i = 0; i < count; ++i) {
        if (i % kCValuesPerRow == 0)
            row = QStringLiteral("    ");
        else
            row += u' ';
        // A negative DW value is the word the assembler stores for it: its two's complement.
        const int value = image.values[i] < 0 ? image.values[i] + 65536 : image.values[i];
        // After the conversion above -5 is written as 65531. Byte rows never need it, because
        // values outside 0 to 255 were refused before.
        row += QString::number(value);
        // No comma follows the last value, while a full row in the middle keeps its comma at the
        // line's end.
        if (i + 1 < count)
            row += u',';
        // The second condition writes out a last row that is not full; without it those values
        // would be lost.
        if (i % kCValuesPerRow == kCValuesPerRow - 1 || i + 1 == count)
            appendLine(text, row);
    }
    appendLine(text, QLatin1String("};"));
    appendLine(text, QLatin1String("#endif"));
    appendLine(text, QLatin1String("#ifdef __cplusplus"));
    appendLine(text, QLatin1String("}"));
    appendLine(text, QLatin1String("#endif"));
    appendLine(text, QString());
    appendLine(text, QLatin1String("#endif /* ") + guard + QLatin1String(" */"));
    return text;
}

} // namespace vantrel
