#pragma once
// The pixel columns of a drawing surface. User x goes to device x as x * scale + offset,
// computed in double from the single-precision coordinate, as the rasteriser does; a one-
// pixel line at device x lands in column floor(x). A coordinate within edgeMargin of a
// column's edge has no column here, so that a last-bit difference in that arithmetic can
// never put a line into the neighbouring column behind the back of whoever merges lines.

namespace vantrel {

struct PixelColumns {
    PixelColumns(double scale_, double offset_) : scale(scale_), offset(offset_) { }

    double scale = 1.0;
    double offset = 0.0;

    static constexpr double edgeMargin = 1e-7;

    bool columnOf(float x, double &column) const
    {
        const double d = scale * double(x) + offset;
        // Neighbouring x values mostly share a column: try the last one found first. When
        // it fits, floor(d) is that column, so the answer is the same either way.
        double inside = d - m_lastColumn;
        if (inside > edgeMargin && inside < 1.0 - edgeMargin) {
            column = m_lastColumn;
            return true;
        }
        if (!(d > -1e9 && d < 1e9))
            return false;
        const double t = double(static_cast<long long>(d));
        column = t > d ? t - 1.0 : t;
        m_lastColumn = column;
        inside = d - column;
        return inside > edgeMargin && inside < 1.0 - edgeMargin;
    }

private:
    mutable double m_lastColumn = 0.0;
};

} // namespace vantrel
