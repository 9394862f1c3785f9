// The passes of one render through the real bundle: the output image keeps
// its bits, the light passes add up to the element, a host gets each pass
// through the "Pass" choice, and the depth lies where the flame is.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/render_action/host/rig.h"

namespace torvane::test {
namespace {

// The three colours differ, so swapped channels show. Being flat, the plate can be put into the
// composite sum as a constant at every pixel.
constexpr Rgba kGrey{0.2f, 0.3f, 0.4f, 1.0f};

// The pass names of the render extension, in the order of the "Pass" choice's options 1 to 7.
const std::vector<std::string> kPassNames{"flame", "glow", "sparks", "smoke", "spill", "alpha", "Z"};
// Spill is left out: the test that connects a Source adds it on its own, and the alpha and depth
// passes are not light.
const std::vector<std::string> kLightNames{"flame", "glow", "sparks", "smoke"};

// By default all seven passes are asked for, in the order of kPassNames.
host::RenderOptions withPasses(const std::vector<std::string>& names = kPassNames) {
    host::RenderOptions o;
    o.passes = names;
    return o;
}

// The reference is to an image held through r, so keep r alive while using it.
const ImageBuffer& passOf(const host::RenderResult& r, const std::string& name) {
    for (const host::PassImage& p : r.passes)
        if (p.name == name) return *p.image;
    // ADD_FAILURE does not stop the test, and a reference must be returned, so the output image
    // stands in after the failure is recorded.
    ADD_FAILURE() << "no pass " << name;
    return *r.image;
}

// Configurations whose light the passes must add up to: each mode and
// style, smoke and sparks, the glow, shots stacked and the shutter and the
// antialiasing averaging them.
struct PassCase {
    const char* name;
    double time;
    // Runs on a fresh Rig and changes just what the case needs; an empty one tests the defaults.
    std::function<void(Rig&)> configure;
};

// Tests below pick kCases[1] (legacySmokeSparks) and kCases[5] (smokeSparksBurst) by position, so
// a case inserted before either of them changes what they test.
const PassCase kCases[] = {
    {"legacy", 0.0, [](Rig& r) { r.centredLegacyFlash(); }},
    {"legacySmokeSparks", 4.0,
     [](Rig& r) {
         r.centredLegacyFlash();
         r.set("timing", 1);
         r.set("smoke", 0.8);
         r.set("sparks", 0.9);
     }},
    {"perspectiveDetailed", 0.0, [](Rig&) {}},
    {"perspectiveClassic", 0.0, [](Rig& r) { r.set("renderStyle", 0); }},
    {"orthographic", 0.0, [](Rig& r) { r.set("projection", 1); }},
    {"smokeSparksBurst", 2.5,
     [](Rig& r) {
         r.set("timing", 2);
         r.set("smoke", 0.8);
         r.set("sparks", 0.9);
         r.set("plumeBounce", 1.0);
     }},
    {"nineSamplesMotion", 3.0,
     [](Rig& r) {
         r.set("timing", 2);
         r.set("edgeQuality", 2);
         r.set("velocityX", 400.0);
         r.set("smoke", 0.8);
     }},
};

// The largest absolute colour value, alpha left out, by which the tests scale their tolerances.
// Negative values count by their size.
float peakOf(const ImageBuffer& image) {
    float peak = 0.0f;
    const OfxRectI b = image.bounds();
    for (int y = b.y1; y < b.y2; ++y)
        for (int x = b.x1; x < b.x2; ++x)
            for (int c = 0; c < 3; ++c) peak = std::max(peak, std::fabs(image.stored(x, y)[c]));
    return peak;
}

TEST(Passes, TheOutputKeepsItsBitsAndTheLightPassesAddUpToTheElement) {
    double worst = 0.0;
    for (const PassCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        c.configure(rig);
        rig.set("output", 1);
        const host::RenderResult plain = rig.render(c.time);
        // The same rig renders again with nothing changed but the passes asked for, so a
        // difference in the output comes from them.
        const host::RenderResult passes = rig.render(c.time, withPasses());
        ASSERT_EQ(passes.status, kOfxStatOK);
        ASSERT_EQ(passes.passes.size(), kPassNames.size());
        EXPECT_TRUE(sameBytes(*plain.image, *passes.image));
        const float peak = peakOf(*plain.image);
        // The errors are divided by the peak, and a black picture would make the sum check pass
        // for nothing.
        ASSERT_GT(peak, 0.0f);
        double largest = 0.0;
        const OfxRectI b = plain.image->bounds();
        for (int y = b.y1; y < b.y2; ++y)
            for (int x = b.x1; x < b.x2; ++x) {
                const Rgba e = plain.image->stored(x, y);
                for (int ch = 0; ch < 3; ++ch) {
                    // Summed in double, so that the test adds next to no rounding of its own. A
                    // sum off by 0.00001 in a picture whose peak is 4 counts as 2.5e-6.
                    double sum = 0.0;
                    for (const std::string& name : kLightNames) sum += passOf(passes, name).stored(x, y)[ch];
                    largest = std::max(largest, std::fabs(sum - e[ch]) / peak);
                }
                // Every pass carries the element's alpha.
                for (const std::string& name : kPassNames) ASSERT_EQ(passOf(passes, name).stored(x, y)[3], e[3]);
                // The alpha pass repeats the alpha in its first channel, which is where the
                // composite test reads it.
                ASSERT_EQ(passOf(passes, "alpha").stored(x, y)[0], e[3]);
            }
        std::printf("%-20s largest |sum of passes - element| / peak: %.3g\n", c.name, largest);
        EXPECT_LT(largest, 1e-5);
        worst = std::max(worst, largest);
    }
    std::printf("largest over the cases: %.3g\n", worst);
}

TEST(Passes, ASourceGivesTheSpillAndTheCompositeIsRebuiltFromThePasses) {
    Rig rig;
    rig.set("lightWrap", 1.0);
    rig.set("output", 0);
    rig.instance->connect("Source", flatSource(kGrey));
    const host::RenderResult plain = rig.render();
    const host::RenderResult passes = rig.render(0.0, withPasses());
    EXPECT_TRUE(sameBytes(*plain.image, *passes.image));
    const ImageBuffer& spill = passOf(passes, "spill");
    const float peak = peakOf(*plain.image);
    double largest = 0.0;
    // Shows that spill really arrived: without it, a spill pass of zeros could still satisfy the
    // sum.
    bool warmed = false;
    const OfxRectI b = plain.image->bounds();
    for (int y = b.y1; y < b.y2; ++y)
        for (int x = b.x1; x < b.x2; ++x) {
            const float a = passOf(passes, "alpha").stored(x, y)[0];
            warmed = warmed || spill.stored(x, y)[0] > 0.01f;
            // composite = flame + glow + sparks + smoke + plate x (1 - alpha) + spill
            for (int ch = 0; ch < 3; ++ch) {
                // With an alpha of 0.25 the red of the plate gives 0.75 * 0.2 = 0.15, and the
                // spill is added without being weighted by alpha.
                double sum = (1.0f - a) * kGrey[ch] + spill.stored(x, y)[ch];
                for (const std::string& name : kLightNames) sum += passOf(passes, name).stored(x, y)[ch];
                largest = std::max(largest, std::fabs(sum - plain.image->stored(x, y)[ch]) / peak);
            }
        }
    EXPECT_TRUE(warmed);
    EXPECT_LT(largest, 1e-5);
}

TEST(Passes, AHostGetsEachPassThroughThePassChoice) {
    for (const PassCase& c : {kCases[1], kCases[5]}) {
        SCOPED_TRACE(c.name);
        Rig rig;
        c.configure(rig);
        rig.set("output", 0);
        rig.set("lightWrap", 1.0);
        rig.instance->connect("Source", flatSource(kGrey));
        // Rendered before "pass" is touched, so its main image is the ordinary output that the
        // last check returns to.
        const host::RenderResult passes = rig.render(c.time, withPasses());
        for (std::size_t i = 0; i < kPassNames.size(); ++i) {
            SCOPED_TRACE(kPassNames[i]);
            // Option 0 is the output itself, so "flame" at index 0 is option 1 and "Z" at index 6
            // is option 7.
            rig.set("pass", static_cast<double>(i + 1));
            const host::RenderResult chosen = rig.render(c.time);
            ASSERT_EQ(chosen.status, kOfxStatOK);
            EXPECT_TRUE(sameBytes(*chosen.image, passOf(passes, kPassNames[i])));
        }
        // The first option is the output as chosen above, the default.
        rig.set("pass", 0);
        EXPECT_TRUE(sameBytes(*rig.render(c.time).image, *passes.image));
    }
}

TEST(Passes, ATiledRenderFillsThePassesAsOneRenderDoes) {
    // The frame is cut into three tiles, so each pass image has to be filled by several render
    // actions.
    host::HostOptions tiled = Rig::cpus(8);
    tiled.tiles = 3;
    Rig whole, strips(kFilter, smallProject(), tiled);
    for (Rig* rig : {&whole, &strips}) kCases[5].configure(*rig);
    const host::RenderResult a = whole.render(kCases[5].time, withPasses());
    const host::RenderResult b = strips.render(kCases[5].time, withPasses());
    ASSERT_EQ(b.status, kOfxStatOK);
    EXPECT_TRUE(sameBytes(*a.image, *b.image));
    // Matched by position, as both renders were given the same list of names.
    for (std::size_t i = 0; i < kPassNames.size(); ++i) EXPECT_TRUE(sameBytes(*a.passes[i].image, *b.passes[i].image));
}

// The alpha-weighted mean of the depth pass where the element has coverage.
double meanDepth(const host::RenderResult& r) {
    const ImageBuffer& z = passOf(r, "Z");
    double sum = 0.0, weight = 0.0;
    const OfxRectI b = z.bounds();
    for (int y = b.y1; y < b.y2; ++y)
        for (int x = b.x1; x < b.x2; ++x) {
            const Rgba v = z.stored(x, y);
            // Pixels with no coverage or no depth are skipped, since a depth of zero means none
            // and would pull the mean toward the camera.
            if (v[3] > 0.0f && v[0] > 0.0f) {
                // Depth 2000 at alpha 1 and depth 2060 at alpha 0.5 give (2000 + 1030) / 1.5 =
                // 2020.
                sum += v[3] * v[0];
                weight += v[3];
            }
        }
    // Zero when no pixel counts, which is what the Legacy check at the end of the next test
    // expects.
    return weight > 0.0 ? sum / weight : 0.0;
}

TEST(Passes, TheDepthIsWhereTheFlameIs) {
    // The camera stands 2000 units in front of Z = 0; the flame is 240 units long.
    Rig rig;
    rig.set("output", 1);
    rig.set("glow", 0.0);
    const double atOrigin = meanDepth(rig.render(0.0, withPasses({"Z"})));
    // The tolerance is half the flame's length.
    EXPECT_NEAR(atOrigin, 2000.0, 120.0);
    // A positive Z moves the flame away from the camera, so the depth grows by the same 600.
    rig.set("positionZ", 600.0);
    const double further = meanDepth(rig.render(0.0, withPasses({"Z"})));
    EXPECT_NEAR(further - atOrigin, 600.0, 30.0);
    // Turned toward the camera the flame comes nearer than its muzzle.
    rig.set("rotationY", 90.0);
    // positionZ is still 600 here, so the result is compared with further and not with atOrigin.
    const double toward = meanDepth(rig.render(0.0, withPasses({"Z"})));
    EXPECT_LT(toward, further);
    // The flame is 240 long, so its mean cannot come nearer than that by turning; 250 leaves a
    // little room.
    EXPECT_GT(toward, further - 250.0);
    // Where there is no coverage there is no depth, and Legacy placement has none at all.
    const host::RenderResult r = rig.render(0.0, withPasses({"Z"}));
    const ImageBuffer& z = passOf(r, "Z");
    for (int y = z.bounds().y1; y < z.bounds().y2; ++y)
        for (int x = z.bounds().x1; x < z.bounds().x2; ++x) {
            if (z.stored(x, y)[3] == 0.0f) {
                ASSERT_EQ(z.stored(x, y)[0], 0.0f);
            }
        }
    rig.centredLegacyFlash();
    EXPECT_EQ(meanDepth(rig.render(0.0, withPasses({"Z"}))), 0.0);
}

TEST(Passes, AnUnknownPassNameIsRefusedAndEveryImageGoesBack) {
    Rig rig;
    // One good name does not save the list: the whole render answers kOfxStatErrValue.
    const host::RenderResult r = rig.render(0.0, withPasses({"flame", "nonsense"}));
    EXPECT_EQ(r.status, kOfxStatErrValue);
}

TEST(Passes, ADeepRenderKeepsTheOutputsBitsAndItsSamplesCompositeToIt) {
    Rig rig;
    kCases[5].configure(rig);
    rig.set("output", 1);
    rig.set("edgeQuality", 1);
    const host::RenderResult plain = rig.render(kCases[5].time);
    constexpr int kSlots = 4;
    std::vector<std::string> slots;
    // Each slot needs two images, so four slots ask for eight: deep.0 to deep.3 for colour, then
    // deepZ.0 to deepZ.3 for depth.
    for (int k = 0; k < kSlots; ++k) slots.push_back("deep." + std::to_string(k));
    for (int k = 0; k < kSlots; ++k) slots.push_back("deepZ." + std::to_string(k));
    const host::RenderResult deep = rig.render(kCases[5].time, withPasses(slots));
    ASSERT_EQ(deep.status, kOfxStatOK);
    EXPECT_TRUE(sameBytes(*plain.image, *deep.image));
    const float peak = peakOf(*plain.image);
    double largest = 0.0;
    int deepest = 0;
    const OfxRectI b = plain.image->bounds();
    for (int y = b.y1; y < b.y2; ++y)
        for (int x = b.x1; x < b.x2; ++x) {
            // flat gathers the samples from front to back, and front holds the back depth of the
            // last one taken.
            Rgba flat{};
            float front = 0.0f;
            for (int k = 0; k < kSlots; ++k) {
                const Rgba depths = passOf(deep, "deepZ." + std::to_string(k)).stored(x, y);
                // The third channel is 1 in a slot that holds a sample. Slots fill from 0 up, so
                // the first unused one ends the pixel.
                if (depths[2] != 1.0f) break;
                deepest = std::max(deepest, k + 1);
                // A sample starts no nearer than the one before it ended, and its own back is not
                // in front of its front. Compositing in slot order depends on this.
                ASSERT_LE(front, depths[0]);
                ASSERT_LE(depths[0], depths[1]);
                front = depths[1];
                const Rgba sample = passOf(deep, "deep." + std::to_string(k)).stored(x, y);
                // Taken before the loop, which changes flat[3] itself. Colours are already
                // multiplied by alpha, so alphas of 0.5 and 0.4 make 0.5 + 0.5 * 0.4 = 0.7.
                const float open = 1.0f - flat[3];
                for (int c = 0; c < 4; ++c) flat[c] += open * sample[c];
            }
            const Rgba e = plain.image->stored(x, y);
            for (int c = 0; c < 4; ++c) largest = std::max(largest, double(std::fabs(flat[c] - e[c])));
        }
    // At least one pixel must use all four slots, or the test would not reach the later ones.
    EXPECT_EQ(deepest, kSlots);
    // Alpha is held to this bound as well, scaled by the peak of the colours.
    EXPECT_LT(largest, 1e-4 * peak);
}

// A host's list of deep slots must hold a colour and a depth image for each slot, and nothing else.
TEST(Passes, DeepSlotsWithGapsOrBesideOtherPassesAreRefused) {
    Rig rig;
    // In turn: another pass beside a full slot, a colour and a depth from different slots, a
    // colour name given twice, slots without a number, and a matching pair numbered 64 with no
    // lower slots.
    for (const std::vector<std::string>& names :
         std::vector<std::vector<std::string>>{{"deep.0", "deepZ.0", "flame"},
                                               {"deep.0", "deepZ.1"},
                                               {"deep.0", "deep.0", "deepZ.0", "deepZ.1"},
                                               {"deep.x", "deepZ.x"},
                                               {"deep.64", "deepZ.64"}}) {
        SCOPED_TRACE(names.front() + " ... " + names.back());
        // One rig takes all the lists, so each is refused by an instance that has already refused
        // the ones before.
        EXPECT_EQ(rig.render(0.0, withPasses(names)).status, kOfxStatErrValue);
    }
}

}  // namespace
}  // namespace torvane::test
