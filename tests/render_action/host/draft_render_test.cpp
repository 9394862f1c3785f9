// Draft renders through the real bundle: a host's draft request gives the
// picture of the "Draft" render and shutter qualities, whatever the controls
// say, and a final render stays the picture the controls ask for.

#include <functional>

#include "tests/render_action/host/rig.h"

namespace torvane::test {
namespace {

struct Look {
    const char* name;
    std::function<void(Rig&)> setUp;
    double time;
};

// Each look leans on another part of the render: the 3D volume, the Legacy
// sampler, and shutter samples whose settings are read again at their own
// times (a keyed muzzle, blurred across the exposure).
const Look kLooks[] = {
    {"Perspective 3D",
     [](Rig& rig) {
         rig.set("center", {48.0, 27.0});
         rig.set("size", 30.0);
     },
     0.0},
    {"Legacy placement", [](Rig& rig) { rig.centredLegacyFlash(); }, 0.0},
    {"keyed muzzle blurred by the shutter",
     [](Rig& rig) {
         rig.set("size", 30.0);
         rig.set("shutterAngle", 360.0);
         rig.instance->setKey("center", 0.0, {30.0, 27.0});
         rig.instance->setKey("center", 2.0, {66.0, 27.0});
     },
     1.0},
};

std::shared_ptr<ImageBuffer> frame(Rig& rig, double time, OfxPointD scale, bool draft) {
    host::RenderOptions options;
    options.scale = scale;
    options.draft = draft;
    const host::RenderResult r = rig.render(time, options);
    EXPECT_EQ(r.status, kOfxStatOK) << r.failedAction;
    return r.image;
}

TEST(DraftRender, ADraftIsTheFrameOfDraftQualityAndTheFinalFrameIsNot) {
    for (const Look& look : kLooks)
        for (const OfxPointD scale : {OfxPointD{1.0, 1.0}, OfxPointD{0.5, 0.5}}) {
            SCOPED_TRACE(std::string(look.name) + " at render scale " + std::to_string(scale.x));
            Rig rig;
            look.setUp(rig);
            const auto final = frame(rig, look.time, scale, false);
            const auto draft = frame(rig, look.time, scale, true);
            rig.set("quality", 0);
            rig.set("temporalQuality", 0);
            const auto draftControls = frame(rig, look.time, scale, false);
            EXPECT_TRUE(sameBytes(*draft, *draftControls));
            EXPECT_FALSE(sameBytes(*draft, *final));
            EXPECT_GT(coverage(*final).area, 0.0);
        }
}

// A host that does not know the property (older than OpenFX 1.4) cannot ask
// for a draft: the effect renders the final frame.
TEST(DraftRender, WithoutThePropertyTheFrameIsFinal) {
    const Look& look = kLooks[2];
    Rig full;
    look.setUp(full);
    const auto final = frame(full, look.time, {1.0, 1.0}, false);
    host::HostOptions older = Rig::cpus(8);
    older.omittedProperties = {kOfxImageEffectPropRenderQualityDraft};
    Rig rig(kFilter, smallProject(), older);
    look.setUp(rig);
    EXPECT_TRUE(sameBytes(*frame(rig, look.time, {1.0, 1.0}, true), *final));
    EXPECT_TRUE(sameBytes(*frame(rig, look.time, {1.0, 1.0}, false), *final));
}

}  // namespace
}  // namespace torvane::test
