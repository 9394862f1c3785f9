#include "apps/designer/known_controls.h"

#ifndef TORVANE_PLUGIN_IDENTIFIER
#error "TORVANE_PLUGIN_IDENTIFIER names Torvane's plug-in; the build defines it"
#endif

namespace torvane::designer {

namespace {

// Torvane's shot timing and its frame-rate group both hold timing controls,
// each mode's duration and interval in one and their twins in the other.
const KnownControls kTorvane{
    {"shots", "jetCount", "sparkCount", "historyLayers", "cpuWorkers", "seed"},
    {{"Timing", {"timingGroup", "camera"}}},
};

}  // namespace

const KnownControls& knownControls(const std::string& pluginIdentifier) {
    static const KnownControls none;
    return pluginIdentifier == TORVANE_PLUGIN_IDENTIFIER ? kTorvane : none;
}

}  // namespace torvane::designer
