// The classic flame's field in lanes, once per target: each lane does
// field()'s operations past the box test in their order, tongues and jets
// masked to the lanes they reach, so it has the scalar bits. A tongue or jet
// that reaches no lane of a vector is skipped.
#undef HWY_TARGET_INCLUDE
// Computes density, white core and blue base for batches of classic-flame points. The outer
// fields() picks a build from a table; a vector build passes the batch through flameVectors, which
// calls flameVector for one vector of points at a time. There, three noise values shared by the
// later steps bend the axis, shape tongues and body, and break up the density before jets are
// added and core and base are formed. Since the lanes must match field() bit for bit, regrouping a
// sum or product here means doing the same there.
#define HWY_TARGET_INCLUDE "render/lanes/classic_flame.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>

#include "base/lanes/det_math-inl.h"
#include "base/lanes/noise-inl.h"
#include "base/lanes/target.h"
#include "base/scalar.h"
#include "hwy/highway.h"
#include "render/flame_noise.h"
#include "render/lanes/classic_flame.h"
#include "render/lanes/exp_or_zero-inl.h"
#include "render/lanes/flame_vectors-inl.h"
#include "render/lanes/hypot-inl.h"
#include "render/lanes/smoothstep-inl.h"

// Highway compiles the code from here to HWY_AFTER_NAMESPACE for the current target's instruction
// set.
HWY_BEFORE_NAMESPACE();
namespace torvane::classic_lanes::HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;
namespace lk = torvane::lanes::HWY_NAMESPACE;
namespace rl = torvane::render_lanes::HWY_NAMESPACE;
using D = hn::ScalableTag<double>;
using V = hn::Vec<D>;
using M = hn::Mask<D>;

using rl::expOrZero;
using rl::maxOf;

