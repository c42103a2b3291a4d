#pragma once
// The two checks: the plausibility check that guards "生成数据", and the validity test
// that counts repeated values in the first half of the table.

#include "core/result.h"
#include "core/samplecount.h"
#include "core/state.h"

#include <QStringList>
#include <optional>

namespace vantrel {

// One entry of the table: its index and its value.
struct TableEntry {
    int index;
    int value;
};

struct PlausibilityInputs {
    int16_t atrValue;
    int16_t dcrValue;
    float dutyPercent;
    double periodLength;   // value of the period text, unrounded
    double sampleInterval; // value of the sample-interval text, unrounded
    bool halfWave;
    bool fullWave;
    double count; // value of the sample-count text
    // The strict-symmetry tick. With it the check knows the table "生成数据" would make from
    // these inputs and warns about a played entry below the frequency register; without it
    // (a caller that has not the tick at hand) the check skips that warning.
    std::optional<bool> symmetric = std::nullopt;
};

struct PlausibilityVerdict {
    QStringList warnings; // shown in this order, each with the caption "提示"
    bool enableGenerate = false;
    QString refusal; // shown last when enableGenerate is false
    // The first played entry below the frequency register of the table these inputs make,
    // when the check knew the table: warned about after the other warnings.
    std::optional<TableEntry> playedBelowFrequency;
};

// A duty register below the frequency register (registers::dutyBelowFrequency) builds no
// table: the check refuses it whatever else it finds, and "生成数据" refuses it too.

PlausibilityVerdict PlausibilityCheck(const PlausibilityInputs &in);

// The first entry the playback reads, 0 to N - 2 (SampleCount::last() entries make a half
// wave), whose value lies below the frequency register: the counter, which starts each
// period at ATRHL, never meets it, so the PWM gives a full-width pulse for that entry (on
// the ST7 `DW -9` is 0xFFF7 in the 12-bit register; in a C header's unsigned short it
// would be 65527). Only entries the table holds are read; nullopt when none lies below.
std::optional<TableEntry> FirstPlayedBelowFrequency(const SampleTable &table, SampleCount count, int atrValue);

// The window's notice about that entry (caption captions::notice), in the manner of its
// address notice, and the command line's warning (one line, without the program's name).
QString playedBelowFrequencyNotice(TableEntry entry, int atrValue);
QString playedBelowFrequencyWarning(TableEntry entry, int atrValue);

// (N - 2 * count) * 100 / N, count being the repeated values among entries 0 to H.
// Refuses a count that no table is read with (SampleCount::fitsTable) and a count whose
// middle index lies past the table's end.
Result<double> ValidityPercent(const SampleTable &table, SampleCount count);

// "数据有效性为" followed by the percentage with the picture "0.00".
QString validityMessage(double percent);

namespace captions {
inline const QString notice = QStringLiteral("提示");
inline const QString message = QStringLiteral("消息");
} // namespace captions

// The window's refusals that more than one operation gives.
namespace refusals {
inline const QString noTable = QStringLiteral("请先生成数据");
inline const QString staleTable = QStringLiteral("采样点数与数表不一致,请重新生成数据");
inline const QString dutyBelowFrequency = QStringLiteral("占空比寄存器低于频率寄存器,请重新设置占空比");
} // namespace refusals

} // namespace vantrel
