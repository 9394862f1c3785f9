#pragma once
// The folder an output pattern writes into. A missing one is made, as
// `mkdir -p` would, right before the first frame is written (the farm makes
// it the same way at submission), so a command that fails its checks
// leaves nothing behind.

#include <filesystem>
#include <string>

namespace torvane::render {

struct OutputFolder {
    std::filesystem::path path;  // the pattern's own folder, "." for a bare name
    bool missing = false;        // to be made before the first frame
};

// The folder of `pattern`. Throws HostError when a part of it is no folder,
// or the folder (or, when it is missing, the nearest one there) cannot be
// written into.
OutputFolder outputFolder(const std::string& pattern);

// Makes a missing folder and its missing parents. Throws HostError with the
// system's reason.
void makeOutputFolder(const OutputFolder& folder);

}  // namespace torvane::render
