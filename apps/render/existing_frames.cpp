/*
 * Decides which frames of a sequence still need rendering by reading the files already there.
 * frameState first tests that a file is present, then reads it to the end, through OpenEXR's deep
 * reader or the source module, and last compares its contents with what the render would write.
 * existingFrames does this for the file of each time and sorts the times into lists, which
 * sayExisting reports on standard error.
 */
#include "apps/render/existing_frames.h"

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfDeepFrameBuffer.h>
#include <OpenEXR/ImfDeepScanLineInputFile.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfTestFile.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>

#include "apps/render/frame_list.h"
#include "apps/render/frame_pattern.h"
#include "apps/render/source_reader.h"

namespace torvane::render {

namespace fs = std::filesystem;

namespace {

// A file of the pattern that is there at all, whole or not.
bool present(const std::string& path) {
    // An empty file counts as missing. On an error file_size returns the largest value, which
    // passes the > 0 test, so the error code is checked as well.
    std::error_code ec;
    return fs::is_regular_file(path, ec) && fs::file_size(path, ec) > 0 && !ec;
}

// A deep scan-line file read in full: its sample counts and every sample.
bool deepReadsInFull(const std::string& path) {
    try {
        Imf::DeepScanLineInputFile in(path.c_str());
        const Imath::Box2i box = in.header().dataWindow();
        const std::size_t width = static_cast<std::size_t>(box.max.x - box.min.x + 1);
        const std::size_t height = static_cast<std::size_t>(box.max.y - box.min.y + 1);
        // OpenEXR addresses samples by absolute x and y, so the slice bases are moved back by the
        // index of the window's first pixel. With a window starting at 10,20 and 100 wide, the
        // origin is 20 * 100 + 10 = 2010, and pixel 10,20 falls on element 0.
        const auto origin = static_cast<std::ptrdiff_t>(box.min.y) * static_cast<std::ptrdiff_t>(width) + box.min.x;
        // The slices hold the per-pixel pointers, filled once the counts are read.
        const Imf::ChannelList& channels = in.header().channels();
        std::size_t channelCount = 0;
        for (Imf::ChannelList::ConstIterator c = channels.begin(); c != channels.end(); ++c) ++channelCount;
        std::vector<unsigned> counts(width * height);
        std::vector<std::vector<float*>> starts(channelCount, std::vector<float*>(width * height));
        Imf::DeepFrameBuffer frame;
        frame.insertSampleCountSlice(Imf::Slice(Imf::UINT, reinterpret_cast<char*>(counts.data() - origin),
                                                sizeof(unsigned), sizeof(unsigned) * width));
        std::size_t k = 0;
        for (Imf::ChannelList::ConstIterator c = channels.begin(); c != channels.end(); ++c, ++k)
            frame.insert(c.name(), Imf::DeepSlice(Imf::FLOAT, reinterpret_cast<char*>(starts[k].data() - origin),
                                                  sizeof(float*), sizeof(float*) * width, sizeof(float)));
        in.setFrameBuffer(frame);
        // The counts have to come before the samples, since they size the storage and place the
        // pointers. The frame buffer already refers to `starts`, which is filled in below without
        // being resized.
        in.readPixelSampleCounts(box.min.y, box.max.y);
        std::size_t total = 0;
        for (unsigned n : counts) total += n;
        // At least one float per channel, so the pointers have storage behind them even when no
        // pixel has a sample.
        std::vector<std::vector<float>> values(channelCount, std::vector<float>(std::max<std::size_t>(total, 1)));
        for (std::size_t c = 0; c < channelCount; ++c) {
            // A channel's samples lie end to end in pixel order: counts of 2, 0 and 3 give starts
            // at 0, 2 and 2, and 5 floats in all.
            std::size_t at = 0;
            for (std::size_t p = 0; p < counts.size(); ++p) {
                starts[c][p] = values[c].data() + at;
                at += counts[p];
            }
        }
        // The values are thrown away; the read is made for the exception that a truncated or
        // corrupt file raises.
        in.readPixels(box.min.y, box.max.y);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Whether a flat EXR's header names every channel of `channels`.
bool holdsChannels(const std::string& path, const std::vector<std::string>& channels) {
    // With no channels asked for, a file in another format passes too, which InputFile would
    // refuse to open.
    if (channels.empty()) return true;
    try {
        Imf::InputFile in(path.c_str());
        for (const std::string& name : channels)
            if (!in.header().channels().findChannel(name)) return false;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

FrameState frameState(const std::string& path, const FrameContents& contents) {
    if (!present(path)) return FrameState::Missing;
    // A deep file is read by OpenEXR's deep reader, never as a flat picture.
    bool tiled = false, deep = false, multipart = false;
    // Files that are not OpenEXR give false here and go on to the source module with the flat
    // ones.
    if (Imf::isOpenExrFile(path.c_str(), tiled, deep, multipart) && deep) {
        if (!deepReadsInFull(path)) return FrameState::Damaged;
        return contents.deep ? FrameState::Written : FrameState::Other;
    }
    const TorvaneSourceModule& reader = sourceModule();
    TorvaneSourceInfo info{};
    char why[512] = "";
    if (reader.info(path.c_str(), &info, why, sizeof why) != TorvaneSourceOk || info.width <= 0 || info.height <= 0)
        return FrameState::Damaged;
    // Read only to show that the whole file decodes, then dropped. The sizes were checked to be
    // positive above, before they are multiplied here.
    std::vector<float> pixels(static_cast<std::size_t>(info.width) * info.height * 4);
    if (reader.pixels(path.c_str(), info.width, info.height, info.width, info.height, pixels.data(), &info, why,
                      sizeof why) != TorvaneSourceOk)
        return FrameState::Damaged;
    // Compared only after the full read, so a file that is both broken and of other contents is
    // Damaged, not Other.
    if (contents.deep || !holdsChannels(path, contents.channels)) return FrameState::Other;
    return FrameState::Written;
}

// Uses the default contents, flat and without extra channels, so a whole deep file does not count
// as written here.
bool frameWritten(const std::string& path) { return frameState(path) == FrameState::Written; }

ExistingFrames existingFrames(const std::string& pattern, const std::vector<double>& times,
                              const FrameContents& contents) {
    ExistingFrames frames;
    const FramePattern p = parsePattern(pattern);
    for (double t : times) {
        // `continue` moves on to the next time and so skips the push into toRender, while `break`
        // only leaves the switch. A damaged frame therefore ends up in both `damaged` and
        // `toRender`, a written one in `written` alone.
        switch (frameState(framePath(p, t), contents)) {
            case FrameState::Written: frames.written.push_back(t); continue;
            case FrameState::Damaged: frames.damaged.push_back(t); break;
            case FrameState::Other: frames.other.push_back(t); break;
            case FrameState::Missing: break;
        }
        frames.toRender.push_back(t);
    }
    return frames;
}

void sayExisting(const ExistingFrames& frames) {
    // An empty list prints nothing, so a first render, with no files there yet, stays silent.
    const std::size_t written = frames.written.size(), damaged = frames.damaged.size();
    if (written)
        std::fprintf(stderr, "torvane-render: skipping %zu %s already written: %s\n", written,
                     written == 1 ? "frame" : "frames", framesText(frames.written).c_str());
    if (damaged)
        std::fprintf(stderr, "torvane-render: warning: rendering again %s %s, whose %s not read in full\n",
                     damaged == 1 ? "frame" : "frames", framesText(frames.damaged).c_str(),
                     damaged == 1 ? "file does" : "files do");
    if (const std::size_t other = frames.other.size())
        std::fprintf(stderr,
                     "torvane-render: rendering again %s %s, whose %s other data than this render writes (passes, deep "
                     "samples)\n",
                     other == 1 ? "frame" : "frames", framesText(frames.other).c_str(),
                     other == 1 ? "file holds" : "files hold");
}

}  // namespace torvane::render
