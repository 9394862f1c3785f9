// The effect under hosts with and without colour management: what it asks
// for its source, what it names its output, and pixels that stay the same.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ofx/api/ofx_colour.h"
#include "tests/render_action/host/rig.h"

namespace torvane::test {
namespace {

using host::ColourStyle;

host::HostOptions managed(ColourStyle style) {
    host::HostOptions o = Rig::cpus(2);
    o.colourStyle = style;
    return o;
}

// A Legacy flash composited over a flat plate.
void flashOverPlate(Rig& rig) {
    if (rig.instance->effect().findClip("Source"))
        rig.instance->connect("Source", flatSource({0.2f, 0.3f, 0.4f, 1.0f}));
    rig.centredLegacyFlash();
    rig.set("quality", 0);
    rig.set("output", 0);
}

std::string clipSpace(Rig& rig, const char* clip) {
    const host::PropertySet& p = rig.instance->clip(clip).props;
    return p.has(kOfxImageClipPropColourspace) ? p.getString(kOfxImageClipPropColourspace) : "(none)";
}

bool sent(const host::RenderResult& r, const char* action) {
    return std::any_of(r.actions.begin(), r.actions.end(),
                       [&](const host::ActionRecord& a) { return a.action == action; });
}

TEST(ColourManagement, TheEffectAsksForItsWorkingSpaceWhereTheHostOffersAStyle) {
    const std::vector<std::string> core = {"lin_rec709_srgb", "ofx_scene_linear"}, basic = {"ofx_scene_linear"};
    const char* coreStyle = kOfxImageEffectColourManagementCore;
    const struct {
        ColourStyle host;
        const char* profile;
        const char* context;
        const char* agreed;  // the instance's style; null: the host knows none
        std::vector<std::string> wishes;
        const char *source, *output;
    } cases[] = {
        {ColourStyle::None, "full", kGeneral, nullptr, {}, "(none)", "(none)"},
        // A 1.0 host knows no colour property, whatever it would offer.
        {ColourStyle::Core, "minimal", kFilter, nullptr, {}, "(none)", "(none)"},
        {ColourStyle::Basic, "full", kGeneral, kOfxImageEffectColourManagementBasic, basic, "ofx_scene_linear",
         "ofx_scene_linear"},
        {ColourStyle::Core, "full", kGeneral, coreStyle, core, "lin_rec709_srgb", "lin_rec709_srgb"},
        {ColourStyle::Core, "full", kFilter, coreStyle, core, "lin_rec709_srgb", "lin_rec709_srgb"},
        {ColourStyle::Core, "full", kGenerator, coreStyle, {}, nullptr, "lin_rec709_srgb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(host::colourStyleName(c.host)) + " " + c.profile + " " + c.context);
        host::HostOptions options = host::HostOptions::profile(c.profile);
        options.colourStyle = c.host;
        Rig rig(c.context, smallProject(), options);
        flashOverPlate(rig);
        const host::PropertySet& described = rig.bundle.plugin(0).descriptor().props;
        const host::PropertySet& instance = rig.instance->effect().props;
        if (!c.agreed) {
            // A host without colour management is told nothing and asked nothing.
            EXPECT_FALSE(described.has(kOfxImageEffectPropColourManagementStyle));
            EXPECT_FALSE(instance.has(kOfxImageEffectPropColourManagementStyle));
        } else {
            EXPECT_EQ(described.getString(kOfxImageEffectPropColourManagementStyle),
                      kOfxImageEffectColourManagementCore);
            EXPECT_EQ(described.getStrings(kOfxImageEffectPropColourManagementAvailableConfigs),
                      std::vector<std::string>{kOfxConfigIdentifier});
            EXPECT_EQ(instance.getString(kOfxImageEffectPropColourManagementStyle), c.agreed);
        }
        const host::RenderResult r = rig.render(1.0);
        ASSERT_EQ(r.status, kOfxStatOK) << r.failedAction;
        EXPECT_EQ(sent(r, kOfxImageEffectActionGetOutputColourspace), c.agreed != nullptr);
        if (c.source) {
            EXPECT_EQ(rig.instance->clip("Source").props.getStrings(kOfxImageClipPropPreferredColourspaces), c.wishes);
            EXPECT_EQ(clipSpace(rig, "Source"), c.source);
        }
        EXPECT_EQ(clipSpace(rig, "Output"), c.output);
    }
}

TEST(ColourManagement, PixelsAreTheSameWithAndWithoutColourManagement) {
    const auto picture = [](ColourStyle style, const char* context) {
        Rig rig(context, smallProject(), managed(style));
        flashOverPlate(rig);
        const host::RenderResult r = rig.render(1.0);
        EXPECT_EQ(r.status, kOfxStatOK);
        return r.image;
    };
    for (const char* context : {kGeneral, kGenerator}) {
        const auto unmanaged = picture(ColourStyle::None, context);
        EXPECT_GT(coverage(*unmanaged).area, 1.0);
        for (ColourStyle style : {ColourStyle::Basic, ColourStyle::Core})
            EXPECT_TRUE(sameBytes(*unmanaged, *picture(style, context))) << host::colourStyleName(style) << context;
    }
}

// Linear Rec.709 light in another space, as the test writes it down: the
// published matrix to ACEScg, the sRGB curve of srgb_tx.
using Convert = Rgba (*)(Rgba);

Rgba rec709ToAcescg(Rgba v) {
    constexpr double m[3][3] = {{0.6130974024, 0.3395231462, 0.0473794514},
                                {0.0701937225, 0.9163538790, 0.0134523985},
                                {0.0206155929, 0.1095697729, 0.8698146342}};
    Rgba out = v;
    for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2]);
    return out;
}

// On colour, not colour times coverage.
Rgba rec709ToSrgbTexture(Rgba v) {
    const double a = v[3] > 0.0f && v[3] != 1.0f ? v[3] : 1.0;
    for (int c = 0; c < 3; ++c) {
        const double l = v[c] / a;
        v[c] = static_cast<float>((l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055) * a);
    }
    return v;
}

// A Legacy flash with light spill, over a plate given as linear Rec.709.
host::RenderResult flashIn(Rig& rig, int output, const Rgba& plate, const host::InputFormat& format = {}) {
    rig.instance->connect("Source", flatSource(plate), format);
    rig.centredLegacyFlash();
    rig.set("quality", 0);
    rig.set("lightWrap", 1.0);
    rig.set("output", output);
    host::RenderResult r = rig.render(1.0);
    EXPECT_EQ(r.status, kOfxStatOK) << r.failedAction;
    return r;
}

// Largest difference from `expected` converted, and its peak.
struct Agreement {
    float worst = 0.0f, peak = 0.0f;
};
Agreement agreement(const ImageBuffer& image, const ImageBuffer& expected, Convert convert) {
    Agreement a;
    for (int y = image.bounds().y1; y < image.bounds().y2; ++y)
        for (int x = image.bounds().x1; x < image.bounds().x2; ++x) {
            const Rgba want = convert(expected.stored(x, y)), got = image.stored(x, y);
            for (int c = 0; c < 4; ++c) {
                a.worst = std::max(a.worst, std::fabs(got[c] - want[c]));
                a.peak = std::max(a.peak, std::fabs(want[c]));
            }
        }
    return a;
}

// A host that cannot convert the source (here: one without a config) hands
// it over in its own space; the effect names that space for its output, so
// the plate comes back as it went in, and converts its own light into it:
// the output is the Rec.709 render in that space.
TEST(ColourManagement, ASourceTheHostCannotConvertGetsTheFlashInItsOwnSpace) {
    const Rgba plate709{0.2f, 0.3f, 0.4f, 1.0f};
    const struct {
        const char* space;
        Convert convert;
    } spaces[] = {{"ACEScg", rec709ToAcescg}, {"srgb_tx", rec709ToSrgbTexture}};
    for (const auto& c : spaces)
        for (int output : {0, 1}) {
            SCOPED_TRACE(std::string(c.space) + (output ? " element" : " composite"));
            host::InputFormat format;
            format.colourspace = c.space;
            Rig rig(kGeneral, smallProject(), managed(ColourStyle::Core));
            const host::RenderResult r = flashIn(rig, output, c.convert(plate709), format);
            EXPECT_EQ(clipSpace(rig, "Source"), c.space);
            EXPECT_EQ(clipSpace(rig, "Output"), c.space);

            Rig unmanaged(kGeneral, smallProject(), managed(ColourStyle::None));
            const host::RenderResult reference = flashIn(unmanaged, output, plate709);
            const Agreement a = agreement(*r.image, *reference.image, c.convert);
            EXPECT_GT(a.peak, 1.0f) << "the flash is brighter than the plate";
            EXPECT_LE(a.worst, 1e-6f * a.peak) << "peak " << a.peak;
            // Beyond the flash's reach the plate is what went in, bit for bit.
            if (output == 0) {
                EXPECT_GT(find(*r.image, c.convert(plate709)).count, 100);
            }
        }
}

// The coverage view is coverage, in any space.
TEST(ColourManagement, TheMatteIsTheSameInEverySpace) {
    host::InputFormat format;
    format.colourspace = "srgb_tx";
    Rig rig(kGeneral, smallProject(), managed(ColourStyle::Core));
    Rig unmanaged(kGeneral, smallProject(), managed(ColourStyle::None));
    EXPECT_TRUE(sameBytes(*flashIn(rig, 2, {0.2f, 0.3f, 0.4f, 1.0f}, format).image,
                          *flashIn(unmanaged, 2, {0.2f, 0.3f, 0.4f, 1.0f}).image));
}

// Hosts that do not name their space (none, basic) get the flash in the
// primaries of "Project working space": set to the project's, it is the
// light a host naming the space gets; left at its default, today's pixels.
TEST(ColourManagement, TheProjectWorkingSpaceStandsInForASpaceTheHostDoesNotName) {
    const Rgba plate = rec709ToAcescg({0.2f, 0.3f, 0.4f, 1.0f});
    host::InputFormat acescg;
    acescg.colourspace = "ACEScg";
    const auto picture = [&](ColourStyle style, double working) {
        Rig rig(kGeneral, smallProject(), managed(style));
        rig.set("workingPrimaries", working);
        return flashIn(rig, 1, plate, acescg).image;
    };
    const auto named = picture(ColourStyle::Core, 0.0);
    for (ColourStyle style : {ColourStyle::Basic, ColourStyle::None}) {
        SCOPED_TRACE(host::colourStyleName(style));
        EXPECT_TRUE(sameBytes(*picture(style, 1.0), *named));
        // At the default the light stays Rec.709, far from the named space's.
        const Agreement a = agreement(*picture(style, 0.0), *named, [](Rgba v) { return v; });
        EXPECT_GT(a.worst, 0.1f * a.peak);
    }
    // A host that names its space is followed, whatever the control says.
    EXPECT_TRUE(sameBytes(*picture(ColourStyle::Core, 2.0), *named));
    // And a host naming linear Rec.709 gets today's pixels under any setting.
    Rig set(kGeneral, smallProject(), managed(ColourStyle::Core));
    Rig unset(kGeneral, smallProject(), managed(ColourStyle::Core));
    set.set("workingPrimaries", 1.0);
    EXPECT_TRUE(sameBytes(*flashIn(set, 0, {0.2f, 0.3f, 0.4f, 1.0f}).image,
                          *flashIn(unset, 0, {0.2f, 0.3f, 0.4f, 1.0f}).image));
}

// A colour-managed host may still not know a property the effect sets:
// the effect describes, creates instances and renders as usual.
TEST(ColourManagement, AHostThatRefusesAColourPropertyStillRenders) {
    for (const char* property :
         {kOfxImageEffectPropColourManagementStyle, kOfxImageEffectPropColourManagementAvailableConfigs,
          kOfxImageClipPropPreferredColourspaces_ "Source", kOfxImageClipPropColourspace}) {
        SCOPED_TRACE(property);
        host::HostOptions options = managed(ColourStyle::Core);
        options.omittedProperties = {property};
        Rig rig(kGeneral, smallProject(), options);
        EXPECT_EQ(rig.bundle.plugin(0).contexts().size(), 3u);
        flashOverPlate(rig);
        const host::RenderResult r = rig.render(1.0);
        EXPECT_EQ(r.status, kOfxStatOK) << r.failedAction;
        EXPECT_GT(coverage(*r.image).area, 1.0);
    }
}

}  // namespace
}  // namespace torvane::test
