/*
 * Finds what to mention about a control by scanning two constant tables. The two hint fields are
 * filled independently, so either may stay empty. The current mode plays no part here; the caller
 * has to know that the control is disabled.
 */
#include "host/cli/control_modes.h"

#include <array>

namespace torvane::render {

namespace {

// Pairs of controls that do one job in two modes.
constexpr std::array<std::array<const char*, 2>, 5> kCounterparts{{
    {"rotation", "rotationZ"},   // image-plane rotation / 3D heading
    {"viewAngle", "rotationY"},  // turn toward the camera
    {"duration", "flashMs"},     // flash length in frames / in milliseconds
    {"interval", "intervalMs"},  // shot interval
    {"smokeLife", "smokeSeconds"},
}};

// The mode choice that enables each mode-dependent control.
struct ModeRow {
    const char* control;
    const char* mode;
};
// Each control has one row; with a second row the later would win, as the scan does not stop. A
// mode can itself depend on another: "flameStretch" yields "renderStyle", not the "projection"
// behind it.
constexpr ModeRow kModes[] = {
    {"duration", "timebase"},
    {"interval", "timebase"},
    {"smokeLife", "timebase"},
    {"flashMs", "timebase"},
    {"intervalMs", "timebase"},
    {"smokeSeconds", "timebase"},
    {"start", "timing"},
    {"shots", "timing"},
    {"historyLayers", "timing"},
    {"captureFps", "playback"},
    {"speed", "playback"},
    {"referenceFrame", "tracking"},
    {"patchRadius", "tracking"},
    {"searchRadius", "tracking"},
    {"confidence", "tracking"},
    {"rear", "tracking"},
    {"renderStyle", "projection"},
    {"flameAbsorption", "projection"},
    {"rotation", "projection"},
    {"viewAngle", "projection"},
    {"flameStretch", "renderStyle"},
    {"smokeBillow", "renderStyle"},
    {"smokeErosion", "renderStyle"},
    {"positionX", "projection"},
    {"positionY", "projection"},
    {"positionZ", "projection"},
    {"rotationX", "projection"},
    {"rotationY", "projection"},
    {"rotationZ", "projection"},
    {"offsetZ", "projection"},
    {"showAxes", "projection"},
    {"focalLength", "projection"},
    {"sensorWidth", "projection"},
    {"cameraDistance", "projection"},
    {"nearClip", "projection"},
    {"lensShiftX", "projection"},
    {"lensShiftY", "projection"},
    {"focusZ", "projection"},
    {"windZ", "projection"},
};

}  // namespace

// For example "rotation" gives counterpart "rotationZ" and mode "projection", "start" gives only
// the mode "timing", and an unlisted name gives two empty strings.
ModeHint modeHint(const std::string& name) {
    ModeHint hint;
    for (const auto& pair : kCounterparts) {
        // Pairs are tested from both sides, so "flashMs" leads back to "duration".
        if (name == pair[0]) hint.counterpart = pair[1];
        if (name == pair[1]) hint.counterpart = pair[0];
    }
    for (const ModeRow& row : kModes)
        if (name == row.control) hint.modeControl = row.mode;
    return hint;
}

}  // namespace torvane::render
