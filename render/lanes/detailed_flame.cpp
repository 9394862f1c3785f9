// The detailed flame's field in lanes, once per target: each lane does
// turbulentFlame()'s operations in its order, and leaves where it returns
// (a lane mask per exit), so it has the scalar bits. A vector whose lanes
// have all left skips the rest.
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the file named here again for each further target, with another
// HWY_NAMESPACE each time. The path must therefore follow this file if it moves, and whatever
// stands outside the HWY_ONCE block is compiled repeatedly.
#define HWY_TARGET_INCLUDE "render/lanes/detailed_flame.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <span>

#include "base/lanes/det_math-inl.h"
#include "base/lanes/noise-inl.h"
#include "base/lanes/target.h"
#include "base/scalar.h"
#include "hwy/highway.h"
#include "render/flame_noise.h"
#include "render/lanes/detailed_flame.h"
#include "render/lanes/exp_or_zero-inl.h"
#include "render/lanes/flame_vectors-inl.h"
#include "render/lanes/hypot-inl.h"
#include "render/lanes/smoothstep-inl.h"

// Enables the target's instruction set for the functions up to HWY_AFTER_NAMESPACE; the vector
// operations need it to be compiled and inlined.
HWY_BEFORE_NAMESPACE();
namespace torvane::flame_lanes::HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;
namespace lk = torvane::lanes::HWY_NAMESPACE;
namespace rl = torvane::render_lanes::HWY_NAMESPACE;
using D = hn::ScalableTag<double>;
using V = hn::Vec<D>;
using M = hn::Mask<D>;

using lk::noises;
using rl::expOrZero;
using rl::maxOf;

// The per-shot values, equal for all lanes, fetched once per call. turbulentFlames() fills them by
// position, so the order here and there must change together; two swapped doubles would still
// compile. jets is only a view, so a Field must not outlive its flame.
struct Field {
    double f, growth, flow, rollup, turbulence, coreSize, jetsStrength, jetScale, tongueSeparation, filaments, detail,
        flameDensity, ribbonCompress, ribbonFrequency;
    std::uint32_t seed;
    std::span<const DetailedFlame::Jet> jets;
    DetailedFlame::Fades fade;
};

// The reach widened by every jet still running at xj, in the lanes of `on`.
V widenByJets(D d, const Field& k, M on, V xj, V reach) {
    // A jet's Gaussian width grows along the barrel as 0.008 xj + 0.003; kGaussianReach widths of
    // it are added to the distance of the jet's centre line, |width * xj|. At xj 0.5 the width is
    // 0.007.
    const V gauss =
        hn::Mul(hn::Set(d, DetailedFlame::kGaussianReach), hn::Add(hn::Mul(hn::Set(d, 0.008), xj), hn::Set(d, 0.003)));
    for (const DetailedFlame::Jet& jet : k.jets) {
        const M running = hn::And(on, hn::Gt(hn::Set(d, jet.length), xj));
        const V jetReach = hn::Add(hn::Abs(hn::Mul(hn::Set(d, jet.width), xj)), gauss);
        reach = hn::IfThenElse(running, maxOf(reach, jetReach), reach);
    }
    return reach;
}

