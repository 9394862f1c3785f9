#include "ofx/colour_management.h"

#include <string>

#include "ofx/host_calls.h"
#include "ofx/host_suites.h"

namespace torvane {

namespace {

constexpr const char* sourcePreferences = kOfxImageClipPropPreferredColourspaces_ kOfxImageEffectSimpleSourceClipName;

ColourStyle instanceStyle(OfxImageEffectHandle effect) { return colourStyle(properties(effect)); }

}  // namespace

ColourStyle colourStyle(OfxPropertySetHandle set) {
    const std::string style =
        stringValue(set, kOfxImageEffectPropColourManagementStyle, kOfxImageEffectColourManagementNone);
    if (style == kOfxImageEffectColourManagementBasic) return ColourStyle::Basic;
    // Full and OCIO hosts know every core name too.
    if (style == kOfxImageEffectColourManagementCore || style == kOfxImageEffectColourManagementFull ||
        style == kOfxImageEffectColourManagementOCIO)
        return ColourStyle::Core;
    return ColourStyle::None;
}

const char* workingColourspace(ColourStyle style) {
    switch (style) {
        case ColourStyle::Core: return kOfxColourspaceLinRec709Srgb;
        case ColourStyle::Basic: return kOfxColourspaceBasicSceneLinear;
        case ColourStyle::None: break;
    }
    return nullptr;
}

void describeColourManagement(OfxPropertySetHandle descriptor) {
    // A host without colour management is told nothing, so it sees the
    // same describe as before there was any.
    if (!host || colourStyle(host->host) == ColourStyle::None) return;
    str(descriptor, kOfxImageEffectPropColourManagementStyle, kOfxImageEffectColourManagementCore);
    str(descriptor, kOfxImageEffectPropColourManagementAvailableConfigs, kOfxConfigIdentifier);
}

void preferColourspaces(OfxImageEffectHandle effect, OfxPropertySetHandle outArgs) {
    const ColourStyle style = instanceStyle(effect);
    if (style == ColourStyle::None || !instance(effect).sourceClip) return;
    int index = 0;
    if (style == ColourStyle::Core) str(outArgs, sourcePreferences, kOfxColourspaceLinRec709Srgb, index++);
    // Any scene-linear space beats a display or log one the host might pick.
    str(outArgs, sourcePreferences, kOfxColourspaceBasicSceneLinear, index);
}

OfxStatus outputColourspace(OfxImageEffectHandle effect, OfxPropertySetHandle outArgs) {
    const char* working = workingColourspace(instanceStyle(effect));
    if (!working) return kOfxStatReplyDefault;
    std::string space = working;
    const Instance& inst = instance(effect);
    if (connected(inst.sourceClip)) {
        OfxPropertySetHandle clip = nullptr;
        require(effects->clipGetPropertySet(inst.sourceClip, &clip));
        // A source the host could not convert keeps its own space through the
        // effect: the plate of a composite then comes back as it went in.
        const std::string delivered = stringValue(clip, kOfxImageClipPropColourspace, "");
        if (!delivered.empty()) space = delivered;
    }
    if (props->propSetString(outArgs, kOfxImageClipPropColourspace, 0, space.c_str()) != kOfxStatOK)
        return kOfxStatReplyDefault;
    return kOfxStatOK;
}

std::string deliveredColourspace(OfxImageEffectHandle effect) {
    if (instanceStyle(effect) == ColourStyle::None) return "";
    const Instance& inst = instance(effect);
    // The output is named after the source whenever the host could not meet
    // the wish, so either clip tells; the output clip says what is written.
    for (OfxImageClipHandle clip : {inst.outputClip, inst.sourceClip}) {
        if (!clip || (clip != inst.outputClip && !connected(clip))) continue;
        OfxPropertySetHandle set = nullptr;
        if (effects->clipGetPropertySet(clip, &set) != kOfxStatOK) continue;
        const std::string space = stringValue(set, kOfxImageClipPropColourspace, "");
        if (!space.empty()) return space;
    }
    return "";
}

}  // namespace torvane
