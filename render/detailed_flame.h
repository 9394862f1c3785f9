#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "render/flame_sample.h"
#include "render/flame_stages.h"
#include "render/query_batch.h"
#include "render/space3d.h"

namespace torvane {

struct Settings;
namespace flame_lanes {
struct Access;
}

// The detailed 3D flame of one shot at one flash progress: a domain-warped
// plume with an advected reaction texture, its white core and its radial jets,
// with the bounds that reject points before any noise (the volume box, a
// radial reach per axial slab, and per-point envelopes). Built once per shot,
// then only queried, from any number of threads.
class DetailedFlame {
public:
    struct Jet {
        double length = 0.0;
        double width = 0.0;  // radial offset of its centre per axial length
        double angleCos = 0.0;
        double angleSin = 0.0;
    };

    // How far the medium and fine octaves of the reaction texture have faded
    // in, 0 to 1, by the flame's width on screen.
    struct Fades {
        double mediumDetailFade = 1.0;
        double fineDetailFade = 1.0;
    };

    // Conservative reach of a Gaussian of width w: beyond this many w it is zero (20 sqrt 2).
    static constexpr double kGaussianReach = 28.284271247461902;
    // Width of a jet's Gaussian at xj past the jets' root.
    static double jetGaussianWidth(double xj) { return 0.008 * xj + 0.003; }

    // The radial reach is bounded over this many equal axial slabs of (0, reach].
    static constexpr int kReachSlabs = 64;

    // The fades of a flame widthPixels wide on screen at the settings' flameStretch.
    static Fades fadesFor(double widthPixels, double flameStretch);

    DetailedFlame() = default;
    // seed: the shot's hash; flashProgress: the event's; jetScale: the gun profile's.
    DetailedFlame(const Settings& settings, std::uint32_t seed, double flashProgress, double jetScale,
                  const Fades& fades);

    // The field at a flame-local point; exactly empty outside bounds() and
    // wherever no core, profile, jet or warp can reach.
    FlameSample turbulentFlame(double x, double y, double z) const;
    // The flame volume in flame-scale units: (0, reach) along, +-radius across.
    const Box3D& bounds() const { return box; }

    // Highest noise frequencies of the field along the barrel and across it,
    // per flame-scale unit: from the medium octave up to the fine one as the
    // fine detail fades in.
    double axialFrequency() const;
    double crossFrequency() const;

    // Squared radial reach of the axial slab holding x, widened for rounding,
    // +inf where unbounded: a point with y^2 + z^2 above it has no flame.
    double slabReachSquared(double x) const;
    // The same field without its slab bounds; every value stays the same.
    DetailedFlame withoutSlabBounds() const;

    std::span<const Jet> jets() const { return {jetTable.data(), static_cast<std::size_t>(jetsUsed)}; }
    const Fades& fades() const { return fade; }
    double flashProgress() const { return f; }  // at most 1
    double growth() const { return growth_; }

    // What turbulentFlames() carries between its stages: the points past the
    // box and slab tests and their answers.
    using Scratch = FlameStages;

    // turbulentFlame() of each point (x[i], y[i], z[i]) into out[i], the same
    // bits: the box and slab tests first, then the rest in lanes.
    void turbulentFlames(std::span<const double> x, std::span<const double> y, std::span<const double> z,
                         std::span<FlameSample> out, Scratch& scratch) const;

private:
    friend struct flame_lanes::Access;

    // The box and slab tests of turbulentFlame(): false where it is empty.
    bool withinSlabs(double x, double y, double z) const;
    int slabOf(double x) const;  // -1 where x has no slab
    void boundSlabs(const Settings& settings);
    double widenByJets(double xj, double reach) const;

    double f = 0.0;
    double growth_ = 0.0;
    double flow = 0.0;
    Box3D box{};
    std::array<Jet, 8> jetTable{};
    int jetsUsed = 0;  // valid entries of jetTable, 2..8
    std::array<double, kReachSlabs> slabReach{};
    double slabsPerUnit = 0.0;  // kReachSlabs / reach
    Fades fade;
    double ribbonCompress = 1.0;
    double ribbonFrequency = 1.0;

    std::uint32_t seed = 0;
    double rollup = 0.0;
    double turbulence = 0.0;
    double coreSize = 0.0;
    double jetsStrength = 0.0;  // settings' jets
    double jetScale = 0.0;      // the profile's
    double tongueSeparation = 0.0;
    double filaments = 0.0;
    double detail = 0.0;
    double flameDensity = 0.0;
};

}  // namespace torvane
