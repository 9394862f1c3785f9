#include "ofx/actions.h"

#include <algorithm>
#include <memory>
#include <string>

#include "ofx/define_params.h"
#include "ofx/host_calls.h"
#include "ofx/host_suites.h"
#include "ofx/look_preset.h"
#include "ofx/refresh_controls.h"
#include "ofx/settings_reader.h"
#include "torvane/version.h"

namespace torvane {

namespace {

constexpr const char* filterContext = "OfxImageEffectContextFilter";
constexpr const char* generatorContext = "OfxImageEffectContextGenerator";

// A double of the in-arguments that starts at 0 and keeps it when the host has none.
double timeOf(OfxPropertySetHandle inArgs) {
    double time = 0.0;
    if (inArgs) props->propGetDouble(inArgs, "OfxPropTime", 0, &time);
    return time;
}

double requiredTime(OfxPropertySetHandle inArgs) {
    double time = 0.0;
    require(props->propGetDouble(inArgs, "OfxPropTime", 0, &time));
    return time;
}

void setRect(OfxPropertySetHandle outArgs, const char* name, const OfxRectD& r) {
    const double values[4] = {r.x1, r.y1, r.x2, r.y2};
    require(props->propSetDoubleN(outArgs, name, 4, values));
}

// The version is shown to users and never needed to run: a host that keeps
// none, or fewer than three numbers, answers "unknown", "bad value" or "bad
// index", and the effect is described anyway.
void versionProperties(OfxPropertySetHandle set) {
    const auto shown = [](OfxStatus status) {
        if (status != kOfxStatErrUnknown && status != kOfxStatErrValue && status != kOfxStatErrBadIndex)
            require(status);
    };
    const int numbers[] = {version::versionMajor, version::versionMinor, version::versionPatch};
    for (int i = 0; i < 3; ++i) shown(props->propSetInt(set, "OfxPropVersion", i, numbers[i]));
    shown(props->propSetString(set, "OfxPropVersionLabel", 0, version::label));
}

void widen(OfxRectD& region, const OfxRectD& other) {
    region.x1 = std::min(region.x1, other.x1);
    region.y1 = std::min(region.y1, other.y1);
    region.x2 = std::max(region.x2, other.x2);
    region.y2 = std::max(region.y2, other.y2);
}

}  // namespace

OfxStatus load() {
    if (!host || !host->fetchSuite) return kOfxStatErrMissingHostFeature;
    props = static_cast<const OfxPropertySuiteV1*>(host->fetchSuite(host->host, "OfxPropertySuite", 1));
    effects = static_cast<const OfxImageEffectSuiteV1*>(host->fetchSuite(host->host, "OfxImageEffectSuite", 1));
    params = static_cast<const OfxParameterSuiteV1*>(host->fetchSuite(host->host, "OfxParameterSuite", 1));
    if (!props || !effects || !params) return kOfxStatErrMissingHostFeature;
    // Optional: without it the render workers run on the calling thread.
    threading = static_cast<const OfxMultiThreadSuiteV1*>(host->fetchSuite(host->host, "OfxMultiThreadSuite", 1));
    int value = 0;
    props->propGetInt(host->host, "OfxImageEffectPropTemporalClipAccess", 0, &value);
    temporal = value != 0;
    return kOfxStatOK;
}

OfxStatus describe(OfxImageEffectHandle descriptor) {
    const OfxPropertySetHandle set = properties(descriptor);
    str(set, "OfxPropLabel", "Torvane");
    str(set, "OfxImageEffectPluginPropGrouping", "Torvane");
    str(set, "OfxPropPluginDescription",
        "Torvane: 16 editable look presets, flame ribbons, rolling smoke, XYZ placement and shutter "
        "integration. CPU. Work in linear light.");
    str(set, "OfxImageEffectPropSupportedContexts", "OfxImageEffectContextFilter", 0);
    str(set, "OfxImageEffectPropSupportedContexts", "OfxImageEffectContextGeneral", 1);
    str(set, "OfxImageEffectPropSupportedContexts", "OfxImageEffectContextGenerator", 2);
    str(set, "OfxImageEffectPropSupportedPixelDepths", "OfxBitDepthFloat", 0);
    str(set, "OfxImageEffectPropSupportedPixelDepths", "OfxBitDepthShort", 1);
    str(set, "OfxImageEffectPropSupportedPixelDepths", "OfxBitDepthByte", 2);
    integer(set, "OfxImageEffectPropSupportsTiles", 0);
    integer(set, "OfxImageEffectPropSupportsMultiResolution", 1);
    integer(set, "OfxImageEffectPropTemporalClipAccess", temporal ? 1 : 0);
    integer(set, "OfxImageEffectPluginPropHostFrameThreading", 0);
    str(set, "OfxImageEffectPluginRenderThreadSafety", "OfxImageEffectRenderFullySafe");
    versionProperties(set);
    return kOfxStatOK;
}

OfxStatus describeInContext(OfxImageEffectHandle descriptor, OfxPropertySetHandle inArgs) {
    const std::string context = stringValue(inArgs, "OfxImageEffectPropContext", filterContext);
    if (context != generatorContext) {
        OfxPropertySetHandle source = nullptr;
        require(effects->clipDefine(descriptor, "Source", &source));
        str(source, "OfxImageEffectPropSupportedComponents", "OfxImageComponentRGBA");
        integer(source, "OfxImageEffectPropSupportsTiles", 0);
        integer(source, "OfxImageClipPropOptional", context == "OfxImageEffectContextGeneral" ? 1 : 0);
        integer(source, "OfxImageEffectPropTemporalClipAccess", temporal ? 1 : 0);
    }
    OfxPropertySetHandle output = nullptr;
    require(effects->clipDefine(descriptor, "Output", &output));
    str(output, "OfxImageEffectPropSupportedComponents", "OfxImageComponentRGBA");
    integer(output, "OfxImageEffectPropSupportsTiles", 0);

    OfxParamSetHandle paramSet = nullptr;
    require(effects->getParamSet(descriptor, &paramSet));
    defineParams(paramSet, context);
    return kOfxStatOK;
}

OfxStatus clipPreferences(OfxPropertySetHandle outArgs) {
    str(outArgs, "OfxImageEffectPropPreMultiplication", "OfxImageAlphaPremultiplied");
    integer(outArgs, "OfxImageEffectFrameVarying", 1);
    integer(outArgs, "OfxImageClipPropContinuousSamples", 1);
    return kOfxStatOK;
}

OfxStatus createInstance(OfxImageEffectHandle effect) {
    auto owner = std::make_unique<Instance>();
    const OfxPropertySetHandle set = properties(effect);
    if (stringValue(set, "OfxImageEffectPropContext", filterContext) != generatorContext) {
        require(effects->clipGetHandle(effect, "Source", &owner->sourceClip, nullptr));
    }
    require(effects->clipGetHandle(effect, "Output", &owner->outputClip, nullptr));
    OfxParamSetHandle paramSet = nullptr;
    require(effects->getParamSet(effect, &paramSet));
    for (std::size_t i = 0; i < specs.size(); ++i) {
        require(params->paramGetHandle(paramSet, specs[i].name, &owner->handles[i], nullptr));
    }
    require(params->paramGetHandle(paramSet, "center", &owner->center, nullptr));
    require(params->paramGetHandle(paramSet, "rear", &owner->rear, nullptr));

    require(props->propSetPointer(set, "OfxPropInstanceData", 0, owner.get()));
    try {
        refreshControls(effect, 0.0);
    } catch (...) {
        props->propSetPointer(set, "OfxPropInstanceData", 0, nullptr);
        throw;
    }
    owner.release();  // now owned by the instance until destroyInstance
    return kOfxStatOK;
}

OfxStatus instanceChanged(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs) {
    const double time = timeOf(inArgs);
    // Only a press by the user applies a preset: the host's own change calls
    // for the values written would otherwise apply it again.
    if (stringValue(inArgs, "OfxPropName", "") == "applyLookPreset" &&
        stringValue(inArgs, "OfxPropChangeReason", "") == "OfxChangeUserEdited") {
        applyLookPreset(effect, time);
    }
    refreshControls(effect, time);
    return kOfxStatOK;
}

OfxStatus destroyInstance(OfxImageEffectHandle effect) {
    const Instance& inst = instance(effect);
    require(props->propSetPointer(properties(effect), "OfxPropInstanceData", 0, nullptr));
    delete &inst;
    return kOfxStatOK;
}

OfxStatus framesNeeded(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs, OfxPropertySetHandle outArgs) {
    const Instance& inst = instance(effect);
    if (!inst.sourceClip) return kOfxStatReplyDefault;
    const double time = requiredTime(inArgs);
    const Settings s = settings(inst, time);
    double ranges[4] = {time, time, time, time};
    int count = 2;
    if (s.tracking != 0 && connected(inst.sourceClip)) {
        ranges[2] = ranges[3] = referenceTime(inst, s.referenceFrame);
        count = 4;
    }
    require(props->propSetDoubleN(outArgs, "OfxImageClipPropFrameRange_Source", count, ranges));
    return kOfxStatOK;
}

OfxStatus regionOfDefinition(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs,
                             OfxPropertySetHandle outArgs) {
    double extent[2] = {1920.0, 1080.0};
    double offset[2] = {0.0, 0.0};
    const OfxPropertySetHandle set = properties(effect);
    props->propGetDoubleN(set, "OfxImageEffectPropProjectExtent", 2, extent);
    props->propGetDoubleN(set, "OfxImageEffectPropProjectOffset", 2, offset);
    OfxRectD region = {offset[0], offset[1], offset[0] + extent[0], offset[1] + extent[1]};

    const Instance& inst = instance(effect);
    if (connected(inst.sourceClip) && effects->clipGetRegionOfDefinition) {
        OfxRectD source = {0.0, 0.0, 0.0, 0.0};
        if (effects->clipGetRegionOfDefinition(inst.sourceClip, timeOf(inArgs), &source) == kOfxStatOK) {
            widen(region, source);
        }
    }
    setRect(outArgs, "OfxImageEffectPropRegionOfDefinition", region);
    return kOfxStatOK;
}

OfxStatus regionsOfInterest(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs,
                            OfxPropertySetHandle outArgs) {
    const Instance& inst = instance(effect);
    if (!connected(inst.sourceClip) || !effects->clipGetRegionOfDefinition) return kOfxStatReplyDefault;
    const double time = requiredTime(inArgs);
    OfxRectD region = {0.0, 0.0, 0.0, 0.0};
    require(effects->clipGetRegionOfDefinition(inst.sourceClip, time, &region));
    const Settings s = settings(inst, time);
    if (s.tracking != 0) {
        OfxRectD reference = {0.0, 0.0, 0.0, 0.0};
        if (effects->clipGetRegionOfDefinition(inst.sourceClip, referenceTime(inst, s.referenceFrame),
                                               &reference) == kOfxStatOK) {
            widen(region, reference);
        }
    }
    setRect(outArgs, "OfxImageClipPropRoI_Source", region);
    return kOfxStatOK;
}

}  // namespace torvane
