// torvane-render: renders frames of an OpenFX image effect to EXR or PNG
// through our host, the way a compositing application would.

#include <unistd.h>

#include <CLI/CLI.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>

#include "host/cli/frame_files.h"
#include "host/cli/frame_jobs.h"
#include "host/cli/host_switches.h"
#include "host/cli/param_values.h"
#include "host/host_error.h"
#include "host/instance.h"
#include "torvane/version.h"

namespace fs = std::filesystem;
using namespace torvane;
using host::HostError;

namespace {

const char* kProjectHelp = R"(
Project files (--project FILE.json) hold the same values and keys as --set and --key:
  {
    "values": { "intensity": 1.5, "model": "Magnum revolver", "center": [960, 540], "showAxes": true },
    "keys":   { "size": [[0, 120], [12, 180]], "center": [[0, [900, 500]], [24, [1100, 560]]] }
  }
  "values" maps a parameter name to its value; "keys" maps a name to [time, value] pairs.
  Values are numbers, booleans, option labels or indices (choices), or [x, y] for 2D points in
  canonical coordinates. Every entry is applied as a user edit; --set and --key on the command
  line come after the file, then --preset. Unknown names or labels are errors.
)";

struct Options {
  std::string bundle;
  std::string frames;
  std::optional<double> frame;
  int width = 1920, height = 1080;
  std::string scale = "1";
  double pixelAspect = 1.0;
  double fps = 24.0;
  std::string context = "general";
  std::vector<std::string> sets, keys;
  std::string project, preset, source, output;
  bool plate = false;
  std::string depth = "float";
  bool half = false;
  std::string view = "srgb";
  unsigned threads = 0;
  unsigned jobs = 0;
  bool noThreads = false, noTemporal = false;
  bool listParams = false;
  std::string format = "text";
  bool stats = false;
  bool version = false;
  render::HostSwitches hostSwitches;
  std::string projectOffset, projectSize;
};

std::string defaultBundle(const char* argv0) {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) exe = fs::absolute(argv0, ec);
  const fs::path dir = exe.parent_path();
  // Beside the program in a build folder; as installed, /usr/bin/torvane-render
  // finds /usr/OFX/Plugins/Torvane.ofx.bundle, and any other copy the
  // standard OpenFX folder.
  for (const fs::path& candidate :
       {dir / "Torvane.ofx.bundle", dir.parent_path() / "Torvane.ofx.bundle",
        dir.parent_path() / "OFX" / "Plugins" / "Torvane.ofx.bundle", fs::path("/usr/OFX/Plugins/Torvane.ofx.bundle")})
    if (fs::is_directory(candidate, ec)) return candidate.string();
  return (dir / "Torvane.ofx.bundle").string();
}

std::vector<double> frameTimes(const Options& o) {
  if (o.frame) return {*o.frame};
  if (o.frames.empty()) return {0.0};
  // "A-B" with either end possibly negative: the separator is the first
  // '-' that follows a digit.
  std::size_t dash = std::string::npos;
  for (std::size_t i = 1; i < o.frames.size(); ++i)
    if (o.frames[i] == '-' && std::isdigit(static_cast<unsigned char>(o.frames[i - 1]))) {
      dash = i;
      break;
    }
  double a = 0, b = 0;
  if (dash == std::string::npos) {
    if (!render::parseNumber(o.frames, a)) throw HostError("--frames \"" + o.frames + "\" is not A-B");
    b = a;
  } else if (!render::parseNumber(o.frames.substr(0, dash), a) || !render::parseNumber(o.frames.substr(dash + 1), b)) {
    throw HostError("--frames \"" + o.frames + "\" is not A-B");
  }
  if (b < a) throw HostError("--frames " + o.frames + " ends before it starts");
  if (b - a > 1e6) throw HostError("--frames " + o.frames + " is more than a million frames");
  std::vector<double> times;
  for (double t = a; t <= b; t += 1.0) times.push_back(t);
  return times;
}

OfxPointD renderScale(const std::string& text) {
  double sx = 0, sy = 0;
  const std::size_t comma = text.find(',');
  const bool ok = comma == std::string::npos
                      ? render::parseNumber(text, sx) && (sy = sx, true)
                      : render::parseNumber(text.substr(0, comma), sx) && render::parseNumber(text.substr(comma + 1), sy);
  if (!ok || sx <= 0 || sy <= 0 || sx > 1 || sy > 1)
    throw HostError("--render-scale \"" + text + "\" must be S or SX,SY with values in (0, 1]");
  return {sx, sy};
}

