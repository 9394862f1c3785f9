/*
 * Moves pictures between image files, which start with the top row, and ImageBuffer, whose rows
 * count from the bottom. SourceFiles probes one file when constructed; frame() then turns a time
 * into a path, loads it through read() and keeps a few results in a cache guarded by a mutex.
 * plate() computes a background without any file. For output, checkOutput tests the name and
 * folder, and writeFrame converts one image and renames a finished temporary file into place.
 * Failures throw HostError, except that frame() stores the message of one for lastError() and
 * returns null.
 */
#include "host/cli/frame_files.h"

#include <unistd.h>

#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "host/host_error.h"

namespace torvane::render {

namespace fs = std::filesystem;
using host::HostError;
using host::ImageBuffer;

namespace {

// An optional minus sign and at least one digit; at most 18 digits so that the
// number always fits a long.
bool isFrameNumber(const std::string& text) {
  // A lone "-" leaves a count of zero and is refused.
  const std::size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
  const std::size_t count = text.size() - start;
  return count > 0 && count <= 18 &&
         std::all_of(text.begin() + static_cast<std::ptrdiff_t>(start), text.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool isSequence(const std::string& pattern) { return pattern.find('#') != std::string::npos; }

// Replaces the first run of # by the time, padded to the length of the run: "a.####.exr" gives
// "a.0007.exr" at 7 and "a.-0012.5.exr" at -12.5. Longer numbers keep all their digits, and a
// pattern without # comes back unchanged.
std::string framePath(const std::string& pattern, double time) {
  const std::size_t first = pattern.find('#');
  if (first == std::string::npos) return pattern;
  std::size_t last = first;
  while (last < pattern.size() && pattern[last] == '#') ++last;
  const int width = static_cast<int>(last - first);
  std::ostringstream number;
  // The sign is written apart from the magnitude so that the padding zeros fall after it.
  const double magnitude = std::fabs(time);
  const double whole = std::floor(magnitude);
  if (time < 0) number << '-';
  std::string digits = std::to_string(static_cast<long>(whole));
  if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
  number << digits;
  if (magnitude != whole) {
    std::ostringstream fraction;
    fraction.precision(6);
    fraction << std::fixed << (magnitude - whole);
    // Drops the leading 0 of "0.500000"; the loop then trims zeros but leaves at least one digit
    // after the point.
    std::string f = fraction.str().substr(1);  // ".500000"
    while (f.size() > 2 && f.back() == '0') f.pop_back();
    number << f;
  }
  return pattern.substr(0, first) + number.str() + pattern.substr(last);
}

// Checks the source up front by opening a single file, the lowest numbered one of a sequence. The
// size of any other frame is checked only when read() loads it.
SourceFiles::SourceFiles(std::string pattern, int width, int height, double pixelAspect)
    : pattern_(std::move(pattern)), width_(width), height_(height), pixelAspect_(pixelAspect) {
  std::string probe = pattern_;
  if (isSequence(pattern_)) {
    // The clip's frame range is the run of numbered files that exist.
    const fs::path p(pattern_);
    const std::string name = p.filename().string();
    const std::size_t first = name.find('#');
    std::size_t last = first;
    while (last < name.size() && name[last] == '#') ++last;
    const std::string prefix = name.substr(0, first), suffix = name.substr(last);
    const fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
    std::error_code ec;
    long lo = 0, hi = 0;
    bool any = false;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
      const std::string f = entry.path().filename().string();
      // The length test comes first: it demands at least one character between prefix and suffix,
      // and it keeps the subtraction in the suffix test from wrapping below zero.
      if (f.size() <= prefix.size() + suffix.size() || f.compare(0, prefix.size(), prefix) != 0 ||
          f.compare(f.size() - suffix.size(), suffix.size(), suffix) != 0)
        continue;
      const std::string digits = f.substr(prefix.size(), f.size() - prefix.size() - suffix.size());
      if (!isFrameNumber(digits)) continue;
      const long n = std::stol(digits);
      // `any` marks the first match, so the initial zeros never enter the range. Gaps are not
      // noticed: files 3, 4 and 9 give 3 to 9, and frame 5 fails only when it is asked for.
      lo = any ? std::min(lo, n) : n;
      hi = any ? std::max(hi, n) : n;
      any = true;
    }
    // A folder that cannot be opened yields an end iterator with `ec` set, so the loop is skipped
    // and the real cause is reported ahead of the no-match message.
    if (ec) throw HostError("cannot read source folder " + dir.string() + ": " + ec.message());
    if (!any) throw HostError("no source files match " + pattern_);
    frames_ = OfxRangeD{static_cast<double>(lo), static_cast<double>(hi)};
    probe = framePath(pattern_, static_cast<double>(lo));
  }
  auto in = OIIO::ImageInput::open(probe);
  if (!in) throw HostError("cannot read source " + probe + ": " + OIIO::geterror());
  const OIIO::ImageSpec& spec = in->spec();
  if (spec.width != width_ || spec.height != height_)
    throw HostError("source " + probe + " is " + std::to_string(spec.width) + "x" + std::to_string(spec.height) +
                    " pixels, the project is " + std::to_string(width_) + "x" + std::to_string(height_));
  // Two channels are taken as grey with alpha, four or more as colour with alpha, even when the
  // file tags none. read() picks the channel by the same rule.
  alpha_ = spec.alpha_channel >= 0 || spec.nchannels == 2 || spec.nchannels >= 4;
  in->close();
}

// The message stays after a later frame succeeds, so it means something only right after frame()
// returned null.
std::string SourceFiles::lastError() {
  std::lock_guard lock(mutex_);
  return error_;
}

std::shared_ptr<ImageBuffer> SourceFiles::frame(double time, OfxPointD scale) {
  // Rounds to the nearest whole frame with halves going up: 2.5 gives 3 and -2.5 gives -2.
  const long n = static_cast<long>(std::floor(time + 0.5));
  // A still file uses frame 0 for all times, so it is cached once per scale.
  const auto key = std::make_pair(isSequence(pattern_) ? n : 0L, std::make_pair(scale.x, scale.y));
  {
    // The lock is not held while a file is read, so other threads can still reach the cache. Two
    // threads may then load the same frame; the later result replaces the earlier, and both stay
    // valid through their shared pointers.
    std::lock_guard lock(mutex_);
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
  }
  const std::string path = framePath(pattern_, static_cast<double>(n));
  std::shared_ptr<ImageBuffer> image;
  try {
    image = read(isSequence(pattern_) ? path : pattern_, scale);
  } catch (const HostError& e) {
    std::lock_guard lock(mutex_);
    error_ = e.what();
    return nullptr;
  }
  std::lock_guard lock(mutex_);
  // Holds the cache at four images. The entry dropped is the first in the container's order, not
  // the least recently used.
  if (cache_.size() >= 4) cache_.erase(cache_.begin());
  cache_[key] = image;
  return image;
}

std::shared_ptr<ImageBuffer> SourceFiles::read(const std::string& path, OfxPointD scale) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) throw HostError("source frame " + path + " is missing");
  OIIO::ImageBuf in(path);
  // Forces the whole file into memory as float; integer samples arrive scaled to 0 to 1.
  if (!in.read(0, 0, true, OIIO::TypeDesc::FLOAT))
    throw HostError("cannot read source " + path + ": " + in.geterror());
  const OIIO::ImageSpec& spec = in.spec();
  if (spec.width != width_ || spec.height != height_)
    throw HostError("source " + path + " is " + std::to_string(spec.width) + "x" + std::to_string(spec.height) +
                    " pixels, the project is " + std::to_string(width_) + "x" + std::to_string(height_));
  // Rounds like plate() does, so both give the same size for one project and scale: 1999 at 0.5
  // gives 1000.
  const int w = static_cast<int>(std::lround(width_ * scale.x));
  const int h = static_cast<int>(std::lround(height_ * scale.y));
  OIIO::ImageBuf sized;
  const OIIO::ImageBuf* src = &in;
  if (w != width_ || h != height_) {
    // Proxy renders get the source resized, as an application's proxy does.
    OIIO::ImageSpec target(w, h, spec.nchannels, OIIO::TypeDesc::FLOAT);
    sized.reset(target);
    if (!OIIO::ImageBufAlgo::resize(sized, in)) throw HostError("cannot resize source " + path);
    src = &sized;
  }
  const int channels = spec.nchannels;
  std::vector<float> pixels(static_cast<std::size_t>(w) * h * channels);
  src->get_pixels(OIIO::ROI(0, w, 0, h, 0, 1, 0, channels), OIIO::TypeDesc::FLOAT, pixels.data());
  const host::Premult premult = alpha_ ? host::Premult::PreMultiplied : host::Premult::Opaque;
  auto image = std::make_shared<ImageBuffer>(OfxRectI{0, 0, w, h}, host::Depth::Float, premult);
  image->pixelAspect = pixelAspect_;
  image->renderScale = scale;
  // An alpha channel tagged by the file wins over the guess from the channel count; -1 leaves the
  // alpha at 1.
  const int alpha = spec.alpha_channel >= 0 ? spec.alpha_channel : (channels == 2 ? 1 : channels >= 4 ? 3 : -1);
  for (int row = 0; row < h; ++row) {
    // With h = 1080, file row 0 lands on y = 1079.
    const int y = h - 1 - row;  // files store the top row first
    for (int x = 0; x < w; ++x) {
      const float* p = &pixels[(static_cast<std::size_t>(row) * w + x) * channels];
      host::Rgba v;
      // With one or two channels the first is repeated as grey.
      if (channels >= 3) v = {p[0], p[1], p[2], 1.0f};
      else v = {p[0], p[0], p[0], 1.0f};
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
      // Pixel centres are mapped back to full-size coordinates, so the pattern keeps its place at
      // every render scale: at scale 0.5 with square pixels, x = 31 gives 63, still in the first
      // cell.
      const double cx = (x + 0.5) * project.pixelAspect / scale.x, cy = (y + 0.5) / scale.y;
      const double v = cy / project.height;
      const bool odd = (static_cast<long>(std::floor(cx / cell)) + static_cast<long>(std::floor(cy / cell))) % 2 != 0;
      // Runs from about 0.04 at y = 0 to 0.16 at the top, plus 0.015 in odd cells.
      const double base = 0.04 + 0.12 * v + (odd ? 0.015 : 0.0);
      image->store(x, y, {static_cast<float>(base * 0.9), static_cast<float>(base), static_cast<float>(base * 1.15),
                          1.0f});
    }
  }
  return image;
}

namespace {

std::string extension(const std::string& path) {
  std::string ext = fs::path(path).extension().string();
  // The unsigned char parameter matters: tolower is undefined for negative char values, which
  // non-ASCII names can contain.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

// The sRGB transfer curve, a straight segment near zero joined to a power curve; 0.5 becomes about
// 0.735. Input is clipped to 0 to 1, and NaN or infinity becomes 0.
float srgb(float linear) {
  const double c = std::isfinite(linear) ? std::fmin(std::fmax(static_cast<double>(linear), 0.0), 1.0) : 0.0;
  return static_cast<float>(c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055);
}

}  // namespace

void checkOutput(const std::string& pattern, bool sequence) {
  const std::string ext = extension(pattern);
  if (ext != ".exr" && ext != ".png") throw HostError("output " + pattern + " must end in .exr or .png");
  if (sequence && !isSequence(pattern))
    throw HostError("output " + pattern + " needs #### for the frame number when more than one frame is rendered");
  const fs::path dir = fs::path(pattern).has_parent_path() ? fs::path(pattern).parent_path() : fs::path(".");
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) throw HostError("output folder " + dir.string() + " does not exist");
  // The folder's permission is what counts, because writeFrame creates a temporary file in it and
  // renames that over the target.
  if (access(dir.c_str(), W_OK) != 0) throw HostError("output folder " + dir.string() + " is not writable");
}

// Gathers the picture as top-down float RGBA, premultiplied for EXR, straight and clipped for PNG,
// and leaves the conversion to the file's sample type to OpenImageIO.
void writeFrame(const ImageBuffer& image, const std::string& path, const OutputFormat& format) {
  const bool png = extension(path) == ".png";
  const int w = image.width(), h = image.height();
  const OfxRectI b = image.bounds();
  std::vector<float> pixels(static_cast<std::size_t>(w) * h * 4);
  for (int row = 0; row < h; ++row) {
    const int y = b.y2 - 1 - row;  // pictures are written upright
    float* out = &pixels[static_cast<std::size_t>(row) * w * 4];
    if (!png && image.depth() == host::Depth::Float && w > 0) {
      // A float EXR takes the stored row as it is; only the alpha convention
      // is applied, with the same operations as ImageBuffer::premultiplied.
      std::memcpy(out, image.pixelAddress(b.x1, y), static_cast<std::size_t>(w) * 4 * sizeof(float));
      if (image.premult() == host::Premult::Opaque)
        for (int x = 0; x < w; ++x) out[4 * x + 3] = 1.0f;
      else if (image.premult() == host::Premult::UnPreMultiplied)
        for (int x = 0; x < w; ++x)
          for (int c = 0; c < 3; ++c) out[4 * x + c] *= out[4 * x + 3];
      continue;
    }
    for (int x = 0; x < w; ++x) {
      host::Rgba v = image.premultiplied(b.x1 + x, y);
      if (png) {
        // PNG holds unassociated alpha and display-referred colour.
        const float a = std::isfinite(v[3]) ? std::fmin(std::fmax(v[3], 0.0f), 1.0f) : 0.0f;
        for (int c = 0; c < 3; ++c) {
          // Undoes the premultiplication: 0.25 at alpha 0.5 becomes 0.5. Almost transparent pixels
          // turn black rather than being divided by a tiny number.
          const float straight = a > 1e-6f ? v[c] / a : 0.0f;
          v[c] = format.view == View::Srgb ? srgb(straight)
                                           : std::fmin(std::fmax(std::isfinite(straight) ? straight : 0.0f, 0.0f), 1.0f);
        }
        v[3] = a;
      }
      std::copy(v.begin(), v.end(), out + static_cast<std::size_t>(x) * 4);
    }
  }
  const OIIO::TypeDesc type = png ? (format.pngBits == 8 ? OIIO::TypeDesc::UINT8 : OIIO::TypeDesc::UINT16)
                                  : (format.half ? OIIO::TypeDesc::HALF : OIIO::TypeDesc::FLOAT);
  OIIO::ImageSpec spec(w, h, 4, type);
  spec.channelnames = {"R", "G", "B", "A"};
  spec.alpha_channel = 3;
  if (png) {
    // Tells OpenImageIO that the colours are already straight; otherwise its PNG writer would
    // divide by alpha a second time.
    spec.attribute("oiio:UnassociatedAlpha", 1);
    spec.attribute("oiio:ColorSpace", format.view == View::Srgb ? "sRGB" : "Linear");
  } else {
    spec.attribute("oiio:ColorSpace", "Linear");
    spec.attribute("compression", "zip");
  }
  const fs::path final(path);
  // Staying in the target's folder keeps the rename within one filesystem, so readers never see a
  // half-written picture under the final name.
  const fs::path temporary = final.parent_path() / ("." + final.filename().string() + ".partial");
  // The format is chosen from the real path, since the temporary name ends in .partial.
  auto out = OIIO::ImageOutput::create(path);
  if (!out) throw HostError("cannot write " + path + ": " + OIIO::geterror());
  bool ok = out->open(temporary.string(), spec) && out->write_image(OIIO::TypeDesc::FLOAT, pixels.data());
  std::string why = ok ? "" : out->geterror();
  // close() is called first in the test so that it runs even after a failed write. It can itself
  // fail while writing out the last data, but the earlier message is kept if there was one.
  if (!out->close() && ok) {
    ok = false;
    why = out->geterror();
  }
  std::error_code ec;
  if (ok) {
    fs::rename(temporary, final, ec);
    if (ec) {
      ok = false;
      why = ec.message();
    }
  }
  if (!ok) {
    // A file already at the target is left as it was. Passing `ec` keeps a failed cleanup from
    // hiding the error thrown next.
    fs::remove(temporary, ec);
    throw HostError("cannot write " + path + ": " + (why.empty() ? "unknown error" : why));
  }
}

}  // namespace torvane::render
