#include "apps/render/output_folder.h"

#include <unistd.h>

#include "host/library.h"

namespace torvane::render {

namespace fs = std::filesystem;
using host::HostError;

OutputFolder outputFolder(const std::string& pattern) {
    OutputFolder folder;
    folder.path = fs::path(pattern).has_parent_path() ? fs::path(pattern).parent_path() : fs::path(".");
    // The nearest part of the path that is there decides: it must be a
    // folder we may write into, whether the rest is made below it or not.
    fs::path there = folder.path;
    std::error_code ec;
    while (!fs::exists(fs::symlink_status(there, ec)) && there.has_parent_path() && there != there.parent_path())
        there = there.parent_path();
    if (!fs::exists(fs::symlink_status(there, ec))) there = ".";
    folder.missing = there != folder.path;
    if (!fs::is_directory(there, ec))
        throw HostError("output folder " + folder.path.string() + " cannot be made: " + there.string() +
                        " is not a folder");
    if (access(there.c_str(), W_OK | X_OK) != 0)
        throw HostError(folder.missing ? "output folder " + folder.path.string() +
                                             " cannot be made: " + there.string() + " is not writable"
                                       : "output folder " + folder.path.string() + " is not writable");
    return folder;
}

void makeOutputFolder(const OutputFolder& folder) {
    if (!folder.missing) return;
    std::error_code ec;
    fs::create_directories(folder.path, ec);
    if (ec) throw HostError("cannot make output folder " + folder.path.string() + ": " + ec.message());
}

}  // namespace torvane::render
