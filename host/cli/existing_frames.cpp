/*
 * Decides which frames still need rendering by reading their files back, not by trusting that a
 * file exists. existingFrames turns each time into a path and asks frameWritten, which fetches the
 * picture's size and then its pixels through the source reader module. Whatever does not read goes
 * to toRender, and also to damaged when the file has content. sayExisting then reports the written
 * and damaged groups on standard error.
 */
#include "host/cli/existing_frames.h"

#include <cstdio>
#include <filesystem>

#include "host/cli/frame_list.h"
#include "host/cli/frame_pattern.h"
#include "host/cli/source_reader.h"

namespace torvane::render {

namespace fs = std::filesystem;

namespace {

// A file of the pattern that is there at all, whole or not.
bool present(const std::string& path) {
    std::error_code ec;
    // On failure file_size returns a huge value that would pass the > 0 test, so ec has to be
    // checked after it.
    return fs::is_regular_file(path, ec) && fs::file_size(path, ec) > 0 && !ec;
}

}  // namespace

bool frameWritten(const std::string& path) {
    if (!present(path)) return false;
    const TorvaneSourceModule& reader = sourceModule();
    TorvaneSourceInfo info{};
    char why[512] = "";
    if (reader.info(path.c_str(), &info, why, sizeof why) != TorvaneSourceOk || info.width <= 0 || info.height <= 0)
        return false;
    // Four floats per pixel; widening the first factor keeps the product out of int arithmetic.
    std::vector<float> pixels(static_cast<std::size_t>(info.width) * info.height * 4);
    return reader.pixels(path.c_str(), info.width, info.height, info.width, info.height, pixels.data(), &info, why,
                         sizeof why) == TorvaneSourceOk;
}

ExistingFrames existingFrames(const std::string& pattern, const std::vector<double>& times) {
    ExistingFrames frames;
    const FramePattern p = parsePattern(pattern);
    for (double t : times) {
        const std::string path = framePath(p, t);
        if (frameWritten(path))
            frames.written.push_back(t);
        else {
            // A damaged time goes into both lists, while a missing or empty file goes into
            // toRender alone and raises no warning.
            if (present(path)) frames.damaged.push_back(t);
            frames.toRender.push_back(t);
        }
    }
    return frames;
}

void sayExisting(const ExistingFrames& frames) {
    const std::size_t written = frames.written.size(), damaged = frames.damaged.size();
    if (written)
        std::fprintf(stderr, "torvane-render: skipping %zu %s already written: %s\n", written,
                     written == 1 ? "frame" : "frames", framesText(frames.written).c_str());
    if (damaged)
        std::fprintf(stderr, "torvane-render: warning: rendering again %s %s, whose %s not read in full\n",
                     damaged == 1 ? "frame" : "frames", framesText(frames.damaged).c_str(),
                     damaged == 1 ? "file does" : "files do");
}

}  // namespace torvane::render
