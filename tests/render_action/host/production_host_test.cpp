// What production hosts do to an effect beyond the simple render loop:
// render scales that change between calls, frames cut into tiles,
// instance-changed storms while a project loads, and letterboxed projects.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/render_action/host/rig.h"

namespace torvane::test {
namespace {

// A Legacy flash that fits the small project.
void smallFlash(Rig& rig) {
    rig.set("projection", 0);
    rig.set("center", {40.0, 25.0});
    rig.set("size", 30.0);
    rig.set("quality", 0);
    rig.set("output", 1);
}

TEST(ProductionHost, RenderScaleChangingBetweenCallsKeepsEachScalesPicture) {
    // Proxy and full-resolution renders of one instance interleave in a viewer.
    host::RenderOptions full, half;
    half.scale = {0.5, 0.5};
    Rig fresh(kGenerator);
    smallFlash(fresh);
    const auto halfAlone = fresh.render(3.0, half).image;

    Rig rig(kGenerator);
    smallFlash(rig);
    const auto first = rig.render(3.0, full).image;
    const auto proxy = rig.render(3.0, half).image;
    const auto again = rig.render(3.0, full).image;
    EXPECT_TRUE(sameBytes(*first, *again));
    EXPECT_TRUE(sameBytes(*proxy, *halfAlone));
    EXPECT_GT(coverage(*proxy).area, 1.0);
}

TEST(ProductionHost, AFrameCutIntoTilesIsTheWholeFrame) {
    const auto render = [](int tiles, std::optional<OfxRectI> window) {
        host::HostOptions options = Rig::cpus(8);
        options.tiles = tiles;
        Rig rig(kGeneral, smallProject(), options);
        rig.instance->connect("Source", flatSource({0.2f, 0.3f, 0.4f, 1.0f}));
        smallFlash(rig);
        rig.set("output", 0);
        rig.set("showAxes", 1);
        host::RenderOptions o;
        o.window = window;
        const host::RenderResult r = rig.render(2.0, o);
        EXPECT_EQ(r.status, kOfxStatOK);
        return r.image;
    };
    const auto whole = render(1, std::nullopt);
    for (int tiles : {2, 5, 54, 80}) EXPECT_TRUE(sameBytes(*whole, *render(tiles, std::nullopt))) << tiles << " tiles";
    const OfxRectI part{10, 3, 70, 41};
    EXPECT_TRUE(sameBytes(*render(1, part), *render(4, part)));
}

// Loading a project, a host announces every restored value, often several
// times and with any reason; only a user's press of the button applies a preset.
TEST(ProductionHost, InstanceChangedStormsApplyNoPreset) {
    Rig rig(kFilter);
    host::Instance& inst = *rig.instance;
    rig.set("lookPreset", 8);
    inst.param("width").value = {1.7};
    const std::size_t groups = inst.effect().params.editGroups.size();
    const std::size_t writes = inst.effect().params.writes.size();
    for (int round = 0; round < 20; ++round)
        for (const char* reason : {kOfxChangePluginEdited, kOfxChangeTime})
            for (const char* name : {"applyLookPreset", "lookPreset", "width", "projection", "center"})
                EXPECT_EQ(inst.changed(kOfxTypeParameter, name, reason, round * 0.5), kOfxStatOK)
                    << name << " " << reason;
    EXPECT_EQ(inst.changed(kOfxTypeClip, "Source", kOfxChangePluginEdited, 0.0), kOfxStatOK);
    EXPECT_EQ(inst.effect().params.editGroups.size(), groups);
    EXPECT_EQ(inst.effect().params.writes.size(), writes);
    EXPECT_EQ(inst.param("width").valueAt(0), std::vector<double>{1.7});
    // The user's press after the load applies once.
    EXPECT_EQ(inst.changed(kOfxTypeParameter, "applyLookPreset", kOfxChangeUserEdited, 0.0), kOfxStatOK);
    EXPECT_EQ(inst.effect().params.editGroups.size(), groups + 1);
    EXPECT_EQ(inst.param("width").valueAt(0), std::vector<double>{0.8});
}

// A 2.35:1 picture inside a 16:9 frame: the extent is the whole frame, the
// size and offset the picture area inside it.
host::Project letterboxed() {
    host::Project p = smallProject();
    p.offset = {0.0, 7.0};
    p.size = OfxPointD{96.0, 40.0};
    return p;
}

TEST(ProductionHost, ALetterboxedProjectIsReportedAsTheStandardDefinesIt) {
    Rig rig(kGenerator, letterboxed());
    const host::PropertySet& props = rig.instance->effect().props;
    EXPECT_EQ(props.getDoubles(kOfxImageEffectPropProjectExtent), (std::vector<double>{96.0, 54.0}));
    EXPECT_EQ(props.getDoubles(kOfxImageEffectPropProjectSize), (std::vector<double>{96.0, 40.0}));
    EXPECT_EQ(props.getDoubles(kOfxImageEffectPropProjectOffset), (std::vector<double>{0.0, 7.0}));
    // Normalised defaults land in the picture area: the muzzle at its centre.
    EXPECT_EQ(rig.instance->param("center").valueAt(0), (std::vector<double>{48.0, 27.0}));
    const host::RenderResult r = rig.render();
    EXPECT_EQ(r.regionOfDefinition.x1, 0.0);
    EXPECT_EQ(r.regionOfDefinition.y1, 0.0);
    EXPECT_EQ(r.regionOfDefinition.x2, 96.0);
    EXPECT_EQ(r.regionOfDefinition.y2, 54.0);
    EXPECT_EQ(r.image->bounds().y2 - r.image->bounds().y1, 54);
}

TEST(ProductionHost, ALetterboxDoesNotMoveTheFlash) {
    // The 3D camera looks at the middle of the whole frame, bars included.
    for (const int projection : {0, 1, 2}) {
        SCOPED_TRACE(projection);
        const auto render = [projection](host::Project project) {
            Rig rig(kGenerator, project);
            smallFlash(rig);
            rig.set("projection", projection);
            if (projection != 0) rig.set("size", 900.0);  // world units, seen from 2000 away
            rig.set("lensShiftY", 0.1);
            return rig.render(2.0).image;
        };
        const auto plain = render(smallProject()), boxed = render(letterboxed());
        EXPECT_TRUE(sameBytes(*plain, *boxed));
        EXPECT_GT(coverage(*boxed).area, 1.0);
    }
}

}  // namespace
}  // namespace torvane::test
