#pragma once
// vantrel-gen's options, one row each: what the help lists, what a value must be, which
// outputs take the option and which member of the request (cli/request.h) it fills.
// Everything the program says about an option is made from its row: its line in --help, "the
// options are", "choose one of", "needs a value", "is given more than once", "must be", and
// the refusal of an option given with an output that does not take it.
//
// A new option is one row in optionTable() (cli/optiontable.cpp): its names, role, kind and
// range, default, help, the outputs that take it and where its value goes in Request.
// readRequest() checks it by its role and kind with no code of its own; a rule between two
// options (--dcr not below --atr) is code in readRequest() (cli/request.cpp). The stage's
// parameters are rows of kStageParameters (core/stageparameters.h), each made an option here.

#include "cli/request.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace vantrel::cli {

using Outputs = unsigned; // a set of outputs, one bit each
constexpr Outputs outputBit(Output output)
{
    return 1u << unsigned(output);
}
inline constexpr Outputs kEveryOutput = (1u << unsigned(Output::Count)) - 1;

// What the option is to the run; it decides when its checks come (see readRequest).
enum class Role {
    Input,       // shapes the table or its addresses, for every output that takes it
    Selector,    // chooses the output (and may carry a value the output needs)
    Setting,     // a parameter of some outputs only
    Destination, // where the text goes
};

// What the value must be. A flag has none.
enum class Kind {
    Flag,
    Whole,      // decimal digits (leading zeros allowed), or 0x hex where allowed; WholeRange
    Address,    // a whole number (minus allowed, 0x hex); its range depends on the output
    Identifier, // a C identifier that is no C or C++ keyword
    Real,       // a decimal number, optionally with an exponent; RealRange
    CountRange, // FROM:TO, two counts the count rule keeps, FROM <= TO
    File,       // a file name, "-" for standard output
};

struct WholeRange {
    long long low = 0;
    long long high = 0;
    bool odd = false;
    bool hex = false; // also "0x" and hexadecimal digits
};

// Finite, above `above` and at most `atMost`.
struct RealRange {
    double above = 0;
    double atMost = 0;
    bool exponent = false; // "2e-3" as well as "0.002"
    const char *unit = ""; // "Hz": "a decimal number of Hz above ..."
};

// An option's value as accepted, or its default.
struct OptionValue {
    bool given = false;
    QString text;          // as given (the last one), or the default
    long long whole = 0;   // Whole
    double real = 0;       // Real
    SweepRange range = {}; // CountRange
};

struct OptionRow {
    QStringList names = {}; // as typed after "--" (or "-" for one letter); the help shows them in this order
    QString shown = {};     // how refusals name it: "--atr", "-o"
    Role role = Role::Input;
    Kind kind = Kind::Flag;
    QString valueName = {};   // the help's <N>; empty for a flag
    QString defaultText = {}; // the value when the option is not given
    QString help = {};
    Outputs outputs = kEveryOutput;     // the outputs that take it
    Outputs withCorrect = 0;            // the further outputs that take it when --correct is given
    std::optional<Output> selects = {}; // the output a Selector chooses
    QString accepts = {};               // "--X needs a value: ACCEPTS"; empty for a Whole: made from its range
    QString mustBe = {};                // "--X must be MUSTBE (got ...)"; empty: accepts
    QString once = {};                  // "--X is given more than once; ONCE"; empty: made from the role
    QString notWith = {};               // given with an output that does not take it: %1 the option, %2 the
                                        // outputs that take it; empty: "%1 applies to %2 only; give it with %2"
    WholeRange whole{};
    RealRange real{};
    // Puts the accepted value (or the default) into its member; null for a selector
    // without a value.
    std::function<void(Request &, const OptionValue &)> store = {};

    bool takesValue() const { return kind != Kind::Flag; }
};

// The outputs --correct applies to: the ones made from the table, its analyses, and the
// design, which corrects each candidate's table.
inline constexpr Outputs kCorrectable = outputBit(Output::Listing) | outputBit(Output::Source)
    | outputBit(Output::CHeader) | outputBit(Output::Csv) | outputBit(Output::Analysis) | outputBit(Output::Simulate)
    | outputBit(Output::Design);

// Whether the option's row takes `output`, with --correct given or not.
inline bool takes(const OptionRow &row, Outputs output, bool correcting)
{
    return (row.outputs & output) || (correcting && (row.withCorrect & output));
}

// The options in the order --help lists them.
const std::vector<OptionRow> &optionTable();

// The selector options of these outputs as refusals name them: "--analysis or --sweep".
QString shownOutputs(Outputs outputs, const QString &lastJoin);

// The row's refusals: "--X needs a value: ...", "--X is given more than once; ...", the
// option given with an output that does not take it.
QString needsValueText(const OptionRow &row);
QString onceText(const OptionRow &row);
QString notWithText(const OptionRow &row);
// Reads value.text into value's whole, real or range as the row's kind and range accept it;
// the refusal "--X must be ... (got ...)" where they do not.
std::optional<QString> acceptValue(const OptionRow &row, OptionValue &value);

} // namespace vantrel::cli
