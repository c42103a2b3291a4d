#pragma once
// The two checks: the plausibility check that guards "生成数据", and the validity test
// that counts repeated values in the first half of the table.

#include "core/result.h"
#include "core/state.h"

#include <QStringList>

namespace vantrel {

struct PlausibilityInputs {
    float dutyPercent;
    double periodLength;   // value of the period text, unrounded
    double sampleInterval; // value of the sample-interval text, unrounded
    bool halfWave;
    bool fullWave;
    double count; // value of the sample-count text
};

struct PlausibilityVerdict {
    QStringList warnings; // shown in this order, each with the caption "提示"
    bool enableGenerate = false;
    QString refusal; // shown last when enableGenerate is false
};

PlausibilityVerdict PlausibilityCheck(const PlausibilityInputs &in);

// (N - 2 * count) * 100 / N, count being the repeated values among entries 0 to H.
// Refuses a count that no table is read with (SampleCount::fitsTable) and a count whose
// middle index lies past the table's end.
Result<double> ValidityPercent(const SampleTable &table, double count);

// "数据有效性为" followed by the percentage with the picture "0.00".
QString validityMessage(double percent);

namespace captions {
inline const QString notice = QStringLiteral("提示");
inline const QString message = QStringLiteral("消息");
} // namespace captions

} // namespace vantrel
