/*
 * Answers the host's requests about the plug-in: what it supports, which clips and parameters it
 * has, and which frames and regions it needs. load() fills the shared suite pointers and the
 * temporal flag that the other actions rely on, so it has to succeed first. The describe actions
 * then announce the effect, and createInstance() attaches an Instance to the host's handle, which
 * later actions get back through instance() until destroyInstance() frees it. Host calls that must
 * succeed go through require(), which leaves the action by exception, while optional ones fall
 * back to a default.
 */
#include "ofx/actions.h"

#include <algorithm>
#include <memory>
#include <string>

#include "model/choices.h"
#include "ofx/best_effort.h"
#include "ofx/colour_management.h"
#include "ofx/define_params.h"
#include "ofx/host_calls.h"
#include "ofx/host_suites.h"
#include "ofx/look_preset.h"
#include "ofx/refresh_controls.h"
#include "ofx/settings_reader.h"
#include "torvane/version.h"

namespace torvane {

namespace {

// Also the fallback when a host does not name the context, so such a host is treated as having a
// source clip.
constexpr const char* filterContext = kOfxImageEffectContextFilter;
constexpr const char* generatorContext = kOfxImageEffectContextGenerator;

// A double of the in-arguments that starts at 0 and keeps it when the host has none.
double timeOf(OfxPropertySetHandle inArgs) {
    double time = 0.0;
    if (inArgs) props->propGetDouble(inArgs, kOfxPropTime, 0, &time);
    return time;
}

// The strict counterpart of timeOf(): here a missing time ends the action, since frames or regions
// worked out for frame 0 would be wrong.
double requiredTime(OfxPropertySetHandle inArgs) {
    double time = 0.0;
    require(props->propGetDouble(inArgs, kOfxPropTime, 0, &time));
    return time;
}

// The order x1, y1, x2, y2 is the one the host expects for rectangle properties.
void setRect(OfxPropertySetHandle outArgs, const char* name, const OfxRectD& r) {
    const double values[4] = {r.x1, r.y1, r.x2, r.y2};
    require(props->propSetDoubleN(outArgs, name, 4, values));
}

// The version is shown to users and never needed to run: best effort.
void versionProperties(OfxPropertySetHandle set) {
    const int numbers[] = {version::versionMajor, version::versionMinor, version::versionPatch};
    // The loop index doubles as the property's dimension, so major, minor and patch land in slots
    // 0, 1 and 2.
    for (int i = 0; i < 3; ++i) integer(set, kOfxPropVersion, numbers[i], i);
    str(set, kOfxPropVersionLabel, version::label);
}

// Grows the region to the bounding box of both: {0, 0, 1920, 1080} widened by {-100, 0, 1800,
// 1200} becomes {-100, 0, 1920, 1200}.
void widen(OfxRectD& region, const OfxRectD& other) {
    region.x1 = std::min(region.x1, other.x1);
    region.y1 = std::min(region.y1, other.y1);
    region.x2 = std::max(region.x2, other.x2);
    region.y2 = std::max(region.y2, other.y2);
}

}  // namespace

OfxStatus load() {
    if (!host || !host->fetchSuite) return kOfxStatErrMissingHostFeature;
    props = static_cast<const OfxPropertySuiteV1*>(host->fetchSuite(host->host, kOfxPropertySuite, 1));
    effects = static_cast<const OfxImageEffectSuiteV1*>(host->fetchSuite(host->host, kOfxImageEffectSuite, 1));
    params = static_cast<const OfxParameterSuiteV1*>(host->fetchSuite(host->host, kOfxParameterSuite, 1));
    // Every later action calls through these three without testing them, so loading stops here if
    // one is absent.
    if (!props || !effects || !params) return kOfxStatErrMissingHostFeature;
    // Optional: without it the render workers run on the calling thread.
    threading = static_cast<const OfxMultiThreadSuiteV1*>(host->fetchSuite(host->host, kOfxMultiThreadSuite, 1));
    // Optional: without it a rejected track shows only in the diagnostics.
    messaging = static_cast<const OfxMessageSuiteV2*>(host->fetchSuite(host->host, kOfxMessageSuite, 2));
    // Stays 0 when the host does not know the property, which then counts as no temporal access.
    int value = 0;
    props->propGetInt(host->host, kOfxImageEffectPropTemporalClipAccess, 0, &value);
    temporal = value != 0;
    return kOfxStatOK;
}

OfxStatus describe(OfxImageEffectHandle descriptor) {
    const OfxPropertySetHandle set = properties(descriptor);
    str(set, kOfxPropLabel, "Torvane");
    str(set, kOfxImageEffectPluginPropGrouping, "Torvane");
    str(set, kOfxPropPluginDescription,
        "Torvane: 16 editable look presets, flame ribbons, rolling smoke, XYZ placement and shutter "
        "integration. CPU. Work in linear light.");
    // The last argument is the slot in a multi-valued property; the slots have to run from 0
    // without gaps or repeats.
    str(set, kOfxImageEffectPropSupportedContexts, kOfxImageEffectContextFilter, 0);
    str(set, kOfxImageEffectPropSupportedContexts, kOfxImageEffectContextGeneral, 1);
    str(set, kOfxImageEffectPropSupportedContexts, kOfxImageEffectContextGenerator, 2);
    str(set, kOfxImageEffectPropSupportedPixelDepths, kOfxBitDepthFloat, 0);
    str(set, kOfxImageEffectPropSupportedPixelDepths, kOfxBitDepthShort, 1);
    str(set, kOfxImageEffectPropSupportedPixelDepths, kOfxBitDepthByte, 2);
    // Without tiles the host hands over and asks for whole images rather than parts of them.
    integer(set, kOfxImageEffectPropSupportsTiles, 0);
    integer(set, kOfxImageEffectPropSupportsMultiResolution, 1);
    integer(set, kOfxImageEffectPropTemporalClipAccess, temporal ? 1 : 0);
    integer(set, kOfxImageEffectPluginPropHostFrameThreading, 0);
    // A promise that renders may overlap, even on one instance, so render code must not change
    // shared state without its own locking.
    str(set, kOfxImageEffectPluginRenderThreadSafety, kOfxImageEffectRenderFullySafe);
    versionProperties(set);
    describeColourManagement(set);
    return kOfxStatOK;
}

// Runs once for each context the host wants to use, so the clips and parameters defined here may
// differ between contexts.
OfxStatus describeInContext(OfxImageEffectHandle descriptor, OfxPropertySetHandle inArgs) {
    const std::string context = stringValue(inArgs, kOfxImageEffectPropContext, filterContext);
    // A std::string comparison, so the text is compared and not the pointers. A generator has no
    // input and gets no source clip.
    if (context != generatorContext) {
        OfxPropertySetHandle source = nullptr;
        require(effects->clipDefine(descriptor, kOfxImageEffectSimpleSourceClipName, &source));
        str(source, kOfxImageEffectPropSupportedComponents, kOfxImageComponentRGBA);
        integer(source, kOfxImageEffectPropSupportsTiles, 0);
        // The general context also works with nothing connected; a filter must have its input.
        integer(source, kOfxImageClipPropOptional, context == kOfxImageEffectContextGeneral ? 1 : 0);
        integer(source, kOfxImageEffectPropTemporalClipAccess, temporal ? 1 : 0);
    }
    OfxPropertySetHandle output = nullptr;
    require(effects->clipDefine(descriptor, kOfxImageEffectOutputClipName, &output));
    str(output, kOfxImageEffectPropSupportedComponents, kOfxImageComponentRGBA);
    integer(output, kOfxImageEffectPropSupportsTiles, 0);

    OfxParamSetHandle paramSet = nullptr;
    require(effects->getParamSet(descriptor, &paramSet));
    defineParams(paramSet, context);
    return kOfxStatOK;
}

OfxStatus clipPreferences(OfxImageEffectHandle effect, OfxPropertySetHandle outArgs) {
    str(outArgs, kOfxImageEffectPropPreMultiplication, kOfxImagePreMultiplied);
    // The picture changes with time even when no parameter is animated; without this a host may
    // reuse one frame for the whole range.
    integer(outArgs, kOfxImageEffectFrameVarying, 1);
    // Tells the host that the output can be asked for between whole frames.
    integer(outArgs, kOfxImageClipPropContinuousSamples, 1);
    preferColourspaces(effect, outArgs);
    return kOfxStatOK;
}

OfxStatus createInstance(OfxImageEffectHandle effect) {
    // Held by the smart pointer so that a require() that raises further down frees the half-built
    // record.
    auto owner = std::make_unique<Instance>();
    const OfxPropertySetHandle set = properties(effect);
    // For a generator the source handle is left untouched, and framesNeeded() tests it for null.
    if (stringValue(set, kOfxImageEffectPropContext, filterContext) != generatorContext) {
        require(effects->clipGetHandle(effect, kOfxImageEffectSimpleSourceClipName, &owner->sourceClip, nullptr));
    }
    require(effects->clipGetHandle(effect, kOfxImageEffectOutputClipName, &owner->outputClip, nullptr));
    OfxParamSetHandle paramSet = nullptr;
    require(effects->getParamSet(effect, &paramSet));
    for (std::size_t i = 0; i < paramDefs.size(); ++i) {
        // Slot i of handles belongs to entry i of paramDefs, so a parameter is found by its table
        // index and the two must keep the same order.
        require(params->paramGetHandle(paramSet, paramDefs[i].name, &owner->handles[i], nullptr));
    }
    require(params->paramGetHandle(paramSet, "center", &owner->center, nullptr));
    require(params->paramGetHandle(paramSet, "rear", &owner->rear, nullptr));

    // Attached before refreshControls(), which receives only the effect handle and has no other
    // way to reach this record.
    require(props->propSetPointer(set, kOfxPropInstanceData, 0, owner.get()));
    try {
        refreshControls(effect, 0.0);
    } catch (...) {
        // The unwinding frees the record, so the host must not keep its address. The status is not
        // checked, because raising here would replace the original error.
        props->propSetPointer(set, kOfxPropInstanceData, 0, nullptr);
        throw;
    }
    owner.release();  // now owned by the instance until destroyInstance
    return kOfxStatOK;
}

OfxStatus instanceChanged(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs) {
    const double time = timeOf(inArgs);
    // Only a press by the user applies a preset: the host's own change calls
    // for the values written would otherwise apply it again.
    if (stringValue(inArgs, kOfxPropName, "") == "applyLookPreset" &&
        stringValue(inArgs, kOfxPropChangeReason, "") == kOfxChangeUserEdited) {
        applyLookPreset(effect, time);
    }
    // Comes after the preset so that the controls reflect the values it has just written.
    refreshControls(effect, time);
    return kOfxStatOK;
}

OfxStatus destroyInstance(OfxImageEffectHandle effect) {
    const Instance& inst = instance(effect);
    // Detached before the delete, so the host never holds a dangling address. If this raises, the
    // record is still attached and intact.
    require(props->propSetPointer(properties(effect), kOfxPropInstanceData, 0, nullptr));
    delete &inst;
    return kOfxStatOK;
}

OfxStatus framesNeeded(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs, OfxPropertySetHandle outArgs) {
    const Instance& inst = instance(effect);
    if (!inst.sourceClip) return kOfxStatReplyDefault;
    const double time = requiredTime(inArgs);
    const Settings s = settings(inst, time);
    // Pairs of first and last frame. At time 10 with a reference at frame 1 the host gets {10, 10,
    // 1, 1}; without tracking only the first pair is sent.
    double ranges[4] = {time, time, time, time};
    int count = 2;
    if (trackingOf(s) != TrackingMode::Manual && connected(inst.sourceClip)) {
        ranges[2] = ranges[3] = referenceTime(inst, s.referenceFrame);
        count = 4;
    }
    require(props->propSetDoubleN(outArgs, kOfxImageClipPropFrameRange_ kOfxImageEffectSimpleSourceClipName, count,
                                  ranges));
    return kOfxStatOK;
}

OfxStatus regionOfDefinition(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs, OfxPropertySetHandle outArgs) {
    // The whole project frame, letterbox bars included: the extent is the
    // full frame from the canonical origin, whatever part of it holds the picture.
    double extent[2] = {1920.0, 1080.0};
    props->propGetDoubleN(properties(effect), kOfxImageEffectPropProjectExtent, 2, extent);
    OfxRectD region = {0.0, 0.0, extent[0], extent[1]};

    const Instance& inst = instance(effect);
    if (connected(inst.sourceClip) && effects->clipGetRegionOfDefinition) {
        OfxRectD source = {0.0, 0.0, 0.0, 0.0};
        // The source can only enlarge the region; if its extent cannot be read, the project frame
        // stands alone.
        if (effects->clipGetRegionOfDefinition(inst.sourceClip, timeOf(inArgs), &source) == kOfxStatOK) {
            widen(region, source);
        }
    }
    setRect(outArgs, kOfxImageEffectPropRegionOfDefinition, region);
    return kOfxStatOK;
}

OfxStatus regionsOfInterest(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs, OfxPropertySetHandle outArgs) {
    const Instance& inst = instance(effect);
    if (!connected(inst.sourceClip) || !effects->clipGetRegionOfDefinition) return kOfxStatReplyDefault;
    const double time = requiredTime(inArgs);
    OfxRectD region = {0.0, 0.0, 0.0, 0.0};
    const OfxStatus status = effects->clipGetRegionOfDefinition(inst.sourceClip, time, &region);
    // A host that has the function but cannot answer it keeps its own regions.
    if (unanswered(status)) return kOfxStatReplyDefault;
    require(status);
    const Settings s = settings(inst, time);
    // The property holds one rectangle for every frame fetched, so it must also cover the source
    // at the reference frame, whose extent can differ from the current one.
    if (trackingOf(s) != TrackingMode::Manual) {
        OfxRectD reference = {0.0, 0.0, 0.0, 0.0};
        // A failure here is tolerated, unlike the one above: the region then covers only the
        // current frame's source.
        if (effects->clipGetRegionOfDefinition(inst.sourceClip, referenceTime(inst, s.referenceFrame), &reference) ==
            kOfxStatOK) {
            widen(region, reference);
        }
    }
    setRect(outArgs, kOfxImageClipPropRoI_ kOfxImageEffectSimpleSourceClipName, region);
    return kOfxStatOK;
}

}  // namespace torvane
