#pragma once
// Reading a --project file: what the system says when it cannot be read.

#include <string>

namespace torvane::render {

// The whole file. Throws HostError naming the file and why it cannot be
// read: missing, a folder, no permission, a read error.
std::string projectText(const std::string& path);

}  // namespace torvane::render