// One vector of points inside the box; their density (before flameDensity), core and base.
void flameVector(D d, const ClassicFlame& k, V x3, V vw, V z3, V& outDensity, V& outCore, V& outBase) {
    const V zero = hn::Zero(d);
    const V one = hn::Set(d, 1.0);
    const V half = hn::Set(d, 0.5);
    const auto set = [d](double v) { return hn::Set(d, v); };
    const auto smooth = [d](V t) { return rl::smoothstep(d, t); };
    const double flow = Access::flow(k);
    const double growth = Access::growth(k);
    const double rollup = Access::rollup(k);
    const double turbulence = Access::turbulence(k);
    const std::uint32_t seed = Access::seed(k);

    // Beyond every tongue's reach the set stays empty (see field()).
    const V wander =
        hn::Mul(set(0.7072), hn::Abs(hn::Mul(hn::Add(hn::Mul(set(0.04), x3), set(0.007)), set(turbulence))));
    // An upper bound on how far a tongue gets from the barrel, for noise in 0..1. The widest
    // tongue radius is 0.046 times 1.3, or 0.0598; the roll-up shifts by 0.045 across and 0.65 of
    // that in depth, at most 0.0537 together; the wander is half of amp on both axes, whose
    // diagonal is just under 0.7072 of it. Changing one of those constants below means changing it
    // here. The last factor leaves room for rounding.
    const V tongueReach =
        hn::Mul(hn::Add(set(0.0598 + Access::largestSpread(k) + 0.0537 * std::abs(rollup)), wander), set(1.0 + 1e-9));
    // The inner Not(0 < 0) is simply a mask of all lanes.
    const M tonguesOn = hn::Not(rl::hypotExceeds(d, hn::Not(hn::Lt(zero, zero)), vw, z3, tongueReach));

    // The three noises are sampled even where no tongue reaches, because body, core and jets use
    // them too. Subtracting flow from the axial coordinate carries the pattern down the barrel as
    // flow grows.
    const V turb = lk::fbm(d, hn::Mul(set(9.0), hn::Sub(x3, set(0.32 * flow))), hn::Mul(set(23.0), vw),
                           hn::Mul(set(23.0), z3), seed);
    const V fine = lk::noise(d, hn::Mul(set(kClassicFineAxialFrequency), hn::Sub(x3, set(0.4 * flow))),
                             hn::Mul(set(kClassicFineCrossFrequency), vw), hn::Mul(set(kClassicFineCrossFrequency), z3),
                             seed + 47);
    const V side = lk::noise(d, hn::Sub(hn::Mul(set(11.0), x3), set(flow)), hn::Mul(set(29.0), vw),
                             hn::Mul(set(29.0), z3), seed + 71);

    // The flame's axis wanders with the turbulence, more so further out.
    const V xc = maxOf(x3, zero);
    // With xc held at zero, points behind the muzzle keep the small constant wander of 0.007 times
    // turbulence.
    const V amp = hn::Mul(hn::Add(hn::Mul(set(0.04), xc), set(0.007)), set(turbulence));
    const V offV = hn::Mul(hn::Sub(turb, half), amp);
    const V offZ = hn::Mul(hn::Sub(side, half), amp);
    // Distance from the wandering axis, which both the body and the core measure from.
    const V rr = rl::hypot(d, hn::Sub(vw, offV), hn::Sub(z3, offZ));

    // The tongues of x's axial position, each where it reaches.
    const V g = hn::Add(hn::Mul(set(0.65), turb), set(0.65));
    // Once f passes 0.35 the tongues let go of the muzzle. At f = 0.85 detach is 0.35, so a tongue
    // starts at 0.35 of its length and has full weight at 0.43.
    const double detach = 0.7 * std::max(Access::f(k) - 0.35, 0.0);
    V tongue = zero;
    if (!hn::AllFalse(d, tonguesOn)) {
        for (const auto& s : Access::tongueSeeds(k)) {
            const V t0 = hn::Div(x3, set(s.length));
            const M within = hn::And(tonguesOn, hn::And(hn::Gt(t0, zero), hn::Lt(t0, one)));
            if (hn::AllFalse(d, within)) continue;
            // Lanes outside the tongue take t = 0.5, which keeps them on the kernels' main paths.
            const V t = hn::IfThenElse(within, t0, half);
            const V spread = hn::Mul(set(s.spread), lk::pow(d, t, set(0.8)));
            // The roll-up sway grows with the square of t, so a tongue stays put at its root and
            // swings at its tip.
            const V q = hn::Mul(hn::Mul(set(0.045 * rollup), hn::Mul(t, t)),
                                lk::sin(d, hn::Sub(hn::Add(set(s.phase), hn::Mul(set(7.0), t)), set(4.0 * flow))));
            const V du = hn::Add(q, hn::Mul(spread, set(s.directionCos)));
            const V dv = hn::Add(hn::Mul(set(0.65), q), hn::Mul(spread, set(s.directionSin)));
            // The radius is 0.011 at both ends and 0.046 in the middle.
            const V radius = hn::Add(set(0.011), hn::Mul(set(0.035), lk::sin(d, hn::Mul(set(std::numbers::pi), t))));
            const V weight = hn::Mul(hn::Mul(set(s.strength), smooth(hn::Div(hn::Sub(t, set(detach)), set(0.08)))),
                                     hn::Sub(one, smooth(hn::Div(hn::Sub(t, set(0.72)), set(0.28)))));
            const M on = hn::And(within, hn::Gt(weight, zero));
            if (hn::AllFalse(d, on)) continue;
            const V reach = hn::Sub(hn::Mul(radius, g),
                                    rl::hypot(d, hn::Sub(hn::Sub(vw, du), offV), hn::Sub(hn::Sub(z3, dv), offZ)));
            // Tongues join by maximum instead of sum, so an overlap is no brighter than its
            // stronger tongue.
            tongue = hn::IfThenElse(on, maxOf(tongue, hn::Mul(weight, smooth(hn::Div(reach, set(0.012))))), tongue);
        }
    }

    // The body's radius opens with distance but is tapered to zero at x = growth. With growth 0.5,
    // the point x = 0.25 has half of 0.039, about 0.02. Two more factors fade it in over the first
    // 0.012 and out over the last 30 percent.
    const V body = hn::Mul(hn::Mul(hn::Sub(one, smooth(hn::Div(hn::Sub(x3, set(0.7 * growth)), set(0.3 * growth)))),
                                   smooth(hn::Div(x3, set(0.012)))),
                           smooth(hn::Div(hn::Sub(hn::Mul(hn::Sub(one, smooth(hn::Div(x3, set(growth)))),
                                                          hn::Add(hn::Mul(set(0.085), xc), set(0.018))),
                                                  rr),
                                          set(0.018))));
    const double separation = Access::tongueSeparation(k);
    // At separation 1 just the tongues remain, at 0 just the body.
    const V shapeValue = hn::Add(hn::Mul(tongue, set(separation)), hn::Mul(set(1.0 - separation), body));

    const double filaments = Access::filaments(k);
    const double detail = Access::detail(k);
    const V breakup = hn::Div(hn::Sub(hn::Add(hn::Mul(set(0.18), fine), turb), set(0.42)), set(0.3));
    // With filaments at 0 the factor is 1 and the breakup has no effect; at 1 the density vanishes
    // where breakup is zero or less.
    const V F = hn::Add(hn::Mul(smooth(breakup), set(filaments)), set(1.0 - filaments));
    // At detail 0 this is 1; at detail 1 it runs from 0.4 to 1.25 with the fine noise.
    const V Dv = hn::Add(set(1.0 - 0.6 * detail), hn::Mul(hn::Mul(set(0.85), fine), set(detail)));
    V density = hn::Mul(hn::Mul(Dv, shapeValue), F);

    const M jetted = hn::Gt(x3, set(0.015));
    const int jetCount = Access::jetCount(k);
    if (jetCount > 0 && !hn::AllFalse(d, jetted)) {
        const V xj = hn::Sub(x3, set(0.015));
        const V ramp = smooth(hn::Div(xj, set(0.015)));
        const V jetWidth = hn::Mul(hn::Add(hn::Mul(half, turb), one), hn::Add(hn::Mul(set(0.018), xj), set(0.012)));
        const V omega = hn::Mul(jetWidth, jetWidth);
        const V p = hn::Sub(hn::Mul(set(18.0), xj), set(5.0 * flow));
        const double jetStrength = Access::jetStrength(k);
        for (int j = 0; j < jetCount; ++j) {
            const auto& jet = Access::jetSeeds(k)[static_cast<std::size_t>(j)];
            const double L = jet.length;
            // Since xj is positive in jetted lanes, a running lane implies a positive L. A jet of
            // zero length is therefore skipped before the divisions by L.
            const M running = hn::And(jetted, hn::Lt(xj, set(L)));
            if (hn::AllFalse(d, running)) continue;
            const V r = hn::Mul(set(jet.reach), xj);
            const V q = hn::Div(
                hn::Mul(hn::Mul(hn::Mul(lk::sin(d, hn::Add(p, set(static_cast<double>(j)))), set(0.025)), set(rollup)),
                        xj),
                set(L));
            const V ex = hn::Sub(hn::Sub(vw, hn::Mul(set(jet.angleCos), r)), q);
            const V ey = hn::Sub(hn::Sub(z3, hn::Mul(set(jet.angleSin), r)), hn::Mul(set(0.7), q));
            // The jet holds its strength over the first half of its length and fades over the
            // second.
            const V fade = hn::Sub(one, smooth(hn::Div(hn::Sub(xj, set(L / 2.0)), set(L / 2.0))));
            const V gauss = expOrZero(d, hn::Div(hn::Neg(hn::Add(hn::Mul(ex, ex), hn::Mul(ey, ey))), omega));
            const V term = hn::Mul(hn::Mul(hn::Mul(hn::Mul(set(jetStrength), fade), gauss), ramp), F);
            density = hn::IfThenElse(running, hn::Add(density, term), density);
        }
    }

    // A zero core width leaves no core rather than 0/0 on the axis itself.
    const V cw =
        hn::Mul(hn::Add(hn::Mul(set(0.014), lk::exp(d, hn::Mul(set(-8.0), xc))), set(0.012)), set(Access::coreSize(k)));
    // The width shrinks from 0.026 at the muzzle toward 0.012 further out, both times coreSize.
    const V cw2 = hn::Mul(cw, cw);
    const V coreProfile = hn::IfThenElseZero(hn::Gt(cw2, zero), expOrZero(d, hn::Div(hn::Neg(hn::Mul(rr, rr)), cw2)));
    // The last factor is the same for the whole shot, hence the scalar smoothstep: full up to f =
    // 0.25, gone at 0.9.
    outCore =
        hn::Mul(hn::Mul(hn::Mul(lk::exp(d, hn::Mul(set(-11.0), xc)), coreProfile), smooth(hn::Div(x3, set(0.008)))),
                set(1.0 - smoothstep((Access::f(k) - 0.25) / 0.65)));

    const V dx = hn::Sub(x3, set(0.02));
    // A fixed blob centred 0.02 down the barrel, where it is 1. It takes no noise and no wander,
    // so it stays still while the flame moves.
    outBase = expOrZero(d, hn::Neg(hn::Add(hn::Div(hn::Add(hn::Mul(vw, vw), hn::Mul(z3, z3)), set(0.0008)),
                                           hn::Div(hn::Mul(dx, dx), set(0.0004)))));
    // Core and base leave without this factor.
    outDensity = hn::Mul(density, set(Access::flameDensity(k)));
}

}  // namespace

