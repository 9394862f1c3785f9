/*
 * Loads small OFX test bundles into a host and checks both sides of the exchange: the actions the
 * plug-in is sent, and the properties, suites and errors the host presents. Some tests build Host,
 * Bundle and Instance by hand, in that order, because the bundle is loaded into the host and the
 * instance is made from the bundle's plug-in; the others take a TestEffect, which holds a host and
 * an instance ready to render. Connecting clips, setting values and rendering add actions to the
 * host's log, which the tests read back afterwards.
 */
#include <gtest/gtest.h>

#include "host/host_error.h"
#include "host/suites.h"
#include "tests/host/test_bundles.h"

namespace torvane::host {
namespace {

using testing::bundlePath;
using testing::TestEffect;

// A constructor that returns normally counts as a failure, and an exception other than HostError
// escapes the catch and fails the test too.
TEST(Bundle, BadBundlesFailWithTheirCause) {
    struct Case {
        std::string path;
        std::string message;
    } cases[] = {
        {bundlePath("Missing"), "is not a directory"},
        {bundlePath("Empty"), "has no plug-in binary"},
        {bundlePath("NoEntry"), "does not export OfxGetNumberOfPlugins"},
        {bundlePath("WrongApi"), "has API \"OfxParticleSystemAPI\" version 2"},
    };
    for (const Case& c : cases) {
        Host host;
        try {
            Bundle bundle(host, c.path);
            ADD_FAILURE() << c.path << " loaded";
        } catch (const HostError& e) {
            // A substring match leaves the wording around the cause free to change.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(Bundle, BinaryPathFollowsTheBundleLayout) {
    EXPECT_EQ(Bundle::binaryPath("/x/Torvane.ofx.bundle").string(),
              "/x/Torvane.ofx.bundle/Contents/Linux-x86-64/Torvane.ofx");
}

TEST(Bundle, ActionsComeInTheOrderOfACompositingHost) {
    std::vector<std::string> seen;
    {
        // The host sits outside the inner block so that its log outlives the bundle and the
        // instance. Their destructors run at the inner brace, instance first, and add the last two
        // expected actions before the log is read.
        Host host;
        {
            Bundle bundle(host, bundlePath("TestEffect"));
            EXPECT_EQ(bundle.plugin().identifier(), "org.torvane.test.effect");
            // Three contexts account for the three describe-in-context actions expected below.
            EXPECT_EQ(bundle.plugin().contexts().size(), 3u);
            Instance instance(bundle.plugin(), kOfxImageEffectContextFilter, TestEffect::smallProject());
            instance.connect("Source", [](double, OfxPointD) {
                return std::make_shared<ImageBuffer>(OfxRectI{0, 0, 16, 8}, Depth::Float, Premult::PreMultiplied);
            });
            instance.setValue("gain", {0.5});
            EXPECT_EQ(instance.render(2.0).status, kOfxStatOK);
        }
        for (const auto& a : host.actions()) seen.push_back(a.action);
    }
    // The whole sequence is compared, so an extra, missing or swapped action fails. The single
    // render accounts for the run from clip preferences to the end of the sequence.
    const std::vector<std::string> expected = {
        kOfxActionLoad, kOfxActionDescribe, kOfxImageEffectActionDescribeInContext,
        kOfxImageEffectActionDescribeInContext, kOfxImageEffectActionDescribeInContext, kOfxActionCreateInstance,
        // the source clip connected, then the user's edit
        kOfxActionBeginInstanceChanged, kOfxActionInstanceChanged, kOfxActionEndInstanceChanged,
        kOfxActionBeginInstanceChanged, kOfxActionInstanceChanged, kOfxActionEndInstanceChanged,
        kOfxImageEffectActionGetClipPreferences, kOfxImageEffectActionGetRegionOfDefinition,
        kOfxImageEffectActionGetRegionsOfInterest, kOfxImageEffectActionGetFramesNeeded,
        kOfxImageEffectActionBeginSequenceRender, kOfxImageEffectActionRender, kOfxImageEffectActionEndSequenceRender,
        kOfxActionDestroyInstance, kOfxActionUnload};
    EXPECT_EQ(seen, expected);
}

TEST(Bundle, InstancePropertiesDescribeTheProject) {
    Project p = TestEffect::smallProject();
    p.pixelAspect = 2.0;
    p.fps = 25.0;
    TestEffect fx({}, kOfxImageEffectContextGenerator, p);
    const PropertySet& props = fx.instance.effect().props;
    // The extent counts pixel aspect: 16 pixels across at aspect 2.0 make 32, while the 8 rows
    // stay 8.
    EXPECT_EQ(props.getDoubles(kOfxImageEffectPropProjectExtent), (std::vector<double>{32.0, 8.0}));
    EXPECT_EQ(props.getDoubles(kOfxImageEffectPropProjectOffset), (std::vector<double>{0.0, 0.0}));
    EXPECT_EQ(props.getDouble(kOfxImageEffectPropProjectPixelAspectRatio), 2.0);
    EXPECT_EQ(props.getDouble(kOfxImageEffectPropFrameRate), 25.0);
    EXPECT_EQ(props.getString(kOfxImageEffectPropContext), kOfxImageEffectContextGenerator);
    // A generator has no source clip here, so the lookup gives null.
    EXPECT_EQ(fx.instance.effect().findClip("Source"), nullptr);
}

TEST(Bundle, HostReportsTheProjectVersion) {
    Host host;
    EXPECT_EQ(host.props().getString(kOfxPropVersionLabel), TORVANE_PROJECT_VERSION);
    const std::vector<int> numbers = host.props().getInts(kOfxPropVersion);
    // Stops the test here on a wrong count, since the next check indexes three elements.
    ASSERT_EQ(numbers.size(), 3u);
    EXPECT_EQ(std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." + std::to_string(numbers[2]),
              TORVANE_PROJECT_VERSION);
}

TEST(Bundle, AHostThatKeepsNoLogStillGivesEachRenderItsActions) {
    HostOptions quiet;
    quiet.keepLog = false;
    TestEffect fx(quiet);
    const RenderResult r = fx.instance.render(1.0);
    EXPECT_EQ(r.status, kOfxStatOK);
    // The result carries its own action list, filled even though the host's log stays empty.
    EXPECT_FALSE(r.actions.empty());
    EXPECT_TRUE(fx.host.actions().empty());
    EXPECT_TRUE(fx.host.messages().empty());
}

TEST(Bundle, ARenderCutIntoStripsSaysTheRowsOfEachAsItIsDone) {
    TestEffect fx;
    RenderOptions options;
    options.tiles = 3;
    std::vector<int> rows;
    options.rowsRendered = [&](int n) { rows.push_back(n); };
    const RenderResult r = fx.instance.render(1.0, options);
    ASSERT_EQ(r.status, kOfxStatOK);
    // The callback gets the rows of the strip just done, not a running total, which would read 2,
    // 5, 8.
    EXPECT_EQ(rows, (std::vector<int>{2, 3, 3})) << "8 rows in three strips";
    int calls = 0;
    for (const ActionRecord& a : r.actions) calls += a.action == kOfxImageEffectActionRender;
    EXPECT_EQ(calls, 3);
}

TEST(Bundle, ALimitedHostLeavesOutSuitesAndProperties) {
    HostOptions limited;
    limited.multiThreadSuite = false;
    limited.temporalClipAccess = false;
    limited.omittedProperties = {kOfxImageEffectPropProjectExtent};
    TestEffect fx(limited);
    EXPECT_EQ(fx.host.fetchSuite(kOfxMultiThreadSuite, 1), nullptr);
    EXPECT_NE(fx.host.fetchSuite(kOfxPropertySuite, 1), nullptr);
    // Suites are looked up by name and version, so version 2 is refused although version 1 is
    // offered.
    EXPECT_EQ(fx.host.fetchSuite(kOfxPropertySuite, 2), nullptr);
    EXPECT_EQ(fx.host.props().getInt(kOfxImageEffectPropTemporalClipAccess), 0);
    double extent = 0;
    // Asked through the C suite, as a plug-in would: an omitted property is unknown, not present
    // with a zero value.
    EXPECT_EQ(propertySuite()->propGetDouble(fx.instance.effect().props.handle(), kOfxImageEffectPropProjectExtent, 0,
                                             &extent),
              kOfxStatErrUnknown);
    // Drops the actions logged during set-up, so the loop below looks at this render alone.
    fx.host.clearActions();
    EXPECT_EQ(fx.instance.render(1.0).status, kOfxStatOK);
    for (const auto& a : fx.host.actions()) EXPECT_NE(a.action, kOfxImageEffectActionGetFramesNeeded);
}

}  // namespace
}  // namespace torvane::host
