#include "cli/request.h"

#include "cli/argumenttext.h"
#include "cli/optiontable.h"
#include "cli/outputtable.h"
#include "cli/stageargs.h"
#include "files/filenames.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>

#include <cmath>

namespace vantrel::cli {

namespace {

Failure refusal(const QString &message)
{
    return Failure{.fault = Fault::ValueOutOfRange, .detail = message};
}

} // namespace

// The checks run in this order, each over the table in its order; of several faults the
// first check that finds one names it:
//  1. an option whose value is another option, then the parser's own: an unknown option, an
//     option without its value, a value for a flag;
//  2. --help, --version;
//  3. the whole-number values of the inputs;
//  4. arguments that are no option;
//  5. inputs and the destination given more than once;
//  6. more than one output chosen;
//  7. the duty register below the frequency register;
//  8. settings with a value: given more than once, or with an output that does not take them;
//  9. the settings' values;
// 10. the chosen output's own value;
// 11. any other option given with an output that does not take it;
// 12. the destination's name;
// 13. the address given with an output that does not take it;
// 14. --pwm-min above --pwm-max, more than one of --duty, --target-rms and --dcr with
//     --design, and a counter clock of no whole number of Hz with --c;
// 15. a stage parameter outside the range of its part (the option's own check lets every
//     value above 0 pass, so that the options are known to go together first);
// 16. the start address, against every address the output shows (the table tells which).
Result<Request> readRequest(const QStringList &arguments, int argc, char **argv)
{
    const std::vector<OptionRow> &table = optionTable();
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Computes the half-sine table of PWM duty-register values and prints its data listing,\n"
                       "its assembler source or its validity percentage, exactly as the Vantrel window does;\n"
                       "for firmware builds also a C header, CSV, or the window's figures for the inputs;\n"
                       "or how pure a sine the table plays (--analysis, --sweep); the registers and count for\n"
                       "a sine frequency (--design); the PWM stage's output through its filter (--simulate).\n"
                       "Exit codes: 0 done, 1 the output could not be written, 2 the arguments were refused."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    std::vector<QCommandLineOption> options;
    options.reserve(table.size());
    for (const OptionRow &row : table) {
        // Without the default: a value that is missing must not read as the default (see 1.).
        options.emplace_back(row.names, row.help, row.valueName);
        parser.addOption(options.back());
    }
    const auto rowOf = [&](const QString &name) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < table.size(); ++i)
            if (table[i].names.contains(name))
                return i;
        return std::nullopt;
    };
    const auto given = [&](std::size_t i) { return parser.isSet(options[i]); };
    const auto givenTwice = [&](std::size_t i) { return parser.values(options[i]).size() > 1; };

    // 1. A value that is one of the options ("--samples --start -10"): the option before it
    // was given without its value, whatever the parser made of the arguments after it.
    QStringList knownNames = helpOption.names() + versionOption.names() + QStringList{QStringLiteral("help-all")};
    for (const OptionRow &row : table)
        knownNames += row.names;
    const auto isOption = [&](const QString &value) {
        if (value.startsWith(QLatin1String("--")))
            return knownNames.contains(value.mid(2).section(u'=', 0, 0));
        return value.size() == 2 && value.startsWith(u'-') && knownNames.contains(value.mid(1));
    };
    const bool parsed = parser.parse(arguments);
    for (std::size_t i = 0; i < table.size(); ++i)
        for (const QString &value : parser.values(options[i]))
            if (table[i].takesValue() && isOption(value))
                return refusal(needsValueText(table[i]));
    if (!parsed) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            QStringList all;
            for (const OptionRow &row : table)
                all << row.shown;
            const QString shown =
                (unknown.first().size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + unknown.first();
            return refusal(QStringLiteral("unknown option %1; the options are %2 (see --help)")
                               .arg(quotedForTerminal(shown), all.join(QStringLiteral(", "))));
        }
        // A value can be missing only after the last argument, so only the option found last.
        const QStringList found = parser.optionNames();
        if (const auto last = found.isEmpty() ? std::nullopt : rowOf(found.last()); last && table[*last].takesValue()) {
            qsizetype times = 0;
            for (const QString &name : found)
                times += table[*last].names.contains(name);
            if (parser.values(options[*last]).size() < times)
                return refusal(needsValueText(table[*last]));
        }
        // Otherwise a flag was given a value: the parser names it as it was typed.
        static const QRegularExpression unexpected(QStringLiteral("\\AUnexpected value after '(-[^']*)'\\.\\z"));
        if (const auto m = unexpected.match(parser.errorText()); m.hasMatch())
            return refusal(m.captured(1) + QStringLiteral(" takes no value"));
        return refusal(parser.errorText());
    }

    Request request;
    // 2. --help lists --help-all; there are no Qt options worth listing, so both show the same.
    // Printed by the caller rather than by the parser, which reports success even when
    // standard output is full or closed.
    if (parser.isSet(helpOption) || parser.isSet(QStringLiteral("help-all"))) {
        request.reply = parser.helpText().toUtf8();
        return request;
    }
    if (parser.isSet(versionOption)) {
        request.reply =
            (QCoreApplication::applicationName() + u' ' + QCoreApplication::applicationVersion() + u'\n').toUtf8();
        return request;
    }

    std::vector<OptionValue> values(table.size());
    for (std::size_t i = 0; i < table.size(); ++i)
        values[i] = OptionValue{.given = given(i), .text = given(i) ? parser.value(options[i]) : table[i].defaultText};
    const auto accept = [&](std::size_t i) { return acceptValue(table[i], values[i]); };

    // 3.
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].role == Role::Input && table[i].kind == Kind::Whole) {
            if (const auto refused = accept(i))
                return refusal(*refused);
            if (table[i].store) // for the rule of 7.
                table[i].store(request, values[i]);
        }
    // 4.
    if (!parser.positionalArguments().isEmpty())
        return refusal(QStringLiteral("unexpected argument %1; vantrel-gen takes options only (see --help)")
                           .arg(quotedForTerminal(parser.positionalArguments().first())));
    // 5.
    for (std::size_t i = 0; i < table.size(); ++i)
        if ((table[i].role == Role::Input || table[i].role == Role::Destination) && table[i].takesValue()
            && givenTwice(i))
            return refusal(onceText(table[i]));
    // 6.
    std::optional<std::size_t> chosen;
    QStringList selectors;
    int chosenCount = 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (!table[i].selects)
            continue;
        selectors << table[i].shown;
        if (given(i)) {
            chosen = i;
            ++chosenCount;
        }
    }
    if (chosenCount > 1)
        return refusal(QStringLiteral("choose one of %1 and %2")
                           .arg(selectors.mid(0, selectors.size() - 1).join(QStringLiteral(", ")), selectors.last()));
    request.output = chosen ? *table[*chosen].selects : Output::Listing;
    const Outputs output = outputBit(request.output);
    // --correct lets the stage's options go with the outputs it applies to.
    bool correcting = false;
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].names.contains(QStringLiteral("correct")))
            correcting = given(i) && takes(table[i], output, false);
    // 7.
    if (request.table.dcrValue < request.table.atrValue)
        return refusal(QStringLiteral("--dcr must not be below --atr (the duty register stays at or above the "
                                      "frequency register; got --dcr %1 with --atr %2)")
                           .arg(request.table.dcrValue)
                           .arg(request.table.atrValue));
    // 8.
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].role != Role::Setting || !table[i].takesValue())
            continue;
        if (givenTwice(i))
            return refusal(onceText(table[i]));
        if (given(i) && !takes(table[i], output, correcting))
            return refusal(notWithText(table[i]));
    }
    // 9.
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].role == Role::Setting && table[i].takesValue())
            if (const auto refused = accept(i))
                return refusal(*refused);
    // 10.
    if (chosen && table[*chosen].takesValue()) {
        if (givenTwice(*chosen))
            return refusal(onceText(table[*chosen]));
        if (const auto refused = accept(*chosen))
            return refusal(*refused);
    }
    // 11.
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].kind != Kind::Address && given(i) && !takes(table[i], output, correcting))
            return refusal(notWithText(table[i]));
    // 12.
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].role != Role::Destination || !given(i))
            continue;
        const QString &name = values[i].text;
        if (name.isEmpty())
            return refusal(needsValueText(table[i]));
        const QStringList &names = table[i].names;
        const auto typed = [](const QString &n) { return (n.size() == 1 ? "-" : "--") + n.toUtf8(); };
        request.file = rawOptionValue(argc, argv, name, typed(names.first()), typed(names.last()));
        if (!nameRoundTrips(*request.file))
            return refusal(QStringLiteral("%1: the file name %2 is not valid UTF-8, the system's file-name "
                                          "encoding; vantrel-gen writes only a name it can keep byte for byte")
                               .arg(table[i].shown, quotedForTerminal(*request.file)));
    }
    // 13.
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].kind == Kind::Address && given(i) && !(table[i].outputs & output))
            return refusal(notWithText(table[i]));

    // Every value is accepted: the members take them.
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].store)
            table[i].store(request, values[i]);
    // 14.
    if (request.output == Output::Design && request.design.pwmMinHz > request.design.pwmMaxHz)
        return refusal(
            QStringLiteral("--pwm-min must not lie above --pwm-max (got --pwm-min %1 with --pwm-max %2)")
                .arg(quotedForTerminal(request.design.pwmMinText), quotedForTerminal(request.design.pwmMaxText)));
    if (request.output == Output::Design) {
        const auto givenName = [&](const char *name) {
            const auto i = rowOf(QLatin1String(name));
            return i && given(*i);
        };
        request.design.dcrGiven = givenName("dcr");
        if (int(request.design.dcrGiven) + int(givenName("duty")) + int(givenName("target-rms")) > 1)
            return refusal(QStringLiteral("--duty, --target-rms and --dcr each choose the duty register of --design; "
                                          "give one of them"));
    }
    // The header's frequencies are fractions of whole numbers.
    if (request.output == Output::CHeader && request.counterHz != std::floor(request.counterHz))
        return refusal(QStringLiteral("--counter must be a whole number of Hz with --c, whose frequencies are exact "
                                      "fractions (got %1)")
                           .arg(quotedForTerminal(values[*rowOf(QStringLiteral("counter"))].text)));
    // 15.
    if (request.output == Output::Design || request.output == Output::Simulate || request.correct)
        for (std::size_t i = 0; i < kStageParameters.size(); ++i) {
            const StageParameter &parameter = kStageParameters[i];
            if (parameterFault(parameter, request.stage.*parameter.member))
                return refusal(stageOption(parameter) + QStringLiteral(" must be ") + stageAccepts(parameter)
                               + QStringLiteral(" (got %1)").arg(quotedForTerminal(request.stageTexts[i])));
        }
    // The bridge's limits that depend on the timing and the bus (a quarter of the PWM
    // period, drops below the bus), named by the option; the correction models the same bridge.
    // The design chooses its frequency registers itself and leaves out those the dead time
    // does not fit, corrected or not.
    if (request.output == Output::Simulate || (request.correct && request.output != Output::Design))
        if (const auto fault =
                StageRefusal(request.stage, StageTiming{request.table.atrValue, request.counterHz, request.hold}))
            for (std::size_t i = 0; i < kStageParameters.size(); ++i)
                if (std::string_view(fault->parameter) == kStageParameters[i].name)
                    return refusal(stageOption(kStageParameters[i]) + u' ' + fault->detail
                                   + QStringLiteral(" (got %1)").arg(quotedForTerminal(request.stageTexts[i])));
    // 16.
    const Result<long long> start = checkedStart(request);
    if (!start)
        return start.failure();
    request.start = *start;
    return request;
}

} // namespace vantrel::cli
