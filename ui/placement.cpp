/*
 * Clamps each axis on its own. With an area starting at 0 and 1000 wide, a 300-wide frame
 * preferred at 900 goes to 700.
 */
#include "ui/placement.h"

#include <algorithm>

namespace {

int placeAlong(int preferred, int extent, int areaStart, int areaExtent)
{
    const int lastStart = areaStart + areaExtent - extent;
    // The outer max wins when lastStart falls before areaStart.
    return std::max(areaStart, std::min(preferred, lastStart));
}

} // namespace

QPoint windowPlacement(QPoint preferred, QSize frameSize, const QRect &available)
{
    if (available.isEmpty())
        return preferred;
    return {placeAlong(preferred.x(), frameSize.width(), available.left(), available.width()),
            placeAlong(preferred.y(), frameSize.height(), available.top(), available.height())};
}
