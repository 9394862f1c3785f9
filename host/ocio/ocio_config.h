#pragma once
// The OpenColorIO config behind torvane-render's colour management. Built
// into a module of its own (torvane-ocio.so), which the command loads only
// when a render needs a config, so a plain render starts without OpenColorIO.

#include <memory>
#include <string>

#include "host/colour.h"

namespace torvane::host {

// Reads and validates a config file. Throws std::runtime_error with
// OpenColorIO's reason when it cannot be read or is not valid.
std::unique_ptr<ColourConfig> openOcioConfig(const std::string& path);

}  // namespace torvane::host

// The module's one entry: a config, or null with the reason in `error`
// (at most `size` bytes, zero-terminated). The caller owns the config.
extern "C" torvane::host::ColourConfig* torvaneOpenColourConfig(const char* path, char* error, unsigned long size);
