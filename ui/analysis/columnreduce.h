#pragma once
// A long waveform drawn into a few hundred pixel columns: each column shows the lowest and
// the highest value that falls into it, so a 65,532-period waveform costs one vertical line
// a column and no ripple peak between two drawn points is lost.

#include <vector>

struct ColumnExtent {
    double low;
    double high;
};

// `values` are evenly spaced samples from the left edge of the first column to the right
// edge of the last (the first and the last sample lie on those edges). Column c takes the
// samples whose position falls into [c, c + 1] columns, both edges included, so that
// neighbouring columns share their edge sample and the drawn band has no gaps. Empty for
// fewer than 2 values or no column.
std::vector<ColumnExtent> reduceToColumns(const std::vector<double> &values, int columns);
