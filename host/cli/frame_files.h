#pragma once
// Frames on disk: numbered file patterns, source clips read with
// OpenImageIO, the built-in plate, and output pictures written whole or
// not at all.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "host/image_buffer.h"
#include "host/instance.h"

namespace torvane::render {

// "shot.####.exr" with 12 -> "shot.0012.exr"; a pattern without # is a
// single file. Fractional times keep their fraction ("shot.0012.5.exr").
bool isSequence(const std::string& pattern);
std::string framePath(const std::string& pattern, double time);

// A source clip: one still or a numbered sequence, full-resolution
// project-sized pictures, resized for render scales below 1.
class SourceFiles {
 public:
  // Checks the first frame: readable and the size of the project.
  SourceFiles(std::string pattern, int width, int height, double pixelAspect);

  std::optional<OfxRangeD> frames() const { return frames_; }
  bool hasAlpha() const { return alpha_; }
  std::shared_ptr<host::ImageBuffer> frame(double time, OfxPointD scale);
  // The last read failure, for the error line.
  std::string lastError();

 private:
  std::shared_ptr<host::ImageBuffer> read(const std::string& path, OfxPointD scale);

  std::string pattern_;
  int width_, height_;
  double pixelAspect_;
  bool alpha_ = false;
  std::optional<OfxRangeD> frames_;
  std::mutex mutex_;
  std::map<std::pair<long, std::pair<double, double>>, std::shared_ptr<host::ImageBuffer>> cache_;
  std::string error_;
};

// A deterministic stand-in plate: a dim graded backdrop with a grid.
std::shared_ptr<host::ImageBuffer> plate(const host::Project& project, OfxPointD scale);

enum class View { Srgb, Linear };

struct OutputFormat {
  bool half = false;    // EXR
  View view = View::Srgb;  // PNG
  int pngBits = 16;
};

// Checks the pattern's extension and folder before any rendering.
void checkOutput(const std::string& pattern, bool sequence);
// Writes top row first to a temporary name and renames it when complete.
void writeFrame(const host::ImageBuffer& image, const std::string& path, const OutputFormat& format);

}  // namespace torvane::render
