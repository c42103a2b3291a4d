#pragma once
// Tables as "生成数据" makes them, for the tests and benchmarks that start from a table.

#include "core/sampletable.h"

#include <QtGlobal>

namespace fixture {

// Aborts the test program when the engine refuses the inputs: every caller asks for a
// table the window could make.
inline vantrel::SampleTable tableOf(int atr, int dcr, double count, bool symmetric, double period = 2000)
{
    auto r = vantrel::BuildSampleTable(vantrel::TableInputs{
        .atrValue = int16_t(atr),
        .dcrValue = int16_t(dcr),
        .count = count,
        .periodLength = period,
        .symmetric = symmetric,
    });
    if (!r)
        qFatal("table refused: %s", qPrintable(r.failure().detail));
    return *r;
}

} // namespace fixture
