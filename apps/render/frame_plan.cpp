/*
 * Turns a project, its colour setup and a list of times into lines of text, taking both the number
 * and the path of a frame from framePath.
 */
#include "apps/render/frame_plan.h"

#include "apps/render/frame_pattern.h"

namespace torvane::render {

std::string framePlan(const host::Project& project, const ColourSetup& colour, const std::string& output,
                      const std::vector<double>& times) {
    std::string out = "size " + std::to_string(project.width) + " " + std::to_string(project.height) + "\n";
    if (colour.config) out += "colourspace " + colour.colourspace + "\nconfig " + colour.configPath + "\n";
    // Time 12 with shot.####.exr gives "frame 12 shot.0012.exr".
    for (double t : times) out += "frame " + framePath("#", t) + " " + framePath(output, t) + "\n";
    return out;
}

}  // namespace torvane::render
