// The effect's own colour conversions: matrices from primaries and white
// points against the published ones, and which delivered spaces convert.

#include <gtest/gtest.h>

#include <string>

#include "ofx/colour_matrix.h"
#include "ofx/delivered_colour.h"

namespace torvane {
namespace {

// Each row names a source space, a target space and the nine expected entries, with m[i][j] giving
// how much of source channel j goes into target channel i. Between RGB spaces each row of a matrix
// sums to one, so equal channels stay equal even where the white points differ: 0.6130974024 +
// 0.3395231462 + 0.0473794514 = 1.
TEST(DeliveredColour, MatricesAreThePublishedOnes) {
    const Chromaticities ap1{0.713, 0.293, 0.165, 0.830, 0.128, 0.044, 0.32168, 0.33767};
    const Chromaticities ap0{0.7347, 0.2653, 0.0, 1.0, 0.0001, -0.0770, 0.32168, 0.33767};
    const struct {
        const char* name;
        Chromaticities from, to;
        Matrix3 expected;
        // Rows with ten decimals or exact values keep this default. The XYZ row lists only seven
        // decimals, so it passes 1e-7 instead.
        double tolerance = 2e-9;  // of the published digits
    } cases[] = {
        {"Rec.709 to AP1",
         kRec709Chromaticities,
         ap1,
         {{{0.6130974024, 0.3395231462, 0.0473794514},
           {0.0701937225, 0.9163538790, 0.0134523985},
           {0.0206155929, 0.1095697729, 0.8698146342}}}},
        {"AP1 to Rec.709",
         ap1,
         kRec709Chromaticities,
         {{{1.7050509927, -0.6217921206, -0.0832588720},
           {-0.1302564175, 1.1408047366, -0.0105483190},
           {-0.0240033569, -0.1289689761, 1.1529723329}}}},
        {"Rec.709 to AP0",
         kRec709Chromaticities,
         ap0,
         {{{0.4396329819, 0.3829886982, 0.1773783199},
           {0.0897764430, 0.8134394287, 0.0967841283},
           {0.0175411704, 0.1115465533, 0.8709122763}}}},
        {"AP0 to AP1, one white",
         ap0,
         ap1,
         {{{1.4514393161, -0.2365107469, -0.2149285693},
           {-0.0765537734, 1.1762296998, -0.0996759264},
           {0.0083161484, -0.0060324498, 0.9977163014}}}},
        {"Rec.709 to CIE XYZ, one white",
         kRec709Chromaticities,
         kXyzD65Chromaticities,
         {{{0.4123908, 0.3575843, 0.1804808}, {0.2126390, 0.7151687, 0.0721923}, {0.0193308, 0.1191948, 0.9505322}}},
         1e-7},
        {"Rec.709 to itself",
         kRec709Chromaticities,
         kRec709Chromaticities,
         {{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}}},
    };
    for (const auto& c : cases) {
        // The argument order matters: Rec.709 and AP1 are tested in both directions, so swapping
        // source and target would fail both rows.
        const Matrix3 m = conversionMatrix(c.from, c.to);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(m[i][j], c.expected[i][j], c.tolerance) << c.name << " " << i << j;
    }
}

// Checks only whether a conversion exists, not its numbers. A delivered name that identifies a
// space decides alone; the working primaries count when the name is empty or just says scene
// linear. So option 1 converts with an empty name but not with "lin_rec709_srgb".
TEST(DeliveredColour, OnlySpacesOfOtherLinearLightOrASimpleCurveConvert) {
    Settings s;
    const struct {
        std::string delivered;
        int working;
        bool converts;
    } cases[] = {
        {"lin_rec709_srgb", 0, false},  // the effect's own light
        {"lin_rec709_srgb", 1, false},  // a named space wins over the control
        {"", 0, false},                 // unnamed, default: as always
        {"", 1, true},
        {"ofx_scene_linear", 4, true},
        {"ofx_display_sdr", 1, false},  // a family of unknown primaries and curve
        {"ACEScg", 0, true},
        {"scene_linear", 0, true},
        {"lin_p3d65", 0, true},
        {"srgb_tx", 0, true},
        {"g22_ap1_tx", 0, true},
        {"srgb_display", 0, false},  // display-referred: not the effect's to meet
        {"ACEScct", 0, false},
        {"Raw", 0, false},
        {"", 99, false},  // a stored value outside the options
    };
    for (const auto& c : cases) {
        s.workingPrimaries = c.working;
        EXPECT_EQ(lightConversion(c.delivered, s).has_value(), c.converts) << c.delivered << " " << c.working;
    }
}

// The pixels cover zero, values above one, a slightly negative channel, and partial and zero
// coverage.
TEST(DeliveredColour, CurvesRoundTripAndKeepCoverage) {
    for (const char* name : {"srgb_tx", "g24_rec709_tx"}) {
        // The result of knownSpace is dereferenced unchecked, so a name added to this list must be
        // one it knows.
        const LightConversion conversion(*knownSpace(name));
        for (const Pixel p :
             {Pixel{0.0f, 0.001f, 0.18f, 1.0f}, Pixel{0.25f, 2.0f, -0.01f, 0.5f}, Pixel{0.3f, 0.0f, 0.0f, 0.0f}}) {
            const Pixel back = conversion.linear(conversion.encoded(p));
            // The allowance grows with the value: 1.25e-6 for 0.25 and 3e-6 for 2.0. Blue stays
            // small in these pixels, so its limit is fixed.
            EXPECT_NEAR(back.r, p.r, 1e-6f * (1 + p.r)) << name;
            EXPECT_NEAR(back.g, p.g, 1e-6f * (1 + p.g)) << name;
            EXPECT_NEAR(back.b, p.b, 1e-6f) << name;
            EXPECT_EQ(conversion.encoded(p).a, p.a);
        }
    }
    // A round trip would also pass if both directions shared the same mistake, so one encoded
    // value is pinned: 1.055 * 0.18^(1/2.4) - 0.055 is about 0.46136.
    EXPECT_NEAR(LightConversion(*knownSpace("srgb_tx")).encoded({0.18f, 0.18f, 0.18f, 1.0f}).r, 0.461356f, 1e-6f);
}

}  // namespace
}  // namespace torvane
