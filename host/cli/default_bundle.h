#pragma once
// The bundle our programs load unless --bundle names one.

#include <string>

namespace torvane::render {

// Torvane.ofx.bundle beside the running program, one folder up, in
// ../OFX/Plugins, else in /usr/OFX/Plugins.
std::string defaultBundle(const char* argv0);

}  // namespace torvane::render
