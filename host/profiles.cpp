// Named host profiles: our host acting as the more limited hosts a plug-in
// meets in production. host/README.md lists what each leaves out.

#include <functional>
#include <utility>

#include "host/host_error.h"
#include "host/host_options.h"
#include "ofx/api/ofx.h"

namespace torvane::host {

const std::set<std::string>& newerProperties() {
    static const std::set<std::string> names{
        // parameters: on-screen handles, normalised defaults, choice order and string choices
        kOfxParamPropUseHostOverlayHandle,
        kOfxParamPropHasHostOverlayHandle,
        kOfxParamPropDefaultCoordinateSystem,
        kOfxParamPropChoiceOrder,
        kOfxParamPropChoiceEnum,
        kOfxParamHostPropSupportsStrChoice,
        kOfxParamHostPropSupportsStrChoiceAnimation,
        // the effect's description text
        kOfxPropPluginDescription,
        // host and render arguments
        kOfxImageEffectHostPropNativeOrigin,
        kOfxImageEffectPropRenderQualityDraft,
        kOfxImageEffectPropNoSpatialAwareness,
        kOfxImageEffectPropThumbnailRender,
        // colour management (OpenFX 1.5)
        kOfxImageEffectPropColourManagementStyle,
        kOfxImageEffectPropColourManagementAvailableConfigs,
        kOfxImageEffectPropColourManagementConfig,
        kOfxImageClipPropColourspace,
        kOfxImageClipPropPreferredColourspaces,
    };
    return names;
}

namespace {

HostOptions minimal() {
    HostOptions o;
    o.omittedProperties = newerProperties();
    o.keyFunctions = Offered::Null;
    o.editGroups = Offered::Null;
    o.multiThreadSuite = false;
    o.messageSuite = false;
    o.clipFrameRate = false;
    o.contexts = {kOfxImageEffectContextFilter};
    return o;
}

HostOptions stubbed() {
    HostOptions o = minimal();
    o.keyFunctions = Offered::MissingFeature;
    o.editGroups = Offered::MissingFeature;
    // The multithread suite is there, but cannot start threads.
    o.multiThreadSuite = true;
    o.threadLaunch = Offered::MissingFeature;
    o.contexts = HostOptions::allContexts();
    o.tiles = 3;
    return o;
}

const std::pair<const char*, std::function<HostOptions()>> profiles[] = {
    {"full", [] { return HostOptions{}; }},
    {"minimal", minimal},
    {"stubbed", stubbed},
};

}  // namespace

std::vector<std::string> HostOptions::allContexts() {
    return {kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral, kOfxImageEffectContextGenerator};
}

HostOptions HostOptions::profile(const std::string& name) {
    for (const auto& [n, make] : profiles)
        if (name == n) return make();
    std::string known;
    for (const auto& p : profiles) known += (known.empty() ? "" : ", ") + std::string(p.first);
    throw HostError("unknown host profile \"" + name + "\" (known: " + known + ")", kOfxStatErrValue);
}

std::vector<std::string> HostOptions::profileNames() {
    std::vector<std::string> names;
    for (const auto& p : profiles) names.emplace_back(p.first);
    return names;
}

}  // namespace torvane::host
