/*
 * Presses the "applyLookPreset" button of a filter instance on a test host and checks which
 * parameters change, where the values land and how the writes are grouped for undo. A test sets
 * parameter state directly, sends a change event through PresetSession, then reads values, keys,
 * write counts and edit groups back from the instance. Expected values come from lookRecipe,
 * walked in step with paramDefs, or are spelled out in the test. Sessions are not shared between
 * tests, so counts start from zero. The later tests cover events that must be ignored, requests
 * refused up front, hosts lacking features and a write that fails halfway.
 */
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>

#include "ofx/look_recipes.h"
#include "ofx/param_def.h"
#include "tests/ofx/test_host.h"

namespace torvane::test {
namespace {

// A filter instance whose look preset a test applies.
struct PresetSession : Session {
    explicit PresetSession(Features f = {}) : Session(filter, f) {}
    OfxStatus press(double time, const char* reason = "OfxChangeUserEdited") {
        // The preset index is not passed along: the handler takes it from whatever "lookPreset"
        // holds at the time of the press.
        return host.changed(*effect, "applyLookPreset", reason, time);
    }
    OfxStatus apply(int preset, double time) {
        // Assigning the stored value directly is not counted as a write, so later checks on writes
        // and edit groups see only what the press did.
        param("lookPreset").value = {double(preset)};
        return press(time);
    }
    // Constant value and keys of every parameter, to compare before and after.
    std::map<std::string, std::pair<std::vector<double>, std::map<double, std::vector<double>>>> snapshot() const {
        std::map<std::string, std::pair<std::vector<double>, std::map<double, std::vector<double>>>> out;
        // Write counts and the enabled property are left out, so a value written and then put back
        // compares equal. Tests that need to rule out writes check the counts or edit groups as
        // well.
        for (const auto& p : effect->params.list) out[p->name] = {p->value, p->keys};
        return out;
    }
};

double recipeValue(const Settings& recipe, const ParamDef& spec) {
    // A row points at either a double or an int field of Settings; a null doubleField selects the
    // int one, which converts to double to match how parameters store values.
    return spec.doubleField ? recipe.*spec.doubleField : recipe.*spec.intField;
}

TEST(LookPreset, CarbineCleanOnAFreshInstanceIsOneEditGroup) {
    PresetSession s;
    const auto before = s.snapshot();
    ASSERT_EQ(s.press(0), kOfxStatOK);  // "lookPreset" defaults to "Carbine / clean"
    const auto after = s.snapshot();
    // Just the 12 controls whose recipe value differs from the default. The other 39 look controls
    // are written too, but with the value they already had, so they fall under the unchanged
    // branch below.
    const std::map<std::string, double> changed = {
        {"width", 0.9},       {"flashMs", 13},        {"jets", 0.65},        {"jetLength", 0.55},
        {"glow", 0.06},       {"sparks", 0.12},       {"sparkCount", 8},     {"sparkSize", 0.6},
        {"smokeDetail", 0.8}, {"flameStretch", 0.42}, {"smokeBillow", 0.65}, {"smokeErosion", 0.3}};
    for (const auto& [name, state] : after) {
        const auto it = changed.find(name);
        if (it == changed.end()) {
            EXPECT_EQ(state, before.at(name)) << name;
        } else {
            EXPECT_EQ(state.first, std::vector<double>{it->second}) << name;
            EXPECT_TRUE(state.second.empty()) << name;
        }
    }
    // The model is missing from the map above because its default is already 3, the value this
    // preset asks for.
    EXPECT_EQ(s.param("model").value, std::vector<double>{3});

    const ParamSet& set = s.effect->params;
    // Stops the test here when there is no group, since edits[0] below would be out of range.
    ASSERT_EQ(set.edits.size(), 1u);
    EXPECT_EQ(set.edits[0].label, "Apply Torvane look preset");
    EXPECT_TRUE(set.edits[0].closed);
    EXPECT_EQ(set.open, 0);
    // The group covers the full set of look controls, not just the 12 that changed.
    EXPECT_EQ(set.edits[0].written.size(), 51u);
    EXPECT_TRUE(set.writtenOutsideEdits.empty());
    for (const std::string& name : set.edits[0].written) EXPECT_TRUE(isPresetControl(name)) << name;
}

TEST(LookPreset, EveryPresetWritesItsRecipe) {
    for (int i = 0; i < lookPresetCount; ++i) {
        SCOPED_TRACE(lookPresets[static_cast<std::size_t>(i)].label);
        // A fresh instance for each preset keeps the expected counts at exactly one write per
        // control and one edit group.
        PresetSession s;
        s.param("renderStyle").value = {0.0};  // "Classic (v0.4)" chosen by the user
        // Intensity is not a look control, so this user value must survive every preset, while the
        // renderStyle set above must be overwritten with 1.
        s.param("intensity").value = {3.5};
        ASSERT_EQ(s.apply(i, 4), kOfxStatOK);
        const Settings recipe = lookRecipe(i);
        for (const ParamDef& spec : paramDefs) {
            const Param& p = s.param(spec.name);
            if (isPresetControl(spec.name)) {
                EXPECT_EQ(p.value, std::vector<double>{recipeValue(recipe, spec)}) << spec.name;
                // One write per control also rules out writing a base value first and the preset's
                // own value over it.
                EXPECT_EQ(p.writes, 1) << spec.name;
            } else {
                EXPECT_EQ(p.writes, 0) << spec.name;
            }
        }
        EXPECT_EQ(s.param("renderStyle").value, std::vector<double>{1});
        EXPECT_EQ(s.param("intensity").value, std::vector<double>{3.5});
        EXPECT_EQ(s.effect->params.edits.size(), 1u);
    }
    PresetSession s;
    ASSERT_EQ(s.apply(8, 0), kOfxStatOK);
    EXPECT_EQ(s.param("model").value, std::vector<double>{7});  // "Suppressed"
}

TEST(LookPreset, KeyedControlsGetAKeyAndKeepTheirOthers) {
    PresetSession s;
    // Time 10 falls between these two keys, so the preset's width of 0.85 must become a third key
    // and leave both neighbours alone.
    s.param("width").keys = {{0.0, {1.0}}, {50.0, {2.0}}};
    // The single key lies after the press: having a key anywhere, not just at or before the time,
    // is enough for a control to be keyed.
    s.param("model").keys = {{20.0, {5.0}}};
    s.param("size").keys = {{0.0, {100.0}}, {9.0, {300.0}}};  // not a look control
    ASSERT_EQ(s.apply(0, 10), kOfxStatOK);
    EXPECT_EQ(s.param("width").keys, (std::map<double, std::vector<double>>{{0, {1}}, {10, {0.85}}, {50, {2}}}));
    EXPECT_EQ(s.param("model").keys, (std::map<double, std::vector<double>>{{10, {0}}, {20, {5}}}));
    EXPECT_EQ(s.param("width").value, std::vector<double>{1.0});  // the constant is not touched
    EXPECT_EQ(s.param("size").writes, 0);
    // Keyed or constant is decided per control: smoke has no keys, so the same press sets its
    // constant and creates none.
    EXPECT_TRUE(s.param("smoke").keys.empty());
    EXPECT_EQ(s.param("smoke").value, std::vector<double>{0.13});
    // A key already at the time is replaced, not duplicated.
    s.param("width").keys[10.0] = {4.0};
    ASSERT_EQ(s.apply(0, 10), kOfxStatOK);
    EXPECT_EQ(s.param("width").keys.size(), 3u);
    EXPECT_EQ(s.param("width").keys[10.0], std::vector<double>{0.85});
}

// The press applies, then the controls follow the values just written.
TEST(LookPreset, ControlsAreRefreshedAfterApplying) {
    PresetSession s;
    s.param("projection").value = {1.0};
    s.param("renderStyle").value = {0.0};
    // The assignment above sends no event, so the change is reported by hand to make the instance
    // disable flameStretch before the press.
    ASSERT_EQ(s.host.changed(*s.effect, "renderStyle", "OfxChangeUserEdited", 0), kOfxStatOK);
    EXPECT_EQ(s.param("flameStretch").props.getInt("OfxParamPropEnabled"), 0);
    ASSERT_EQ(s.press(0), kOfxStatOK);
    EXPECT_EQ(s.param("renderStyle").value, std::vector<double>{1});
    // The test reports no renderStyle change after the press, so the control has to be enabled
    // again as part of handling the button.
    EXPECT_EQ(s.param("flameStretch").props.getInt("OfxParamPropEnabled"), 1);
}

TEST(LookPreset, ApplyingTwiceChangesNothingMore) {
    PresetSession s;
    ASSERT_EQ(s.apply(12, 0), kOfxStatOK);
    const auto once = s.snapshot();
    ASSERT_EQ(s.apply(12, 0), kOfxStatOK);
    EXPECT_EQ(s.snapshot(), once);
    // The second press still opens its own group, even though it leaves the values as they were.
    EXPECT_EQ(s.effect->params.edits.size(), 2u);
}

TEST(LookPreset, OnlyAUserPressApplies) {
    PresetSession s;
    // Preset 8 would move the model from 3 to 7, so an event applied by mistake shows up in the
    // snapshot.
    s.param("lookPreset").value = {8.0};
    const auto before = s.snapshot();
    EXPECT_EQ(s.press(0, "OfxChangePluginEdited"), kOfxStatOK);
    EXPECT_EQ(s.press(0, "OfxChangeTime"), kOfxStatOK);
    // Picking another entry in the menu is a user edit too, but only the button applies it.
    EXPECT_EQ(s.host.changed(*s.effect, "lookPreset", "OfxChangeUserEdited", 0), kOfxStatOK);
    EXPECT_EQ(s.snapshot(), before);
    // Catches a group that was opened and closed without changing a value, which the snapshot
    // cannot show.
    EXPECT_TRUE(s.effect->params.edits.empty());
}

TEST(LookPreset, RefusedBeforeAnyWrite) {
    struct Case {
        const char* what;
        double preset;
        double time;
        OfxStatus keyCounts;
        OfxStatus expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Valid indices run from 0 to 15, so 16 is the first one past the end. The last case differs
    // from a missing feature: any such host error stops the press and is returned unchanged.
    for (const Case& c : {Case{"index past the last", 16, 0, kOfxStatOK, kOfxStatErrValue},
                          Case{"negative index", -1, 0, kOfxStatOK, kOfxStatErrValue},
                          Case{"time not finite", 3, nan, kOfxStatOK, kOfxStatErrValue},
                          Case{"key count refused", 3, 0, kOfxStatErrBadHandle, kOfxStatErrBadHandle}}) {
        SCOPED_TRACE(c.what);
        Features f;
        f.keyCountAnswer = c.keyCounts;
        PresetSession s(f);
        s.param("lookPreset").value = {c.preset};
        const auto before = s.snapshot();
        EXPECT_EQ(s.press(c.time), c.expected);
        EXPECT_EQ(s.snapshot(), before);
        EXPECT_TRUE(s.effect->params.edits.empty());
    }
}

// Hosts that keep no keys, or no undo groups, get the same values as plain edits.
TEST(LookPreset, HostsWithoutKeysOrEditGroupsGetPlainValues) {
    struct Case {
        const char* what;
        bool keyFunctions;  // false: no key count and no edit begin at all
        OfxStatus keyCounts, editBegin;
        bool grouped;
    };
    // A missing key count must not cost the undo group, and a missing edit group must not stop the
    // writes. In the first case neither function exists, so its two status answers play no part.
    for (const Case& c :
         {Case{"key and edit functions missing", false, kOfxStatOK, kOfxStatOK, false},
          Case{"key count is a missing feature", true, kOfxStatErrMissingHostFeature, kOfxStatOK, true},
          Case{"edit groups are a missing feature", true, kOfxStatOK, kOfxStatErrMissingHostFeature, false}}) {
        SCOPED_TRACE(c.what);
        Features f;
        f.keyFunctions = c.keyFunctions;
        f.keyCountAnswer = c.keyCounts;
        f.editBeginAnswer = c.editBegin;
        PresetSession s(f);
        ASSERT_EQ(s.apply(5, 7), kOfxStatOK);
        const Settings recipe = lookRecipe(5);
        for (const ParamDef& def : paramDefs) {
            const Param& p = s.param(def.name);
            if (!isPresetControl(def.name)) {
                EXPECT_EQ(p.writes, 0) << def.name;
                continue;
            }
            EXPECT_EQ(p.value, std::vector<double>{recipeValue(recipe, def)}) << def.name;
            // The press is at time 7, yet no key may appear there when keys are unavailable.
            EXPECT_TRUE(p.keys.empty()) << def.name;
            EXPECT_EQ(p.writes, 1) << def.name;
        }
        const ParamSet& set = s.effect->params;
        EXPECT_EQ(set.edits.size(), c.grouped ? 1u : 0u);
        // Without a group the same 51 writes still happen, just outside any edit.
        EXPECT_EQ(set.writtenOutsideEdits.size(), c.grouped ? 0u : 51u);
        EXPECT_EQ(set.open, 0);
    }
}

// A write the host refuses takes back every write before it, inside the
// same group, so no preset is left half applied.
TEST(LookPreset, RefusedWriteTakesBackTheEarlierWrites) {
    PresetSession s;
    s.param("width").keys = {{0.0, {1.0}}, {50.0, {2.0}}};  // no key at the time: the new one goes again
    s.param("smoke").keys = {{4.0, {0.5}}};                 // a key at the time: it gets its value back
    // Turbulence has no keys, so here the constant itself has to be restored. With width and smoke
    // this covers the three ways a write is undone.
    s.param("turbulence").value = {0.3};
    // Makes the host answer writes to coreSize with this status, which the press must hand back.
    s.param("coreSize").refuseWrites = kOfxStatErrValue;
    s.param("lookPreset").value = {1.0};
    const auto before = s.snapshot();
    // Time 4 lies between the width keys and exactly on the smoke key. Width gains a key of 1.1
    // that must be removed again, and smoke goes from 0.5 to 0.24 and back.
    EXPECT_EQ(s.press(4), kOfxStatErrValue);
    for (const auto& [name, state] : s.snapshot()) EXPECT_EQ(state, before.at(name)) << name;
    const ParamSet& set = s.effect->params;
    ASSERT_EQ(set.edits.size(), 1u);
    // The failure path must end the group as well, or later edits would land inside it.
    EXPECT_TRUE(set.edits[0].closed);
    EXPECT_EQ(set.open, 0);
    // Relies on coreBrightness being written after coreSize. The snapshot alone could not tell
    // stopping at once from writing on and undoing everything.
    EXPECT_EQ(s.param("coreBrightness").writes, 0);  // nothing after the refused write
}

}  // namespace
}  // namespace torvane::test
