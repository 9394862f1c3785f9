/*
 * Reads the settings at one time, reduces the mode choices to a few flags, and sets the enabled
 * property of each dependent parameter from them. Controls that share a flag switch together. A
 * refused host call throws, so the controls before it are already updated and the later ones stay
 * as they were.
 */
#include "ofx/refresh_controls.h"

#include "model/choices.h"
#include "ofx/host_calls.h"
#include "ofx/host_suites.h"
#include "ofx/settings_reader.h"

namespace torvane {

namespace {

// The controls that only mean something in the two 3D placement modes.
constexpr const char* controls3D[] = {
    "positionX",   "positionY",   "positionZ",      "rotationX", "rotationY",  "rotationZ",  "offsetZ", "showAxes",
    "focalLength", "sensorWidth", "cameraDistance", "nearClip",  "lensShiftX", "lensShiftY", "focusZ",  "windZ",
};

}  // namespace

void refreshControls(OfxImageEffectHandle effect, double time) {
    const Settings s = settings(instance(effect), time);
    OfxParamSetHandle paramSet = nullptr;
    require(effects->getParamSet(effect, &paramSet));
    // The property set written here is the one the lookup returns with the parameter, so a name
    // the host refuses throws before anything is set.
    const auto enable = [paramSet](const char* name, bool on) {
        OfxParamHandle param = nullptr;
        OfxPropertySetHandle set = nullptr;
        require(params->paramGetHandle(paramSet, name, &param, &set));
        integer(set, kOfxParamPropEnabled, on ? 1 : 0);
    };

    // Any index other than the first option counts as "not the first mode".
    const bool shot = timingOf(s) != Timing::Preview;
    const bool repeated = timingOf(s) == Timing::RepeatedShots;
    const bool frames = timebaseOf(s) == Timebase::LegacyFrames;
    // settings() sets tracking to 0 on a host without temporal access, so the choice seen here can
    // differ from the stored one.
    const bool tracking = trackingOf(s) != TrackingMode::Manual;
    const bool space3D = spatialModeOf(s) != SpatialMode::Legacy;
    // False in the Legacy spatial mode even while Detailed is still the stored render style.
    const bool detailed3D = space3D && renderStyleOf(s) == RenderStyle::Detailed;

    // Timing controls come in pairs, and `frames` picks the side: with RepeatedShots and
    // LegacyFrames, duration, interval and smokeLife are on while flashMs, intervalMs and
    // smokeSeconds are off.
    enable("duration", shot && frames);
    enable("interval", repeated && frames);
    enable("smokeLife", frames);
    enable("flashMs", shot && !frames);
    enable("intervalMs", repeated && !frames);
    enable("smokeSeconds", !frames);
    enable("start", shot);
    enable("shots", repeated);
    enable("historyLayers", repeated);
    enable("captureFps", playbackOf(s) == Playback::ConformedCapture);
    enable("speed", playbackOf(s) == Playback::CustomSpeed);
    enable("referenceFrame", tracking);
    enable("patchRadius", tracking);
    enable("searchRadius", tracking);
    enable("confidence", tracking);
    enable("rear", trackingOf(s) == TrackingMode::PositionRotationScale);
    enable("renderStyle", space3D);
    enable("flameAbsorption", space3D);
    enable("rotation", !space3D);
    enable("viewAngle", !space3D);
    enable("flameStretch", detailed3D);
    enable("smokeBillow", detailed3D);
    enable("smokeErosion", detailed3D);
    for (const char* name : controls3D) enable(name, space3D);
}

}  // namespace torvane
