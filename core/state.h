#pragma once
// The values all operations of the window share. Everything else an operation needs
// (sample count, start address, counter frequency, options) is read from the controls
// when it runs, so nothing here can go stale.

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace vantrel {

using SampleTable = std::vector<int16_t>;

struct WorkingState {
    int16_t atrValue = 0;                   // frequency register, 0..4093
    int16_t dcrValue = 4095;                // duty register, 0..4095
    std::optional<SampleTable> sampleTable; // absent until the first "生成数据"
    QString exportPath;                     // set by the export, never cleared
    float dutyPercent = 0.0f;               // 0..100, two decimals
    int16_t periodLength = 0;               // 800..9000 once the preview ran
    int16_t amplitude = 2000;               // 1000..3000 once changed
};

} // namespace vantrel
