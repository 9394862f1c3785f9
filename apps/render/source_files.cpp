/*
 * Serves the frames of a source clip, a numbered sequence or a single file, as float images at the
 * scale asked for. The constructor finds the files and reads the header of the first, which fixes
 * size, alpha and chromaticities for the clip. sizeProject can take the project's size from that
 * header, and useProject then checks that the two agree. frame answers from a small cache or
 * through read, and keeps a HostError for takeFailures instead of throwing it. plate paints a
 * picture from the project alone, with no file.
 */
#include "apps/render/source_files.h"

#include <algorithm>
#include <cmath>

#include "apps/render/frame_list.h"
#include "apps/render/frame_range_pattern.h"
#include "apps/render/source_reader.h"
#include "apps/render/usage_error.h"
#include "host/library.h"

namespace torvane::render {

namespace fs = std::filesystem;
using host::HostError;
using host::ImageBuffer;

namespace {

// One list per thread: takeFailures must run on the thread that called frame, and frames rendered
// at the same time do not mix their errors.
thread_local std::vector<std::string> failures;

std::string sizeText(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

// Room for the image library's message about a file that cannot be read.
constexpr std::size_t whySize = 2048;

}  // namespace

SourceFiles::SourceFiles(const std::string& pattern)
    : text_(pattern), pattern_(parsePattern(rangedPattern(pattern).pattern)) {
    // oiiotool's shot.1001-1036#.exr: only the frames it names are the clip's.
    std::optional<std::vector<double>> named;
    if (const std::optional<std::string> frames = rangedPattern(pattern).frames) named = parseFrames(*frames);
    std::string probe = pattern_.prefix;
    // The added x completes the prefix to a file name, so `shots/` searches shots and `plate.`
    // searches the current folder.
    if (pattern_.numbered) {
        // The clip's frame range is the run of numbered files that exist.
        const fs::path dir = fs::path(pattern_.prefix + "x").has_parent_path()
                                 ? fs::path(pattern_.prefix + "x").parent_path()
                                 : fs::path(".");
        std::error_code ec;
        long lo = 0, hi = 0;
        bool any = false;
        for (const auto& entry : fs::directory_iterator(dir, ec)) {
            const std::optional<long> n = frameOfFile(pattern_, entry.path().filename().string());
            if (!n || (named && (*n < named->front() || *n > named->back()))) continue;
            files_.push_back(entry.path());
            numbers_.insert(*n);
            lo = any ? std::min(lo, *n) : *n;
            hi = any ? std::max(hi, *n) : *n;
            any = true;
        }
        // A folder that cannot be opened gives no entries, so this test must come before the one
        // on `any`, which would blame the pattern.
        if (ec) throw HostError("cannot read source folder " + dir.string() + ": " + ec.message());
        if (!any)
            throw HostError("no source files match " + text_ +
                            " (a numbered source writes its frame number as #### (one digit per #), %04d or @, "
                            "or as oiiotool does, name.1001-1036#.exr)");
        frames_ = OfxRangeD{static_cast<double>(lo), static_cast<double>(hi)};
        // The lowest frame present sets the size that read demands of the others.
        probe = framePath(pattern_, static_cast<double>(lo));
    } else {
        files_.push_back(probe);
    }
    const TorvaneSourceModule& reader = sourceModule();
    TorvaneSourceInfo info{};
    char why[whySize] = "";
    if (reader.info(probe.c_str(), &info, why, sizeof why) != TorvaneSourceOk)
        throw HostError("cannot read source " + probe + ": " + why);
    header_.width = info.width;
    header_.height = info.height;
    header_.pixelAspect = std::isfinite(info.pixelAspect) && info.pixelAspect > 0 ? info.pixelAspect : 1.0;
    alpha_ = info.hasAlpha != 0;
    if (info.hasChromaticities) {
        header_.chromaticities.emplace();
        std::copy(std::begin(info.chromaticities), std::end(info.chromaticities), header_.chromaticities->begin());
    }
}

// Call this before the first frame(): read stamps pixelAspect_ on each image, and cached images
// keep the value they were made with.
void SourceFiles::useProject(int width, int height, double pixelAspect) {
    pixelAspect_ = pixelAspect;
    if (header_.width != width || header_.height != height)
        throw HostError("source " + text_ + " is " + sizeText(header_.width, header_.height) +
                        " pixels, the project is " + sizeText(width, height) +
                        " (leave out --width and --height to take the source's size)");
}

// The nearest frame's file, as frame() reads it; the range as the host
// bounds the clip.
bool SourceFiles::holds(double time) const {
    if (!pattern_.numbered) return true;
    // With files 1, 2 and 4, time 1.6 rounds to 2 and is held, 3 is a gap, and 4.3 is refused
    // although it rounds to 4, since it lies past the range.
    return time >= frames_->min && time <= frames_->max && numbers_.count(static_cast<long>(std::floor(time + 0.5)));
}

std::string SourceFiles::framesText() const {
    return render::framesText(std::vector<double>(numbers_.begin(), numbers_.end()));
}

std::vector<std::string> SourceFiles::takeFailures() {
    std::vector<std::string> out;
    out.swap(failures);
    return out;
}

std::shared_ptr<ImageBuffer> SourceFiles::frame(double time, OfxPointD scale) {
    const long n = static_cast<long>(std::floor(time + 0.5));
    // A single file takes key 0 at every time, so all times share one cached image per scale.
    const auto key = std::make_pair(pattern_.numbered ? n : 0L, std::make_pair(scale.x, scale.y));
    {
        std::lock_guard lock(mutex_);
        if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    }
    // The lock is not held while reading, so a slow read does not block other threads. Two threads
    // may read the same frame; the later one replaces the entry.
    std::shared_ptr<ImageBuffer> image;
    try {
        image = read(framePath(pattern_, static_cast<double>(n)), scale);
    } catch (const HostError& e) {
        failures.push_back(e.what());
        return nullptr;
    }
    std::lock_guard lock(mutex_);
    // Keeps at most four images. Dropping one here does not free it under a caller that still
    // holds its shared_ptr.
    if (cache_.size() >= 4) cache_.erase(cache_.begin());
    cache_[key] = image;
    return image;
}

std::shared_ptr<ImageBuffer> SourceFiles::read(const std::string& path, OfxPointD scale) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) throw HostError("source frame " + path + " is missing");
    const int width = header_.width, height = header_.height;
    const int w = static_cast<int>(std::lround(width * scale.x));
    const int h = static_cast<int>(std::lround(height * scale.y));
    std::vector<float> pixels(static_cast<std::size_t>(w) * h * 4);
    TorvaneSourceInfo info{};
    char why[whySize] = "";
    switch (sourceModule().pixels(path.c_str(), width, height, w, h, pixels.data(), &info, why, sizeof why)) {
        case TorvaneSourceOk: break;
        case TorvaneSourceOtherSize:
            throw HostError("source " + path + " is " + sizeText(info.width, info.height) +
                            " pixels, the clip's first frame " + sizeText(width, height));
        case TorvaneSourceResizeFailed: throw HostError("cannot resize source " + path);
        default: throw HostError("cannot read source " + path + ": " + why);
    }
    // The first file's alpha decides this for the whole clip.
    const host::Premult premult = alpha_ ? host::Premult::PreMultiplied : host::Premult::Opaque;
    auto image = std::make_shared<ImageBuffer>(OfxRectI{0, 0, w, h}, host::Depth::Float, premult);
    image->pixelAspect = pixelAspect_;
    image->renderScale = scale;
    for (int row = 0; row < h; ++row) {
        const int y = h - 1 - row;  // files store the top row first
        for (int x = 0; x < w; ++x) {
            const float* p = &pixels[(static_cast<std::size_t>(row) * w + x) * 4];
            image->store(x, y, {p[0], p[1], p[2], p[3]});
        }
    }
    return image;
}

