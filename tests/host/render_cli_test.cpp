// torvane-render's argument handling, run as users run it.

#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/host/test_bundles.h"

namespace torvane::host {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

class RenderCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("torvane-render-test-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // The test effect in a 16 x 8 project, unless the case names another bundle or size.
  Outcome run(const std::string& args) {
    const fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
    const bool bundled = args.find("--bundle") != std::string::npos;
    const bool sized = args.find("--width") != std::string::npos || args.find("--height") != std::string::npos;
    const std::string command = std::string(TORVANE_RENDER_BINARY) +
                                (bundled ? "" : " --bundle " + testing::bundlePath("TestEffect")) +
                                (sized ? " " : " --width 16 --height 8 ") + args + " >" + out.string() + " 2>" +
                                err.string() + " </dev/null";
    const int raw = std::system(command.c_str());
    auto slurp = [](const fs::path& p) {
      std::ifstream in(p);
      std::stringstream s;
      s << in.rdbuf();
      return s.str();
    };
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
  }

  std::string path(const std::string& name) const { return (dir / name).string(); }
  fs::path dir;
};

TEST_F(RenderCommand, HelpDocumentsTheOptionsAndTheProjectFormat) {
  const Outcome r = run("--help");
  EXPECT_EQ(r.status, 0);
  for (const char* word : {"--frames", "--render-scale", "--pixel-aspect", "--preset", "--source", "--plate",
                           "--no-temporal", "--list-params", "--stats", "\"values\"", "\"keys\""})
    EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

TEST_F(RenderCommand, VersionIsTheProjectVersion) {
  // Whatever else is asked, --version only prints the version.
  for (const char* args : {"--version", "--version --frames 1-2", "--frames 5-1 --version"}) {
    const Outcome r = run(args);
    EXPECT_EQ(r.status, 0) << args;
    EXPECT_EQ(r.out, std::string("torvane-render ") + TORVANE_PROJECT_VERSION + "\n") << args;
    EXPECT_EQ(r.err, "") << args;
  }
}

TEST_F(RenderCommand, BadInputGivesOneLineAndAFailingExit) {
  struct Case {
    std::string args;
    std::string message;
  } cases[] = {
      {"--list-params --set nothing=1", "unknown parameter nothing"},
      {"--list-params --set mode=Sideways", "has no option \"Sideways\""},
      {"--list-params --set gain=abc", "is not a finite number"},
      {"--list-params --set flag=maybe", "takes 0, 1, true or false"},
      {"--list-params --set point=1", "takes 2 comma-separated"},
      {"--list-params --key gain=1", "name@time=value"},
      {"--list-params --key mode@1=1", "does not animate"},
      {"--list-params --render-scale 0", "--render-scale"},
      {"--list-params --frames 5-1", "ends before it starts"},
      {"--list-params --context paint", "--context must be"},
      {"--list-params --no-such-option", "no-such-option"},
      {"--list-params --source " + path("absent.exr"), "cannot read source"},
      {"--list-params --project " + path("absent.json"), "cannot read project file"},
      {"--output " + path("missing/x.####.exr") + " --frames 1-2", "does not exist"},
      {"--output " + path("x.tif"), "must end in .exr or .png"},
      {"--output " + path("x.exr") + " --frames 1-2", "needs ####"},
      {"--output " + path("x.exr") + " --set mode=3", "kOfxStatErrValue"},
      {"--bundle " + testing::bundlePath("WrongApi") + " --list-params", "OfxParticleSystemAPI"},
  };
  for (const Case& c : cases) {
    const Outcome r = run(c.args);
    EXPECT_NE(r.status, 0) << c.args;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    std::string line = r.err;
    while (!line.empty() && (line.front() == '\n')) line.erase(0, 1);
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << c.args << ": " << r.err;
  }
  EXPECT_FALSE(fs::exists(path("x.exr")));  // the failed render left nothing
  for (const auto& entry : fs::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename().string().find(".partial"), std::string::npos);
}

TEST_F(RenderCommand, ListsParametersAsJson) {
  const Outcome r = run("--list-params --format json --set gain=1.5 --key count@4=9 --frame 4");
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::ordered_json list = nlohmann::ordered_json::parse(r.out);
  ASSERT_EQ(list.size(), 9u);
  EXPECT_EQ(list[0]["type"], "page");
  const nlohmann::ordered_json& gain = list[2];
  std::vector<std::string> keys;
  for (auto it = gain.begin(); it != gain.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "type", "label", "hint", "parent", "default", "min", "max",
                                            "displayMin", "displayMax", "increment", "digits", "animates", "enabled",
                                            "value", "keys"}));
  EXPECT_EQ(gain["value"], 1.5);
  EXPECT_EQ(list[3]["value"], (nlohmann::ordered_json{8.0, 2.0}));
  EXPECT_EQ(list[4]["value"], 9);
  EXPECT_EQ(list[4]["keys"], 1);
  EXPECT_EQ(list[6]["options"][1], "Copy source");
  EXPECT_EQ(list[8]["type"], "pushButton");
}

