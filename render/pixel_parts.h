#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "render/query_batch.h"
#include "render/radiance.h"

namespace torvane {

// One source's share of a pixel's light, premultiplied like the pixel's colour.
struct PartColour {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
};

// A pixel's light by its source, and what its depth is made of: carried
// beside the pixel only when a caller asks for passes, while the pixel itself
// is computed exactly as without them. The four colours add up to the
// pixel's colour up to the rounding of the sums the pixel forms at once.
struct PixelParts {
    PartColour flame;   // flame, core and blue-base emission as it reaches the camera
    PartColour glow;    // the optical glow laid over the shot
    PartColour sparks;  // the spark sprites
    PartColour smoke;   // the smoke's lit scattering
    // The camera depth as a coverage-weighted mean: the sum of weight x depth
    // and the sum of the weights (the visible alpha of the rays with a depth).
    double depthSum = 0.0;
    double depthWeight = 0.0;
};

inline void stackUnder(PartColour& stack, const PartColour& top, float k) {
    stack.r = top.r + k * stack.r;
    stack.g = top.g + k * stack.g;
    stack.b = top.b + k * stack.b;
}

// Stacks `top` over `stack` the way over() stacks the pixels, with k = 1 - top alpha.
inline void stackUnder(PixelParts& stack, const PixelParts& top, float k) {
    stackUnder(stack.flame, top.flame, k);
    stackUnder(stack.glow, top.glow, k);
    stackUnder(stack.sparks, top.sparks, k);
    stackUnder(stack.smoke, top.smoke, k);
    stack.depthSum = top.depthSum + k * stack.depthSum;
    stack.depthWeight = top.depthWeight + k * stack.depthWeight;
}

inline void addScaled(PartColour& total, const PartColour& part, double colour) {
    total.r += static_cast<float>(colour * part.r);
    total.g += static_cast<float>(colour * part.g);
    total.b += static_cast<float>(colour * part.b);
}

// Adds `parts` to `total`: colours times `colour`, depth weights times
// `coverage`, products in double and colour sums in single precision.
inline void addScaled(PixelParts& total, const PixelParts& parts, double colour, double coverage) {
    addScaled(total.flame, parts.flame, colour);
    addScaled(total.glow, parts.glow, colour);
    addScaled(total.sparks, parts.sparks, colour);
    addScaled(total.smoke, parts.smoke, colour);
    total.depthSum += coverage * parts.depthSum;
    total.depthWeight += coverage * parts.depthWeight;
}

// The transmittance along one ray at the camera depths where it changes,
// front to back, from which the depth where the ray reaches half its final
// opacity is read once the ray is done. Sized once for the longest ray.
class DepthTrail {
public:
    // Every interval's start and steps (at most 384 each, between at most 70
    // breakpoints) and two points per sprite.
    static constexpr std::size_t kCapacity = 70 * 385 + 2 * 64;

    DepthTrail() : depth_(kCapacity), transmittance_(kCapacity) {}

    void start() { count_ = 0; }
    void add(double depth, double transmittance) {
        if (count_ == kCapacity) return;
        depth_[count_] = depth;
        transmittance_[count_] = transmittance;
        ++count_;
    }
    // The depth at which the opacity 1 - T first reaches half of the final
    // opacity 1 - finalTransmittance, linear in opacity between the points;
    // 0 when the ray is not opaque at all.
    double halfOpacityDepth(double finalTransmittance) const {
        if (!(finalTransmittance < 1.0) || count_ == 0) return 0.0;
        const double target = 0.5 * (1.0 + finalTransmittance);
        for (std::size_t i = 0; i < count_; ++i) {
            if (!(transmittance_[i] <= target)) continue;
            if (i == 0) return depth_[0];
            const double t0 = transmittance_[i - 1];
            const double t1 = transmittance_[i];
            const double s = t0 > t1 ? (t0 - target) / (t0 - t1) : 1.0;
            return depth_[i - 1] + s * (depth_[i] - depth_[i - 1]);
        }
        return depth_[count_ - 1];
    }

private:
    std::vector<double> depth_;
    std::vector<double> transmittance_;
    std::size_t count_ = 0;
};

// A row worker's working memory for passes, made once beside its march scratch.
struct PassScratch {
    DepthTrail trail;
    // Per step of a batch the flame's and the smoke's own light.
    std::array<Radiance, kQueryBatch> flameLight;
    std::array<Radiance, kQueryBatch> smokeLight;
};

}  // namespace torvane
