#include "apps/render/control_modes.h"

#include <array>
#include <functional>
#include <optional>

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

// The mode choices that enable each mode-dependent control, as the effect
// refreshes them: enabled only while every condition holds.
struct Condition {
    const char* mode = nullptr;
    bool equal = false;  // the choice is `option`, else it is not
    int option = 0;
};
struct ModeRow {
    const char* control;
    Condition conditions[2];  // the second may be left out
};
constexpr ModeRow kModes[] = {
    {"duration", {{"timing", false, 0}, {"timebase", true, 0}}},
    {"interval", {{"timing", true, 2}, {"timebase", true, 0}}},
    {"smokeLife", {{"timebase", true, 0}}},
    {"flashMs", {{"timing", false, 0}, {"timebase", false, 0}}},
    {"intervalMs", {{"timing", true, 2}, {"timebase", false, 0}}},
    {"smokeSeconds", {{"timebase", false, 0}}},
    {"start", {{"timing", false, 0}}},
    {"shots", {{"timing", true, 2}}},
    {"historyLayers", {{"timing", true, 2}}},
    {"captureFps", {{"playback", true, 1}}},
    {"speed", {{"playback", true, 2}}},
    {"referenceFrame", {{"tracking", false, 0}}},
    {"patchRadius", {{"tracking", false, 0}}},
    {"searchRadius", {{"tracking", false, 0}}},
    {"confidence", {{"tracking", false, 0}}},
    {"rear", {{"tracking", true, 2}}},
    {"renderStyle", {{"projection", false, 0}}},
    {"flameAbsorption", {{"projection", false, 0}}},
    {"rotation", {{"projection", true, 0}}},
    {"viewAngle", {{"projection", true, 0}}},
    {"flameStretch", {{"projection", false, 0}, {"renderStyle", true, 1}}},
    {"smokeBillow", {{"projection", false, 0}, {"renderStyle", true, 1}}},
    {"smokeErosion", {{"projection", false, 0}, {"renderStyle", true, 1}}},
    {"positionX", {{"projection", false, 0}}},
    {"positionY", {{"projection", false, 0}}},
    {"positionZ", {{"projection", false, 0}}},
    {"rotationX", {{"projection", false, 0}}},
    {"rotationY", {{"projection", false, 0}}},
    {"rotationZ", {{"projection", false, 0}}},
    {"offsetZ", {{"projection", false, 0}}},
    {"showAxes", {{"projection", false, 0}}},
    {"focalLength", {{"projection", false, 0}}},
    {"sensorWidth", {{"projection", false, 0}}},
    {"cameraDistance", {{"projection", false, 0}}},
    {"nearClip", {{"projection", false, 0}}},
    {"lensShiftX", {{"projection", false, 0}}},
    {"lensShiftY", {{"projection", false, 0}}},
    {"focusZ", {{"projection", false, 0}}},
    {"windZ", {{"projection", false, 0}}},
};

}  // namespace

ModeHint modeHint(const std::string& name, const std::function<std::optional<int>(const std::string&)>& option) {
    ModeHint hint;
    for (const auto& pair : kCounterparts) {
        if (name == pair[0]) hint.counterpart = pair[1];
        if (name == pair[1]) hint.counterpart = pair[0];
    }
    for (const ModeRow& row : kModes) {
        if (name != row.control) continue;
        // The first mode whose choice disables it; failing that (a host that
        // keeps it off whatever the modes say), the first it depends on.
        hint.modeControl = row.conditions[0].mode;
        for (const Condition& c : row.conditions) {
            if (c.mode == nullptr) break;
            const std::optional<int> now = option(c.mode);
            if (now && (*now == c.option) != c.equal) {
                hint.modeControl = c.mode;
                break;
            }
        }
    }
    return hint;
}

}  // namespace torvane::render
