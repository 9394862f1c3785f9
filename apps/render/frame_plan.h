#pragma once
// What a command would render, for the scripts that split it into tasks
// (torvane-farm): the frame's size, its colour, and each frame's file.

#include <string>
#include <vector>

#include "apps/render/colour_options.h"
#include "host/library.h"

namespace torvane::render {

// Lines of words; the last word of a line runs to its end, spaces and all:
//   size W H                 the full-resolution frame in pixels
//   colourspace NAME         the colourspace of the output, and
//   config PATH              the colour config that names it (both only when a config is read)
//   frame NUMBER PATH        one line per frame in the order rendered; NUMBER as #### writes it unpadded
std::string framePlan(const host::Project& project, const ColourSetup& colour, const std::string& output,
                      const std::vector<double>& times);

}  // namespace torvane::render
