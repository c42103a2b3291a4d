#include "ui/analysis/columnreduce.h"

#include <algorithm>
#include <cmath>

std::vector<ColumnExtent> reduceToColumns(const std::vector<double> &values, int columns)
{
    std::vector<ColumnExtent> extents;
    const auto count = values.size();
    if (count < 2 || columns < 1)
        return extents;
    extents.reserve(std::size_t(columns));
    // Sample i lies at position i * columns / (count - 1), in columns from the left edge.
    const double perColumn = double(count - 1) / columns;
    for (int c = 0; c < columns; ++c) {
        const auto first = std::size_t(std::ceil(c * perColumn - 1e-9));
        const auto last = std::min(count - 1, std::size_t(std::floor((c + 1) * perColumn + 1e-9)));
        // A column narrower than the spacing holds no sample of its own: the two around it.
        const std::size_t from = std::min(first, last);
        const std::size_t to = std::max(first, std::min(count - 1, last + (first > last ? 1 : 0)));
        const auto [low, high] = std::minmax_element(values.begin() + long(from), values.begin() + long(to) + 1);
        extents.push_back({*low, *high});
    }
    return extents;
}
