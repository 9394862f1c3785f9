#pragma once
// --skip-existing: the frames an earlier render already wrote whole are
// left alone, so a render cut short (or a farm task that failed) is
// finished by the same command. A frame counts as written when its file is
// there and every pixel of it reads back, as the farm's check asks.

#include <string>
#include <vector>

namespace torvane::render {

// Whether the file at `path` is there, not empty, and reads in full.
bool frameWritten(const std::string& path);

struct ExistingFrames {
    std::vector<double> toRender;  // in the order given
    std::vector<double> written;   // whole already
    std::vector<double> damaged;   // there, but not readable in full: rendered again
};

// Sorts `times` by the state of their files of output `pattern`.
ExistingFrames existingFrames(const std::string& pattern, const std::vector<double>& times);

// On standard error: the frames skipped, and a warning for the damaged ones.
void sayExisting(const ExistingFrames& frames);

}  // namespace torvane::render
