#include "preview/plane.h"

namespace vantrel {

Plane planeFor(PlaneKind kind, double W, double H)
{
    // The edges are single-precision values, so they are formed in float: the axis end
    // points then carry exactly the same numbers as the edges they run to.
    const float w = static_cast<float>(W);
    const float h = static_cast<float>(H);

    Plane p;
    p.left = -500.0f;
    p.right = w - 500.0f;
    if (kind == PlaneKind::HalfWave) {
        p.top = h / 2.0f;
        p.bottom = -h / 2.0f;
    } else {
        p.top = h - 500.0f;
        p.bottom = -500.0f;
    }
    p.lineYFrom = QPointF(0.0, p.top);
    p.lineYTo = QPointF(0.0, p.bottom);
    p.lineXFrom = QPointF(p.left, 0.0);
    p.lineXTo = QPointF(p.right, 0.0);
    return p;
}

} // namespace vantrel
