#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "tests/ofx/test_host.h"

namespace torvane::test {
namespace {

const std::vector<std::string> controls3D = {
    "positionX",   "positionY",   "positionZ",      "rotationX", "rotationY",  "rotationZ",  "offsetZ", "showAxes",
    "focalLength", "sensorWidth", "cameraDistance", "nearClip",  "lensShiftX", "lensShiftY", "focusZ",  "windZ"};

// Every control the refresh manages, with the state the test expects.
using States = std::map<std::string, bool>;

struct Modes {
    int timing = 0, timebase = 1, playback = 0, tracking = 0, projection = 2, renderStyle = 1;
};

States expectedStates(const Modes& m) {
    const bool shot = m.timing != 0, repeated = m.timing == 2, frames = m.timebase == 0;
    const bool tracking = m.tracking != 0, space3D = m.projection != 0;
    // clang-format off
    States s = {
        {"duration", shot && frames},       {"interval", repeated && frames},   {"smokeLife", frames},
        {"flashMs", shot && !frames},       {"intervalMs", repeated && !frames}, {"smokeSeconds", !frames},
        {"start", shot},                    {"shots", repeated},                {"historyLayers", repeated},
        {"captureFps", m.playback == 1},    {"speed", m.playback == 2},         {"referenceFrame", tracking},
        {"patchRadius", tracking},          {"searchRadius", tracking},         {"confidence", tracking},
        {"rear", m.tracking == 2},          {"renderStyle", space3D},           {"flameAbsorption", space3D},
        {"rotation", !space3D},             {"viewAngle", !space3D},
        {"flameStretch", space3D && m.renderStyle == 1}, {"smokeBillow", space3D && m.renderStyle == 1},
        {"smokeErosion", space3D && m.renderStyle == 1},
    };
    // clang-format on
    for (const std::string& name : controls3D) s[name] = space3D;
    return s;
}

// A filter instance whose choices a test sets and whose enabled flags it reads.
struct ControlSession : Session {
    explicit ControlSession(Features f = {}) : Session(filter, f) {}
    void set(const char* name, int value) { param(name).value = {double(value)}; }
    States enabled() const {
        States out;
        for (const auto& p : effect->params.list) {
            if (p->props.has("OfxParamPropEnabled")) out[p->name] = p->props.getInt("OfxParamPropEnabled") != 0;
        }
        return out;
    }
};

TEST(Controls, DefaultsAtCreation) {
    ControlSession s;
    States want = expectedStates({});
    want["tracking"] = true;  // not managed; never written at definition here
    States got = s.enabled();
    got.emplace("tracking", true);
    EXPECT_EQ(got, want);
    // Spot checks in plain words.
    EXPECT_FALSE(got["duration"]);
    EXPECT_TRUE(got["smokeSeconds"]);
    EXPECT_FALSE(got["rotation"]);
    EXPECT_TRUE(got["windZ"]);
    EXPECT_FALSE(s.effect->params.find("plumeBounce")->props.has("OfxParamPropEnabled"));
}

TEST(Controls, FollowTheModesOnEveryChange) {
    const Modes cases[] = {
        {1, 0, 0, 0, 2, 1},  // single shot, legacy frames
        {2, 0, 1, 1, 1, 0},  // repeated, frames, conformed capture, position tracking, orthographic classic
        {2, 1, 2, 2, 0, 1},  // repeated, milliseconds, custom speed, full tracking, legacy placement
        {1, 1, 0, 2, 1, 1},  // single, milliseconds, orthographic detailed
        {7, 5, 9, 9, 9, 9},  // indices past the last option count as "not the first"
        {0, 1, 0, 0, 2, 1},  // back to the defaults
    };
    ControlSession s;
    for (const Modes& m : cases) {
        SCOPED_TRACE(::testing::Message()
                     << m.timing << m.timebase << m.playback << m.tracking << m.projection << m.renderStyle);
        s.set("timing", m.timing);
        s.set("timebase", m.timebase);
        s.set("playback", m.playback);
        s.set("tracking", m.tracking);
        s.set("projection", m.projection);
        s.set("renderStyle", m.renderStyle);
        // Whatever changed and for whatever reason, the refresh runs.
        ASSERT_EQ(s.host.changed(*s.effect, "opacity", "OfxChangePluginEdited", 0), kOfxStatOK);
        States got = s.enabled();
        got.erase("tracking");
        EXPECT_EQ(got, expectedStates(m));
    }
}

// Two combinations spelled out control by control.
TEST(Controls, SingleShotInFramesWithLegacyPlacement) {
    ControlSession s;
    s.set("timing", 1);
    s.set("timebase", 0);
    s.set("projection", 0);
    s.set("tracking", 1);
    ASSERT_EQ(s.host.changed(*s.effect, "timing", "OfxChangeUserEdited", 0), kOfxStatOK);
    States got = s.enabled();
    for (const char* on : {"duration", "smokeLife", "start", "rotation", "viewAngle", "referenceFrame", "patchRadius",
                           "searchRadius", "confidence"}) {
        EXPECT_TRUE(got[on]) << on;
    }
    for (const char* off : {"interval", "shots", "historyLayers", "flashMs", "intervalMs", "smokeSeconds", "rear",
                            "renderStyle", "flameAbsorption", "flameStretch", "smokeBillow", "smokeErosion", "windZ",
                            "showAxes", "positionZ", "focusZ"}) {
        EXPECT_FALSE(got[off]) << off;
    }
}

TEST(Controls, OrthographicClassic) {
    ControlSession s;
    s.set("projection", 1);
    s.set("renderStyle", 0);
    ASSERT_EQ(s.host.changed(*s.effect, "renderStyle", "OfxChangeUserEdited", 0), kOfxStatOK);
    States got = s.enabled();
    for (const char* on : {"renderStyle", "flameAbsorption", "positionX", "cameraDistance", "windZ"}) {
        EXPECT_TRUE(got[on]) << on;
    }
    for (const char* off : {"flameStretch", "smokeBillow", "smokeErosion", "rotation", "viewAngle"}) {
        EXPECT_FALSE(got[off]) << off;
    }
}

TEST(Controls, AnimatedModesAreReadAtTheChangeTime) {
    ControlSession s;
    s.effect->params.find("projection")->keys = {{0.0, {2.0}}, {10.0, {0.0}}};
    ASSERT_EQ(s.host.changed(*s.effect, "projection", "OfxChangeTime", 12), kOfxStatOK);
    EXPECT_TRUE(s.enabled()["rotation"]);
    ASSERT_EQ(s.host.changed(*s.effect, "projection", "OfxChangeTime", 3), kOfxStatOK);
    EXPECT_FALSE(s.enabled()["rotation"]);
}

TEST(Controls, NoTemporalAccessKeepsTrackingControlsDisabled) {
    Features f;
    f.temporal = false;
    ControlSession s(f);
    s.set("tracking", 2);
    ASSERT_EQ(s.host.changed(*s.effect, "tracking", "OfxChangeUserEdited", 0), kOfxStatOK);
    States got = s.enabled();
    for (const char* name : {"referenceFrame", "patchRadius", "searchRadius", "confidence", "rear"}) {
        EXPECT_FALSE(got[name]) << name;
    }
    EXPECT_FALSE(got["tracking"]);  // disabled at definition and left so
}

// The refresh walks its controls in one fixed order and stops at the first
// refused call: the controls before it follow the new modes, those after it
// keep the state they had.
TEST(Controls, RefusedLookupStopsTheRefreshInOrder) {
    ControlSession s;
    s.set("timing", 2);
    s.set("tracking", 2);
    s.set("projection", 0);
    Param& rear = *s.effect->params.find("rear");
    rear.name = "rearUnknownToTheHost";  // its lookup by name now fails
    EXPECT_EQ(s.host.changed(*s.effect, "projection", "OfxChangeUserEdited", 0), kOfxStatErrUnknown);
    rear.name = "rear";
    States got = s.enabled();
    for (const char* updated : {"duration", "intervalMs", "start", "shots", "historyLayers", "referenceFrame",
                                "patchRadius", "searchRadius", "confidence"}) {
        EXPECT_EQ(got[updated], expectedStates({2, 1, 0, 2, 0, 1})[updated]) << updated;
    }
    EXPECT_TRUE(got["shots"]);
    EXPECT_TRUE(got["confidence"]);
    EXPECT_FALSE(got["rear"]);  // not reached
    // Past the refused control, still the states of the perspective defaults.
    for (const char* kept : {"renderStyle", "flameAbsorption", "flameStretch", "positionX", "windZ"}) {
        EXPECT_TRUE(got[kept]) << kept;
    }
    EXPECT_FALSE(got["rotation"]);
    EXPECT_FALSE(got["viewAngle"]);
}

TEST(Controls, RefreshNeverWritesValues) {
    ControlSession s;
    s.set("timing", 2);
    ASSERT_EQ(s.host.changed(*s.effect, "timing", "OfxChangeUserEdited", 0), kOfxStatOK);
    for (const auto& p : s.effect->params.list) EXPECT_EQ(p->writes, 0) << p->name;
    EXPECT_TRUE(s.effect->params.edits.empty());
}

}  // namespace
}  // namespace torvane::test
