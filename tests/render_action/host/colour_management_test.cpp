// The effect under hosts with and without colour management: what it asks
// for its source, what it names its output, and pixels that stay the same.

#include <gtest/gtest.h>

#include <algorithm>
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

// A host that cannot convert the source (here: one without a config) hands
// it over in its own space; the effect then names that space for its output,
// so the plate of the composite comes back unchanged, and renders as a host
// without colour management would have it.
TEST(ColourManagement, ASourceTheHostCannotConvertComesBackInItsOwnSpace) {
    host::InputFormat acescg;
    acescg.colourspace = "ACEScg";
    Rig rig(kGeneral, smallProject(), managed(ColourStyle::Core));
    rig.instance->connect("Source", flatSource({0.2f, 0.3f, 0.4f, 1.0f}), acescg);
    rig.centredLegacyFlash();
    rig.set("quality", 0);
    const host::RenderResult r = rig.render(1.0);
    ASSERT_EQ(r.status, kOfxStatOK);
    EXPECT_EQ(clipSpace(rig, "Source"), "ACEScg");
    EXPECT_EQ(clipSpace(rig, "Output"), "ACEScg");

    Rig unmanaged(kGeneral, smallProject(), managed(ColourStyle::None));
    unmanaged.instance->connect("Source", flatSource({0.2f, 0.3f, 0.4f, 1.0f}));
    unmanaged.centredLegacyFlash();
    unmanaged.set("quality", 0);
    EXPECT_TRUE(sameBytes(*r.image, *unmanaged.render(1.0).image));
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
