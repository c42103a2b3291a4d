#pragma once
// The preview's inputs as the window has them at start-up, for the tests and benchmarks
// that change one or two of them: period 2000, the whole view, count 21, dividers and
// envelope, amplitude 2000, registers 0 and 4095.

#include "preview/waveform.h"

namespace fixture {

inline vantrel::WaveInputs startupWave(vantrel::WaveKind kind, const vantrel::SampleTable *table)
{
    return vantrel::WaveInputs{
        .periodLength = 2000,
        .singlePeriod = false,
        .viewWidthTwips = 9375,
        .count = 21,
        .kind = kind,
        .rectified = false,
        .dividers = true,
        .envelope = true,
        .amplitude = 2000,
        .atrValue = 0,
        .dcrValue = 4095,
        .table = table,
    };
}

} // namespace fixture
