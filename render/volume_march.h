#pragma once

#include "base/det_math.h"
#include "model/choices.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace torvane {

// How finely a ray interval is marched, from the `quality` choice.
struct StepBudget {
    double base = 16.0;       // steps across a whole box
    int coreMinimum = 2;      // fewest steps in an interval inside the white core
    double multiplier = 1.0;  // scales the steps that follow the noise frequency
};

inline StepBudget stepBudget(Quality quality) {
    switch (quality) {
        case Quality::Draft: return {8.0, 3, 0.5};
        case Quality::Fine: return {16.0, 6, 1.0};
        case Quality::High: return {32.0, 12, 2.0};
        case Quality::Hero: return {48.0, 12, 3.0};
        default: return {16.0, 2, 1.0};
    }
}

// Hard cap on the noise-driven steps of one interval.
inline constexpr int kMaxIntervalSteps = 384;

// Steps for one interval of the given length: its share `frac` of the box it
// lies in times the base budget, at least the minimum, raised so the highest
// noise frequency of the flame and of the smoke along the ray is resolved
// (0 for a volume the interval does not cross), that part capped.
inline int intervalSteps(const StepBudget& budget, double frac, bool inCore, double length, double flameFrequency,
                         double smokeFrequency) {
    const auto capped = [&](double frequency) {
        const double n = std::ceil(length * frequency * budget.multiplier);
        // NaN and anything above the cap land on the cap.
        return n >= 0.0 && n < kMaxIntervalSteps ? static_cast<int>(n) : kMaxIntervalSteps;
    };
    int n = std::max(inCore ? budget.coreMinimum : 2, static_cast<int>(std::ceil(frac * budget.base)));
    if (flameFrequency > 0.0) {
        n = std::max(n, capped(flameFrequency));
    }
    if (smokeFrequency > 0.0) {
        n = std::max(n, capped(smokeFrequency));
    }
    return n;
}

// The share of a step's emitted colour that leaves it, with e = math::exp(-tau).
inline double stepWeight(double tau, double e) { return tau > 1e-8 ? (1.0 - e) / tau : 1.0; }

// Front-to-back compositing along one ray: premultiplied colour so far and
// the transmittance left for what lies behind.
struct RayAccumulator {
    double transmittance = 1.0;
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;

    // A sprite: premultiplied colour over what is behind, hiding it by its alpha.
    void addSprite(double sr, double sg, double sb, double sa) {
        r += transmittance * sr;
        g += transmittance * sg;
        b += transmittance * sb;
        transmittance *= 1.0 - sa;
    }

    // One march step with optical depth tau and emitted colour (sr, sg, sb).
    // The factor (1 - e^-tau) / tau integrates a step of constant density and
    // colour exactly, so splitting it into more steps changes nothing.
    void addStep(double tau, double sr, double sg, double sb) { addStep(tau, math::exp(-tau), sr, sg, sb); }
    // The same with e = math::exp(-tau) already known.
    void addStep(double tau, double e, double sr, double sg, double sb) {
        const double weight = stepWeight(tau, e);
        r += transmittance * weight * sr;
        g += transmittance * weight * sg;
        b += transmittance * weight * sb;
        transmittance *= e;
    }
};

}  // namespace torvane
