#pragma once
// The preview plane: the user coordinate system of the waveform preview, origin 500 units
// from the left edge, y growing upwards; centred vertically for half wave, 500 units above
// the bottom edge for full wave. Pure computation from the picture's outer size in twips.

#include <QPointF>

namespace vantrel {

enum class PlaneKind { HalfWave, FullWave };

struct Plane {
    float left = 0, top = 0, right = 0, bottom = 0; // user coordinates of the four edges
    QPointF lineYFrom, lineYTo;                     // the vertical axis x = 0
    QPointF lineXFrom, lineXTo;                     // the horizontal axis y = 0
};

// W and H are the picture's outer width and height in twips.
Plane planeFor(PlaneKind kind, double W, double H);

} // namespace vantrel
