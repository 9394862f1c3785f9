/*
 * Renders a pixel by the march alone, recording neither passes nor deep data.
 */
#include "render/volume_march-inl.h"

namespace torvane {

Pixel InstantRenderer::sample3D(double x, double y, MarchScratch& scratch) const {
    return marchShot<MarchMode::Plain>(*this, x, y, scratch, nullptr, nullptr, nullptr);
}

}  // namespace torvane
