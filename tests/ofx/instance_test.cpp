/*
 * Checks the record that the plug-in keeps for an instance and the answers of the actions that use
 * it. A test usually opens a session, edits parameters or clip properties of the host's effect
 * directly, calls an action and reads the set it fills. Tests that look into the record or call
 * the settings reader load the linked copy, so that both sides share functions and types. Settings
 * are read at the action's time and brought into range first; the frames and regions asked of the
 * source then follow from them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ofx/host_calls.h"
#include "ofx/settings_reader.h"
#include "tests/ofx/test_host.h"

namespace torvane::test {
namespace {

// The session with the plug-in's own view of its instance.
struct InstanceSession : Session {
    using Session::Session;
    // Calls the plug-in's reader directly and not through an action, so the session must have been
    // opened with Load::linked. The test effect's address serves as the handle, and an invalid
    // value leaves as a thrown Status, not as a return code.
    Settings read(double time) {
        return settings(instance(reinterpret_cast<OfxImageEffectHandle>(effect.get())), time);
    }
    // The time travels in a fresh in-set. The out-set belongs to the caller and may be reused, in
    // which case it keeps what earlier calls wrote.
    OfxStatus action(const char* name, double time, PropertySet& out) {
        PropertySet in;
        in.set("OfxPropTime", {time});
        return host.action(name, effect.get(), &in, &out);
    }
};

TEST(Instance, CreateLooksUpEveryHandleAndDestroyReleasesIt) {
    InstanceSession s(filter, {}, Load::linked);
    void* data = s.effect->props.getPointer("OfxPropInstanceData");
    ASSERT_NE(data, nullptr);
    const Instance& inst = instance(reinterpret_cast<OfxImageEffectHandle>(s.effect.get()));
    // The property holds the address of the record itself, so both ways to it must agree.
    EXPECT_EQ(&inst, data);
    for (std::size_t i = 0; i < paramDefs.size(); ++i) {
        // The handles run parallel to paramDefs: entry i belongs to definition i. A lookup in
        // another order would read one parameter's value into another's field.
        EXPECT_EQ(reinterpret_cast<Param*>(inst.handles[i]), s.effect->params.find(paramDefs[i].name))
            << paramDefs[i].name;
    }
    EXPECT_EQ(reinterpret_cast<Param*>(inst.center), s.effect->params.find("center"));
    EXPECT_EQ(reinterpret_cast<Param*>(inst.rear), s.effect->params.find("rear"));
    EXPECT_EQ(reinterpret_cast<Clip*>(inst.sourceClip), s.effect->clip("Source"));
    EXPECT_EQ(reinterpret_cast<Clip*>(inst.outputClip), s.effect->clip("Output"));

    ASSERT_EQ(s.host.destroy(*s.effect), kOfxStatOK);
    // The property stays but holds null. That is how the actions below, a second destroy included,
    // can tell a destroyed instance and answer kOfxStatErrBadHandle.
    EXPECT_EQ(s.effect->props.getPointer("OfxPropInstanceData"), nullptr);
    PropertySet out;
    EXPECT_EQ(s.action("OfxImageEffectActionGetFramesNeeded", 0, out), kOfxStatErrBadHandle);
    EXPECT_EQ(s.action("OfxImageEffectActionGetRegionOfDefinition", 0, out), kOfxStatErrBadHandle);
    EXPECT_EQ(s.action("OfxImageEffectActionGetRegionsOfInterest", 0, out), kOfxStatErrBadHandle);
    EXPECT_EQ(s.host.changed(*s.effect, "size", "OfxChangeUserEdited", 0), kOfxStatErrBadHandle);
    EXPECT_EQ(s.host.destroy(*s.effect), kOfxStatErrBadHandle);
}

TEST(Instance, ActionsOnAnEffectWithoutInstanceDataFail) {
    TestHost host;
    ASSERT_EQ(host.load(), kOfxStatOK);
    Effect bare;
    PropertySet in, out;
    in.set("OfxPropTime", {0.0});
    // A property that is present but null is the plug-in's own sign for no instance. The absent
    // property further down fails earlier, in the host's lookup.
    bare.props.set("OfxPropInstanceData", {static_cast<void*>(nullptr)});
    for (const char* action :
         {"OfxImageEffectActionGetFramesNeeded", "OfxImageEffectActionGetRegionOfDefinition",
          "OfxImageEffectActionGetRegionsOfInterest", "OfxActionInstanceChanged", "OfxActionDestroyInstance"}) {
        EXPECT_EQ(host.action(action, &bare, &in, &out), kOfxStatErrBadHandle) << action;
    }
    Effect never;  // no instance-data property at all: the host's own failure code
    EXPECT_EQ(host.action("OfxImageEffectActionGetFramesNeeded", &never, &in, &out), kOfxStatErrUnknown);
}

TEST(Instance, FailedCreationLeavesNoRecord) {
    TestHost host;
    ASSERT_EQ(host.load(), kOfxStatOK);
    auto d = host.describe(filter);
    OfxStatus status = kOfxStatOK;
    // A parameter the host cannot find: its lookup code, and no record published.
    auto missing = host.instantiate(*d, filter, &status, [](Effect& e) {
        auto& list = e.params.list;
        // The edit runs before the create action is sent. The parameter must be in the list, since
        // erasing end() is undefined.
        list.erase(std::find_if(list.begin(), list.end(), [](const auto& p) { return p->name == "rear"; }));
    });
    EXPECT_EQ(status, kOfxStatErrUnknown);
    // Absent, not null: creation failed before it published anything. In the next case the record
    // was already published, so there the property exists and is set back to null.
    EXPECT_FALSE(missing->props.has("OfxPropInstanceData"));
    // A value that cannot be read fails the control refresh: the record is withdrawn.
    auto invalid = host.instantiate(*d, filter, &status, [](Effect& e) {
        e.params.find("intensity")->value = {std::numeric_limits<double>::quiet_NaN()};
    });
    EXPECT_EQ(status, kOfxStatErrValue);
    EXPECT_EQ(invalid->props.getPointer("OfxPropInstanceData"), nullptr);
}

TEST(Instance, ClipPreferences) {
    InstanceSession s;
    PropertySet out;
    // This action is called without an in-set, so its answer cannot depend on a time.
    ASSERT_EQ(s.host.action("OfxImageEffectActionGetClipPreferences", s.effect.get(), nullptr, &out), kOfxStatOK);
    EXPECT_EQ(out.getString("OfxImageEffectPropPreMultiplication"), "OfxImageAlphaPremultiplied");
    EXPECT_EQ(out.getInt("OfxImageEffectFrameVarying"), 1);
    EXPECT_EQ(out.getInt("OfxImageClipPropContinuousSamples"), 1);
    // Exactly the three properties above are written; all other preferences are left to the host.
    EXPECT_EQ(out.values.size(), 3u);
}

TEST(Instance, SettingsFollowKeysAndClampToTheTable) {
    InstanceSession s(filter, {}, Load::linked);
    s.param("size").keys = {{0.0, {100.0}}, {10.0, {300.0}}};
    // Halfway between 100 and 300 gives 200. Past the last key, its value is held, so time 20
    // reads 300.
    EXPECT_EQ(s.read(5).size, 200.0);
    EXPECT_EQ(s.read(20).size, 300.0);
    s.param("center").keys = {{0.0, {0.0, 0.0}}, {4.0, {40.0, -8.0}}};
    // Each coordinate is blended by itself: a quarter of the way to (40, -8) is (10, -2).
    EXPECT_EQ(s.read(1).center, (Point{10.0, -2.0}));

    // Defaults: the normalised point defaults arrive in canonical coordinates.
    const Settings defaults = s.read(30);
    // Center still has its keys, so time 30 reads the last of them; rear and the others read their
    // defaults.
    EXPECT_EQ(defaults.center, (Point{40.0, -8.0}));
    EXPECT_EQ(defaults.rear, (Point{768.0, 540.0}));
    EXPECT_EQ(defaults.intensity, 1.0);
    EXPECT_EQ(defaults.projection, 2);

    struct Case {
        const char* name;
        double stored;
        double read;
    };
    // Each row is a name, the stored value and the value read back. Values outside the range move
    // to the nearest limit, such as 5000 to 4000 for size or 5 to 1 for showAxes. Values inside
    // pass unchanged, and seed keeps its fraction.
    const Case cases[] = {
        {"size", 5000.0, 4000.0},      {"confidence", 1.0, 0.99}, {"exposure", -9.5, -8.0}, {"quality", 150.0, 100.0},
        {"quality", -3.0, 0.0},        {"model", 7.0, 7.0},       {"timing", 42.0, 42.0},   {"showAxes", 5.0, 1.0},
        {"detachedTrails", -1.0, 0.0}, {"seed", 123.75, 123.75},
    };
    for (const Case& c : cases) {
        Param& p = s.param(c.name);
        // Size still has keys from above, and keys would hide the plain value.
        p.keys.clear();
        p.value = {c.stored};
        const Settings read = s.read(0);
        for (const ParamDef& spec : paramDefs) {
            if (std::string(spec.name) != c.name) continue;
            // A definition points to the settings member it fills, either a double or an integer
            // one. The integer is widened here, so a single comparison serves both.
            const double got = spec.doubleField ? read.*spec.doubleField : read.*spec.intField;
            EXPECT_EQ(got, c.read) << c.name << " stored " << c.stored;
        }
    }
    s.param("center").keys.clear();
    s.param("center").value = {-1e6, 5e7};
    // The points have no range: even very large finite coordinates come through as stored.
    EXPECT_EQ(s.read(0).center, (Point{-1e6, 5e7}));
}

TEST(Instance, NonFiniteValuesAreInvalid) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<double> value;
    };
    for (const Case& c : {Case{"size", {inf}}, Case{"offsetY", {-inf}}, Case{"plumeBounce", {nan}},
                          Case{"center", {nan, 0.0}}, Case{"rear", {0.0, inf}}}) {
        SCOPED_TRACE(c.name);
        // The bad value is stored after creation, which would itself fail on a value it cannot
        // read. A new session for each case keeps the values apart.
        InstanceSession s(filter, {}, Load::linked);
        s.param(c.name).value = c.value;
        try {
            s.read(0);
            ADD_FAILURE() << "no exception";
        } catch (const Status& status) {
            EXPECT_EQ(status.code, kOfxStatErrValue);
        }
        PropertySet out;
        // The entry turns the same error into a status, so a host sees the code that the direct
        // read threw.
        EXPECT_EQ(s.action("OfxImageEffectActionGetFramesNeeded", 0, out), kOfxStatErrValue);
        EXPECT_EQ(s.action("OfxImageEffectActionGetRegionsOfInterest", 0, out), kOfxStatErrValue);
        EXPECT_EQ(s.host.changed(*s.effect, c.name, "OfxChangeUserEdited", 0), kOfxStatErrValue);
    }
}

TEST(Instance, WithoutTemporalAccessTrackingReadsManual) {
    Features f;
    f.temporal = false;
    InstanceSession s(filter, f, Load::linked);
    s.param("tracking").value = {2.0};
    // The stored choice stays 2, but it reads as 0 when the host cannot deliver other frames. What
    // follows from tracking is thus switched off in one place, and only the current frame is
    // requested.
    EXPECT_EQ(s.read(0).tracking, 0);
    PropertySet out;
    ASSERT_EQ(s.action("OfxImageEffectActionGetFramesNeeded", 3, out), kOfxStatOK);
    EXPECT_EQ(out.doubles("OfxImageClipPropFrameRange_Source"), (std::vector<double>{3.0, 3.0}));
}

TEST(Instance, FramesNeededAddTheClampedReferenceFrame) {
    struct Case {
        const char* what;
        int tracking;
        double reference;
        std::vector<Value> range;  // empty: the clip reports none
        bool connected;
        std::vector<double> expected;
    };
    // At time 7 the first pair is always the current frame. A reference of 150 in a clip from 0 to
    // 100 becomes 100, and -50 in one from -10 to 20 becomes -10. Inside the range 42.5 keeps its
    // fraction. A range that is absent, reversed or not finite is not used at all, so the
    // reference passes unclamped.
    const Case cases[] = {
        {"manual", 0, 150.0, {0.0, 100.0}, true, {7, 7}},
        {"after the clip", 1, 150.0, {0.0, 100.0}, true, {7, 7, 100, 100}},
        {"before the clip", 2, -50.0, {-10.0, 20.0}, true, {7, 7, -10, -10}},
        {"inside", 1, 42.5, {0.0, 100.0}, true, {7, 7, 42.5, 42.5}},
        {"no range", 1, 150.0, {}, true, {7, 7, 150, 150}},
        {"reversed range", 1, 150.0, {100.0, 0.0}, true, {7, 7, 150, 150}},
        {"first not finite", 1, 150.0, {std::numeric_limits<double>::quiet_NaN(), 100.0}, true, {7, 7, 150, 150}},
        {"last not finite", 1, -50.0, {0.0, std::numeric_limits<double>::infinity()}, true, {7, 7, -50, -50}},
        {"disconnected", 1, 150.0, {0.0, 100.0}, false, {7, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InstanceSession s;
        s.param("tracking").value = {double(c.tracking)};
        s.param("referenceFrame").value = {c.reference};
        Clip& source = *s.effect->clip("Source");
        if (c.range.empty()) {
            // The property is removed and not emptied, so the plug-in's read of it fails as it
            // would in a host that lacks it.
            source.props.values.erase("OfxImageEffectPropFrameRange");
        } else {
            source.props.set("OfxImageEffectPropFrameRange", c.range);
        }
        source.props.set("OfxImageClipPropConnected", {c.connected ? 1 : 0});
        PropertySet out;
        ASSERT_EQ(s.action("OfxImageEffectActionGetFramesNeeded", 7, out), kOfxStatOK);
        EXPECT_EQ(out.doubles("OfxImageClipPropFrameRange_Source"), c.expected);
    }
}

TEST(Instance, GeneratorHasNoSource) {
    InstanceSession s(generator, {}, Load::linked);
    EXPECT_EQ(s.effect->clip("Source"), nullptr);
    EXPECT_EQ(instance(reinterpret_cast<OfxImageEffectHandle>(s.effect.get())).sourceClip, nullptr);
    // Tracking is switched on in the parameter even so, to show that the missing clip decides and
    // not the setting.
    s.param("tracking").value = {1.0};
    PropertySet out;
    EXPECT_EQ(s.action("OfxImageEffectActionGetFramesNeeded", 0, out), kOfxStatReplyDefault);
    EXPECT_EQ(s.action("OfxImageEffectActionGetRegionsOfInterest", 0, out), kOfxStatReplyDefault);
    // The region of definition does not need a source: the project's 1920 by 1080 remains.
    ASSERT_EQ(s.action("OfxImageEffectActionGetRegionOfDefinition", 0, out), kOfxStatOK);
    EXPECT_EQ(out.doubles("OfxImageEffectPropRegionOfDefinition"), (std::vector<double>{0, 0, 1920, 1080}));
}

TEST(Instance, RegionOfDefinitionIsProjectAndSource) {
    struct Case {
        const char* what;
        bool project;  // the host reports extent and the offset of a picture area inside it
        bool connected;
        bool sourceFails;
        std::vector<double> expected;
    };
    // The result is the smallest box around both regions. The project's (0, 0, 2000, 1060) and the
    // source's (-10, -20, 2000, 1000) give (-10, -20, 2000, 1060). Without project facts 1920 by
    // 1080 stands in, so the top becomes 1080 while the right edge still comes from the source.
    const Case cases[] = {
        // The extent is the full frame from the canonical origin: the offset
        // of the picture area inside it neither moves nor grows the region.
        {"project and source", true, true, false, {-10, -20, 2000, 1060}},
        {"no project facts", false, true, false, {-10, -20, 2000, 1080}},
        {"disconnected", true, false, false, {0, 0, 2000, 1060}},
        {"source fails", true, true, true, {0, 0, 2000, 1060}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InstanceSession s(general);
        if (c.project) {
            s.effect->props.set("OfxImageEffectPropProjectExtent", {2000.0, 1060.0});
            s.effect->props.set("OfxImageEffectPropProjectOffset", {100.0, 50.0});
        } else {
            s.effect->props.values.erase("OfxImageEffectPropProjectExtent");
            s.effect->props.values.erase("OfxImageEffectPropProjectOffset");
        }
        Clip& source = *s.effect->clip("Source");
        source.props.set("OfxImageClipPropConnected", {c.connected ? 1 : 0});
        // Stored under time 3, the time of the action below, so a query at another time would not
        // find this region.
        source.rodAt[3.0] = {-10.0, -20.0, 2000.0, 1000.0};
        // A failing source is left out here and the project region still answers. Regions of
        // interest treat the same failure as an error.
        source.rodFails = c.sourceFails;
        PropertySet out;
        ASSERT_EQ(s.action("OfxImageEffectActionGetRegionOfDefinition", 3, out), kOfxStatOK);
        EXPECT_EQ(out.doubles("OfxImageEffectPropRegionOfDefinition"), c.expected);
    }
}

TEST(Instance, RegionsOfInterestCoverTheReferenceFrameWhileTracking) {
    InstanceSession s;
    Clip& source = *s.effect->clip("Source");
    // The two frames get different regions, so the result shows which of them were asked for.
    source.rodAt[5.0] = {0.0, 0.0, 1920.0, 1080.0};
    source.rodAt[100.0] = {-50.0, 10.0, 1900.0, 1200.0};
    s.param("referenceFrame").value = {250.0};  // clamped to the clip's last frame, 100
    PropertySet out;
    ASSERT_EQ(s.action("OfxImageEffectActionGetRegionsOfInterest", 5, out), kOfxStatOK);
    // Without tracking, only the region at time 5 counts and the reference frame is ignored.
    EXPECT_EQ(out.doubles("OfxImageClipPropRoI_Source"), (std::vector<double>{0, 0, 1920, 1080}));
    s.param("tracking").value = {1.0};
    ASSERT_EQ(s.action("OfxImageEffectActionGetRegionsOfInterest", 5, out), kOfxStatOK);
    // The outer edges of both frames: left -50 and top 1200 come from frame 100, bottom 0 and
    // right 1920 from frame 5.
    EXPECT_EQ(out.doubles("OfxImageClipPropRoI_Source"), (std::vector<double>{-50, 0, 1920, 1200}));

    source.props.set("OfxImageClipPropConnected", {0});
    EXPECT_EQ(s.action("OfxImageEffectActionGetRegionsOfInterest", 5, out), kOfxStatReplyDefault);
    // Connected again first, otherwise the default reply for a disconnected clip would hide the
    // failure set next.
    source.props.set("OfxImageClipPropConnected", {1});
    source.rodFails = true;
    EXPECT_EQ(s.action("OfxImageEffectActionGetRegionsOfInterest", 5, out), kOfxStatFailed);
}

TEST(Instance, HostWithoutClipRegionFunction) {
    Features f;
    f.clipRegionOfDefinition = false;
    InstanceSession s(filter, f);
    PropertySet out;
    // With no way to ask for the clip's region, the plug-in leaves regions of interest to the host
    // and builds the region of definition from the project alone.
    EXPECT_EQ(s.action("OfxImageEffectActionGetRegionsOfInterest", 0, out), kOfxStatReplyDefault);
    ASSERT_EQ(s.action("OfxImageEffectActionGetRegionOfDefinition", 0, out), kOfxStatOK);
    EXPECT_EQ(out.doubles("OfxImageEffectPropRegionOfDefinition"), (std::vector<double>{0, 0, 1920, 1080}));
}

// A host that has the function but not the feature leaves the regions to the
// host's defaults; a real failure still fails.
TEST(Instance, ClipRegionOfDefinitionTheHostCannotAnswer) {
    // Two of the codes count as a host that cannot answer and become a default reply. A bad handle
    // is a real error and is passed on. The region of definition below succeeds with all three.
    const struct {
        OfxStatus answer;
        OfxStatus regionsOfInterest;
    } cases[] = {{kOfxStatErrMissingHostFeature, kOfxStatReplyDefault},
                 {kOfxStatErrUnknown, kOfxStatReplyDefault},
                 {kOfxStatErrBadHandle, kOfxStatErrBadHandle}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        InstanceSession s(filter);
        Clip& source = *s.effect->clip("Source");
        // Given a region larger than the project, so that using it despite the error code would
        // show up in the last comparison.
        source.rodAt[0.0] = {-10.0, -20.0, 2000.0, 1000.0};
        source.rodAnswer = c.answer;
        PropertySet out;
        EXPECT_EQ(s.action("OfxImageEffectActionGetRegionsOfInterest", 0, out), c.regionsOfInterest);
        ASSERT_EQ(s.action("OfxImageEffectActionGetRegionOfDefinition", 0, out), kOfxStatOK);
        EXPECT_EQ(out.doubles("OfxImageEffectPropRegionOfDefinition"), (std::vector<double>{0, 0, 1920, 1080}));
    }
}

}  // namespace
}  // namespace torvane::test
