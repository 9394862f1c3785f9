// The real bundle under each of our host's profiles, the limited hosts met in
// production: it describes, instantiates, applies every preset and renders,
// and wherever the missing feature does not change the picture, the pixels
// are those of the full host.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "host/host_error.h"
#include "ofx/best_effort.h"
#include "ofx/look_recipes.h"
#include "tests/render_action/host/rig.h"

namespace torvane::test {
namespace {

host::HostOptions profile(const std::string& name) {
    host::HostOptions o = host::HostOptions::profile(name);
    o.cpus = 8;
    return o;
}

// A picture with structure, so a misplaced source pixel shows.
Rgba ramp(double x, double y, double) {
    return {static_cast<float>(x / 96.0), static_cast<float>(y / 54.0), 0.25f, 1.0f};
}

struct Session {
    std::vector<std::shared_ptr<ImageBuffer>> outputs;  // composite, element, matte
    std::size_t editGroups = 0;
    std::vector<host::ActionRecord> failures;
};

// One user's session: a keyed look control, every preset pressed in turn,
// then the three outputs rendered. Any failed user edit throws.
Session session(const host::HostOptions& options, const std::string& context) {
    Rig rig(context.c_str(), smallProject(), options);
    host::Instance& inst = *rig.instance;
    if (context != kGenerator) inst.connect("Source", pictureSource(ramp));
    // Canonical values, the same on a host that cannot take normalised defaults.
    rig.set("center", {40.0, 25.0});
    rig.set("size", 30.0);
    rig.set("quality", 0);
    inst.setKey("width", 0.0, {1.0});
    inst.setKey("width", 40.0, {2.0});
    for (int i = 0; i < lookPresetCount; ++i) {
        rig.set("lookPreset", i);
        inst.press("applyLookPreset", 0.0);
    }
    rig.set("lookPreset", 4);
    inst.press("applyLookPreset", 0.0);
    Session s;
    for (int output = 0; output < 3; ++output) {
        rig.set("output", output);
        host::RenderResult r = rig.render(2.0);
        EXPECT_EQ(r.status, kOfxStatOK) << r.failedAction;
        s.outputs.push_back(r.image);
    }
    s.editGroups = inst.effect().params.editGroups.size();
    for (const host::ActionRecord& a : rig.host.actions())
        if (a.status != kOfxStatOK && a.status != kOfxStatReplyDefault) s.failures.push_back(a);
    return s;
}

TEST(HostProfiles, EveryProfileDescribesInstantiatesAppliesPresetsAndRenders) {
    std::map<std::string, Session> full;
    for (const std::string& context : host::HostOptions::allContexts())
        full[context] = session(profile("full"), context);
    EXPECT_EQ(full.at(kFilter).editGroups, static_cast<std::size_t>(lookPresetCount + 1));

    for (const std::string& name : host::HostOptions::profileNames()) {
        SCOPED_TRACE(name);
        const host::HostOptions options = profile(name);
        host::Host h(options);
        host::Bundle bundle(h, TORVANE_BUNDLE_DIR);
        EXPECT_EQ(bundle.plugin(0).contexts(), options.contexts);  // every context offered is described
        for (const std::string& context : options.contexts) {
            SCOPED_TRACE(context);
            const Session s = session(options, context);
            for (const host::ActionRecord& a : s.failures) ADD_FAILURE() << a.action << " answered " << a.status;
            // Without edit groups the same values arrive outside any group.
            EXPECT_EQ(s.editGroups, options.editGroups == host::Offered::Yes ? full.at(context).editGroups : 0u);
            ASSERT_EQ(s.outputs.size(), 3u);
            for (int output = 0; output < 3; ++output)
                EXPECT_TRUE(sameBytes(*s.outputs[output], *full.at(context).outputs[output])) << "output " << output;
        }
    }
}

// A host may not know any one of the hint properties: the effect still
// describes every context, creates instances, applies presets and answers
// its clip preferences.
TEST(HostProfiles, AnyBestEffortPropertyMayBeUnknownToTheHost) {
    for (const char* property : bestEffortProperties()) {
        SCOPED_TRACE(property);
        host::HostOptions options = Rig::cpus(1);
        options.omittedProperties = {property};
        Rig rig(kGeneral, smallProject(), options);
        EXPECT_EQ(rig.bundle.plugin(0).contexts().size(), 3u);
        rig.set("lookPreset", 2);
        EXPECT_NO_THROW(rig.instance->press("applyLookPreset", 0.0));
        EXPECT_EQ(rig.instance->param("model").valueAt(0), std::vector<double>{2.0});
        EXPECT_EQ(rig.instance->clipPreferences(), kOfxStatOK);
    }
}

// What the effect cannot work without still fails describe.
TEST(HostProfiles, ARequiredPropertyUnknownToTheHostFailsDescribe) {
    for (const char* property : {kOfxImageEffectPropSupportedComponents, kOfxParamPropMin, kOfxParamPropChoiceOption,
                                 kOfxImageEffectPropSupportedPixelDepths}) {
        SCOPED_TRACE(property);
        host::HostOptions options;
        options.omittedProperties = {property};
        host::Host h(options);
        EXPECT_THROW(host::Bundle(h, TORVANE_BUNDLE_DIR), host::HostError);
    }
}

}  // namespace
}  // namespace torvane::test
