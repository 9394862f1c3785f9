/*
 * Locates the reader module relative to the running program, loads it and hands out its function
 * table. load reports trouble as text in Loaded instead of throwing, because a throw while the
 * static in sourceModule is initialised would make the next call search again. The first outcome
 * is therefore kept, good or bad.
 */
#include "apps/render/source_reader.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <string>

#include "host/library.h"

namespace torvane::render {

namespace fs = std::filesystem;
using host::HostError;

namespace {

struct Loaded {
    const TorvaneSourceModule* module = nullptr;
    std::string error;
};

Loaded load() {
    std::error_code ec;
    // A program in /usr/bin looks in /usr/bin first, then in /usr/lib/torvane.
    const fs::path dir = fs::read_symlink("/proc/self/exe", ec).parent_path();
    if (ec) return {nullptr, "cannot read sources: this program's folder is unknown (" + ec.message() + ")"};
    const fs::path candidates[] = {dir / sourceModuleName, dir.parent_path() / "lib" / "torvane" / sourceModuleName};
    std::string tried;
    for (const fs::path& path : candidates) {
        // Only a missing file moves the search on; one that exists but does not load or fit ends
        // it with an error.
        if (!fs::exists(path, ec)) {
            tried += (tried.empty() ? "" : ", ") + path.string();
            continue;
        }
        // Never closed: the image library's threads and caches live until exit.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return {nullptr, "cannot load the source reader " + path.string() + ": " + dlerror()};
        using Entry = const TorvaneSourceModule* (*)();
        auto entry = reinterpret_cast<Entry>(dlsym(handle, TORVANE_SOURCE_MODULE_ENTRY));
        const TorvaneSourceModule* module = entry ? entry() : nullptr;
        if (!module || module->version != TORVANE_SOURCE_MODULE_VERSION)
            return {nullptr, "the source reader " + path.string() + " is not the one of this torvane-render"};
        return {module, ""};
    }
    return {nullptr, "cannot read sources: the source reader " + std::string(sourceModuleName) +
                         " is missing (looked for " + tried + ")"};
}

}  // namespace

const TorvaneSourceModule& sourceModule() {
    static const Loaded loaded = load();
    if (!loaded.module) throw HostError(loaded.error);
    return *loaded.module;
}

}  // namespace torvane::render
