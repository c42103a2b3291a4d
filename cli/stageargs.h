#pragma once
// What the options of the PWM stage take, in the words of their refusals; each is made from
// the parameter's row of kStageParameters.

#include "core/stageparameters.h"

#include <QString>

namespace vantrel::cli {

// The option a stage parameter is given with ("--inductance" for "inductance", as
// StageRefusal names it) and what it takes: "a number of henry from 1e-12 to 1000, ...".
QString stageOption(const StageParameter &parameter);
QString stageAccepts(const StageParameter &parameter);

} // namespace vantrel::cli