TEST_F(RenderCommand, FrameNumbersFillTheHashes) {
  const std::pair<std::string, std::string> cases[] = {
      {"--frame 7", "f.0007.exr"}, {"--frame 12.25", "f.0012.25.exr"}, {"--frame -0.5", "f.-0000.5.exr"},
      {"--frames -2--1", "f.-0002.exr"}};
  for (const auto& [args, file] : cases) {
    const Outcome r = run(args + " --output " + path("f.####.exr"));
    EXPECT_EQ(r.status, 0) << args << ": " << r.err;
    EXPECT_TRUE(fs::exists(path(file))) << args;
  }
}

TEST_F(RenderCommand, ProjectFilesSetValuesAndKeys) {
  std::ofstream(path("p.json")) << R"({"values": {"mode": "Copy source", "flag": true},
                                       "keys": {"gain": [[0, 1], [10, 3]]}})";
  const Outcome r = run("--list-params --format json --frame 5 --project " + path("p.json"));
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::ordered_json list = nlohmann::ordered_json::parse(r.out);
  EXPECT_EQ(list[2]["value"], 2.0);
  EXPECT_EQ(list[5]["value"], true);
  EXPECT_EQ(list[6]["value"], 1);
  std::ofstream(path("bad.json")) << R"({"values": {"gain": "loud"}})";
  const Outcome bad = run("--list-params --project " + path("bad.json"));
  EXPECT_NE(bad.status, 0);
  EXPECT_NE(bad.err.find("gain"), std::string::npos);
}

TEST_F(RenderCommand, WritesUprightFramesAndReadsThemBackAsSource) {
  const Outcome r = run("--frames 1-2 --output " + path("f.####.png") + " --depth 8 --stats");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("1 image(s) fetched, 1 released"), std::string::npos) << r.err;
  auto in = OIIO::ImageInput::open(path("f.0002.png"));
  ASSERT_TRUE(in);
  EXPECT_EQ(in->spec().width, 16);
  std::vector<unsigned char> pixels(16 * 8 * 4);
  ASSERT_TRUE(in->read_image(0, 0, 0, 4, OIIO::TypeDesc::UINT8, pixels.data()));
  // The pattern's green grows upward in the frame, so the file's first row is the greenest.
  EXPECT_GT(pixels[1], pixels[(7 * 16) * 4 + 1]);

  ASSERT_EQ(run("--frames 3-4 --output " + path("s.####.exr")).status, 0);
  const Outcome copy = run("--frames 3-4 --set mode=1 --source " + path("s.####.exr") + " --output " +
                       path("c.####.exr") + " --render-scale 0.5");
  EXPECT_EQ(copy.status, 0) << copy.err;
  EXPECT_TRUE(fs::exists(path("c.0004.exr")));
  // Frame 5 is outside the sequence, so the source clip has nothing there.
  const Outcome outside = run("--frame 5 --set mode=1 --source " + path("s.####.exr") + " --output " + path("o.exr"));
  EXPECT_NE(outside.status, 0);
  EXPECT_NE(outside.err.find("kOfxStatFailed"), std::string::npos) << outside.err;
  const Outcome mismatch = run("--frame 1 --width 8 --source " + path("s.0003.exr") + " --output " + path("m.exr"));
  EXPECT_NE(mismatch.err.find("is 16x8 pixels, the project is 8x8"), std::string::npos) << mismatch.err;
}

}  // namespace
}  // namespace torvane::host
