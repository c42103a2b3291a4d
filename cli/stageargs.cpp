/*
 * Words a stage parameter's option and its accepted values from the fields of its row alone.
 */
#include "cli/stageargs.h"

namespace vantrel::cli {

QString stageOption(const StageParameter &parameter)
{
    return QStringLiteral("--") + QLatin1String(parameter.name);
}

QString stageAccepts(const StageParameter &parameter)
{
    // Bounds print with six significant digits: 1000 stays 1000, but a limit needing more digits
    // would read rounded.
    return QStringLiteral("%1a number of %2 from %3 to %4, decimal with an optional exponent (2e-3)")
        .arg(parameter.zeroAllowed ? QStringLiteral("0 or ") : QString(), QLatin1String(parameter.unitWord),
             QString::number(parameter.minimum, 'g', 6), QString::number(parameter.maximum, 'g', 6));
}

} // namespace vantrel::cli
