/*
 * Finds the files a pattern names, takes the clip's size, aspect and alpha from the first of them,
 * and turns single frames into float images for the renderer. The constructor scans and probes;
 * useProject() then holds the size to the project's and sets the aspect that read() stamps on
 * images. frame() looks in a small cache shared by the rendering threads under a mutex and reads
 * the file on a miss. A failed read becomes a null frame, with its message kept on the thread that
 * asked. plate() draws a synthetic picture from the project's format alone.
 */
#include "host/cli/source_files.h"

#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cmath>

#include "host/cli/frame_list.h"
#include "host/host_error.h"

namespace torvane::render {

namespace fs = std::filesystem;
using host::HostError;
using host::ImageBuffer;

namespace {

// One list per thread, so renders running at once do not mix their messages; takeFailures() has to
// be called on the thread that called frame().
thread_local std::vector<std::string> failures;

std::string sizeText(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

}  // namespace

SourceFiles::SourceFiles(const std::string& pattern) : text_(pattern), pattern_(parsePattern(pattern)) {
    std::string probe = pattern_.prefix;
    // A prefix "shots/a." is searched for in "shots", a prefix without a folder in ".".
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
            if (!n) continue;
            files_.push_back(entry.path());
            numbers_.insert(*n);
            lo = any ? std::min(lo, *n) : *n;
            hi = any ? std::max(hi, *n) : *n;
            any = true;
        }
        // A folder that cannot be opened skips the loop and leaves its reason in ec, so this test
        // comes before the one for no matches.
        if (ec) throw HostError("cannot read source folder " + dir.string() + ": " + ec.message());
        if (!any) throw HostError("no source files match " + text_);
        frames_ = OfxRangeD{static_cast<double>(lo), static_cast<double>(hi)};
        // The lowest frame stands for the whole run here; read() refuses frames of another size.
        probe = framePath(pattern_, static_cast<double>(lo));
    } else {
        files_.push_back(probe);
    }
    auto in = OIIO::ImageInput::open(probe);
    if (!in) throw HostError("cannot read source " + probe + ": " + OIIO::geterror());
    const OIIO::ImageSpec& spec = in->spec();
    header_.width = spec.full_width;
    header_.height = spec.full_height;
    const float aspect = spec.get_float_attribute("PixelAspectRatio", 1.0f);
    // A zero, negative or non-finite aspect in the file counts as square pixels.
    header_.pixelAspect = std::isfinite(aspect) && aspect > 0 ? aspect : 1.0;
    // This has to agree with the choice of alpha channel in read(): a marked one, the second of
    // two, or the fourth of four or more.
    alpha_ = spec.alpha_channel >= 0 || spec.nchannels == 2 || spec.nchannels >= 4;
    in->close();
}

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
    // Rounds as frame() does, but within the range: with a last frame of 10, time 10.4 would round
    // to file 10 and is still refused. A gap in the numbering answers no as well.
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

// The lock is not held while the file is read, so other threads go on meanwhile; two that miss the
// same key both read it, and the later image replaces the earlier. A failure is not cached, so the
// next request tries the file again.
std::shared_ptr<ImageBuffer> SourceFiles::frame(double time, OfxPointD scale) {
    const long n = static_cast<long>(std::floor(time + 0.5));
    // A still picture has one entry per scale whatever the time; the scale is in the key because
    // read() resizes.
    const auto key = std::make_pair(pattern_.numbered ? n : 0L, std::make_pair(scale.x, scale.y));
    {
        std::lock_guard lock(mutex_);
        if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    }
    std::shared_ptr<ImageBuffer> image;
    try {
        image = read(framePath(pattern_, static_cast<double>(n)), scale);
    } catch (const HostError& e) {
        failures.push_back(e.what());
        return nullptr;
    }
    std::lock_guard lock(mutex_);
    // Making room first keeps the cache at four images or fewer; a dropped one lives on while a
    // caller shares it.
    if (cache_.size() >= 4) cache_.erase(cache_.begin());
    cache_[key] = image;
    return image;
}