host::Depth outputDepth(const std::string& text) {
  if (text == "float") return host::Depth::Float;
  if (text == "16") return host::Depth::Short;
  if (text == "8") return host::Depth::Byte;
  throw HostError("--depth must be float, 16 or 8");
}

std::string contextName(const std::string& text) {
  if (text == "filter") return kOfxImageEffectContextFilter;
  if (text == "general") return kOfxImageEffectContextGeneral;
  if (text == "generator") return kOfxImageEffectContextGenerator;
  throw HostError("--context must be filter, general or generator");
}

std::string clock(double seconds) {
  const long s = static_cast<long>(std::lround(std::max(0.0, seconds)));
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  return buffer;
}

void progress(std::size_t done, std::size_t total, double elapsed) {
  const int width = 30;
  const int filled = static_cast<int>(width * done / std::max<std::size_t>(total, 1));
  const double left = done ? elapsed / done * (total - done) : 0.0;
  std::fprintf(stderr, "\r\033[K[%s%s] %zu/%zu frames, %s left", std::string(filled, '#').c_str(),
               std::string(width - filled, '.').c_str(), done, total, clock(left).c_str());
  std::fflush(stderr);
}

// "RegionOfDefinition OK, Render OK, ..." for the actions sent since `from`.
std::string actionSummary(const std::vector<host::ActionRecord>& actions, std::size_t from) {
  std::string out;
  for (std::size_t i = from; i < actions.size(); ++i) {
    std::string name = actions[i].action;
    for (const char* prefix : {"OfxImageEffectActionGet", "OfxImageEffectAction", "OfxAction"})
      if (name.rfind(prefix, 0) == 0) {
        name = name.substr(std::strlen(prefix));
        break;
      }
    std::string status = host::statusName(actions[i].status);
    if (status.rfind("kOfxStat", 0) == 0) status = status.substr(8);
    out += (out.empty() ? "" : ", ") + name + " " + status;
  }
  return out;
}

