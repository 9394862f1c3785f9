#pragma once
// Numbered file names as compositing tools write them: "shot.####.exr"
// (one digit per #), "shot.%04d.exr", and "shot.@.exr" (one digit per @,
// so a single @ is the bare number).

#include <optional>
#include <string>

namespace torvane::render {

struct FramePattern {
    std::string prefix;  // everything before the frame number, folders included
    std::string suffix;
    int digits = 0;  // zero padding; 0 or 1 is the bare number
    bool numbered = false;
};

// Throws HostError when the name holds more than one frame number or a
// printf conversion other than %d / %0Nd.
FramePattern parsePattern(const std::string& text);

bool isSequence(const std::string& pattern);
// The file of one host time; a fractional time keeps its fraction
// ("shot.0012.5.exr"), a negative one its sign ("shot.-0002.exr").
std::string framePath(const std::string& pattern, double time);
std::string framePath(const FramePattern& pattern, double time);

// The frame number of a file name of the pattern's folder, if it is one.
std::optional<long> frameOfFile(const FramePattern& pattern, const std::string& fileName);

}  // namespace torvane::render
