#include "ofx/render.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>

#include "compositor/renderer.h"
#include "model/choices.h"
#include "model/placement.h"
#include "ofx/colour_management.h"
#include "ofx/delivered_colour.h"
#include "ofx/guides.h"
#include "ofx/host_calls.h"
#include "ofx/host_suites.h"
#include "ofx/image.h"
#include "ofx/pass_images.h"
#include "ofx/render_workers.h"
#include "ofx/settings_reader.h"
#include "ofx/status.h"
#include "ofx/tracking_report.h"
#include "ofx/tracking_step.h"

namespace torvane {

namespace {

bool usableRate(double rate) { return std::isfinite(rate) && rate >= 1.0; }

// The host's frame rate: the output clip's, else the effect's, else the
// user's fallback rate.
double hostFrameRate(OfxImageEffectHandle effect, const Instance& instance, double fallback) {
    OfxPropertySetHandle clip = nullptr;
    require(effects->clipGetPropertySet(instance.outputClip, &clip));
    double rate = 0.0;
    if (props->propGetDouble(clip, kOfxImageEffectPropFrameRate, 0, &rate) != kOfxStatOK || !usableRate(rate)) {
        rate = 0.0;
        if (props->propGetDouble(properties(effect), kOfxImageEffectPropFrameRate, 0, &rate) != kOfxStatOK) rate = 0.0;
    }
    return usableRate(rate) ? rate : fallback;
}

// The full project frame in canonical units, which the 3D camera centres on.
// The host's extent is the whole frame from the canonical origin; in a
// letterboxed project the picture area (project size and offset) lies inside
// it and does not move the camera. Without a usable extent the output image's
// own bounds frame the picture.
void projectFrame(OfxImageEffectHandle effect, const Image& output, double pixelAspect, double renderScaleX,
                  double renderScaleY, Settings& frame) {
    const OfxRectI& b = output.bounds;
    frame.projectExtent = {(static_cast<double>(b.x2) - b.x1) * pixelAspect / renderScaleX,
                           (static_cast<double>(b.y2) - b.y1) / renderScaleY};
    frame.projectOffset = {b.x1 * pixelAspect / renderScaleX, b.y1 / renderScaleY};
    double extent[2] = {0.0, 0.0};
    if (props->propGetDoubleN(properties(effect), kOfxImageEffectPropProjectExtent, 2, extent) == kOfxStatOK &&
        std::isfinite(extent[0]) && std::isfinite(extent[1]) && extent[0] > 0.0 && extent[1] > 0.0) {
        frame.projectExtent = {extent[0], extent[1]};
        frame.projectOffset = {0.0, 0.0};
    }
}

// A host asks for a draft while the artist scrubs or drags. Read leniently:
// an older host has no such argument, and anything but 1 is a final render.
bool draftRequested(OfxPropertySetHandle inArgs) {
    int draft = 0;
    return props->propGetInt(inArgs, kOfxImageEffectPropRenderQualityDraft, 0, &draft) == kOfxStatOK && draft == 1;
}

// A draft renders as the "Draft" render and shutter qualities would, at
// every time the frame evaluates, so it is the same picture as those controls give.
Settings settingsFor(const Instance& inst, double time, bool draft) {
    Settings s = settings(inst, time);
    if (draft) {
        s.quality = static_cast<std::int32_t>(Quality::Draft);
        s.temporalQuality = static_cast<std::int32_t>(TemporalQuality::Draft);
    }
    return s;
}

}  // namespace

OfxStatus render(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs) {
    // First, so that every image the host handed over is released on any failure below.
    const PassImages passes = passImages(inArgs);
    const Instance& inst = instance(effect);

    double time = 0.0;
    require(props->propGetDouble(inArgs, kOfxPropTime, 0, &time));
    if (!std::isfinite(time)) throw Status{kOfxStatErrValue};

    const bool draft = draftRequested(inArgs);
    Settings frame = settingsFor(inst, time, draft);

    double scale[2] = {0.0, 0.0};
    require(props->propGetDoubleN(inArgs, kOfxImageEffectPropRenderScale, 2, scale));
    if (!(std::isfinite(scale[0]) && scale[0] > 0.0 && std::isfinite(scale[1]) && scale[1] > 0.0))
        throw Status{kOfxStatErrValue};
    const double renderScaleX = scale[0], renderScaleY = scale[1];

    int window[4] = {0, 0, 0, 0};
    require(props->propGetIntN(inArgs, kOfxImageEffectPropRenderWindow, 4, window));

    const Image output(inst.outputClip, time, false);

    double pixelAspect = 1.0;
    props->propGetDouble(output.handle, kOfxImagePropPixelAspectRatio, 0, &pixelAspect);
    if (!(std::isfinite(pixelAspect) && pixelAspect > 0.0)) throw Status{kOfxStatErrValue};

    std::unique_ptr<Image> source;
    if (connected(inst.sourceClip)) source = std::make_unique<Image>(inst.sourceClip, time, false);

    frame.hostFrameRate = hostFrameRate(effect, inst, frame.fpsOverride);
    frame.pixelFootprint = std::max(1.0 / renderScaleY, pixelAspect / renderScaleX);
    projectFrame(effect, output, pixelAspect, renderScaleX, renderScaleY, frame);

    const Placement untracked = placementOf(frame);
    const TrackingCorrection tracking =
        trackingStep(effect, inst, time, frame, source.get(), renderScaleX, renderScaleY, pixelAspect);
    reportTracking(effect, time, tracking);

    // Every other time the compositor evaluates for this frame gets the same
    // frame facts and the same tracking correction.
    const Placement tracked = placementOf(frame);
    const auto settingsAt = [&](double t) {
        Settings s = settingsFor(inst, t, draft);
        s.hostFrameRate = frame.hostFrameRate;
        s.pixelFootprint = frame.pixelFootprint;
        s.projectExtent = frame.projectExtent;
        s.projectOffset = frame.projectOffset;
        carryCorrection(s, untracked, tracked);
        return s;
    };
    const Renderer renderer(frame, time, settingsAt);
    const Guides guides = prepareGuides(frame, tracking.status);
    const std::optional<LightConversion> colour = lightConversion(deliveredColourspace(effect), frame);

    FrameWork work{.window = OfxRectI{window[0], window[1], window[2], window[3]},
                   .output = output,
                   .effect = effect,
                   .pixelAspect = pixelAspect,
                   .renderScaleX = renderScaleX,
                   .renderScaleY = renderScaleY,
                   .renderer = renderer,
                   .settings = frame,
                   .source = source.get(),
                   .guides = guides,
                   .passes = passes.targets,
                   .deep = passes.deep,
                   .deepSlots = passes.deepSlots,
                   .colour = colour ? &*colour : nullptr};
    return runWorkers(work);
}

}  // namespace torvane
