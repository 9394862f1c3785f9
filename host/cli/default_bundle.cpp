#include "host/cli/default_bundle.h"

#include <filesystem>

namespace torvane::render {

namespace fs = std::filesystem;

fs::path programDir(const char* argv0) {
    std::error_code ec;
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
    for (const fs::path& candidate : {dir / "Torvane.ofx.bundle", dir.parent_path() / "Torvane.ofx.bundle",
                                      dir.parent_path() / "OFX" / "Plugins" / "Torvane.ofx.bundle",
                                      fs::path("/usr/OFX/Plugins/Torvane.ofx.bundle")})
        if (fs::is_directory(candidate, ec)) return candidate.string();
    return (dir / "Torvane.ofx.bundle").string();
}

}  // namespace torvane::render
