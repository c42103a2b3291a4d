#pragma once
// The sample count N, the value of the sample-count text: any Double, which the formulas
// use unrounded and round (ties to even) only where they say. Every index that the table,
// the checks and the source take from the count is formed here, each with its formula.
//
// The inputs of the operations carry their count as a SampleCount. It is made from the
// Double it stands for and reads as that Double where arithmetic wants the number itself.

#include "core/defaults.h"
#include "core/result.h"

namespace vantrel {

class SampleCount {
public:
    // The largest table (defaults::kLargestCount).
    static constexpr double kLargest = defaults::kLargestCount;

    constexpr SampleCount() = default; // 0, as a value-initialized Double
    constexpr SampleCount(double n) : m_n(n) { }
    constexpr double value() const { return m_n; }
    constexpr operator double() const { return m_n; }

    // 1 <= N <= kLargest; a NaN is outside. The counts a table may be read with.
    constexpr bool fitsTable() const { return m_n >= 1 && m_n <= kLargest; }
    // fitsTable() and N != 1: the counts a table may be built with, as the step divides
    // by N - 1.
    constexpr bool buildsTable() const { return fitsTable() && m_n != 1; }
    // The counts the window's count rule leaves in its box: odd whole numbers from
    // kSmallestKept to kLargest.
    static constexpr int kSmallestKept = defaults::kSmallestKeptCount;
    bool keptByCountRule() const;

    // The indices are saturated to the int range, so a count far outside the table gives
    // an index that the callers' table-end checks refuse rather than one that wrapped.
    // L = round-even(N - 1), the table's last index.
    int last() const;
    // H = round-even((N - 1) / 2), the middle index.
    int middle() const;
    // M = round-even((N - 1) / 2 + 1), the first index that the symmetric table mirrors.
    int mirrorStart() const;
    // K = round-even(N - 1 - i), the entry that index i of the symmetric table copies.
    int mirrorOf(int i) const;
    // n = round-even(N), the number of values the assembler source writes.
    int sourceValues() const;
    // (N + 1) / 2 unrounded: the symmetric source walks up while its position is at most this.
    constexpr double sourceTurn() const { return (m_n + 1) / 2; }
    // h = round-even((N + 1) / 2): entries 0 to h - 1 are the source's first half.
    int sourceHalf() const;

    // The refusals of a count outside fitsTable() and outside buildsTable().
    static Failure notReadable();
    static Failure notBuildable();

private:
    double m_n = 0;
};

} // namespace vantrel
