#pragma once

#include "base/point.h"
#include "model/settings.h"

namespace torvane {

// Where the emitter is: the muzzle point, barrel direction, size and width of
// Legacy placement and the 3D offset and pose. A shot with detached trails
// keeps the placement of the moment it fired, and tracking corrects some of
// these fields, so they travel together as one value.
struct Placement {
    Point center;
    double rotation = 0.0;
    double size = 0.0;
    double width = 0.0;
    double offsetX = 0.0;
    double offsetY = 0.0;
    double positionX = 0.0;
    double positionY = 0.0;
    double positionZ = 0.0;
    double rotationX = 0.0;
    double rotationY = 0.0;
    double rotationZ = 0.0;
    double offsetZ = 0.0;

    friend bool operator==(const Placement&, const Placement&) = default;
};

Placement placementOf(const Settings& s);

// Gives s the placement p; every other field of s stays.
void applyPlacement(Settings& s, const Placement& p);

// Moves s by the change from `before` to `after` in the fields tracking
// corrects: the muzzle point and both headings shifted, the size scaled.
void carryCorrection(Settings& s, const Placement& before, const Placement& after);

}  // namespace torvane
