#pragma once
// Before anything renders: whether the source clip holds every frame a
// command renders and every other source frame the effect needs for it
// (tracking's reference frame), so a frame the plate does not have is
// named up front instead of failing inside the effect.

#include <string>
#include <vector>

#include "apps/render/source_files.h"
#include "host/library.h"

namespace torvane::render {

struct SourceCoverage {
    std::vector<double> held;          // the frames whose source frames are all there, in order
    std::size_t left = 0;              // frames left out
    std::vector<std::string> missing;  // what is missing, one sentence per cause
    std::vector<std::string> notes;    // warnings: a reference frame the effect moves into the clip
};

// Asks the effect which source frames each of `times` needs (after the
// user's edits); a frame it cannot answer for is left to its render.
SourceCoverage sourceCoverage(host::Instance& instance, const SourceFiles& source, const std::vector<double>& times);

}  // namespace torvane::render
