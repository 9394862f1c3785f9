// The bundle driven by our host library, as torvane-render drives it.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/host_error.h"
#include "host/instance.h"
#include "host/plugin.h"
#include "tests/ofx/expected_params.h"
#include "tests/ofx/test_host.h"

namespace torvane::test {
namespace {

// The order of the members matters: the bundle is constructed with the host, so the host is
// declared first. Destruction runs in reverse, so the bundle goes while the host still exists.
struct Loaded {
    host::Host host;
    host::Bundle bundle;
    explicit Loaded(host::HostOptions options = {}) : host(options), bundle(host, TORVANE_BUNDLE_DIR) {}
    host::Plugin& plugin() { return bundle.plugin(); }
};

TEST(ThroughHost, LoadsAndDescribesEveryContext) {
    for (bool threads : {true, false}) {
        for (bool temporal : {true, false}) {
            SCOPED_TRACE(::testing::Message() << "threads " << threads << " temporal " << temporal);
            host::HostOptions options;
            options.multiThreadSuite = threads;
            options.temporalClipAccess = temporal;
            // The options are passed on construction, so each of the four combinations loads the
            // bundle afresh.
            Loaded l(options);
            ASSERT_EQ(l.bundle.size(), 1u);
            EXPECT_EQ(l.plugin().identifier(), TORVANE_PLUGIN_IDENTIFIER);
            std::vector<std::string> contexts = l.plugin().contexts();
            // The order in which contexts are announced is left free. Sorting makes the comparison
            // stable, and the expected list must itself stay in sorted order.
            std::sort(contexts.begin(), contexts.end());
            EXPECT_EQ(contexts, (std::vector<std::string>{filter, general, generator}));
            // The descriptor follows the host: temporal access is requested only where the options
            // offer it.
            EXPECT_EQ(l.plugin().descriptor().props.getInt("OfxImageEffectPropTemporalClipAccess"), temporal ? 1 : 0);
        }
    }
}

TEST(ThroughHost, ParameterListMatchesTheTable) {
    for (const char* context : {filter, general, generator}) {
        SCOPED_TRACE(context);
        Loaded l;
        host::Effect* d = l.plugin().contextDescriptor(context);
        ASSERT_NE(d, nullptr);
        for (const ExpectedParam& e : expectedParams) {
            SCOPED_TRACE(e.name);
            // Looked up by name, so this test does not check the order of the parameters.
            host::Param* p = d->params.find(e.name);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->type(), e.type);
            EXPECT_EQ(p->props.getString("OfxPropLabel"), e.label);
            EXPECT_EQ(p->props.getString("OfxParamPropParent"), e.parent);
            EXPECT_EQ(p->props.getString("OfxParamPropHint"), e.hint);
            EXPECT_EQ(p->props.getInt("OfxParamPropAnimates"), e.animates ? 1 : 0);
            if (std::string(e.type) == "OfxParamTypeDouble") {
                EXPECT_EQ(p->props.getDouble("OfxParamPropDefault"), e.defaultValue);
                EXPECT_EQ(p->props.getDouble("OfxParamPropMin"), e.minimum);
                EXPECT_EQ(p->props.getDouble("OfxParamPropMax"), e.maximum);
                EXPECT_EQ(p->props.getDouble("OfxParamPropDisplayMin"), e.displayMinimum);
                EXPECT_EQ(p->props.getDouble("OfxParamPropDisplayMax"), e.displayMaximum);
                EXPECT_EQ(p->props.getDouble("OfxParamPropIncrement"), e.increment);
                EXPECT_EQ(p->props.getInt("OfxParamPropDigits"), e.digits);
            } else {
                // Booleans and choices both keep an integer default, so the table's double is
                // converted, for example 3.0 to 3.
                EXPECT_EQ(p->props.getInt("OfxParamPropDefault"), static_cast<int>(e.defaultValue));
                std::vector<std::string> options(e.options.begin(), e.options.end());
                if (options.empty()) {
                    // Without options the property may be absent or empty. The comparison accepts
                    // zero as well as a negative dimension.
                    EXPECT_LE(p->props.dimension("OfxParamPropChoiceOption"), 0);
                } else {
                    EXPECT_EQ(p->props.getStrings("OfxParamPropChoiceOption"), options);
                }
            }
            const bool trackingOff = std::string(e.name) == "tracking" && std::string(context) == generator;
            // A description is expected to have every control of the table enabled except tracking
            // in a generator. Greying out by mode shows on instances, as the rotation checks in
            // the next test do.
            EXPECT_EQ(p->props.getInt("OfxParamPropEnabled"), trackingOff ? 0 : 1);
        }
    }
}

TEST(ThroughHost, InstancesInEveryContext) {
    Loaded l;
    for (const char* context : {filter, general, generator}) {
        SCOPED_TRACE(context);
        host::Instance instance(l.plugin(), context);
        // The pointer is set by the create action, so a non-null value shows that creation ran to
        // its end.
        EXPECT_NE(instance.effect().props.getPointer("OfxPropInstanceData"), nullptr);
        EXPECT_EQ(instance.effect().findClip("Source") != nullptr, std::string(context) != generator);
        // Defaults through the host: the normalised points arrive canonical.
        EXPECT_EQ(instance.param("center").valueAt(0), (std::vector<double>{960.0, 540.0}));
        // 768 is 0.4 of a width of 1920, and 540 is half of a height of 1080.
        EXPECT_EQ(instance.param("rear").valueAt(0), (std::vector<double>{768.0, 540.0}));
        EXPECT_EQ(instance.param("rotation").props.getInt("OfxParamPropEnabled"), 0);
        // setValue has to reach the plug-in as a change: the controls below switch without any
        // further call. Writing to a parameter's value directly would not do that.
        instance.setValue("projection", {0.0});
        EXPECT_EQ(instance.param("rotation").props.getInt("OfxParamPropEnabled"), 1);
        EXPECT_EQ(instance.param("windZ").props.getInt("OfxParamPropEnabled"), 0);
        // Destroyed by hand, while the effect object still exists, so that the cleared pointer can
        // be seen.
        instance.destroy();
        EXPECT_EQ(instance.effect().props.getPointer("OfxPropInstanceData"), nullptr);
    }
}

TEST(ThroughHost, PresetIsOneUndoStepAndKeepsKeys) {
    Loaded l;
    host::Instance instance(l.plugin(), filter);
    // The keys lie on both sides of time 10, where the button is pressed. Before that, width is
    // blended there to 1.0 + 10/50 = 1.2.
    instance.setKey("width", 0.0, {1.0});
    instance.setKey("width", 50.0, {2.0});
    instance.setValue("lookPreset", {8.0});  // "Suppressed / residual"
    // Written straight into the parameter, past the change action. The value must survive the
    // preset, as the last line checks.
    instance.param("intensity").value = {2.5};
    // Earlier changes may have made groups of their own, so only the increase is judged.
    const std::size_t groupsBefore = instance.effect().params.editGroups.size();
    instance.press("applyLookPreset", 10.0);

    const auto& groups = instance.effect().params.editGroups;
    ASSERT_EQ(groups.size(), groupsBefore + 1);
    EXPECT_EQ(groups.back().label, "Apply Torvane look preset");
    EXPECT_FALSE(groups.back().open);
    // Every write of the preset must fall inside this one group, or undoing it would restore only
    // some of the values. The count changes with the number of parameters a preset sets.
    EXPECT_EQ(groups.back().writes.size(), 51u);
    EXPECT_EQ(instance.param("model").valueAt(10), std::vector<double>{7.0});
    const host::Param& width = instance.param("width");
    // An animated parameter gets its preset value as a new key at the time of the press. The two
    // old keys stay, so 0 and 50 still read 1.0 and 2.0, while 10 now reads 0.8.
    ASSERT_EQ(width.keys.size(), 3u);
    EXPECT_EQ(width.valueAt(0), std::vector<double>{1.0});
    EXPECT_EQ(width.valueAt(10), std::vector<double>{0.8});
    EXPECT_EQ(width.valueAt(50), std::vector<double>{2.0});
    // A parameter without keys gets a plain value and does not become animated.
    EXPECT_TRUE(instance.param("sparkSize").keys.empty());
    EXPECT_EQ(instance.param("sparkSize").valueAt(0), std::vector<double>{0.35});
    EXPECT_EQ(instance.param("intensity").valueAt(0), std::vector<double>{2.5});
}

TEST(ThroughHost, FramesNeededReadSettingsAtTheTime) {
    Loaded l;
    host::Project project;
    project.frames = {0.0, 100.0};
    host::Instance instance(l.plugin(), filter, project);
    instance.setKey("referenceFrame", 0.0, {40.0});
    instance.setKey("referenceFrame", 10.0, {400.0});  // clamped to the clip's last frame
    // The source has to be connected, since a disconnected clip adds no reference frame. The image
    // itself is left unfilled because its pixels do not matter here.
    instance.connect("Source", [](double, OfxPointD) {
        return std::make_shared<host::ImageBuffer>(OfxRectI{0, 0, 1920, 1080}, host::Depth::Float,
                                                   host::Premult::PreMultiplied);
    });
    instance.setValue("tracking", {1.0});
    // The reference rises from 40 by 36 a frame. Time 1 gives 76, time 5 gives 220, which is cut
    // to the clip's last frame, 100. Clamping comes after interpolation: cutting the key at 400
    // first would give 46 at time 1.
    for (const auto& [time, reference] : std::vector<std::pair<double, double>>{{0, 40}, {5, 100}, {1, 76}}) {
        host::PropertySet in, out;
        in.addDouble("OfxPropTime", {time});
        out.addDouble("OfxImageClipPropFrameRange_Source", {time, time}, 0);  // pre-filled, as hosts do
        ASSERT_EQ(l.plugin().call("OfxImageEffectActionGetFramesNeeded", instance.effect().handle(), &in, &out),
                  kOfxStatOK);
        // The values are pairs of first and last frame: the current frame, then the reference. The
        // pre-filled pair is replaced, not added to.
        EXPECT_EQ(out.getDoubles("OfxImageClipPropFrameRange_Source"),
                  (std::vector<double>{time, time, reference, reference}))
            << time;
    }
}

}  // namespace
}  // namespace torvane::test
