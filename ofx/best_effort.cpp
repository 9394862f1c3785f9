#include "ofx/best_effort.h"

#include <cstring>

#include "ofx/api/ofx.h"
#include "ofx/status.h"

namespace torvane {

namespace {

// Beside the parameter table: the properties of describe, the parameter
// definitions and the clip preferences that a host may not know.
constexpr const char* optionalProperties[] = {
    // the effect's presentation, and its version
    kOfxPropPluginDescription,
    kOfxImageEffectPluginPropGrouping,
    kOfxPropIcon,
    kOfxPropVersion,
    kOfxPropVersionLabel,
    // parameter presentation and layout
    kOfxParamPropHint,
    kOfxParamPropParent,
    kOfxParamPropPageChild,
    kOfxParamPropGroupOpen,
    kOfxParamPropDisplayMin,
    kOfxParamPropDisplayMax,
    kOfxParamPropIncrement,
    kOfxParamPropDigits,
    // added after OpenFX 1.0: the on-screen handle and normalised defaults
    kOfxParamPropUseHostOverlayHandle,
    kOfxParamPropDefaultCoordinateSystem,
    // values equal to what a host assumes, or preferences it may decide itself;
    // the effect renders any render window on any thread either way
    kOfxImageEffectPropSupportsMultiResolution,
    kOfxImageEffectPluginPropHostFrameThreading,
    kOfxImageEffectFrameVarying,
    kOfxImageClipPropContinuousSamples,
    // colour management (OpenFX 1.5): a host that refuses it converts nothing,
    // and the effect works on what it is given, as with a host that has none
    kOfxImageEffectPropColourManagementStyle,
    kOfxImageEffectPropColourManagementAvailableConfigs,
    kOfxImageClipPropPreferredColourspaces_ kOfxImageEffectSimpleSourceClipName,
};

}  // namespace

std::span<const char* const> bestEffortProperties() { return optionalProperties; }

bool bestEffort(const char* name) {
    for (const char* optional : optionalProperties)
        if (std::strcmp(name, optional) == 0) return true;
    return false;
}

void requireSet(OfxStatus status, const char* name) {
    if (status == kOfxStatOK) return;
    // "bad index": a host that keeps fewer entries (version numbers, icons) than were set
    const bool refused = status == kOfxStatErrUnknown || status == kOfxStatErrValue || status == kOfxStatErrBadIndex;
    if (refused && bestEffort(name)) return;
    throw Status{status};
}

}  // namespace torvane
