/*
 * Finds the running program's folder through /proc/self/exe and, starting from it, the first of
 * four folders that holds Torvane.ofx.bundle.
 */
#include "apps/render/default_bundle.h"

#include <filesystem>

#include "host/library.h"

namespace torvane::render {

namespace fs = std::filesystem;

fs::path programDir(const char* argv0) {
    std::error_code ec;
    // The link names the real executable even when the program was started through a symlink or
    // found on PATH, where argv0 may be a bare name.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) exe = fs::absolute(argv0, ec);
    return exe.parent_path();
}

std::string defaultBundle(const char* argv0) {
    std::error_code ec;
    const fs::path dir = programDir(argv0);
    // Beside the program in a build folder; as installed, /usr/bin/torvane-render
    // finds /usr/OFX/Plugins/Torvane.ofx.bundle, and any other copy the
    // standard OpenFX folder.
    const fs::path folders[] = {dir, dir.parent_path(), dir.parent_path() / "OFX" / "Plugins",
                                fs::path("/usr/OFX/Plugins")};
    std::string searched;
    for (const fs::path& folder : folders) {
        // The order of the folders is their priority. An error counts as not found, so the search
        // goes on to the next.
        if (fs::is_directory(folder / "Torvane.ofx.bundle", ec)) return (folder / "Torvane.ofx.bundle").string();
        searched += (searched.empty() ? "" : ", ") + folder.string();
    }
    throw host::HostError("no Torvane.ofx.bundle in " + searched +
                          " (beside the program, one folder up, in ../OFX/Plugins and in /usr/OFX/Plugins); name "
                          "the bundle with --bundle DIR/NAME.ofx.bundle");
}

}  // namespace torvane::render
