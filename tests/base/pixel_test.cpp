/*
 * Checks pixel stacking and the smoothstep curve by exact equality, with inputs that binary
 * floating point holds without rounding.
 */
#include "base/pixel.h"
#include "base/scalar.h"

#include <gtest/gtest.h>

namespace torvane {

TEST(Pixel, OverStacksAllFourChannelsInSinglePrecision) {
    const Pixel top{0.5f, 0.25f, 0.0f, 0.5f};
    const Pixel bottom{1.0f, 1.0f, 1.0f, 1.0f};
    // The expected channels follow top + (1 - 0.5) * bottom, so green is 0.25 + 0.5 = 0.75.
    EXPECT_EQ(over(top, bottom), (Pixel{1.0f, 0.75f, 0.5f, 1.0f}));
    EXPECT_EQ(over(Pixel{}, bottom), bottom);
}

TEST(Scalar, SmoothstepClampsItsArgument) {
    // Unclamped, the usual cubic 3t^2 - 2t^3 would give 5 at -1 and -4 at 2.
    EXPECT_EQ(smoothstep(-1.0), 0.0);
    EXPECT_EQ(smoothstep(0.5), 0.5);
    EXPECT_EQ(smoothstep(2.0), 1.0);
}

}  // namespace torvane
