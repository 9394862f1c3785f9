#pragma once
// The Source clip from disk: one still or a numbered sequence in any format
// the source reader module reads, and the built-in plate.

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "apps/render/frame_pattern.h"
#include "host/library.h"

namespace torvane::render {

// What a source's first file says about the picture: its display window,
// pixel aspect and the chromaticities its header names (OpenEXR's red,
// green, blue and white x, y).
struct SourceHeader {
    int width = 0, height = 0;
    double pixelAspect = 1.0;
    std::optional<std::array<float, 8>> chromaticities;
};

class SourceFiles {
public:
    // Finds the clip's files and reads the first header. Throws HostError
    // when no file matches or the first cannot be read.
    explicit SourceFiles(const std::string& pattern);

    const SourceHeader& header() const { return header_; }
    // Every picture must have the project's size; checked up front. The
    // project's pixel aspect is the one delivered.
    void useProject(int width, int height, double pixelAspect);

    std::optional<OfxRangeD> frames() const { return frames_; }
    // Whether the clip delivers a picture at `time`: a still at any time, a
    // sequence inside its range where the file of the nearest frame exists.
    bool holds(double time) const;
    // The pattern as given, and the frames its files hold ("1001-1024").
    const std::string& pattern() const { return text_; }
    std::string framesText() const;
    bool hasAlpha() const { return alpha_; }
    // The files of the clip, for refusing an output that would overwrite one.
    const std::vector<std::filesystem::path>& files() const { return files_; }

    // nullptr when the frame cannot be read; the cause is kept for the
    // calling thread (see takeFailures).
    std::shared_ptr<host::ImageBuffer> frame(double time, OfxPointD scale);
    // The read failures of this thread since the last call, so a render
    // whose source frame was damaged fails instead of rendering without it.
    static std::vector<std::string> takeFailures();

private:
    std::shared_ptr<host::ImageBuffer> read(const std::string& path, OfxPointD scale);

    std::string text_;
    FramePattern pattern_;
    SourceHeader header_;
    double pixelAspect_ = 1.0;
    bool alpha_ = false;
    std::optional<OfxRangeD> frames_;
    std::vector<std::filesystem::path> files_;
    std::set<long> numbers_;  // of a sequence's files
    std::mutex mutex_;
    std::map<std::pair<long, std::pair<double, double>>, std::shared_ptr<host::ImageBuffer>> cache_;
};

// The Source clip a command names; none for an empty pattern. A pattern
// that cannot mean anything is a UsageError.
std::shared_ptr<SourceFiles> openSource(const std::string& pattern);

// The project's size and pixel aspect: each as given, else the source's,
// else 1920 x 1080 with square pixels.
void sizeProject(host::Project& project, std::optional<int> width, std::optional<int> height,
                 std::optional<double> pixelAspect, const SourceFiles* source);

// A deterministic stand-in plate: a dim graded backdrop with a grid.
std::shared_ptr<host::ImageBuffer> plate(const host::Project& project, OfxPointD scale);

}  // namespace torvane::render
