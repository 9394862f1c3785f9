/*
 * Runs an OFX effect's render action inside a test host and checks the pixels, status codes and
 * image fetches that come back. A test builds a Rig, sets parameters and clips, renders, and often
 * takes its reference from a second render by the same effect in another mode, depth or host
 * setup. Settings stay on a Rig from one render to the next, so the order of set and render calls
 * matters. Comparisons that an empty picture would also pass are often paired with a check that
 * the flash is present. The pixel loops assume the 96 x 54 image of the small project.
 */
#include <cmath>
#include <limits>

#include "host/suites.h"
#include "ofx/render_workers.h"
#include "tests/render_action/host/rig.h"

namespace torvane::test {
namespace {

// The three colours differ, so exchanged channels would show, and alpha is 1.
constexpr Rgba kGrey{0.2f, 0.3f, 0.4f, 1.0f};

Rgba premultipliedOver(const Rgba& top, const Rgba& bottom) {
    const float k = 1.0f - top[3];
    return {top[0] + k * bottom[0], top[1] + k * bottom[1], top[2] + k * bottom[2], top[3] + k * bottom[3]};
}

// The three output modes of one setup; the shared pointers keep each image alive after the later
// renders.
struct Renders {
    std::shared_ptr<ImageBuffer> composite, element, matte;
};

// Only the output parameter changes between the renders, so differences come from the mode alone.
// The rig is left in mode 2, the matte.
Renders outputModes(Rig& rig) {
    Renders r;
    rig.set("output", 0);
    r.composite = rig.render().image;
    rig.set("output", 1);
    r.element = rig.render().image;
    rig.set("output", 2);
    r.matte = rig.render().image;
    return r;
}

// Derives the composite and the matte from the element image and demands exact equality at every
// pixel, so the three modes must come from one and the same flash.
TEST(RenderAction, OutputModesCompositeShowTheElementAndMatteTheCoverage) {
    Rig rig;
    rig.centredLegacyFlash();
    rig.instance->connect("Source", flatSource(kGrey));
    const Renders r = outputModes(rig);
    const Coverage flash = coverage(*r.element);
    ASSERT_GT(flash.area, 20.0);  // the flash is there
    EXPECT_NEAR(flash.x, 48.0, 20.0);
    // The bounds are half-open: x2 and y2 are one past the last pixel.
    const OfxRectI b = r.element->bounds();
    int untouched = 0;
    for (int y = b.y1; y < b.y2; ++y)
        for (int x = b.x1; x < b.x2; ++x) {
            const Rgba e = r.element->stored(x, y);
            // Without light spill the composite is the element over the source.
            EXPECT_EQ(r.composite->stored(x, y), premultipliedOver(e, kGrey)) << x << "," << y;
            // The matte repeats the element's alpha in all three colours and is itself opaque, so
            // its own alpha says nothing about coverage.
            EXPECT_EQ(r.matte->stored(x, y), (Rgba{e[3], e[3], e[3], 1.0f})) << x << "," << y;
            if (e[3] == 0.0f) ++untouched;
        }
    EXPECT_GT(untouched, 0);  // and where there is no flash the composite is the source
}

// The element image serves as a mask: where it is fully zero, a change in the lit composite can
// only come from the spill.
TEST(RenderAction, LightSpillWarmsTheSourceNearTheMuzzleOnly) {
    Rig rig;
    rig.centredLegacyFlash();
    rig.set("lightWrap", 1.0);
    rig.set("output", 0);
    rig.instance->connect("Source", flatSource({0.2f, 0.2f, 0.2f, 1.0f}));
    const auto lit = rig.render().image;
    rig.set("output", 1);
    const auto element = rig.render().image;
    // Where the flash itself is absent, the background shows the spill alone:
    // red x (1 + L), green x (1 + 0.55 L), blue x (1 + 0.16 L).
    double warmest = 0.0;
    for (int y = 0; y < 54; ++y)
        for (int x = 0; x < 96; ++x) {
            if (element->stored(x, y) != Rgba{0.0f, 0.0f, 0.0f, 0.0f}) continue;
            const Rgba c = lit->stored(x, y);
            // Solves the red rule for L and then predicts the other channels from it. A red of
            // 0.22 gives L = 0.1, so green must be 0.2 x 1.055 = 0.211 and blue 0.2 x 1.016 =
            // 0.2032.
            const double light = c[0] / 0.2 - 1.0;
            EXPECT_NEAR(c[1], 0.2 * (1.0 + 0.55 * light), 1e-6) << x << "," << y;
            EXPECT_NEAR(c[2], 0.2 * (1.0 + 0.16 * light), 1e-6) << x << "," << y;
            EXPECT_EQ(c[3], 1.0f);
            warmest = std::max(warmest, light);
        }
    // With no spill at all L is 0 everywhere and the loop passes, so this demands that some pixel
    // was really lit.
    EXPECT_GT(warmest, 1e-2);
}

TEST(RenderAction, GuidesAreDrawnInEveryOutputMode) {
    Rig rig;
    rig.centredLegacyFlash();
    rig.set("diagnostics", 1);
    rig.instance->connect("Source", flatSource(kGrey));
    const Renders r = outputModes(rig);
    for (const auto& image : {r.composite, r.element, r.matte}) {
        const Found cross = find(*image, kBlueCross);
        EXPECT_GT(cross.count, 30);
        // The cross has to sit exactly on the middle of the 96 x 54 image in each of the modes.
        EXPECT_DOUBLE_EQ(cross.x, 48.0);
        EXPECT_DOUBLE_EQ(cross.y, 27.0);
    }
}

// Renders once in float and then at each integer depth, and expects the stored integers to be the
// float values put through storedComponent. Rendering at a lower depth must therefore change
// nothing but the last conversion.
TEST(RenderAction, EveryDepthStoresTheFloatPictureConverted) {
    Rig rig;
    rig.centredLegacyFlash();
    rig.set("output", 1);
    const auto reference = rig.render().image;
    for (const Depth depth : {Depth::Short, Depth::Byte}) {
        rig.instance->setOutputDepth(depth);
        const auto image = rig.render().image;
        ASSERT_EQ(image->depth(), depth);
        // The images are read back as fractions of full scale, so the expected integer is divided
        // by the same number. In 16 bits 0.5 is stored as 32768 and reads as 32768/65535, not as
        // 0.5.
        const float top = depth == Depth::Short ? 65535.0f : 255.0f;
        for (int y = 0; y < 54; ++y)
            for (int x = 0; x < 96; ++x) {
                const Rgba f = reference->stored(x, y), s = image->stored(x, y);
                for (int k = 0; k < 4; ++k) {
                    const float expected = depth == Depth::Short ? storedComponent<uint16_t>(f[k]) / top
                                                                 : storedComponent<uint8_t>(f[k]) / top;
                    ASSERT_EQ(s[k], expected) << x << "," << y << " channel " << k;
                }
            }
    }
}

// Renders the element twice, premultiplied and straight, and checks the division pixel by pixel.
TEST(RenderAction, UnpremultipliedOutputDividesColourByAlpha) {
    Rig rig;
    rig.centredLegacyFlash();
    rig.set("output", 1);
    const auto premultiplied = rig.render().image;
    // The preferences action runs first and the clip's property is overridden after it. The check
    // on the image's premult() below confirms that the override reached the render.
    ASSERT_EQ(rig.instance->clipPreferences(), kOfxStatOK);
    rig.instance->clip("Output").props.setString("OfxImageEffectPropPreMultiplication", "OfxImageAlphaUnPremultiplied");
    const auto straight = rig.render().image;
    ASSERT_EQ(straight->premult(), Premult::UnPreMultiplied);
    int divided = 0;
    for (int y = 0; y < 54; ++y)
        for (int x = 0; x < 96; ++x) {
            const Rgba p = premultiplied->stored(x, y), s = straight->stored(x, y);
            EXPECT_EQ(s[3], p[3]);
            // A colour of 0.25 at alpha 0.5 becomes 0.5. At an alpha of 1e-6 or less the result is
            // 0, which keeps the division away from zero.
            for (int k = 0; k < 3; ++k) EXPECT_EQ(s[k], p[3] > 1e-6f ? p[k] / p[3] : 0.0f);
            // Counts partly transparent pixels alone, because dividing by an alpha of 1 changes
            // nothing and would prove nothing.
            divided += p[3] > 1e-6f && p[3] < 1.0f;
        }
    EXPECT_GT(divided, 0);
}

// The returned image keeps its full size whatever the window, so each pixel can be tested for
// whether the render touched it.
TEST(RenderAction, OnlyTheWindowInsideTheImageIsWritten) {
    struct Case {
        OfxRectI window;
        int written;
    };
    // The counts are the window cut to the image: 90 to 120 by 50 to 70 keeps columns 90 to 95 and
    // rows 50 to 53, which is 6 x 4 = 24 pixels.
    const Case cases[] = {
        {{10, 5, 30, 20}, 20 * 15},
        {{-50, -50, 500, 500}, 96 * 54},  // larger than the image: the intersection
        {{200, 200, 300, 300}, 0},        // disjoint: nothing
        {{90, 50, 120, 70}, 6 * 4},
    };
    Rig rig;
    rig.set("output", 2);  // the matte is opaque wherever it is written
    for (const Case& c : cases) {
        host::RenderOptions options;
        options.window = c.window;
        const host::RenderResult r = rig.render(0.0, options);
        // A window that misses the image altogether is still a success, just one that writes
        // nothing.
        ASSERT_EQ(r.status, kOfxStatOK);
        int written = 0;
        for (int y = 0; y < 54; ++y)
            for (int x = 0; x < 96; ++x) {
                const bool inside = x >= c.window.x1 && x < c.window.x2 && y >= c.window.y1 && y < c.window.y2;
                const bool opaque = r.image->stored(x, y)[3] == 1.0f;
                EXPECT_EQ(opaque, inside) << x << "," << y;
                written += opaque;
            }
        EXPECT_EQ(written, c.written);
    }
}

// With the flash and its extras turned down to nothing, the composite is the source as the effect
// read it, so the output shows how each format was decoded.
TEST(RenderAction, SourcesOfOtherBoundsAndDepthsAreReadInTheirOwnFormat) {
    Rig rig;
    rig.set("output", 0);
    rig.set("intensity", 0.0);  // no flash: the composite is the background
    rig.set("sparks", 0.0);
    rig.set("smoke", 0.0);
    rig.set("glow", 0.0);
    // The source covers columns 20 to 59 and rows 10 to 39, less than the output.
    const auto partial = [](OfxPointD) { return OfxRectI{20, 10, 60, 40}; };
    struct Case {
        Depth depth;
        Premult premult;
        Rgba stored;
        Rgba expected;
    };
    // Straight colour is multiplied by its alpha: 1.0 and 0.5 at 0.5 become 0.5 and 0.25. An
    // opaque source has its stored alpha of 0 read as 1. In bytes 0.2 is exactly 51 of 255; in 16
    // bits 0.5 falls on 32767.5 and is stored as 32768.
    const Case cases[] = {
        {Depth::Float, Premult::UnPreMultiplied, {1.0f, 0.5f, 0.0f, 0.5f}, {0.5f, 0.25f, 0.0f, 0.5f}},
        {Depth::Float, Premult::Opaque, {0.25f, 0.5f, 0.75f, 0.0f}, {0.25f, 0.5f, 0.75f, 1.0f}},
        {Depth::Byte, Premult::PreMultiplied, {0.0f, 1.0f, 0.2f, 1.0f}, {0.0f, 1.0f, 51.0f / 255.0f, 1.0f}},
        {Depth::Short,
         Premult::PreMultiplied,
         {0.5f, 0.5f, 0.5f, 0.5f},
         {32768.0f / 65535.0f, 32768.0f / 65535.0f, 32768.0f / 65535.0f, 32768.0f / 65535.0f}},
    };
    for (const Case& c : cases) {
        rig.instance->connect(
            "Source", pictureSource([&](double, double, double) { return c.stored; }, c.depth, c.premult, partial));
        const auto image = rig.render().image;
        // The output stays in float whatever depth the source has.
        ASSERT_EQ(image->depth(), Depth::Float);
        EXPECT_EQ(image->stored(30, 20), c.expected);
        EXPECT_EQ(image->stored(5, 5), (Rgba{0.0f, 0.0f, 0.0f, 0.0f}));  // outside the source: transparent black
        // Column 60 is the first one past the source's half-open right edge, which catches a read
        // that goes one pixel too far.
        EXPECT_EQ(image->stored(60, 20), (Rgba{0.0f, 0.0f, 0.0f, 0.0f}));
    }
}

TEST(RenderAction, WithoutASourceEveryModeShowsTheFlashAlone) {
    // No Source clip at all, and an optional one left unconnected.
    for (const char* context : {kGenerator, kGeneral}) {
        Rig rig(context);
        rig.centredLegacyFlash();
        const Renders r = outputModes(rig);
        // With nothing behind the flash, compositing must leave the element exactly as it is.
        EXPECT_TRUE(sameBytes(*r.composite, *r.element)) << context;
        EXPECT_GT(coverage(*r.matte).area, 96.0 * 54.0 - 1e-9);  // opaque everywhere
    }
}

// Differs from the test above: a clip left unconnected is treated as no background, but a
// connected one that yields no image is an error and must not turn into a render without its
// background.
TEST(RenderAction, AConnectedSourceTheHostCannotDeliverFailsTheRender) {
    Rig rig;
    rig.instance->connect("Source", [](double, OfxPointD) { return std::shared_ptr<ImageBuffer>(); });
    const host::RenderResult r = rig.render();
    EXPECT_EQ(r.status, kOfxStatFailed);
    EXPECT_EQ(r.imagesFetched, 1);  // the output, released again
}

// Compares the picture at full and at half scale in project units, where positions and areas
// should agree although the smaller image has a quarter of the pixels.
TEST(RenderAction, HalfRenderScaleShowsTheSamePicture) {
    Rig rig;
    rig.centredLegacyFlash();
    rig.set("output", 1);
    rig.set("diagnostics", 1);
    rig.set("sparks", 0.0);
    const auto full = rig.render().image;
    host::RenderOptions half;
    half.scale = {0.5, 0.5};
    const auto small = rig.render(0.0, half).image;
    ASSERT_EQ(small->width(), 48);
    // The cross keeps its size in output pixels, so compare the flash without it.
    const Found crossFull = find(*full, kBlueCross), crossHalf = find(*small, kBlueCross);
    EXPECT_NEAR(crossFull.x, 48.0, 1e-9);
    // At half scale the cross is found at pixel 24, which doubled is 48 again.
    EXPECT_NEAR(crossHalf.x * 2.0, 48.0, 1e-9);
    EXPECT_GT(crossHalf.count, 30);  // arms 9 output pixels long at either scale
    // The guides go off before the coverage is measured, and full is not reused, since it still
    // has the cross in it.
    rig.set("diagnostics", 0);
    const Coverage a = coverage(*rig.render().image), b = coverage(*rig.render(0.0, half).image);
    // The ratio is near 1 and not near 0.25 because coverage measures in project units, not in
    // output pixels. The margins leave room for the coarser sampling.
    EXPECT_NEAR(b.area / a.area, 1.0, 0.08);
    EXPECT_NEAR(b.x, a.x, 1.0);
    EXPECT_NEAR(b.y, a.y, 1.0);
}

// Both halves check that the value is refused before an image is fetched from the host, so there
// is nothing to release on that path.
TEST(RenderAction, BadTimeAndRenderScaleAreValueErrorsBeforeAnyImage) {
    Rig rig;
    for (const double time : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        const host::RenderResult r = rig.render(time);
        EXPECT_EQ(r.status, kOfxStatErrValue);
        EXPECT_EQ(r.imagesFetched, 0);
    }
    // No host builds an image at such a scale: the action is sent as it is.
    for (const auto& scale : {std::vector<double>{0.0, 1.0}, {1.0, -0.5}, {1.0, NAN}}) {
        // The action's arguments are built by hand and sent straight to the plugin, past
        // rig.render, which would need an image at that scale.
        host::PropertySet in;
        in.addDouble("OfxPropTime", {0.0}, 1, true);
        in.addDouble("OfxImageEffectPropRenderScale", scale, 2, true);
        in.addInt("OfxImageEffectPropRenderWindow", {0, 0, 10, 10}, 4, true);
        // The host's counter keeps running over the whole test, so the check compares it with its
        // value from before the call.
        const long fetched = rig.host.imagesFetched();
        EXPECT_EQ(
            rig.instance->plugin().call("OfxImageEffectActionRender", rig.instance->effect().handle(), &in, nullptr),
            kOfxStatErrValue);
        EXPECT_EQ(rig.host.imagesFetched(), fetched);
    }
}

// The host leaves out one property at a time. Without its components an image cannot be
// interpreted, and the render fails with a format error; without a pixel aspect ratio the render
// goes on.
TEST(RenderAction, MissingImagePropertiesAreFormatErrorsAndAMissingAspectIsOne) {
    {
        host::HostOptions options = Rig::cpus(8);
        options.omittedProperties = {"OfxImageEffectPropComponents"};
        Rig rig(kFilter, smallProject(), options);
        EXPECT_EQ(rig.render().status, kOfxStatErrFormat);
    }
    host::HostOptions options = Rig::cpus(8);
    options.omittedProperties = {"OfxImagePropPixelAspectRatio"};
    Rig rig(kGenerator, smallProject(), options);
    EXPECT_EQ(rig.render().status, kOfxStatOK);
}

TEST(RenderAction, TheFrameRateComesFromTheOutputClipThenTheEffectThenTheFallback) {
    // Shots every 100 ms: at 24 fps the second fires at frame 2.4, at 10 fps at frame 1.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The effect's rate comes from the project when the Rig is built, and the output clip's rate
    // is then set apart from it, so the two can disagree. Frame 1 tells the rates apart: it is 100
    // ms in at 10 fps, when the second shot fires, but about 42 ms in at 24 fps.
    const auto frameOne = [](double clipFps, double effectFps, double fpsOverride) {
        host::Project project = smallProject();
        project.fps = effectFps;
        Rig rig(kGenerator, project);
        rig.instance->clip("Output").props.setDouble("OfxImageEffectPropFrameRate", clipFps);
        rig.centredLegacyFlash();
        rig.set("output", 1);
        rig.set("timing", 2);
        rig.set("fpsOverride", fpsOverride);
        return rig.render(1.0).image;
    };
    // The user's fallback rate is set to the opposite in both references, so a render that used it
    // by mistake would not match.
    const auto at24 = frameOne(24.0, 24.0, 10.0), at10 = frameOne(10.0, 10.0, 24.0);
    // If the two references looked alike, the table below could not tell which rate was used.
    ASSERT_FALSE(sameBytes(*at24, *at10));
    struct Case {
        double clipFps, effectFps, fpsOverride;
        bool timedAt24;
    };
    // Zero, NaN and 0.5 all count as unusable rates for the clip, and zero and NaN for the effect
    // as well. The last case gets 10 from the fallback, which shows that the fallback's value is
    // used and not a fixed 24.
    const Case cases[] = {
        {24.0, 10.0, 10.0, true},  // the output clip's rate wins
        {0.0, 24.0, 10.0, true},   // an unusable clip rate falls back to the effect's
        {nan, 24.0, 10.0, true},  {0.5, 24.0, 10.0, true}, {0.0, 0.0, 24.0, true},  // neither: the user's fallback rate
        {nan, nan, 24.0, true},   {0.0, 0.0, 10.0, false},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(sameBytes(*frameOne(c.clipFps, c.effectFps, c.fpsOverride), c.timedAt24 ? *at24 : *at10))
            << c.clipFps << " " << c.effectFps << " " << c.fpsOverride;
}

TEST(RenderAction, AHostWithoutAProjectExtentFramesTheOutputImage) {
    // The 3D camera frames the project: without the host's extent, the output
    // image in canonical units, which at half scale is still the whole project.
    const auto render = [](bool extent) {
        host::HostOptions options = Rig::cpus(8);
        if (!extent) options.omittedProperties = {"OfxImageEffectPropProjectExtent"};
        Rig rig(kGenerator, smallProject(), options);
        rig.set("center", {48.0, 27.0});
        rig.set("output", 1);
        rig.set("quality", 0);
        host::RenderOptions half;
        half.scale = {0.5, 0.5};
        return rig.render(0.0, half).image;
    };
    const auto with = render(true), without = render(false);
    EXPECT_TRUE(sameBytes(*with, *without));
    // Two empty pictures would also be equal.
    EXPECT_GT(coverage(*with).area, 1.0);
}

TEST(RenderAction, OnlyAUsableProjectFrameOfTheHostReplacesTheImagesOwn) {
    // The 3D camera frames the project. The output image spans (0, 0) to (96, 54).
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The values are written onto the effect after the Rig is built, so the host can state a frame
    // that differs from its own image, or one that is not usable.
    const auto render = [](std::vector<double> extent, std::vector<double> offset) {
        Rig rig(kGenerator);
        rig.instance->effect().props.setDoubles("OfxImageEffectPropProjectExtent", extent);
        rig.instance->effect().props.setDoubles("OfxImageEffectPropProjectOffset", offset);
        rig.set("center", {48.0, 27.0});
        rig.set("output", 1);
        rig.set("quality", 0);
        return rig.render().image;
    };
    // The host's extent here equals the image, so this is also the picture expected whenever the
    // stated frame is rejected.
    const auto own = render({96.0, 54.0}, {0.0, 0.0});
    ASSERT_GT(coverage(*own).area, 1.0);
    struct Case {
        std::vector<double> extent, offset;
        bool replaced;
    };
    // Twice the extent is usable and must change the picture. For the others the picture must stay
    // the same, including those where just one of the two directions is bad.
    const Case cases[] = {
        {{192.0, 108.0}, {0.0, 0.0}, true},
        {{96.0, 54.0}, {-20.0, 0.0}, false},  // the picture area's offset does not move the frame
        {{0.0, 108.0}, {0.0, 0.0}, false},    // an extent must be positive and finite in both directions
        {{192.0, -1.0}, {0.0, 0.0}, false},
        {{nan, 108.0}, {0.0, 0.0}, false},
        {{96.0, 54.0}, {nan, 30.0}, false},  // an offset must be finite
    };
    for (const Case& c : cases)
        EXPECT_EQ(!sameBytes(*own, *render(c.extent, c.offset)), c.replaced)
            << c.extent[0] << " " << c.extent[1] << " " << c.offset[0] << " " << c.offset[1];
}

TEST(RenderAction, ReReadShutterSamplesKeepTheFramesFacts) {
    // Without keys, re-reading the settings at every shutter sample must give
    // the frame's own settings back, frame rate, pixel size and project frame included.
    for (const int projection : {0, 2}) {
        // Frame rate, pixel aspect and offset are given distinctive values, so that a fact dropped
        // on re-reading would change the picture. The 48 pixels at aspect 2 span 96 units, and
        // with the offset of (20, 4) the middle lies at (20 + 48, 4 + 27) = (68, 31), where the
        // flash is put.
        host::Project project = smallProject();
        project.fps = 10.0;
        project.pixelAspect = 2.0;
        project.width = 48;
        project.offset = {20.0, 4.0};
        Rig rig(kGenerator, project);
        rig.set("projection", projection);
        rig.set("center", {68.0, 31.0});
        rig.set("size", projection == 0 ? 36.0 : 300.0);
        rig.set("output", 1);
        rig.set("quality", 0);
        rig.set("timing", 2);
        host::RenderOptions options;
        // The two directions get different scales, so mixing them up would show as well.
        options.scale = {1.0, 0.5};
        rig.set("placementBlur", 0);
        const auto once = rig.render(1.0, options).image;
        // This is the only setting that changes between the two renders; no parameter has keys, so
        // the samples across the shutter must all give the same settings.
        rig.set("placementBlur", 1);
        const auto reread = rig.render(1.0, options).image;
        EXPECT_GT(coverage(*once).area, 1.0) << projection;
        EXPECT_TRUE(sameBytes(*once, *reread)) << projection;
    }
}

// The first pass, on one worker, is the reference for the others. Equal bytes mean that a pixel
// may not depend on which worker rendered its row or on how many there were.
TEST(RenderAction, PixelsAreBitIdenticalOnOneThreeEightAndSixteenWorkers) {
    for (const int projection : {0, 2}) {
        // The host reports 16 processors, enough for the largest worker count asked for below.
        Rig rig(kFilter, smallProject(), Rig::cpus(16));
        rig.set("projection", projection);
        rig.set("center", {48.0, 27.0});
        rig.set("size", projection == 0 ? 36.0 : 300.0);
        rig.set("output", 1);
        rig.set("edgeQuality", 1);
        rig.set("quality", 0);  // Draft volume and shutter: the sharing of rows is what is tested
        rig.set("temporalQuality", 0);
        rig.set("timing", 2);
        std::shared_ptr<ImageBuffer> first;
        for (const double workers : {1.0, 3.0, 8.0, 16.0}) {
            rig.set("cpuWorkers", workers);
            const auto image = rig.render(0.0).image;
            if (!first)
                first = image;
            else
                EXPECT_TRUE(sameBytes(*first, *image)) << workers << " workers, projection " << projection;
        }
        EXPECT_GT(coverage(*first).area, 1.0) << "projection " << projection;
    }
}

TEST(RenderAction, ARenderOnAHostPoolThreadRendersItsRowsOnThatThread) {
    // A host pool thread cannot start threads of its own: a render there
    // that asked for workers would fail.
    Rig rig;
    rig.centredLegacyFlash();
    rig.set("output", 1);
    const auto direct = rig.render().image;
    // A pool function receives a single untyped pointer, so the rig and the place for the result
    // travel together. The result is read after multiThread has returned.
    struct Call {
        Rig& rig;
        host::RenderResult result;
    } call{rig, {}};
    // The lambda captures nothing, which is what lets it convert to the plain function pointer
    // that the suite takes.
    const auto onPoolThread = [](unsigned int, unsigned int, void* arg) {
        auto& c = *static_cast<Call*>(arg);
        c.result = c.rig.render();
    };
    ASSERT_EQ(host::multiThreadSuite()->multiThread(onPoolThread, 1, &call), kOfxStatOK);
    ASSERT_EQ(call.result.status, kOfxStatOK);
    EXPECT_TRUE(sameBytes(*direct, *call.result.image));
}

// The matte is opaque wherever it was written, so alpha records how far the render came before the
// host's abort took effect.
TEST(RenderAction, AbortStopsTheWorkerWithinSixteenPixels) {
    Rig rig;
    rig.set("output", 2);
    // With more workers several rows would be under way at once and the written pixels would not
    // form one unbroken run.
    rig.set("cpuWorkers", 1.0);
    // At 96 pixels a row, 6 queries end exactly with the first row. The seventh allows 16 pixels
    // of the second row, and 20 queries give 320 pixels: three rows and 32 pixels of the fourth.
    for (const long queries : {0L, 1L, 6L, 7L, 20L}) {
        // Clears the abort left from the case before, which would otherwise stop this render at
        // once.
        rig.host.setAbort(false);
        rig.host.abortAfter(queries);
        const host::RenderResult r = rig.render();
        // An aborted render still reports success and leaves a partly written image.
        EXPECT_EQ(r.status, kOfxStatOK);
        // One worker renders rows bottom up and asks every 16 pixels.
        int written = 0;
        for (int y = 0; y < 54; ++y)
            for (int x = 0; x < 96; ++x) {
                const bool opaque = r.image->stored(x, y)[3] == 1.0f;
                // y * 96 + x is the pixel's place in rendering order, and each query that did not
                // abort allows 16 more. With 0 queries not a single pixel may be written.
                EXPECT_EQ(opaque, y * 96 + x < 16 * queries) << x << "," << y;
                written += opaque;
            }
        EXPECT_EQ(written, 16 * queries);
    }
    rig.host.setAbort(false);
    rig.host.abortAfter(-1);
}

}  // namespace
}  // namespace torvane::test
