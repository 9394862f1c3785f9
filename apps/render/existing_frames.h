#pragma once
// --skip-existing: the frames an earlier render already wrote whole are
// left alone, so a render cut short (or a farm task that failed) is
// finished by the same command. A frame counts as written when its file is
// there and every pixel of it reads back, as the farm's check asks.

#include <string>
#include <vector>

namespace torvane::render {

// What the render writes in each file: a deep file (--deep), or a flat one
// that holds these channels beside R, G, B, A (--passes).
struct FrameContents {
    bool deep = false;
    std::vector<std::string> channels;
};

enum class FrameState { Missing, Written, Damaged, Other };

// Whether the file at `path` is there, not empty, reads in full and holds
// what `contents` names (Other: a whole file of other contents, deep where
// a flat one is asked or the other way round, or without the channels).
FrameState frameState(const std::string& path, const FrameContents& contents = {});
bool frameWritten(const std::string& path);

struct ExistingFrames {
    std::vector<double> toRender;  // in the order given
    std::vector<double> written;   // whole already
    std::vector<double> damaged;   // there, but not readable in full: rendered again
    std::vector<double> other;     // whole, but not what this render writes: rendered again
};

// Sorts `times` by the state of their files of output `pattern`.
ExistingFrames existingFrames(const std::string& pattern, const std::vector<double>& times,
                              const FrameContents& contents = {});

// On standard error: the frames skipped, and a warning for the damaged ones.
void sayExisting(const ExistingFrames& frames);

}  // namespace torvane::render
