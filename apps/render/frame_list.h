#pragma once
// The frames to render as users write them: "1-48", "1-48x2", "1,5,9",
// "1-10,20-30", negative ends included ("-2--1").

#include <string>
#include <vector>

namespace torvane::render {

// Host times in the order written, each frame once. Throws HostError
// naming the part that does not read.
std::vector<double> parseFrames(const std::string& text);

// The frames again as --frames takes them, in order of time, runs of whole
// frames joined: "1002-1024", "1,3,5-7".
std::string framesText(std::vector<double> times);

}  // namespace torvane::render
