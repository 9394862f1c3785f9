/*
 * Drives the host's OpenFX parameter suite through its C function table, against a live test
 * effect instance, and checks defaults, key interpolation, key queries, refusals and plug-in
 * edits. Calls go in through the suite as a plug-in would make them, while some checks read the
 * instance's values, keys and edit groups directly. Tests that use the fixture start from an
 * effect of their own, so keys set in one do not reach the next.
 */
#include <gtest/gtest.h>

#include "host/host_error.h"
#include "host/suites.h"
#include "tests/host/test_bundles.h"

namespace torvane::host {
namespace {

using testing::TestEffect;

class Params : public ::testing::Test {
protected:
    TestEffect fx;
    const OfxParameterSuiteV1* suite = parameterSuite();
    OfxParamHandle handle(const char* name) { return fx.instance.param(name).handle(); }
    // Starts from -1, which the tests here do not expect for gain, so a call that reports success
    // without writing a value still fails the comparison.
    double gainAt(double t) {
        double v = -1;
        EXPECT_EQ(suite->paramGetValueAtTime(handle("gain"), t, &v), kOfxStatOK);
        return v;
    }
    int countAt(double t) {
        int v = -1;
        EXPECT_EQ(suite->paramGetValueAtTime(handle("count"), t, &v), kOfxStatOK);
        return v;
    }
};

// No key is set, so the time asked for makes no difference. The point's default is stored as a
// fraction of the project and has to come out in canonical units.
TEST_F(Params, DefaultsAndNormalisedPointsInCanonicalCoordinates) {
    EXPECT_EQ(gainAt(3.0), 1.0);
    EXPECT_EQ(countAt(3.0), 3);
    double x = 0, y = 0;
    ASSERT_EQ(suite->paramGetValueAtTime(handle("point"), 0.0, &x, &y), kOfxStatOK);
    EXPECT_EQ(x, 8.0);  // 0.5 of a 16-pixel width
    EXPECT_EQ(y, 2.0);  // 0.25 of an 8-pixel height
}

// A 16-pixel width at pixel aspect 2 spans 32 canonical units, so x is 10 + 16 = 26. Height is not
// stretched by the aspect: y is 20 + 2 = 22.
TEST(ParamsProject, NormalisedDefaultsFollowPixelAspectAndOffset) {
    Project p = TestEffect::smallProject();
    p.pixelAspect = 2.0;
    p.offset = {10.0, 20.0};
    // The project must be complete before the effect is built, since the point's value is read
    // with nothing set in between.
    TestEffect fx({}, kOfxImageEffectContextGeneral, p);
    EXPECT_EQ(fx.instance.param("point").value, (std::vector<double>{10.0 + 0.5 * 32.0, 20.0 + 0.25 * 8.0}));
}

// Between keys (0, 1) and (10, 3) the value at 2.5 is 1 + 2 * 2.5 / 10 = 1.5. Outside them the
// nearest key's value holds. The comparisons are exact, so a reordering of the arithmetic that
// changes the last bit fails here.
TEST_F(Params, DoubleKeysInterpolateLinearlyAndHoldOutside) {
    ASSERT_EQ(suite->paramSetValueAtTime(handle("gain"), 0.0, 1.0), kOfxStatOK);
    EXPECT_EQ(gainAt(-100.0), 1.0);  // one key holds at all times
    EXPECT_EQ(gainAt(100.0), 1.0);
    ASSERT_EQ(suite->paramSetValueAtTime(handle("gain"), 10.0, 3.0), kOfxStatOK);
    const double cases[][2] = {{-5.0, 1.0}, {0.0, 1.0}, {2.5, 1.5}, {5.0, 2.0}, {10.0, 3.0}, {25.0, 3.0}};
    for (const auto& c : cases) EXPECT_EQ(gainAt(c[0]), c[1]) << "at " << c[0];
    double slope = 0, area = 0;
    // The slope between the keys is (3 - 1) / 10.
    ASSERT_EQ(suite->paramGetDerivative(handle("gain"), 5.0, &slope), kOfxStatOK);
    EXPECT_EQ(slope, 0.2);
    // From -10 to 0 the first key's value 1 is held, area 10. From 0 to 10 the mean is 2, area 20.
    // The integral therefore has to cover the held part too.
    ASSERT_EQ(suite->paramGetIntegral(handle("gain"), -10.0, 10.0, &area), kOfxStatOK);
    EXPECT_EQ(area, 10.0 + 20.0);
}

// Time 1 is a quarter of the way from 0 to 4: x goes from 0 to 8 and gives 2, y goes from 10 to 2
// and gives 8.
TEST_F(Params, TwoDimensionalKeysInterpolatePerComponent) {
    ASSERT_EQ(suite->paramSetValueAtTime(handle("point"), 0.0, 0.0, 10.0), kOfxStatOK);
    ASSERT_EQ(suite->paramSetValueAtTime(handle("point"), 4.0, 8.0, 2.0), kOfxStatOK);
    double x = 0, y = 0;
    ASSERT_EQ(suite->paramGetValueAtTime(handle("point"), 1.0, &x, &y), kOfxStatOK);
    EXPECT_EQ(x, 2.0);
    EXPECT_EQ(y, 8.0);
}

// Linear interpolation would give about 4.996 at 9.99, but an integer keeps 1 until the key at 10
// is reached. Before the first key, that key's value holds.
TEST_F(Params, IntegerKeysStepAtTheLastKeyAtOrBefore) {
    ASSERT_EQ(suite->paramSetValueAtTime(handle("count"), 0.0, 1), kOfxStatOK);
    ASSERT_EQ(suite->paramSetValueAtTime(handle("count"), 10.0, 5), kOfxStatOK);
    const double cases[][2] = {{-1.0, 1}, {0.0, 1}, {9.99, 1}, {10.0, 5}, {50.0, 5}};
    for (const auto& c : cases) EXPECT_EQ(countAt(c[0]), c[1]) << "at " << c[0];
    int flag = -1;
    ASSERT_EQ(suite->paramSetValueAtTime(handle("flag"), 5.0, 1), kOfxStatOK);
    ASSERT_EQ(suite->paramSetValueAtTime(handle("flag"), 8.0, 0), kOfxStatOK);
    ASSERT_EQ(suite->paramGetValueAtTime(handle("flag"), 7.9, &flag), kOfxStatOK);
    EXPECT_EQ(flag, 1);
}

TEST_F(Params, KeyQueries) {
    // Keys are set out of time order on purpose: index 1 must still be the key at time 4.
    for (double t : {4.0, 0.0, 8.0}) ASSERT_EQ(suite->paramSetValueAtTime(handle("gain"), t, t), kOfxStatOK);
    ASSERT_EQ(suite->paramSetValueAtTime(handle("gain"), 4.0, 9.0), kOfxStatOK);  // replaces
    unsigned n = 0;
    ASSERT_EQ(suite->paramGetNumKeys(handle("gain"), &n), kOfxStatOK);
    EXPECT_EQ(n, 3u);
    double t = 0;
    ASSERT_EQ(suite->paramGetKeyTime(handle("gain"), 1, &t), kOfxStatOK);
    EXPECT_EQ(t, 4.0);
    // With three keys the valid indexes are 0 to 2.
    EXPECT_EQ(suite->paramGetKeyTime(handle("gain"), 3, &t), kOfxStatErrBadIndex);
    int index = 0;
    // Direction 0 wants a key at exactly that time, 1 the next key strictly later, -1 the previous
    // one strictly earlier. From 4.0, direction 1 gives index 2 rather than the key at 4 itself.
    struct Case {
        double time;
        int direction;
        int index;
    } cases[] = {{4.0, 0, 1}, {5.0, 0, -1}, {4.0, 1, 2}, {4.0, -1, 0}, {8.0, 1, -1}, {0.0, -1, -1}};
    for (const Case& c : cases) {
        const OfxStatus s = suite->paramGetKeyIndex(handle("gain"), c.time, c.direction, &index);
        // A search that finds nothing must also write -1 to the index, not leave the previous
        // case's result there.
        EXPECT_EQ(index, c.index) << c.time << " " << c.direction;
        EXPECT_EQ(s, c.index < 0 ? kOfxStatFailed : kOfxStatOK);
    }
    // Deleting needs a key at exactly the time given; there is none at 5.
    EXPECT_EQ(suite->paramDeleteKey(handle("gain"), 5.0), kOfxStatErrBadIndex);
    EXPECT_EQ(suite->paramDeleteKey(handle("gain"), 4.0), kOfxStatOK);
    EXPECT_EQ(suite->paramDeleteAllKeys(handle("gain")), kOfxStatOK);
    ASSERT_EQ(suite->paramGetNumKeys(handle("gain"), &n), kOfxStatOK);
    EXPECT_EQ(n, 0u);
}

TEST_F(Params, RefusedValues) {
    EXPECT_EQ(suite->paramSetValueAtTime(handle("mode"), 1.0, 1), kOfxStatErrValue);  // does not animate
    EXPECT_EQ(suite->paramSetValue(handle("mode"), 9), kOfxStatErrValue);             // no such option
    EXPECT_EQ(suite->paramGetValue(handle("apply")), kOfxStatErrUnsupported);
    EXPECT_EQ(suite->paramGetValue(nullptr), kOfxStatErrBadHandle);
    OfxParamHandle p = nullptr;
    // This set belongs to a live instance, where defining a further parameter is refused.
    OfxParamSetHandle set = fx.instance.effect().params.handle();
    EXPECT_EQ(suite->paramGetHandle(set, "nothing", &p, nullptr), kOfxStatErrUnknown);
    EXPECT_EQ(suite->paramDefine(set, kOfxParamTypeDouble, "late", nullptr), kOfxStatErrUnsupported);
    // The host's own C++ calls report the same kinds of refusal by throwing, where the suite
    // returns a status.
    EXPECT_THROW(fx.instance.setValue("nothing", {1.0}), HostError);
    EXPECT_THROW(fx.instance.setKey("mode", 1.0, {1.0}), HostError);
}

TEST_F(Params, PluginEditsAreGroupedAndAnsweredAsPluginEdits) {
    // This key makes gain animated before the press, while count stays without keys. The two
    // writes of the one press therefore take different forms: a key at time 6 for gain, a plain
    // value for count.
    fx.instance.setKey("gain", 0.0, {1.0});
    // Clears what was recorded up to here, so that the count at the end covers the press alone.
    fx.host.clearActions();
    fx.instance.press("apply", 6.0);
    const auto& groups = fx.instance.effect().params.editGroups;
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].label, "Apply test look");
    EXPECT_FALSE(groups[0].open);
    ASSERT_EQ(groups[0].writes.size(), 2u);
    EXPECT_EQ(groups[0].writes[0].param, "gain");
    EXPECT_TRUE(groups[0].writes[0].atTime);  // gain had a key: a key at the press time
    EXPECT_EQ(groups[0].writes[0].time, 6.0);
    EXPECT_FALSE(groups[0].writes[1].atTime);
    EXPECT_EQ(fx.instance.param("gain").keys.size(), 2u);
    EXPECT_EQ(fx.instance.param("count").value[0], 7.0);
    // The press bracket, then one plug-in-edited bracket per parameter written.
    int changes = 0;
    for (const auto& a : fx.host.actions()) changes += a.action == kOfxActionInstanceChanged;
    EXPECT_EQ(changes, 3);
}

}  // namespace
}  // namespace torvane::host
