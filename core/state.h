#pragma once
// The values of the window that outlive one operation and belong to no control. The
// registers belong to the register panel (panel/registerpanel.h) and the table to the
// window with what it was made from (GeneratedTable); everything else an operation needs
// (sample count, start address, counter frequency, options) is read from the controls
// when it runs, so nothing here can go stale.

#include "core/defaults.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace vantrel {

using SampleTable = std::vector<int16_t>;

struct WorkingState {
    QString exportPath;                                // set by the export, never cleared
    int16_t periodLength = 0;                          // 800..9000 once the preview ran
    int16_t amplitude = int16_t(defaults::kAmplitude); // 1000..3000 once changed
};

} // namespace vantrel