int run(const Options& o, const char* argv0) {
  const std::vector<double> times = frameTimes(o);
  const OfxPointD scale = renderScale(o.scale);
  const host::Depth depth = outputDepth(o.depth);
  const std::string context = contextName(o.context);
  if (o.width <= 0 || o.height <= 0 || o.width > 32768 || o.height > 32768)
    throw HostError("--width and --height must be between 1 and 32768");
  if (!std::isfinite(o.pixelAspect) || o.pixelAspect <= 0) throw HostError("--pixel-aspect must be a positive number");
  if (!std::isfinite(o.fps) || o.fps <= 0) throw HostError("--fps must be a positive number");
  if (o.view != "srgb" && o.view != "linear") throw HostError("--view must be srgb or linear");
  if (o.format != "text" && o.format != "json") throw HostError("--format must be text or json");
  if (!o.listParams && o.output.empty()) throw HostError("--output is required unless --list-params is given");
  if (!o.source.empty() && o.plate) throw HostError("--source and --plate cannot be combined");
  if (!o.listParams) render::checkOutput(o.output, times.size() > 1);

  render::HostSwitches switches = o.hostSwitches;
  switches.noThreads = o.noThreads;
  switches.noTemporal = o.noTemporal;
  switches.threads = o.threads;
  host::Host h(render::hostOptions(switches));
  const std::string bundlePath = o.bundle.empty() ? defaultBundle(argv0) : o.bundle;
  host::Bundle bundle(h, bundlePath);
  host::Plugin& plugin = bundle.plugin(0);

  host::Project project;
  project.width = o.width;
  project.height = o.height;
  project.pixelAspect = o.pixelAspect;
  project.fps = o.fps;
  project.frames = {times.front(), times.back()};
  render::letterbox(project, o.projectOffset, o.projectSize);
  host::Instance instance(plugin, context, project);
  instance.setOutputDepth(depth);

  std::shared_ptr<render::SourceFiles> source;
  const bool wantsSource = !o.source.empty() || o.plate;
  if (wantsSource && instance.effect().findClip(kOfxImageEffectSimpleSourceClipName) == nullptr)
    throw HostError("the " + o.context + " context has no Source clip for --source or --plate");
  if (!o.source.empty()) {
    source = std::make_shared<render::SourceFiles>(o.source, o.width, o.height, o.pixelAspect);
    host::InputFormat format;
    format.depth = depth;
    format.premult = source->hasAlpha() ? host::Premult::PreMultiplied : host::Premult::Opaque;
    format.frames = source->frames();
    instance.connect(kOfxImageEffectSimpleSourceClipName,
                     [source](double t, OfxPointD s) { return source->frame(t, s); }, format);
  } else if (o.plate) {
    host::InputFormat format;
    format.depth = depth;
    format.premult = host::Premult::Opaque;
    instance.connect(kOfxImageEffectSimpleSourceClipName,
                     [project](double, OfxPointD s) { return render::plate(project, s); }, format);
  }

  const double editTime = times.front();
  if (!o.project.empty()) render::applyProject(instance, o.project, editTime);
  for (const std::string& text : o.sets) {
    const render::Assignment a = render::parseAssignment(text, false);
    instance.setValue(a.name, render::parseValue(instance.param(a.name), a.text), editTime);
  }
  for (const std::string& text : o.keys) {
    const render::Assignment a = render::parseAssignment(text, true);
    instance.setKey(a.name, a.time, render::parseValue(instance.param(a.name), a.text));
  }
  if (!o.preset.empty()) {
    if (instance.effect().params.find("lookPreset") == nullptr || instance.effect().params.find("applyLookPreset") == nullptr)
      throw HostError("the effect has no look presets");
    instance.setValue("lookPreset", render::parseValue(instance.param("lookPreset"), o.preset), editTime);
    instance.press("applyLookPreset", editTime);
  }

  if (o.listParams) {
    if (o.format == "json") std::cout << render::listJson(instance, editTime).dump(2) << "\n";
    else std::cout << render::listText(instance, editTime);
    return 0;
  }

  render::OutputFormat format;
  format.half = o.half;
  format.view = o.view == "linear" ? render::View::Linear : render::View::Srgb;
  format.pngBits = depth == host::Depth::Byte ? 8 : 16;
  const bool bar = isatty(STDERR_FILENO) != 0;
  const auto start = std::chrono::steady_clock::now();
  std::mutex reportMutex;
  std::size_t framesDone = 0;
  auto renderOne = [&](double t, unsigned cpus) {
    host::RenderOptions options;
    options.scale = scale;
    options.cpus = cpus;
    return instance.render(t, options);
  };
  // On the job's thread: files are written in parallel, reports one at a time.
  auto finishOne = [&](render::FrameDone& frame) {
    const double t = frame.time;
    const host::RenderResult& r = frame.result;
    if (r.status != kOfxStatOK) {
      std::string cause = source ? source->lastError() : "";
      throw HostError("frame " + render::framePath("#", t) + ": the effect answered " + host::statusName(r.status) +
                      " to " + r.failedAction + (cause.empty() ? "" : " (" + cause + ")"));
    }
    const std::string path = render::framePath(o.output, t);
    render::writeFrame(*r.image, path, format);
    std::lock_guard lock(reportMutex);
    ++framesDone;
    if (o.stats) {
      if (bar) std::fprintf(stderr, "\r\033[K");
      std::fprintf(stderr, "frame %s: %.3f s, %ld image(s) fetched, %ld released%s; %s -> %s\n",
                   render::framePath("#", t).c_str(), r.seconds, r.imagesFetched, r.imagesReleased,
                   r.imagesLeaked ? (", " + std::to_string(r.imagesLeaked) + " never released").c_str() : "",
                   actionSummary(r.actions, 0).c_str(), path.c_str());
    }
    if (bar) progress(framesDone, times.size(), std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  };
  render::renderFrames(times, render::planJobs(o.jobs, times.size(), h.cpus()), renderOne, finishOne);
  if (bar) std::fprintf(stderr, "\n");
  for (const host::Message& m : h.messages())
    if (m.type == kOfxMessageError || m.type == kOfxMessageFatal || m.type == kOfxMessageWarning)
      std::fprintf(stderr, "torvane-render: the effect says: %s\n", m.text.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  CLI::App app{
      "torvane-render: renders an OpenFX image effect (by default the Torvane bundle built beside this program)\n"
      "to EXR or PNG frames, driving it as a compositing application does. Host time is in frames."};
  app.footer(kProjectHelp);
  app.get_formatter()->column_width(34);
  // A repeated option overrides the earlier one; --set and --key accumulate.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_option("--bundle", o.bundle, "OpenFX bundle directory NAME.ofx.bundle (default: Torvane.ofx.bundle beside this program, one folder up, in ../OFX/Plugins or in /usr/OFX/Plugins)");
  auto* frames = app.add_option("--frames", o.frames, "Render frames A to B inclusive, step 1 (e.g. 1-48)");
  app.add_option("--frame", o.frame, "Render one host time T (fractional allowed); default 0")->excludes(frames);
  app.add_option("--width", o.width, "Full-resolution project width in pixels (default 1920)");
  app.add_option("--height", o.height, "Full-resolution project height in pixels (default 1080)");
  app.add_option("--render-scale", o.scale, "Render scale S or SX,SY in (0, 1]: the output is round(W*SX) x round(H*SY) pixels");
  app.add_option("--pixel-aspect", o.pixelAspect, "Pixel aspect ratio A: the project extent is W*A by H, offset 0,0 (default 1)");
  app.add_option("--fps", o.fps, "Frame rate of the output clip and the effect (default 24)");
  app.add_option("--context", o.context, "Effect context: filter, general or generator (default general)");
  app.add_option("--set", o.sets, "Set a parameter: name=value (choices by index or option label, booleans 0/1/true/false, 2D points as x,y in canonical coordinates); repeatable");
  app.add_option("--key", o.keys, "Set a keyframe: name@time=value; repeatable")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--project", o.project, "JSON file of values and keys (format below)");
  app.add_option("--preset", o.preset, "Select lookPreset by label or index and press \"Apply look preset\" at the first frame, after values and keys");
  auto* source = app.add_option("--source", o.source, "Source clip: an image file or a numbered sequence with #### (any format OpenImageIO reads; project-sized)");
  app.add_flag("--plate", o.plate, "Use a built-in procedural plate as the source clip")->excludes(source);
  app.add_option("--output", o.output, "Output pattern with #### for the frame number: .exr (float RGBA, premultiplied linear) or .png (sRGB view)");
  app.add_option("--depth", o.depth, "Bit depth of the output clip the effect renders into: float, 16 or 8 (default float)");
  app.add_flag("--half", o.half, "Write EXR as half float");
  app.add_option("--view", o.view, "PNG view transform: srgb (default) or linear");
  app.add_option("--threads", o.threads, "Number of CPUs the host reports to the effect, shared among the frame jobs (default: this machine's)");
  app.add_option("--jobs", o.jobs, "Frames rendered at once on the instance, the CPUs split between them (default 0: automatic, one per CPU)");
  app.add_flag("--no-threads", o.noThreads, "Offer no multithread suite");
  app.add_flag("--no-temporal", o.noTemporal, "Report no temporal clip access");
  app.add_option("--host-profile", o.hostSwitches.profile, "Act as a limited host: full (default), minimal or stubbed (see host/README.md); the switches below refine it");
  app.add_option("--key-functions", o.hostSwitches.keyFunctions, "Key queries and set-value-at-time of the parameter suite: yes, null (absent) or missing (answer kOfxStatErrMissingHostFeature)");
  app.add_option("--edit-groups", o.hostSwitches.editGroups, "paramEditBegin/End: yes, null or missing");
  app.add_option("--contexts", o.hostSwitches.contexts, "Contexts the host offers, comma-separated: filter,general,generator");
  app.add_option("--unknown-property", o.hostSwitches.unknownProperties, "A property the host does not know (kOfxStatErrUnknown); repeatable")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--tiles", o.hostSwitches.tiles, "Send each frame as N render calls, one per horizontal strip (default 1)");
  app.add_flag("--no-messages", o.hostSwitches.noMessages, "Offer no message suite");
  app.add_flag("--no-clip-fps", o.hostSwitches.noClipFrameRate, "Report no frame rate on clips");
  app.add_option("--project-offset", o.projectOffset, "Lower-left corner X,Y of the picture area inside the frame, canonical (a letterbox; default 0,0)");
  app.add_option("--project-size", o.projectSize, "Size W,H of the picture area inside the frame, canonical (default the whole frame)");
  app.add_flag("--list-params", o.listParams, "Print every parameter (after --set, --key, --preset) instead of rendering");
  app.add_option("--format", o.format, "Format of --list-params: text (default) or json");
  app.add_flag("--stats", o.stats, "Print per frame the render time, status and images fetched and released");
  app.add_flag("--version", o.version, "Print the version and exit");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return 0;
  } catch (const CLI::ParseError& e) {
    std::string what = e.what();
    for (char& c : what)
      if (c == '\n') c = ' ';
    std::fprintf(stderr, "torvane-render: %s\n", what.c_str());
    return 2;
  }
  if (o.version) {
    std::cout << "torvane-render " << version::label << "\n";
    return 0;
  }
  try {
    return run(o, argv[0]);
  } catch (const std::exception& e) {
    std::string what = e.what();
    for (char& c : what)
      if (c == '\n') c = ' ';
    // A progress bar on the terminal is ended before the error line.
    std::fprintf(stderr, "%storvane-render: %s\n", isatty(STDERR_FILENO) ? "\n" : "", what.c_str());
    return 1;
  }
}
