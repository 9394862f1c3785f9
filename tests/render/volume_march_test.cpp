/*
 * Checks the arithmetic of marching one ray, with no renderer involved. RayAccumulator is fed
 * sprites and steps from near to far; it adds each colour weighted by the transmittance left so
 * far, then lowers that transmittance, so call order matters. The later tests pin how many steps
 * intervalSteps picks from a quality's StepBudget.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "render/volume_march.h"

namespace torvane {
namespace {

// A stretch of constant density and colour gives the same colour and
// transmittance however finely it is split.
TEST(RayAccumulator, ConstantStretchIsIndependentOfStepCount) {
    const double tau = 2.7;
    const double r = 3.0, g = 1.5, b = 0.25;
    RayAccumulator whole;
    whole.addSprite(0.2, 0.1, 0.05, 0.3);
    whole.addStep(tau, r, g, b);
    for (int n : {2, 3, 16, 384}) {
        RayAccumulator split;
        split.addSprite(0.2, 0.1, 0.05, 0.3);
        for (int j = 0; j < n; ++j) {
            // Colour is passed as the step's total emission, not a rate, so it is divided by n
            // together with the optical depth.
            split.addStep(tau / n, r / n, g / n, b / n);
        }
        EXPECT_NEAR(split.r, whole.r, 1e-12 * whole.r) << n;
        EXPECT_NEAR(split.g, whole.g, 1e-12 * whole.g) << n;
        EXPECT_NEAR(split.b, whole.b, 1e-12 * whole.b) << n;
        EXPECT_NEAR(split.transmittance, whole.transmittance, 1e-14) << n;
    }
    // The exact integral of emission c over optical depth tau behind a 0.3 sprite.
    EXPECT_NEAR(whole.r, 0.2 + 0.7 * r * (1.0 - std::exp(-tau)) / tau, 1e-14);
    EXPECT_NEAR(whole.transmittance, 0.7 * std::exp(-tau), 1e-15);
}

TEST(RayAccumulator, EmissionWithoutAbsorptionAddsUnweighted) {
    RayAccumulator acc;
    acc.addStep(0.0, 1.0, 2.0, 3.0);
    // The closed form (1 - e^-tau) / tau is 0/0 at zero depth and loses digits near 1e-9. Both
    // steps must weigh exactly 1, giving 1 + 1 = 2 in red.
    acc.addStep(1e-9, 1.0, 2.0, 3.0);
    EXPECT_EQ(acc.r, 2.0);
    EXPECT_EQ(acc.b, 6.0);
    EXPECT_DOUBLE_EQ(acc.transmittance, std::exp(-1e-9));
}

TEST(RayAccumulator, OpaqueSpriteHidesEverythingBehindIt) {
    RayAccumulator acc;
    acc.addSprite(0.5, 0.4, 0.3, 1.0);
    acc.addStep(1.0, 100.0, 100.0, 100.0);
    // Alpha 1 leaves a transmittance of exactly 0, so this sprite and the step before it add
    // nothing, however bright.
    acc.addSprite(9.0, 9.0, 9.0, 0.5);
    EXPECT_EQ(acc.r, 0.5);
    EXPECT_EQ(acc.transmittance, 0.0);
}

TEST(IntervalSteps, MinimaByQualityAndCaps) {
    struct Case {
        std::int32_t quality;
        int coreMinimum;
        double base;
    };
    for (const Case c : {Case{0, 3, 8}, Case{1, 6, 16}, Case{2, 12, 32}, Case{3, 12, 48}}) {
        const StepBudget budget = stepBudget(Quality{c.quality});
        EXPECT_EQ(intervalSteps(budget, 1e-6, true, 1e-6, 0.0, 0.0), c.coreMinimum) << c.quality;
        EXPECT_EQ(intervalSteps(budget, 1e-6, false, 1e-6, 0.0, 0.0), 2) << c.quality;
        EXPECT_EQ(intervalSteps(budget, 1.0, false, 1e-6, 0.0, 0.0), static_cast<int>(c.base)) << c.quality;
        // The frequency-driven steps stop at 384, whatever the frequency.
        const int bound = std::max({c.coreMinimum, static_cast<int>(c.base), kMaxIntervalSteps});
        // Converting infinity or NaN to int is undefined in C++, so the cap has to apply before
        // the conversion.
        for (double frequency : {1e3, 1e9, HUGE_VAL, static_cast<double>(NAN)}) {
            const int n = intervalSteps(budget, 1.0, true, 500.0, frequency, frequency);
            EXPECT_LE(n, bound) << c.quality << " " << frequency;
            EXPECT_GE(n, c.coreMinimum);
        }
    }
    // An unknown quality still gets a usable budget, with a core minimum unlike the four above.
    EXPECT_EQ(stepBudget(Quality{7}).coreMinimum, 2);
}

TEST(IntervalSteps, FollowsTheHighestFrequencyAlongTheRay) {
    const StepBudget fine = stepBudget(Quality::Fine);
    // Here 2.0 x 10.0 gives 20 steps; below, the larger second frequency wins with 2.0 x 30.5 =
    // 61.
    EXPECT_EQ(intervalSteps(fine, 0.5, false, 2.0, 10.0, 0.0), 20);
    EXPECT_EQ(intervalSteps(fine, 0.5, false, 2.0, 10.0, 30.5), 61);
    // Draft halves the frequency steps, Hero triples them.
    EXPECT_EQ(intervalSteps(stepBudget(Quality::Draft), 0.5, false, 2.0, 10.0, 0.0), 10);
    EXPECT_EQ(intervalSteps(stepBudget(Quality::Hero), 0.5, false, 2.0, 10.0, 0.0), 60);
}

}  // namespace
}  // namespace torvane
