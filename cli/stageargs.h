#pragma once
// The arguments of --design and --simulate: SI values as decimals with an optional
// exponent, and the stage's parameters by the options that name them.

#include "core/stage.h"

#include <QString>
#include <optional>

namespace vantrel::cli {

// A decimal number as typed: an optional minus, digits with an optional fraction (or a
// fraction alone, ".5"), an optional exponent ("2e-3", "1.5E+6"). Nothing else: no blanks,
// no units, no "inf" or "nan", no hexadecimal. nullopt when the text is not such a number
// or its value is not finite (1e400).
std::optional<double> decimalArgument(const QString &text);

// The option a stage parameter is given with ("--inductance" for "inductance") and what it
// takes, for the refusals: "a number of henry from 1e-12 to 1000".
QString stageOption(const char *parameter);
QString stageAccepts(const char *parameter);

} // namespace vantrel::cli
