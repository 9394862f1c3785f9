#pragma once
// Where our programs find what travels with them: the running program's
// folder, and the bundle they load unless --bundle names one.

#include <filesystem>
#include <string>

namespace torvane::render {

// The folder of the running program (argv0 only where /proc is missing).
std::filesystem::path programDir(const char* argv0);

// Torvane.ofx.bundle beside the running program, one folder up, in
// ../OFX/Plugins, else in /usr/OFX/Plugins. Throws HostError naming the
// folders searched when none holds it.
std::string defaultBundle(const char* argv0);

}  // namespace torvane::render
