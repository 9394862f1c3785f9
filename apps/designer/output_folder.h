#pragma once
// The one folder the designer writes into: renders and saved projects.
// Names come from the page, so each is checked to stay inside it.

#include <filesystem>
#include <string>
#include <vector>

namespace torvane::designer {

class OutputFolder {
public:
    // `folder` must exist; `sources` are files never to be written over.
    OutputFolder(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& sources);

    const std::filesystem::path& path() const { return folder_; }

    // The file `name` inside the folder. Throws RequestError for an empty or
    // absolute name, a "." or ".." part, a name that does not end in
    // `extension`, one that leaves the folder through a link, or a file of
    // the source.
    std::filesystem::path resolve(const std::string& name, const std::string& extension) const;

private:
    std::filesystem::path folder_;  // canonical
    std::vector<std::filesystem::path> sources_;
};

}  // namespace torvane::designer
