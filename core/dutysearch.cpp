#include "core/dutysearch.h"

#include "core/registers.h"
#include "core/stage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace vantrel {

Result<RmsTarget> FindDutyForRms(const TableInputs &base, const StageTiming &timing, const StageParams &params,
                                 double targetRms, StageCache *cache)
{
    if (!std::isfinite(targetRms) || targetRms < 0)
        return Failure{Fault::ValueOutOfRange,
                       QStringLiteral("the target RMS must be a finite number of volts, 0 or above")};
    if (base.atrValue != timing.atrValue)
        return Failure{Fault::ValueOutOfRange, QStringLiteral("the table and the timing name different ATRHL values")};
    // The tables differ in their entries only: each width's forms are made once.
    StageCache own;
    StageCache &shared = cache ? *cache : own;
    // The bisection's last steps fall among the registers compared after it: each is tried once.
    std::vector<double> tried(std::size_t(registers::kRegisterTop) + 1, std::numeric_limits<double>::quiet_NaN());
    const auto rmsAt = [&](int dcr) -> Result<double> {
        if (dcr >= 0 && !std::isnan(tried[std::size_t(dcr)]))
            return tried[std::size_t(dcr)];
        TableInputs in = base;
        in.dcrValue = int16_t(dcr);
        const auto table = BuildSampleTable(in);
        if (!table)
            return table.failure();
        const auto rms = SimulateStageRms(*table, timing, params, shared);
        if (rms && dcr >= 0 && !std::isnan(*rms))
            tried[std::size_t(dcr)] = *rms;
        return rms;
    };
    // The RMS grows with the duty register; bisection finds where it crosses the target,
    // and the registers around that point are compared one by one, since rounding of the
    // entries can make neighbours step unevenly.
    int lo = base.atrValue;
    int hi = registers::kRegisterTop;
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        const auto r = rmsAt(mid);
        if (!r)
            return r.failure();
        if (*r < targetRms)
            lo = mid;
        else
            hi = mid;
    }
    RmsTarget best{.dcrValue = -1, .rms = 0};
    double bestGap = std::numeric_limits<double>::infinity();
    constexpr int kAround = 8;
    for (int dcr = std::max<int>(base.atrValue, lo - kAround); dcr <= std::min(registers::kRegisterTop, hi + kAround);
         ++dcr) {
        const auto r = rmsAt(dcr);
        if (!r)
            return r.failure();
        const double gap = std::abs(*r - targetRms);
        if (gap < bestGap) {
            bestGap = gap;
            best = {dcr, *r};
        }
    }
    return best;
}

} // namespace vantrel
