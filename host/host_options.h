#pragma once
// What a host offers an effect: the suites and their optional functions,
// the contexts, the properties it knows, its colour management, and the
// named profiles of the limited hosts a plug-in meets in production.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/colour.h"

namespace torvane::host {

// How a host offers a group of optional suite functions.
enum class Offered {
    Yes,             // present and working
    Null,            // null pointers in the suite
    MissingFeature,  // present, answering kOfxStatErrMissingHostFeature
};

struct HostOptions {
    bool multiThreadSuite = true;
    bool memorySuite = true;
    bool messageSuite = true;
    bool temporalClipAccess = true;
    unsigned cpus = 0;  // CPUs reported by the multithread suite; 0 = this machine's
    // Key queries and edits of the parameter suite: number of keys, key time
    // and index, delete key(s) and set-value-at-time.
    Offered keyFunctions = Offered::Yes;
    Offered editGroups = Offered::Yes;    // paramEditBegin and paramEditEnd
    Offered threadLaunch = Offered::Yes;  // multiThread of the multithread suite
    bool clipFrameRate = true;            // clips report OfxImageEffectPropFrameRate
    // The contexts the host offers, in the order it describes them.
    std::vector<std::string> contexts = allContexts();
    // More than 1: every render is sent as this many render calls, one for each
    // horizontal strip of the render window, the way tiling hosts split a frame.
    int tiles = 1;
    // Properties the host leaves out of every set it makes (host descriptor,
    // effect, clip and parameter descriptors, instances, clips, images, action
    // arguments): setting or reading one answers kOfxStatErrUnknown.
    std::set<std::string> omittedProperties;
    // Colour management (OpenFX 1.5): the style offered, and the config whose
    // spaces the host converts between. Without a config the host meets only
    // the wishes for the spaces its frames are already in.
    ColourStyle colourStyle = ColourStyle::None;
    std::shared_ptr<const ColourConfig> colourConfig;
    // The log of every action and message (actions(), messages()); a host
    // that serves for hours, rendering all the while, keeps none.
    bool keepLog = true;

    // A named profile: "full" (everything above) or one of the limited hosts
    // that host/README.md lists. Throws HostError for an unknown name.
    static HostOptions profile(const std::string& name);
    static std::vector<std::string> allContexts();  // filter, general, generator
    static std::vector<std::string> profileNames();
};

// The properties OpenFX added after 1.0 that this host knows; a 1.0 host
// answers kOfxStatErrUnknown to each.
const std::set<std::string>& newerProperties();

}  // namespace torvane::host
