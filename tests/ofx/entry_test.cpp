/*
 * Acts as a host towards the plug-in and checks the status that each call answers. The first test
 * opens the built binary with dlopen and reads its record; the others go through a TestHost, which
 * loads the module first and then describes, creates and destroys effects. A host that lacks a
 * needed suite is refused at load and at the actions after it, while a host that lacks an optional
 * feature can go on. Exceptions are provoked from a hook that runs when a parameter is read, so
 * they start inside a real action.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>

#include "base/cancelled.h"
#include "ofx/status.h"
#include "tests/ofx/test_host.h"

namespace torvane::test {
namespace {

TEST(Entry, ExportsOnePluginRecord) {
    TestHost host;
    // RTLD_NOW resolves undefined functions here, so a missing one fails the open and not some
    // later call. RTLD_LOCAL keeps the bundle's symbols out of the global scope; they are reached
    // through this handle.
    void* library = dlopen(bundleBinary().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr);
    auto count = reinterpret_cast<OfxGetNumberOfPluginsFunc>(dlsym(library, "OfxGetNumberOfPlugins"));
    auto get = reinterpret_cast<OfxGetPluginFunc>(dlsym(library, "OfxGetPlugin"));
    ASSERT_TRUE(count && get);
    EXPECT_EQ(count(), 1);
    // With one record, index 0 is the whole valid range. The index is signed, so both sides are
    // tried: 1 is the first past the end, -1 the first below.
    EXPECT_EQ(get(1), nullptr);
    EXPECT_EQ(get(-1), nullptr);
    const OfxPlugin* plugin = get(0);
    ASSERT_NE(plugin, nullptr);
    EXPECT_STREQ(plugin->pluginApi, "OfxImageEffectPluginAPI");
    EXPECT_EQ(plugin->apiVersion, 1);
    EXPECT_STREQ(plugin->pluginIdentifier, TORVANE_PLUGIN_IDENTIFIER);
    // Hosts store the identifier in every saved project: it never changes.
    EXPECT_STREQ(plugin->pluginIdentifier, "com.torvane.MuzzleFlash");
    EXPECT_EQ(plugin->pluginVersionMajor, 1u);
    EXPECT_EQ(plugin->pluginVersionMinor, 0u);
    // The record carries the project's version, as describe and the packages do.
    EXPECT_EQ(plugin->pluginVersionMajor, static_cast<unsigned>(TORVANE_PROJECT_VERSION_MAJOR));
    EXPECT_EQ(plugin->pluginVersionMinor, static_cast<unsigned>(TORVANE_PROJECT_VERSION_MINOR));
    EXPECT_TRUE(plugin->setHost && plugin->mainEntry);
    // The record was obtained from the library, so closing comes after the last read through the
    // pointer.
    dlclose(library);
}

TEST(Entry, NullActionIsAnInvalidValue) {
    TestHost host;
    // Asked before and after loading, because the answer must not depend on whether a load took
    // place.
    EXPECT_EQ(host.action(nullptr), kOfxStatErrValue);
    ASSERT_EQ(host.load(), kOfxStatOK);
    EXPECT_EQ(host.action(nullptr), kOfxStatErrValue);
}

TEST(Entry, UnknownActionsAfterLoadAnswerDefault) {
    TestHost host;
    ASSERT_EQ(host.load(), kOfxStatOK);
    // This effect has no instance data. A default reply therefore also shows that no instance is
    // looked up: GetFramesNeeded on such an effect gives the host's lookup error instead.
    Effect effect;
    for (const char* action : {"OfxActionPurgeCaches", "OfxImageEffectActionIsIdentity",
                               "OfxActionBeginInstanceChanged", "NoSuchAction", ""}) {
        EXPECT_EQ(host.action(action, &effect), kOfxStatReplyDefault) << action;
    }
}

// A failed load leaves the module unusable: every later action but load and
// unload reports the missing feature, unknown ones included.
TEST(Entry, HostWithoutSuitesFailsToLoad) {
    struct Case {
        const char* what;
        Features features;
    };
    Features none;
    none.propertySuite = none.effectSuite = none.paramSuite = false;
    Features noParams;
    noParams.paramSuite = false;
    Features noEffects;
    noEffects.effectSuite = false;
    Features noProps;
    noProps.propertySuite = false;
    for (const Case& c : {Case{"none", none}, Case{"no parameter suite", noParams},
                          Case{"no image-effect suite", noEffects}, Case{"no property suite", noProps}}) {
        SCOPED_TRACE(c.what);
        // Each case gets its own host, so a failed load is not carried into the next case.
        TestHost host(c.features);
        EXPECT_EQ(host.load(), kOfxStatErrMissingHostFeature);
        Effect effect;
        EXPECT_EQ(host.action("OfxActionDescribe", &effect), kOfxStatErrMissingHostFeature);
        EXPECT_EQ(host.action("OfxActionCreateInstance", &effect), kOfxStatErrMissingHostFeature);
        EXPECT_EQ(host.action("NoSuchAction", &effect), kOfxStatErrMissingHostFeature);
        EXPECT_EQ(host.action("OfxActionUnload"), kOfxStatOK);
    }
}

TEST(Entry, LoadWithoutHostRecordOrFetchFunction) {
    TestHost host;
    host.plugin()->setHost(nullptr);
    EXPECT_EQ(host.load(), kOfxStatErrMissingHostFeature);
    // Both members are null, the property set and the suite fetch function. The record is a local
    // that outlives the load and the unload below, which run while it is still set.
    OfxHost noFetch = {nullptr, nullptr};
    host.plugin()->setHost(&noFetch);
    EXPECT_EQ(host.load(), kOfxStatErrMissingHostFeature);
    EXPECT_EQ(host.action("OfxActionUnload"), kOfxStatOK);
}

TEST(Entry, UnloadBeforeAnyLoadSucceeds) {
    TestHost host;
    EXPECT_EQ(host.action("OfxActionUnload"), kOfxStatOK);
}

// Optional host features: without them the effect still loads, describes and
// creates instances.
TEST(Entry, HostsWithoutOptionalFeaturesLoad) {
    Features noThreads;
    noThreads.multiThread = false;
    Features noTemporal;
    noTemporal.temporal = false;
    for (const Features& f : {noThreads, noTemporal}) {
        TestHost host(f);
        ASSERT_EQ(host.load(), kOfxStatOK);
        // Starts as a failure, so a describe that never writes the status cannot pass. The
        // descriptor is dereferenced only after the assertion.
        OfxStatus status = kOfxStatFailed;
        auto descriptor = host.describe(filter, &status);
        ASSERT_EQ(status, kOfxStatOK);
        auto instance = host.instantiate(*descriptor, filter, &status);
        EXPECT_EQ(status, kOfxStatOK);
        EXPECT_EQ(host.destroy(*instance), kOfxStatOK);
    }
}

// Whatever an action body raises, the entry answers one status: a Status its
// code, an abort success, exhausted memory kOfxStatErrMemory, anything else a
// plain failure.
TEST(Entry, EveryExceptionBecomesAStatus) {
    struct Case {
        const char* what;
        std::function<void()> raise;
        OfxStatus expected;
    };
    const Case cases[] = {
        {"status", [] { throw Status{kOfxStatErrFormat}; }, kOfxStatErrFormat},
        {"abort", [] { throw Cancelled{}; }, kOfxStatOK},
        {"out of memory", [] { throw std::bad_alloc{}; }, kOfxStatErrMemory},
        {"anything else", [] { throw std::runtime_error("unexpected"); }, kOfxStatFailed},
        {"not even an exception class", [] { throw 42; }, kOfxStatFailed},
    };
    // The linked copy shares the exception types with the test.
    TestHost host({}, Load::linked);
    ASSERT_EQ(host.load(), kOfxStatOK);
    auto descriptor = host.describe(filter);
    auto instance = host.instantiate(*descriptor, filter);
    // The hook goes in after creation, since creating an instance reads this parameter too and
    // would already fail.
    Param& intensity = *instance->params.find("intensity");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        intensity.onRead = c.raise;
        PropertySet in, out;
        in.set("OfxPropTime", {0.0});
        EXPECT_EQ(host.action("OfxImageEffectActionGetFramesNeeded", instance.get(), &in, &out), c.expected);
        // The change action reads the parameter as well, so one hook tests the translation on two
        // paths.
        EXPECT_EQ(host.changed(*instance, "intensity", "OfxChangeUserEdited", 0), c.expected);
    }
    // Removed first, so that destroying the instance is judged without a throwing read.
    intensity.onRead = nullptr;
    EXPECT_EQ(host.destroy(*instance), kOfxStatOK);
}

TEST(Entry, RenderWithoutARenderScaleFails) {
    TestHost host;
    ASSERT_EQ(host.load(), kOfxStatOK);
    auto descriptor = host.describe(filter);
    auto instance = host.instantiate(*descriptor, filter);
    PropertySet in;
    in.set("OfxPropTime", {0.0});
    // The in-set holds a time and nothing else. The test asks for a failure but leaves the exact
    // code open.
    EXPECT_NE(host.action("OfxImageEffectActionRender", instance.get(), &in), kOfxStatOK);
    EXPECT_EQ(host.destroy(*instance), kOfxStatOK);
}

}  // namespace
}  // namespace torvane::test
