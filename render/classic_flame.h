#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <span>

#include "render/flame_noise.h"
#include "render/flame_sample.h"
#include "render/flame_stages.h"
#include "render/space3d.h"

namespace torvane {

struct Settings;

namespace classic_lanes {
struct Access;
}  // namespace classic_lanes

// The rounded-tongue flame of one shot at one flash progress: seven hashed
// tongues over a turbulent body, the radial jets, the white core and the blue
// base. The Legacy sampler reads its terms along its depth samples; the
// classic 3D style asks for the field at true 3D points. Built once per shot,
// then only queried, from any number of threads.
class ClassicFlame {
public:
    // One rounded flame tongue at one axial position, flash lengths.
    struct Tongue {
        double du = 0.0;  // centre offset across the barrel
        double dv = 0.0;  // centre offset in depth
        double radius = 0.0;
        double weight = 0.0;  // 0 when the tongue does not reach this position
    };
    using TongueSet = std::array<Tongue, 7>;

    // The flame's terms at one point: emitting density before flameDensity
    // (jets included), white core and blue base.
    struct Terms {
        double density = 0.0;
        double core = 0.0;
        double base = 0.0;
    };

    // Highest noise frequencies of the field along the barrel and across it,
    // per flame-scale unit; across, a little above its fine noise's 71.
    static constexpr double kAxialFrequency = kClassicFineAxialFrequency;
    static constexpr double kCrossFrequency = 73.0;

    ClassicFlame() = default;
    // seed: the shot's hash; flashProgress: the event's; jetScale: the gun profile's.
    ClassicFlame(const Settings& settings, std::uint32_t seed, double flashProgress, double jetScale);

    // The tongues at axial position d, flash lengths.
    TongueSet tongueSet(double d) const;
    // The terms at (x, v, z) in flash lengths (v across the barrel, scaled by
    // the width), with the tongues of x's axial position.
    Terms terms(double x, double v, double z, const TongueSet& tongues) const;

    // The 3D field at a flame-local point; exactly empty outside bounds().
    FlameSample field(double x, double y, double z) const;
    // field() of each point (x[i], y[i], z[i]) into out[i], the same bits:
    // the box test first, then the rest in lanes, kQueryBatch points at a time.
    void fields(std::span<const double> x, std::span<const double> y, std::span<const double> z,
                std::span<FlameSample> out, FlameStages& stages) const;
    // The 3D flame volume in flame-scale units: (0, reach] along, +-radius across.
    const Box3D& bounds() const { return box; }

    double flashProgress() const { return f; }  // at most 1
    double growth() const { return growth_; }

private:
    friend struct classic_lanes::Access;

    bool withinBox(double x, double y, double z) const {
        return !(x <= 0.0 || x > box.max.x || std::abs(y) > box.max.y || std::abs(z) > box.max.z);
    }

    struct TongueSeed {
        double length = 0.0;  // axial reach of the tongue
        double directionCos = 0.0;
        double directionSin = 0.0;
        double spread = 0.0;  // spread before the t^0.8 growth
        double phase = 0.0;   // roll-up wobble phase
        double strength = 0.0;
    };
    struct JetSeed {
        double length = 0.0;
        double reach = 0.0;  // radial reach per axial length
        double angleCos = 0.0;
        double angleSin = 0.0;
    };

    double f = 0.0;
    double growth_ = 0.0;
    double flow = 0.0;
    std::array<TongueSeed, 7> seeds{};
    std::array<JetSeed, 8> jets{};
    int jetCount = 0;
    double largestSpread = 0.0;  // of every tongue seed

    std::uint32_t seed = 0;
    double rollup = 0.0;
    double turbulence = 0.0;
    double tongueSeparation = 0.0;
    double filaments = 0.0;
    double detail = 0.0;
    double jetStrength = 0.0;  // jets times the profile's jet scale
    double coreSize = 0.0;
    double flameDensity = 0.0;
    Box3D box{};
};

}  // namespace torvane
