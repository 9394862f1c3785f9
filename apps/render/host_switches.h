#pragma once
// The command-line switches that make torvane-render act as a more limited
// host (a profile, then single features on top of it) and a letterboxed project.

#include <optional>
#include <string>
#include <vector>

#include "host/library.h"

namespace torvane::render {

struct HostSwitches {
    std::string profile = "full";
    std::optional<std::string> keyFunctions;  // yes, null or missing
    std::optional<std::string> editGroups;    // yes, null or missing
    std::optional<std::string> contexts;      // comma-separated filter, general, generator
    std::vector<std::string> unknownProperties;
    std::optional<int> tiles;
    bool noMessages = false;
    bool noClipFrameRate = false;
    bool noThreads = false;   // no multithread suite
    bool noTemporal = false;  // no temporal clip access
    unsigned threads = 0;     // CPUs the multithread suite reports; 0 = this machine's
};

// The profile's options with the switches given on top. Throws HostError
// naming the switch for a bad value.
host::HostOptions hostOptions(const HostSwitches& s);

// Sets the picture area of a letterboxed project from "X,Y" and "W,H" in
// canonical coordinates (either may be empty: offset 0,0, size the whole frame).
void letterbox(host::Project& project, const std::string& offset, const std::string& size);

}  // namespace torvane::render
