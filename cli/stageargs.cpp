/*
 * Words the option name and accepted range of a stage parameter for refusals, taking the numbers
 * from the limits in defaults so that a changed limit shows without an edit here.
 */
#include "cli/stageargs.h"

#include "core/defaults.h"

#include <cstring>

namespace vantrel::cli {

QString stageOption(const char *parameter)
{
    return QStringLiteral("--") + QLatin1String(parameter);
}

QString stageAccepts(const char *parameter)
{
    namespace d = defaults;
    // Six significant digits: 1e-12 prints as 1e-12 and 1000 as 1000, but a limit with more digits
    // would be shown rounded.
    const auto range = [](const char *unit, double low, double high) {
        return QStringLiteral("a number of %1 from %2 to %3, decimal with an optional exponent (2e-3)")
            .arg(QLatin1String(unit), QString::number(low, 'g', 6), QString::number(high, 'g', 6));
    };
    if (std::strcmp(parameter, "bus") == 0)
        return range("volts", d::kStageVoltsMinimum, d::kStageVoltsMaximum);
    if (std::strcmp(parameter, "turns") == 0)
        return range("turns", d::kTurnsMinimum, d::kTurnsMaximum);
    if (std::strcmp(parameter, "inductance") == 0)
        return range("henry", d::kInductanceMinimum, d::kInductanceMaximum);
    if (std::strcmp(parameter, "capacitance") == 0)
        return range("farad", d::kCapacitanceMinimum, d::kCapacitanceMaximum);
    if (std::strcmp(parameter, "load") == 0)
        return range("ohm", d::kResistanceMinimum, d::kResistanceMaximum);
    // Reached by "winding" and by every name not matched above, so a new parameter needs its own
    // branch. It shares the load's limits but also takes 0.
    return QStringLiteral("0 or a number of ohm from %1 to %2, decimal with an optional exponent (2e-3)")
        .arg(QString::number(d::kResistanceMinimum, 'g', 6), QString::number(d::kResistanceMaximum, 'g', 6));
}

} // namespace vantrel::cli
