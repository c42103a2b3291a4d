#pragma once
// What the preview tests and the preview benchmark share besides the tables of
// tablefixture.h: a plane applied to the picture box as the window does on a release over
// a set base-unit option.

#include "lineshape.h"
#include "plane.h"
#include "tablefixture.h"
#include "viewpic.h"

namespace fixture {

inline void applyPlane(ViewPic &view, vantrel::PlaneKind kind)
{
    const vantrel::Plane p = vantrel::planeFor(kind, view.outerWidthTwips(), view.outerHeightTwips());
    view.setUserScale(p.left, p.top, p.right, p.bottom);
    view.lineY()->setX1(0);
    view.lineY()->setX2(0);
    view.lineY()->setY1(float(p.lineYFrom.y()));
    view.lineY()->setY2(float(p.lineYTo.y()));
    view.lineX()->setY1(0);
    view.lineX()->setY2(0);
    view.lineX()->setX1(float(p.lineXFrom.x()));
    view.lineX()->setX2(float(p.lineXTo.x()));
    view.erase();
}

} // namespace fixture
