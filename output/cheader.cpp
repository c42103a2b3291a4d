/*
 * Renders a sample table as the text of a C header: an include guard, macros for length, base,
 * frequency register and step count, and one constant array. BuildCHeader first tests the array
 * name with isCArrayName and then takes the values from AsmMemoryImage, so the array holds the
 * same samples in the same order as the assembler source. That image also settles the element
 * type, unsigned char for byte rows and unsigned short for word rows. Every refusal is returned
 * before any text is built. The keyword set is the only state that outlives a call, and it is only
 * read once made.
 */
#include "output/cheader.h"

#include "core/numforms.h"
#include "core/samplecount.h"

#include <QSet>

namespace vantrel {

namespace {

// C99 to C23, C++ to C++20 and the alternative operator spellings: the header must
// compile as C and as C++.
const QSet<QString> &keywords()
{
    // Filled on the first call and kept for the life of the program; the language makes this
    // initialisation happen once even when several threads arrive together.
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

// Plain ranges instead of QChar::isLetter, which would also accept accented and non-Latin letters.
bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Ends lines with CR LF, as the assembler source does.
void appendLine(QString &text, const QString &line)
{
    text += line;
    text += QLatin1String("\r\n");
}

} // namespace

// Accepts an ASCII letter followed by ASCII letters, digits or underscores, unless the result is a
// reserved word: "duty_1" passes, while "1duty", "_duty", "float" and an empty name do not. The
// name goes into the header unquoted, so anything else would break the declaration or the macros
// made from it.
bool isCArrayName(QStringView name)
{
    if (name.isEmpty() || !isAsciiLetter(name.front()))
        return false;
    for (const QChar c : name)
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != u'_')
            return false;
    // The lookup is case-sensitive, like the languages themselves, so "Float" is a permitted name.
    return !keywords().contains(name.toString());
}

// Refuses in this order: an unusable name, then whatever AsmMemoryImage refuses, then byte rows
// with a value outside 0 to 255.
Result<QString> BuildCHeader(const SampleTable &table, const CHeaderInputs &in)
{
    if (!isCArrayName(in.name))
        return Failure{Fault::ValueOutOfRange,
                       QStringLiteral("the array name must be a C identifier that is no keyword and does not begin "
                                      "with an underscore")};
    // Covers a count no table is read with, an empty table and a count beyond its end; the failure
    // is passed on as it came. Start addresses play no part, since the header shows none.
    auto built = AsmMemoryImage(table, in.source);
    if (!built)
        return built.failure();
    const AsmImage &image = *built;
    // Byte rows are chosen by the lead hex digit alone, and that digit says nothing about the
    // number's length. Entries 0x120 and 0x1200 both lead with 1, so the base is 256 and the
    // second is shown as 4608 - 256 = 4352; an entry 0x12 would be shown as -238. Stored in an
    // unsigned char, either would silently change.
    if (!image.wordRows) {
        for (const int value : image.values)
            if (value < 0 || value > 255)
                return Failure{Fault::ValueOutOfRange,
                               QStringLiteral("the byte rows hold %1 (DB %1 in the assembler source), which an "
                                              "unsigned char cannot hold")
                                   .arg(value)};
    }

    // The name is pure ASCII by now, so upper-casing it yields valid macro names: "duty" gives
    // DUTY_H, DUTY_LENGTH and so on.
    const QString upper = in.name.toUpper();
    const QString guard = upper + QLatin1String("_H");
    const QString length = upper + QLatin1String("_LENGTH");
    const QString base = upper + QLatin1String("_BASE");
    const QString atr = upper + QLatin1String("_ATRHL");
    const QString steps = upper + QLatin1String("_STEPS");
    QString madeBy = in.madeBy;
    madeBy.replace(QLatin1String("*/"), QLatin1String("* /")); // would end the comment early

    QString text;
    // Seven characters cover the widest value with its comma and space, "65535, ". This is only an
    // estimate to avoid regrowth; longer text still fits.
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
    // Taken from the values actually present and not from the requested count, because the
    // symmetric walk can stop before it has delivered that many.
    appendLine(text, QLatin1String("#define ") + length + u' ' + QString::number(image.values.size()));
    // Adding this back restores the table entry: 0x1A3 is 419, its base is 256, the array holds
    // 163, and 163 + 256 is 419 again.
    appendLine(text, QLatin1String("#define ") + base + u' ' + QString::number(image.wordRows ? 0 : image.byteBase));
    appendLine(text,
               QLatin1String("/* ") + atr + QLatin1String(" is the frequency register the table was made for. */"));
    appendLine(text,
               QLatin1String("/* ") + steps
                   + QLatin1String(" = N - 1 entries make one half wave (the next plays them with the opposite "
                                   "sign): wrap at it, not at ")
                   + length + QLatin1String(". */"));
    appendLine(text, QLatin1String("#define ") + atr + u' ' + QString::number(in.atrValue));
    // Derived from the requested count, unlike the length above, so the two macros differ and the
    // comment written before them tells the firmware which one to wrap at.
    appendLine(text, QLatin1String("#define ") + steps + u' ' + QString::number(SampleCount(in.source.count).last()));
    appendLine(text, QString());
    // Being static, the array gets its own copy in each source file that includes the header, so
    // several can do so without a duplicate symbol at link time. Its size uses the length macro,
    // which therefore has to be written earlier.
    appendLine(text,
               QLatin1String("static const ")
                   + (image.wordRows ? QLatin1String("unsigned short ") : QLatin1String("unsigned char ")) + in.name
                   + u'[' + length + QLatin1String("] = {"));
    const std::size_t count = image.values.size();
    QString row;
    // Each row is gathered in one string: a new row starts with the indent, and a later value in
    // it is set off by a space.
    for (std::size_t i = 0; i < count; ++i) {
        if (i % kCValuesPerRow == 0)
            row = QStringLiteral("    ");
        else
            row += u' ';
        // A negative DW value is the word the assembler stores for it: its two's complement.
        const int value = image.values[i] < 0 ? image.values[i] + 65536 : image.values[i];
        // Within 0 to 65535 for word rows: -1 is written as 65535 and -32768 as 32768. Byte rows
        // never take that conversion, as their negative values were refused above.
        row += QString::number(value);
        // Written as i + 1 < count, since count is unsigned and count - 1 would wrap round for an
        // empty list.
        if (i + 1 < count)
            row += u',';
        // Writes the row when it is full or when the values end, so a short last row is not lost
        // and a full one is not followed by an empty line.
        if (i % kCValuesPerRow == kCValuesPerRow - 1 || i + 1 == count)
            appendLine(text, row);
    }
    appendLine(text, QLatin1String("};"));
    appendLine(text, QString());
    appendLine(text, QLatin1String("#endif /* ") + guard + QLatin1String(" */"));
    return text;
}

} // namespace vantrel