std::shared_ptr<SourceFiles> openSource(const std::string& pattern) {
    if (pattern.empty()) return nullptr;
    usage([&] { parsePattern(pattern); });
    return std::make_shared<SourceFiles>(pattern);
}

void sizeProject(host::Project& project, std::optional<int> width, std::optional<int> height,
                 std::optional<double> pixelAspect, const SourceFiles* source) {
    // Each value falls back on its own: typed, then the source's, then the default. A typed width
    // of 1000 with a 1920x1080 source gives 1000x1080, which useProject refuses.
    project.width = width ? *width : source ? source->header().width : 1920;
    project.height = height ? *height : source ? source->header().height : 1080;
    project.pixelAspect = pixelAspect ? *pixelAspect : source ? source->header().pixelAspect : 1.0;
}

std::shared_ptr<ImageBuffer> plate(const host::Project& project, OfxPointD scale) {
    const int w = static_cast<int>(std::lround(project.width * scale.x));
    const int h = static_cast<int>(std::lround(project.height * scale.y));
    auto image = std::make_shared<ImageBuffer>(OfxRectI{0, 0, w, h}, host::Depth::Float, host::Premult::Opaque);
    image->pixelAspect = project.pixelAspect;
    image->renderScale = scale;
    const double cell = 64.0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Pixel centres are taken back to full size, so the pattern stays put at any scale.
            // With square pixels, x = 64 at scale 1 (64.5) and x = 32 at scale 0.5 (65) both fall
            // in the second cell. The aspect factor keeps cells square on display.
            const double cx = (x + 0.5) * project.pixelAspect / scale.x, cy = (y + 0.5) / scale.y;
            const double v = cy / project.height;
            const bool odd =
                (static_cast<long>(std::floor(cx / cell)) + static_cast<long>(std::floor(cy / cell))) % 2 != 0;
            // The ramp climbs from about 0.04 at y = 0 to about 0.16 at the last row; odd cells
            // add 0.015.
            const double base = 0.04 + 0.12 * v + (odd ? 0.015 : 0.0);
            image->store(
                x, y,
                {static_cast<float>(base * 0.9), static_cast<float>(base), static_cast<float>(base * 1.15), 1.0f});
        }
    }
    return image;
}

}  // namespace torvane::render
