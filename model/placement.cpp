/*
 * Copies the emitter fields out of a settings record and back, and carries a tracked change over
 * to another record.
 */
#include "model/placement.h"

namespace torvane {

Placement placementOf(const Settings& s) {
    // Positional, so the order must follow Placement's declaration; two swapped doubles would
    // still compile.
    return {s.center,    s.rotation,  s.size,      s.width,     s.offsetX,   s.offsetY, s.positionX,
            s.positionY, s.positionZ, s.rotationX, s.rotationY, s.rotationZ, s.offsetZ};
}

void applyPlacement(Settings& s, const Placement& p) {
    s.center = p.center;
    s.rotation = p.rotation;
    s.size = p.size;
    s.width = p.width;
    s.offsetX = p.offsetX;
    s.offsetY = p.offsetY;
    s.positionX = p.positionX;
    s.positionY = p.positionY;
    s.positionZ = p.positionZ;
    s.rotationX = p.rotationX;
    s.rotationY = p.rotationY;
    s.rotationZ = p.rotationZ;
    s.offsetZ = p.offsetZ;
}

void carryCorrection(Settings& s, const Placement& before, const Placement& after) {
    s.center.x += after.center.x - before.center.x;
    s.center.y += after.center.y - before.center.y;
    s.rotation += after.rotation - before.rotation;
    s.rotationZ += after.rotationZ - before.rotationZ;
    // Scales by ratio, so before.size must be nonzero: 200 corrected to 300 turns 100 into 150.
    s.size *= after.size / before.size;
}

}  // namespace torvane