// One vector of points; the answers of the lanes as they leave.
void flameVector(D d, const Field& k, V x, V y, V z, V& outDensity, V& outCore, V& outHeat) {
    const V zero = hn::Zero(d);
    const V one = hn::Set(d, 1.0);
    const V half = hn::Set(d, 0.5);
    const auto set = [d](double v) { return hn::Set(d, v); };
    const auto smooth = [d](V t) { return rl::smoothstep(d, t); };
    // Zeroed first, so each early return leaves a complete, empty answer.
    outDensity = zero;
    outCore = zero;
    outHeat = zero;

    // Shape along the plume.
    const V u = hn::Div(x, set(k.growth));
    // The clamped copy feeds the fractional powers, which need a base that is not negative. u
    // itself stays unclamped: past the tip 1 - u is floored to zero and the profile closes.
    const V uc = rl::clamp01(d, u);
    const V roll = hn::Mul(hn::Mul(set(0.035 * k.rollup), u), u);
    const V cw = hn::Mul(hn::Add(hn::Mul(set(0.013), lk::exp(d, hn::Mul(set(-20.0), x))), set(0.005)), set(k.coreSize));
    const V xj = hn::Sub(x, set(0.008));
    const M xjPositive = hn::Gt(xj, zero);
    const V absRoll = hn::Abs(roll);

    // The rejection with the powers bounded by square roots.
    M alive = hn::Not(hn::Lt(zero, zero));  // every lane
    {
        // For u in [0, 1] the roots bound the powers from above: at 0.25, uc^0.75 is 0.354 against
        // 0.308 for uc^0.85, and sqrt(1 - u) is 0.866 against 0.830 for the power 0.65. For
        // negative u, 1 - u exceeds 1 and the last bound fails, so those lanes wait for the exact
        // test.
        const M uPositive = hn::Ge(u, zero);
        const V root = hn::Sqrt(uc);
        const V warpAbove = hn::Mul(hn::Add(hn::Mul(set(0.48), uc), set(0.008)), set(std::abs(k.turbulence)));
        const V profileAbove = hn::Mul(hn::Add(hn::Mul(hn::Mul(set(0.4), root), hn::Sqrt(root)), set(0.014)),
                                       hn::Sqrt(maxOf(hn::Sub(one, u), zero)));
        V reachAbove = maxOf(hn::Mul(set(DetailedFlame::kGaussianReach), hn::Abs(cw)), profileAbove);
        reachAbove = widenByJets(d, k, xjPositive, xj, reachAbove);
        // Noise in [0, 1] moves y and z by at most half the warp each, and the roll adds its own
        // size. Both together move a point by at most sqrt(2) times that: warp 0.2 and roll 0.01
        // give 0.11 per axis and 0.156 in all.
        const V above =
            hn::Add(hn::Mul(set(std::numbers::sqrt2), hn::Add(hn::Mul(half, warpAbove), absRoll)), reachAbove);
        // The second term is the slack of the exact test below; the relative 1e-9 on top absorbs
        // rounding in the powers, so this shortcut does not reject a point the exact test would
        // keep.
        const V limit = hn::Add(hn::Mul(above, set(1.0 + 1e-9)), hn::Mul(hn::Add(one, above), set(1e-10)));
        alive = hn::AndNot(rl::hypotExceeds(d, uPositive, y, z, limit), alive);
        if (hn::AllFalse(d, alive)) return;
    }

    V uc11, uc085;
    lk::pows(d, uc, set(1.1), set(0.85), uc11, uc085);
    const V warp = hn::Mul(hn::Add(hn::Mul(set(0.48), uc11), set(0.008)), set(k.turbulence));
    const V profileRadius =
        hn::Mul(hn::Add(hn::Mul(set(0.4), uc085), set(0.014)), lk::pow(d, maxOf(hn::Sub(one, u), zero), set(0.65)));

    // Reject before any noise: no core, profile, jet or warp displacement reaches this far.
    V reach = maxOf(hn::Mul(set(DetailedFlame::kGaussianReach), hn::Abs(cw)), profileRadius);
    reach = widenByJets(d, k, xjPositive, xj, reach);
    const V warpAndRoll = hn::Add(hn::Mul(half, hn::Abs(warp)), absRoll);
    {
        const V bound = hn::Add(hn::Mul(set(std::numbers::sqrt2), warpAndRoll), reach);
        const V limit = hn::Add(bound, hn::Mul(hn::Add(one, bound), set(1e-10)));
        alive = hn::AndNot(rl::hypotExceeds(d, alive, y, z, limit), alive);
        if (hn::AllFalse(d, alive)) return;
    }

    // Domain warp by three offset fields, plus the roll-up of the outer plume.
    const V wx = hn::Mul(set(5.2), hn::Sub(x, set(0.34 * k.flow)));
    const V wy = hn::Mul(set(9.3), y);
    const V wz = hn::Mul(set(9.3), z);
    // The three warp fields are spread out on purpose: this one allows another rejection before
    // the second is computed, and the third waits until the envelope test has passed.
    const V nb = lk::fbm(d, hn::Add(wx, set(17.0)), hn::Sub(wy, set(7.0)), hn::Add(wz, set(3.0)), k.seed + 403u);
    const V yw = hn::Sub(hn::Add(y, hn::Mul(hn::Sub(nb, half), warp)),
                         hn::Mul(roll, lk::sin(d, hn::Sub(hn::Mul(set(8.0), u), set(3.5 * k.flow)))));
    {
        // The warped y is known here but z is not, so z is taken as near the axis as its
        // displacement allows: |z| 0.3 with a displacement of 0.11 leaves 0.19.
        const V zNear = maxOf(hn::Sub(hn::Abs(z), warpAndRoll), zero);
        const V limit = hn::Add(reach, hn::Mul(hn::Add(one, reach), set(1e-10)));
        alive = hn::AndNot(rl::hypotExceeds(d, alive, yw, zNear, limit), alive);
        if (hn::AllFalse(d, alive)) return;
    }
    const V nc = lk::fbm(d, hn::Sub(wx, set(13.0)), hn::Add(wy, set(4.0)), hn::Sub(wz, set(8.0)), k.seed + 404u);
    const V zw =
        hn::Sub(hn::Add(z, hn::Mul(hn::Sub(nc, half), warp)),
                hn::Mul(roll, lk::cos(d, hn::Add(hn::Sub(hn::Mul(set(6.0), u), set(2.7 * k.flow)), set(0.8)))));

    const V dist = rl::hypot(d, yw, zw);
    // Distance inside the profile: positive within it, negative outside.
    const V edge = hn::Sub(profileRadius, dist);

    // A zero core width leaves no core rather than 0/0 on the axis itself.
    const V cw2 = hn::Mul(cw, cw);
    const V coreG = hn::IfThenElseZero(hn::Gt(cw2, zero), expOrZero(d, hn::Div(hn::Neg(hn::Mul(dist, dist)), cw2)));
    const V kx = smooth(hn::Div(x, set(0.008)));
    // The time factor is the same for all lanes and so stays scalar: full up to f 0.2, one half at
    // 0.51, zero from 0.82. kx makes the core start from nothing at the muzzle plane.
    const V core = hn::Mul(
        hn::Mul(hn::Mul(set(1.0 - smoothstep((k.f - 0.2) / 0.62)), lk::exp(d, hn::Mul(set(-21.0), x))), coreG), kx);
    // ke rises from 0 on the profile's edge to 1 at 0.009 inside it; ku falls from 1 at u 0.78 to
    // 0 at the tip.
    const V ke = smooth(hn::Div(edge, set(0.009)));
    const V ku = hn::Sub(one, smooth(hn::Div(hn::Sub(u, set(0.78)), set(0.22))));

    // Room for eight jets, the upper limit of jetCountOf(), so k.jets must not hold more. The
    // values are kept because the second jet loop needs them after the texture; the alignment is
    // required by Store and Load.
    HWY_ALIGN double gaussStore[8][hn::MaxLanes(d)];
    const bool anyJets = !k.jets.empty();
    M jetsActive = hn::Lt(zero, zero);
    if (anyJets) {
        const V w = hn::Add(hn::Mul(set(0.008), xj), set(0.003));
        const V w2 = hn::Mul(w, w);
        for (std::size_t j = 0; j < k.jets.size(); ++j) {
            const DetailedFlame::Jet& jet = k.jets[j];
            const M running = hn::And(xjPositive, hn::Gt(set(jet.length), xj));
            V gj = zero;
            if (!hn::AllFalse(d, hn::And(alive, running))) {
                const V r = hn::Mul(set(jet.width), xj);
                // ey and ez are offsets from the jet's centre line, which lies width * xj off the
                // axis in the jet's direction.
                const V ey = hn::Sub(yw, hn::Mul(set(jet.angleCos), r));
                const V ez = hn::Sub(zw, hn::Mul(set(jet.angleSin), r));
                gj = hn::IfThenElseZero(running,
                                        expOrZero(d, hn::Div(hn::Neg(hn::Add(hn::Mul(ey, ey), hn::Mul(ez, ez))), w2)));
            }
            hn::Store(gj, d, gaussStore[j]);
            jetsActive = hn::Or(jetsActive, hn::Gt(gj, zero));
        }
        // Jets with no strength or scale add no density, so they must not hold lanes back from the
        // exit below. The negated test also covers NaN.
        if (!(k.jetsStrength > 0.0 && k.jetScale > 0.0)) jetsActive = hn::Lt(zero, zero);
    }

    // Outside the envelope only the core (and live jets) remain: skip the reaction texture.
    const M envelopeOut = hn::AndNot(jetsActive, hn::Or(hn::Eq(ku, zero), hn::Eq(ke, zero)));
    // Stored before alive is narrowed: lanes leaving here keep their core while density and heat
    // stay zero.
    outCore = hn::IfThenElseZero(alive, core);
    alive = hn::AndNot(envelopeOut, alive);
    if (hn::AllFalse(d, alive)) return;

    // Advected reaction texture; the detail levels fade in with the flame's size on screen.
    const V na = lk::fbm(d, wx, wy, wz, k.seed + 402u);
    const V xa = hn::Add(x, hn::Mul(hn::Sub(na, half), warp));
    // Subtracting a share of flow carries the pattern down the barrel as flow grows. The hot spots
    // (0.24) and the heat noise (0.31) use smaller shares than the ribbons (0.34), so the layers
    // slide past each other.
    const V sx = hn::Mul(hn::Sub(xa, set(0.34 * k.flow)), set(k.ribbonCompress));
    const V sy = hn::Mul(yw, set(k.ribbonFrequency));
    const V sz = hn::Mul(zw, set(k.ribbonFrequency));
    const V nr = lk::fbm(d, hn::Mul(set(18.0), sx), hn::Mul(set(30.0), sy), hn::Mul(set(30.0), sz), k.seed + 420u);
    // The detail octaves, the hot spots and the heat's noise depend on none
    // of each other: they are sampled side by side. A faded-out octave is not
    // sampled: it stays at its mean.
    const double medium = k.fade.mediumDetailFade, fine = k.fade.fineDetailFade;
    const V hx = hn::Mul(set(7.3), hn::Sub(xa, set(0.24 * k.flow))), hy = hn::Mul(set(12.7), yw),
            hz = hn::Mul(set(12.7), zw);
    const V tx = hn::Add(hn::Mul(set(13.4), hn::Sub(xa, set(0.31 * k.flow))), set(21.0)), ty = hn::Mul(set(24.7), yw),
            tz = hn::Mul(set(24.7), zw);
    const lk::Index<D> du;
    const auto seed = [&](std::uint32_t offset) { return hn::Set(du, k.seed + offset); };
    V n[4];
    // The fades are per-shot scalars, so all lanes take the same branch. Each field has the same
    // seed and coordinates in both branches, and only the grouping differs.
    if (medium != 0.0 && fine != 0.0) {
        noises<4>(d, {hn::Mul(set(kMediumAxialFrequency), sx), hn::Mul(set(kFineAxialFrequency), sx), hx, tx},
                  {hn::Mul(set(kMediumCrossFrequency), sy), hn::Mul(set(kFineCrossFrequency), sy), hy, ty},
                  {hn::Mul(set(kMediumCrossFrequency), sz), hn::Mul(set(kFineCrossFrequency), sz), hz, tz},
                  {seed(421u), seed(422u), seed(431u), seed(459u)}, n);
    } else {
        V two[2];
        noises<2>(d, {hx, tx}, {hy, ty}, {hz, tz}, {seed(431u), seed(459u)}, two);
        n[2] = two[0];
        n[3] = two[1];
        if (medium != 0.0) {
            n[0] = lk::noise(d, hn::Mul(set(kMediumAxialFrequency), sx), hn::Mul(set(kMediumCrossFrequency), sy),
                             hn::Mul(set(kMediumCrossFrequency), sz), k.seed + 421u);
        }
        if (fine != 0.0) {
            n[1] = lk::noise(d, hn::Mul(set(kFineAxialFrequency), sx), hn::Mul(set(kFineCrossFrequency), sy),
                             hn::Mul(set(kFineCrossFrequency), sz), k.seed + 422u);
        }
    }
    // Scales the noise's distance from one half: amount 0.5 turns 0.9 into 0.7. Amount 0 gives
    // exactly one half, so that octave drops out of rx.
    const auto octave = [&](double amount, V octaveNoise) {
        return amount == 0.0 ? half : hn::Add(hn::Mul(set(amount), hn::Sub(octaveNoise, half)), half);
    };
    const V m1 = octave(medium, n[0]);
    const V m2 = octave(fine, n[1]);
    const V rx = hn::Add(hn::Add(nr, hn::Mul(set(0.21), hn::Sub(m1, half))), hn::Mul(set(0.085), hn::Sub(m2, half)));

    // Thin luminous sheets where the reaction value crosses 0.49, and a softer band around them.
    const V sheetArg = hn::Div(hn::Sub(rx, set(0.49)), set(0.045 + 0.035 * (1.0 - k.filaments)));
    const V sheet = expOrZero(d, hn::Neg(hn::Mul(sheetArg, sheetArg)));
    // Rises between rx 0.37 and 0.48, stays at 0.2, and falls to zero between 0.62 and 0.74.
    const V band = hn::Mul(hn::Mul(set(0.2), smooth(hn::Div(hn::Sub(rx, set(0.37)), set(0.11)))),
                           hn::Sub(one, smooth(hn::Div(hn::Sub(rx, set(0.62)), set(0.12)))));

    const V hot = n[2];
    const V kh = smooth(hn::Div(hn::Sub(hot, set(0.36)), set(0.14)));

    // The factors are applied one by one in the scalar code's order, as regrouping them would
    // change the rounding and lose the equal bits. An m2 of one half makes this first factor 1 up
    // to rounding, so a faded-out fine octave does not dim the flame.
    V d0 = hn::Add(set(1.0 - 0.35 * k.detail), hn::Mul(hn::Mul(set(0.7), m2), set(k.detail)));
    d0 = hn::Mul(d0, hn::Add(hn::Mul(set(0.9), m1), set(0.45)));
    d0 = hn::Mul(d0, hn::Add(hn::Mul(set(0.8), sheet), band));
    d0 = hn::Mul(hn::Mul(hn::Mul(hn::Mul(d0, kx), ku), ke), kh);

    // Cool fuel pockets are eaten away from the edge; late in the flash the root leaves the muzzle.
    const V eaten = hn::Mul(hn::Mul(set(0.8 * k.tongueSeparation), profileRadius), hn::Sub(one, hot));
    const V ks = smooth(hn::Div(hn::Sub(edge, eaten), set(0.012)));
    // Up to f 0.32 the root stays at the muzzle. At f 0.82 the density is zero up to u 0.45 and
    // whole again from 0.495.
    const V kr = smooth(hn::Div(hn::Sub(u, set(0.9 * std::max(k.f - 0.32, 0.0))), set(0.045)));
    V density = hn::Mul(hn::Mul(d0, ks), kr);

    if (anyJets) {
        const V a1 = smooth(hn::Div(xj, set(0.01)));
        const V a2 = smooth(hn::Div(hn::Sub(rx, set(0.36)), set(0.2)));
        for (std::size_t j = 0; j < k.jets.size(); ++j) {
            const DetailedFlame::Jet& jet = k.jets[j];
            const M running = hn::And(xjPositive, hn::Gt(set(jet.length), xj));
            if (hn::AllFalse(d, hn::And(alive, running))) continue;
            const V gj = hn::Load(d, gaussStore[j]);
            // Jets are added after the envelope, pocket and root factors, so none of those trims
            // them; they fade to zero at their own length instead.
            V term = hn::Mul(hn::Mul(hn::Mul(set(2.0), gj), set(k.jetsStrength)), set(k.jetScale));
            term = hn::Mul(term, hn::Sub(one, smooth(hn::Div(xj, set(jet.length)))));
            term = hn::Mul(hn::Mul(term, a1), a2);
            // Selecting rather than adding a zero leaves the lanes past this jet's end with their
            // exact bits.
            density = hn::IfThenElse(running, hn::Add(density, term), density);
        }
    }

    const V heatNoise = n[3];
    // With both noises at one half the heat is 0.81 at the muzzle when f is 0, and 0.47 at u 1 and
    // f 1.
    V heat = hn::Add(hn::Add(hn::Mul(set(0.72), heatNoise), set(0.26)), hn::Mul(set(0.38), m1));
    heat = hn::Sub(hn::Sub(heat, hn::Mul(set(0.18), u)), set(0.16 * k.f));
    // Lanes that left earlier were still computed along with the others, so their values are
    // masked out here.
    outDensity = hn::IfThenElseZero(alive, hn::Mul(density, set(k.flameDensity)));
    outHeat = hn::IfThenElseZero(alive, rl::clamp01(d, heat));
}

}  // namespace

