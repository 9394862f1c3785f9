#pragma once
// oiiotool's way of naming a clip with its frames: "shot.1001-1036#.exr" is
// frames 1001 to 1036 of shot.####.exr. As in oiiotool, # stands for four
// digits there and @ for one.

#include <optional>
#include <string>

namespace torvane::render {

struct RangedPattern {
    std::string pattern;                // the frame-number pattern as torvane-render writes it
    std::optional<std::string> frames;  // "1001-1036", as --frames takes it
};

// `text` unchanged, without frames, unless its file name holds A-B right
// before its first run of # or @.
RangedPattern rangedPattern(const std::string& text);

}  // namespace torvane::render