void fields(const ClassicFlame& flame, int count, PointBatch& points, double* density, double* core, double* base) {
    const D d;
    rl::flameVectors(d, count, points, density, core, base,
                     [&](V x, V y, V z, V& vd, V& vc, V& vb) { flameVector(d, flame, x, y, z, vd, vc, vb); });
}

}  // namespace torvane::classic_lanes::HWY_NAMESPACE
// What follows HWY_ONCE is compiled in a single pass, after which the builds of all targets can be
// named together.
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace torvane::classic_lanes {

namespace scalar {

void fields(const ClassicFlame& flame, int count, PointBatch& points, double* density, double* core, double* base) {
    for (int j = 0; j < count; ++j) {
        const auto i = static_cast<std::size_t>(j);
        const FlameSample s = flame.field(points.x[i], points.y[i], points.z[i]);
        density[i] = s.density;
        core[i] = s.core;
        base[i] = s.heatOrBase;
    }
}

}  // namespace scalar

void fields(const ClassicFlame& flame, int count, PointBatch& points, double* density, double* core, double* base) {
    // An entry is chosen by its position, so the order of targets must be kept. The type taken
    // from the scalar function holds the builds to one signature.
    static constexpr decltype(&scalar::fields) table[lanes::targetCount] = {&scalar::fields, &N_SSE4::fields,
                                                                            &N_AVX2::fields, &N_AVX3::fields};
    lanes::pick(table)(flame, count, points, density, core, base);
}

}  // namespace torvane::classic_lanes
#endif  // HWY_ONCE
