#include "core/stageparameters.h"

#include <cmath>

namespace vantrel {

std::optional<ParameterFault> parameterFault(const StageParameter &row, double value)
{
    if (!std::isfinite(value))
        return ParameterFault::NotFinite;
    if (row.zeroAllowed && value == 0)
        return std::nullopt;
    if (value <= 0)
        return row.zeroAllowed ? ParameterFault::Negative : ParameterFault::NotPositive;
    if (value < row.minimum || value > row.maximum)
        return ParameterFault::OutOfRange;
    return std::nullopt;
}

} // namespace vantrel