std::shared_ptr<ImageBuffer> SourceFiles::read(const std::string& path, OfxPointD scale) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) throw HostError("source frame " + path + " is missing");
    OIIO::ImageBuf file(path);
    if (!file.read(0, 0, true, OIIO::TypeDesc::FLOAT))
        throw HostError("cannot read source " + path + ": " + file.geterror());
    const OIIO::ImageSpec& spec = file.spec();
    const int width = header_.width, height = header_.height;
    if (spec.full_width != width || spec.full_height != height)
        throw HostError("source " + path + " is " + sizeText(spec.full_width, spec.full_height) +
                        " pixels, the clip's first frame " + sizeText(width, height));
    // A data window smaller than the picture (an element) is black outside.
    OIIO::ImageBuf in = file;
    // In the file's own coordinates, as its picture need not start at 0,0.
    const OIIO::ROI full(spec.full_x, spec.full_x + width, spec.full_y, spec.full_y + height, 0, 1, 0, spec.nchannels);
    if (spec.x != spec.full_x || spec.y != spec.full_y || spec.width != width || spec.height != height) {
        in = OIIO::ImageBufAlgo::crop(file, full);
        if (in.has_error()) throw HostError("cannot read source " + path + ": " + in.geterror());
    }
    // Rounded as in plate(): 1081 pixels at scale 0.5 become 541.
    const int w = static_cast<int>(std::lround(width * scale.x));
    const int h = static_cast<int>(std::lround(height * scale.y));
    OIIO::ImageBuf sized;
    const OIIO::ImageBuf* src = &in;
    if (w != width || h != height) {
        // Proxy renders get the source resized, as an application's proxy does.
        OIIO::ImageSpec target(w, h, spec.nchannels, OIIO::TypeDesc::FLOAT);
        // Keeping the origin lets the get_pixels() region below fit both the resized and the
        // untouched picture.
        target.x = target.full_x = spec.full_x;
        target.y = target.full_y = spec.full_y;
        sized.reset(target);
        if (!OIIO::ImageBufAlgo::resize(sized, in)) throw HostError("cannot resize source " + path);
        src = &sized;
    }
    const int channels = spec.nchannels;
    // The cast comes first so that the product is computed in size_t and not in int.
    std::vector<float> pixels(static_cast<std::size_t>(w) * h * channels);
    src->get_pixels(OIIO::ROI(spec.full_x, spec.full_x + w, spec.full_y, spec.full_y + h, 0, 1, 0, channels),
                    OIIO::TypeDesc::FLOAT, pixels.data());
    const host::Premult premult = alpha_ ? host::Premult::PreMultiplied : host::Premult::Opaque;
    auto image = std::make_shared<ImageBuffer>(OfxRectI{0, 0, w, h}, host::Depth::Float, premult);
    image->pixelAspect = pixelAspect_;
    image->renderScale = scale;
    const int alpha = spec.alpha_channel >= 0 ? spec.alpha_channel : (channels == 2 ? 1 : channels >= 4 ? 3 : -1);
    for (int row = 0; row < h; ++row) {
        // Row 0 of a picture 4 high lands on y 3, since y counts upwards in the image.
        const int y = h - 1 - row;  // files store the top row first
        for (int x = 0; x < w; ++x) {
            const float* p = &pixels[(static_cast<std::size_t>(row) * w + x) * channels];
            host::Rgba v;
            // One or two channels are grey, so the first fills red, green and blue.
            if (channels >= 3)
                v = {p[0], p[1], p[2], 1.0f};
            else
                v = {p[0], p[0], p[0], 1.0f};
            if (alpha >= 0) v[3] = p[alpha];
            image->store(x, y, v);
        }
    }
    return image;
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
            // Pixel centres are taken back to full size, so the pattern keeps its place at proxy
            // scales: at scale 0.5, row 0 has cy 1. The aspect makes the 64-unit cells square as
            // displayed.
            const double cx = (x + 0.5) * project.pixelAspect / scale.x, cy = (y + 0.5) / scale.y;
            const double v = cy / project.height;
            const bool odd =
                (static_cast<long>(std::floor(cx / cell)) + static_cast<long>(std::floor(cy / cell))) % 2 != 0;
            // Green runs from about 0.04 at the bottom to 0.16 at the top, and odd cells add
            // 0.015.
            const double base = 0.04 + 0.12 * v + (odd ? 0.015 : 0.0);
            image->store(
                x, y,
                {static_cast<float>(base * 0.9), static_cast<float>(base), static_cast<float>(base * 1.15), 1.0f});
        }
    }
    return image;
}

}  // namespace torvane::render
