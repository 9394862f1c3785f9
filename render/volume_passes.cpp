/*
 * Samples one image point through the march template's Passes mode.
 */
#include "render/volume_march-inl.h"

namespace torvane {

Pixel InstantRenderer::sample3D(double x, double y, MarchScratch& scratch, PassScratch& passes,
                                PixelParts& out) const {
    // The passes and out pointers come from references, so neither is null.
    return marchShot<MarchMode::Passes>(*this, x, y, scratch, &passes, &out, nullptr);
}

}  // namespace torvane
