#pragma once
// The page's files, built into the program from apps/designer/page/.

#include <string_view>

namespace torvane::designer {

struct PageFile {
    std::string_view name;  // "index.html", "state.js", ...
    std::string_view type;  // its Content-Type
    std::string_view bytes;
};

// nullptr for a name that is not one of the page's files.
const PageFile* pageFile(std::string_view name);

}  // namespace torvane::designer
