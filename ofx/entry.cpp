/*
 * Exposes the plug-in to an OpenFX host and routes the host's actions to their handlers. The host
 * asks for the plug-in record, passes its own record to setHost, then calls entry with an action
 * name, beginning with load. The suite pointers defined here are shared by the rest of the effect.
 * Handlers report failure by throwing, and the guard turns that into a status code.
 */
#include <cstring>
#include <new>

#include "ofx/actions.h"
#include "ofx/colour_management.h"
#include "ofx/host_suites.h"
#include "ofx/render.h"
#include "ofx/status.h"
#include "torvane/version.h"

#ifndef TORVANE_PLUGIN_IDENTIFIER
#error "TORVANE_PLUGIN_IDENTIFIER names the plug-in; the build defines it"
#endif

namespace torvane {

OfxHost* host = nullptr;
const OfxPropertySuiteV1* props = nullptr;
const OfxImageEffectSuiteV1* effects = nullptr;
const OfxParameterSuiteV1* params = nullptr;
// The check in entry does not cover this pointer or messaging, so either may be null while an
// action runs.
const OfxMultiThreadSuiteV1* threading = nullptr;
const OfxMessageSuiteV2* messaging = nullptr;
bool temporal = false;

namespace {

// Only stores the pointer, since this call has no status through which to report a failure.
void setHost(OfxHost* record) { host = record; }

// Every action body runs inside this guard: no exception crosses into the host.
template <class Body>
OfxStatus guarded(Body body) {
    try {
        return body();
    } catch (const Status& status) {
        // A status raised deep in a handler reaches the host with its code unchanged.
        return status.code;
    } catch (const Cancelled&) {
        return kOfxStatOK;  // an aborted render reports success
    } catch (const std::bad_alloc&) {
        return kOfxStatErrMemory;
    } catch (...) {
        return kOfxStatFailed;
    }
}

OfxStatus entry(const char* action, const void* handle, OfxPropertySetHandle inArgs, OfxPropertySetHandle outArgs) {
    if (!action) return kOfxStatErrValue;
    const auto is = [action](const char* name) { return std::strcmp(action, name) == 0; };
    return guarded([&]() -> OfxStatus {
        // Load and unload come before the suite check: load must run while the pointers are still
        // null, and unload must succeed even without them.
        if (is(kOfxActionLoad)) return load();
        if (is(kOfxActionUnload)) return kOfxStatOK;
        if (!effects || !props || !params) return kOfxStatErrMissingHostFeature;
        // The API passes one const pointer for both descriptors and instances; the action decides
        // which it is.
        const auto effect = static_cast<OfxImageEffectHandle>(const_cast<void*>(handle));
        if (is(kOfxActionDescribe)) return describe(effect);
        if (is(kOfxImageEffectActionDescribeInContext)) return describeInContext(effect, inArgs);
        if (is(kOfxImageEffectActionGetClipPreferences)) return clipPreferences(effect, outArgs);
        if (is(kOfxActionCreateInstance)) return createInstance(effect);
        if (is(kOfxActionInstanceChanged)) return instanceChanged(effect, inArgs);
        if (is(kOfxActionDestroyInstance)) return destroyInstance(effect);
        if (is(kOfxImageEffectActionRender)) return render(effect, inArgs);
        if (is(kOfxImageEffectActionGetFramesNeeded)) return framesNeeded(effect, inArgs, outArgs);
        if (is(kOfxImageEffectActionGetRegionOfDefinition)) return regionOfDefinition(effect, inArgs, outArgs);
        if (is(kOfxImageEffectActionGetRegionsOfInterest)) return regionsOfInterest(effect, inArgs, outArgs);
        if (is(kOfxImageEffectActionGetOutputColourspace)) return outputColourspace(effect, outArgs);
        // Tells the host to apply its own default, so actions unknown here do no harm.
        return kOfxStatReplyDefault;
    });
}

// Hosts store the major version with the identifier in saved projects: it
// moves only when an old project could no longer load.
OfxPlugin plugin = {
    kOfxImageEffectPluginApi,
    1,
    TORVANE_PLUGIN_IDENTIFIER,
    version::versionMajor,
    version::versionMinor,
    setHost,
    entry,
};

}  // namespace

}  // namespace torvane

extern "C" {

__attribute__((visibility("default"))) int OfxGetNumberOfPlugins(void) { return 1; }

// The index counts from 0, so any other value gets null. The record has static storage, so the
// pointer stays valid while the library is loaded.
__attribute__((visibility("default"))) OfxPlugin* OfxGetPlugin(int nth) {
    return nth == 0 ? &torvane::plugin : nullptr;
}
}
