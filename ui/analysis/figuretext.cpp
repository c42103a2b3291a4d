/*
 * Turns doubles into display text; a NaN or an infinity becomes a dash before any number
 * formatting is tried.
 */
#include "ui/analysis/figuretext.h"

#include <cmath>

namespace vantrel::figures {

QString hertz(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("—");
    // Zero belongs to this branch and reads 0.00.
    if (std::abs(value) >= 1 || value == 0)
        return QString::number(value, 'f', 2);
    return QString::number(value, 'g', 4);
}

QString significant(double value, int digits)
{
    if (!std::isfinite(value))
        return QStringLiteral("—");
    return QString::number(value, 'g', digits);
}

} // namespace vantrel::figures
