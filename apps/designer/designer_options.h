#pragma once
// The command line of torvane-designer: torvane-render's options where
// they mean the same, and where the page is served and renders go.

#include <optional>
#include <string>
#include <vector>

#include "apps/render/colour_options.h"

namespace CLI {
class App;
}

namespace torvane::designer {

struct DesignerOptions {
    std::string bundle;
    std::string source;
    bool plate = false;
    std::optional<int> width, height;  // none: the source's size, else 1920 x 1080
    double fps = 24.0;
    std::string frames;  // the frame slider's range; none: the source's frames, else 1-48
    std::string preset, project;
    std::vector<std::string> sets, keys;
    render::ColourOptions colour;  // as torvane-render takes them
    unsigned threads = 0;          // CPUs the multithread suite reports; 0 = this machine's
    int port = 0;                  // 0: a free one
    std::string outputFolder = ".";
    bool version = false;
};

void addOptions(CLI::App& app, DesignerOptions& o);
// Refuses values that cannot mean anything; throws render::UsageError.
void checkOptions(const DesignerOptions& o);

}  // namespace torvane::designer