void turbulentFlames(const DetailedFlame& flame, int count, PointBatch& points, double* density, double* core,
                     double* heat) {
    const D d;
    const Field k{Access::f(flame),
                  Access::growth(flame),
                  Access::flow(flame),
                  Access::rollup(flame),
                  Access::turbulence(flame),
                  Access::coreSize(flame),
                  Access::jetsStrength(flame),
                  Access::jetScale(flame),
                  Access::tongueSeparation(flame),
                  Access::filaments(flame),
                  Access::detail(flame),
                  Access::flameDensity(flame),
                  Access::ribbonCompress(flame),
                  Access::ribbonFrequency(flame),
                  Access::seed(flame),
                  flame.jets(),
                  flame.fades()};
    rl::flameVectors(d, count, points, density, core, heat,
                     [&](V x, V y, V z, V& vd, V& vc, V& vh) { flameVector(d, k, x, y, z, vd, vc, vh); });
}

}  // namespace torvane::flame_lanes::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace torvane::flame_lanes {

namespace scalar {

void turbulentFlames(const DetailedFlame& flame, int count, PointBatch& points, double* density, double* core,
                     double* heat) {
    // Plain fallback, one point at a time; unlike the vector forms it needs no padding of the
    // points.
    for (int j = 0; j < count; ++j) {
        const auto i = static_cast<std::size_t>(j);
        const FlameSample s = flame.turbulentFlame(points.x[i], points.y[i], points.z[i]);
        density[i] = s.density;
        core[i] = s.core;
        heat[i] = s.heatOrBase;
    }
}

}  // namespace scalar

void turbulentFlames(const DetailedFlame& flame, int count, PointBatch& points, double* density, double* core,
                     double* heat) {
    // One entry per target, in the order pick() indexes them. The namespaces named here exist
    // because this block is compiled once, after the passes for the targets.
    static constexpr decltype(&scalar::turbulentFlames) table[lanes::targetCount] = {
        &scalar::turbulentFlames, &N_SSE4::turbulentFlames, &N_AVX2::turbulentFlames, &N_AVX3::turbulentFlames};
    lanes::pick(table)(flame, count, points, density, core, heat);
}

}  // namespace torvane::flame_lanes
#endif  // HWY_ONCE
