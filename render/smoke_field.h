#pragma once

#include <cstdint>
#include <vector>

#include "render/space3d.h"

namespace torvane {

// The smoke of one shot as a density provider: puffs in flash lengths of the
// smoke-local frame, the swirl and billow that move the points among them and
// the noise that shapes them, with the bounds that reject points before any of
// that. Built once per shot, then only queried, from any number of threads.
class SmokeField {
public:
    // One smoke puff, in flash lengths of the smoke-local frame.
    struct Puff {
        double axial = 0.0;
        double lateral = 0.0;
        double depth = 0.0;
        double radius = 0.0;
        double density = 0.0;
        double axialRadius = 0.0;
        double lateralRadius = 0.0;
        double depthRadius = 0.0;
    };

    // What shapes the puffs: the smoke's age in seconds and the shot's settings.
    struct Look {
        double age = 0.0;
        double curl = 0.0;     // smokeCurl
        double billow = 0.0;   // billow amplitude, 0 outside the detailed style
        double detail = 0.0;   // smokeDetail
        double erosion = 0.0;  // smokeErosion
        bool detailed = false;
        std::uint32_t seed = 0;  // the shot's hash
    };

    // Frequencies of the detailed smoke's micro noise, per flash length along
    // the barrel (axial) and across it; the ray march steps by them too.
    static constexpr double kMicroAxialFrequency = 137.0;
    static constexpr double kMicroCrossFrequency = 151.0;

    // No smoke: every density is 0.
    SmokeField() = default;
    // At most 14 puffs (one bit each in a mask); `bounds` holds every point
    // whose swirled and billowed position can fall inside a puff's cut-off.
    SmokeField(std::vector<Puff> puffs, const Box3D& bounds, const Look& look);

    // Density at a smoke-local point; exactly 0 outside every puff's reach.
    double density(double x, double y, double z) const;

    const std::vector<Puff>& puffs() const { return puffs_; }
    const Box3D& bounds() const { return bounds_; }
    const Look& look() const { return look_; }

private:
    // Per puff, what density() needs to show before any trigonometry that the
    // puff adds under 1e-7 / 64 wherever the swirl and billow move the point.
    struct Cut {
        Vec3 moved;      // largest displacement per axis, widened for rounding
        Vec3 inverse;    // 1 / |axial, lateral, depth radius|, rounded down
        double q = 0.0;  // from this q on the puff adds under 1e-7 / 64
    };
    static Cut cutOf(const Puff& puff, double moved);

    std::vector<Puff> puffs_;
    Box3D bounds_{{1e30, 1e30, 1e30}, {-1e30, -1e30, -1e30}};
    // Per puff, the points whose moved position can fall inside its 3-radius cut-off.
    std::vector<Box3D> reach_;
    std::vector<Cut> cuts_;
    Look look_;
};

}  // namespace torvane
