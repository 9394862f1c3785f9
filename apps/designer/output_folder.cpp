/*
 * Turns a requested file name into a path below one folder, or throws RequestError. The
 * constructor resolves the folder and the source files to real paths once, so resolve() can
 * compare paths part by part. It checks the text of the name first and goes to the file system
 * only for a name that passes.
 */
#include "apps/designer/output_folder.h"

#include <algorithm>

#include "apps/designer/request_error.h"

namespace torvane::designer {

namespace fs = std::filesystem;

OutputFolder::OutputFolder(const fs::path& folder, const std::vector<fs::path>& sources)
    : folder_(fs::canonical(folder)) {
    std::error_code ec;
    for (const fs::path& s : sources) sources_.push_back(fs::weakly_canonical(s, ec));
}

namespace {

// Only `text` is lowered, so `end` must come in lower case: "A.PNG" ends with ".png" but not with
// ".PNG".
bool endsWith(const std::string& text, const std::string& end) {
    if (text.size() < end.size()) return false;
    return std::equal(end.rbegin(), end.rend(), text.rbegin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// Compares whole path parts: /out/a.png is inside /out, while /output/a.png and /out itself are
// not.
bool inside(const fs::path& file, const fs::path& folder) {
    const auto mismatch = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
    return mismatch.first == folder.end() && mismatch.second != file.end();
}

}  // namespace

fs::path OutputFolder::resolve(const std::string& name, const std::string& extension) const {
    if (name.empty()) throw RequestError("a file name is needed");
    if (name.size() > 255) throw RequestError("the file name is too long");
    if (name.find('\0') != std::string::npos || name.find('\\') != std::string::npos)
        throw RequestError("the file name \"" + name + "\" holds a character file names do not take");
    const fs::path relative(name);
    if (relative.is_absolute()) throw RequestError("\"" + name + "\" is absolute; name a file in the output folder");
    // A trailing slash, as in "a/", gives an empty last part.
    for (const fs::path& part : relative)
        if (part == ".." || part == "." || part.empty())
            throw RequestError("\"" + name + "\" must stay inside the output folder (no . or .. parts)");
    if (!endsWith(name, extension)) throw RequestError("\"" + name + "\" must end in " + extension);
    // weakly_canonical also takes a file that does not exist yet.
    std::error_code ec;
    // A link inside the folder could still lead out of it.
    const fs::path file = fs::weakly_canonical(folder_ / relative, ec);
    if (ec || !inside(file, folder_)) throw RequestError("\"" + name + "\" leads outside the output folder");
    if (std::find(sources_.begin(), sources_.end(), file) != sources_.end())
        throw RequestError("\"" + name + "\" is a file of the source and is never written over");
    return file;
}

}  // namespace torvane::designer
