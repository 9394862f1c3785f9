#pragma once
// The command that finishes a render cut short: the same command line, as
// a shell takes it, with --skip-existing so only the frames not written
// whole are rendered.

#include <string>
#include <vector>

namespace torvane::render {

// `args` (the program first) quoted for a POSIX shell where needed, with
// --skip-existing added unless it is among them.
std::string fillCommand(const std::vector<std::string>& args);

}  // namespace torvane::render
