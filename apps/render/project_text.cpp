/*
 * Reads a whole project file into a string, byte for byte, and turns each failure into a HostError
 * with its cause.
 */
#include "apps/render/project_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "host/library.h"

namespace torvane::render {

std::string projectText(const std::string& path) {
    const std::string what = "cannot read project file " + path + ": ";
    std::error_code ec;
    // On Linux fopen can open a folder for reading, so folders are caught first.
    if (std::filesystem::is_directory(path, ec)) throw host::HostError(what + "it is a folder");
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) throw host::HostError(what + std::strerror(errno));
    std::string text;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) text.append(buffer, n);
    // fread returns 0 both at the end and on an error; ferror tells them apart.
    if (std::ferror(file.get())) throw host::HostError(what + std::strerror(errno));
    return text;
}

}  // namespace torvane::render
