#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "render/query_batch.h"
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

    // Per puff, what density() needs to show before any trigonometry that the
    // puff adds under 1e-7 / 64 wherever the swirl and billow move the point.
    struct Cut {
        Vec3 moved;      // largest displacement per axis, widened for rounding
        Vec3 inverse;    // 1 / |axial, lateral, depth radius|, rounded down
        double q = 0.0;  // from this q on the puff adds under 1e-7 / 64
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

    // What densities() carries from stage to stage: the queries still live,
    // compacted, with their reached puffs, moved positions and puff sums.
    // Owned by the caller, one per thread; its contents are never read back.
    struct Scratch {
        std::array<int, kQueryBatch> index;
        alignas(64) std::array<std::uint64_t, kQueryBatch> reached;
        PointBatch moved;
        alignas(64) std::array<double, kQueryBatch> sum;
        alignas(64) std::array<double, kQueryBatch> shape;
    };

    // Density at a smoke-local point; exactly 0 outside every puff's reach.
    double density(double x, double y, double z) const;
    // density() of each point (x[i], y[i], z[i]) into out[i], the same bits:
    // the batch is culled by the bounds and reach, then swirled and summed,
    // then shaped by the noise, and compacted between these stages.
    void densities(std::span<const double> x, std::span<const double> y, std::span<const double> z,
                   std::span<double> out, Scratch& scratch) const;

    // The stages of density(), which its batch and lane forms share. liveReach: the puffs whose reach holds the
    // point, 0 where the density is exactly 0 before any trigonometry.
    std::uint32_t liveReach(double x, double y, double z) const;
    // The point moved by the swirl and the billow.
    Vec3 moved(double x, double y, double z) const;
    // The reached puffs' sum at the moved point, in their order.
    double puffSum(std::uint32_t reached, const Vec3& m) const;
    // The noise's share of the density at the moved point with puff sum d.
    double shape(const Vec3& m, double d) const;

    const std::vector<Puff>& puffs() const { return puffs_; }
    // Per puff, the points whose moved position can fall inside its 3-radius
    // cut-off, and its cut.
    const std::vector<Box3D>& reaches() const { return reach_; }
    const std::vector<Cut>& cuts() const { return cuts_; }
    const Box3D& bounds() const { return bounds_; }
    const Look& look() const { return look_; }

private:
    static Cut cutOf(const Puff& puff, double moved);

    // One block of densities() of at most kQueryBatch points.
    void densityBlock(int count, const double* x, const double* y, const double* z, double* out,
                      Scratch& scratch) const;

    std::vector<Puff> puffs_;
    Box3D bounds_{{1e30, 1e30, 1e30}, {-1e30, -1e30, -1e30}};
    std::vector<Box3D> reach_;
    std::vector<Cut> cuts_;
    Look look_;
};

}  // namespace torvane
