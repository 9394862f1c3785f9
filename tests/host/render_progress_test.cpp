// Pieces of torvane-render that need no process around them: the time left
// of frames rendering several at once, the command that finishes a render
// cut short, and oiiotool's frame ranges in a pattern.

#include <gtest/gtest.h>

#include <cmath>

#include "apps/render/fill_command.h"
#include "apps/render/frame_range_pattern.h"
#include "apps/render/time_left.h"

namespace torvane::render {
namespace {

TEST(TimeLeft, CountsTheFramesInFlightSoTheFirstFrameOfAParallelRenderGivesAFairFigure) {
    struct Case {
        const char* what;
        WorkDone work;
        double left;  // seconds; NAN: no figure yet
    } cases[] = {
        {"nothing finished: nothing to go by", {48, 0, {}, {10, 10, 10}, 10}, NAN},
        // One job: frames one after another.
        {"one job, one frame of 10 s done", {48, 1, {10}, {}, 10}, 470},
        // Eight jobs of 10 s frames: the first finishes with seven more almost done.
        {"eight jobs, the first of eight done",
         {48, 1, {10}, {10, 10, 10, 10, 10, 10, 10}, 10},
         10.0 / 7.3 * (48 - 7.3)},
        {"eight jobs, half way",
         {48, 24, std::vector<double>(24, 10.0), {5, 5, 5, 5, 5, 5, 5, 5}, 35},
         35.0 / 28.0 * 20},
        {"a frame in flight for longer than the average counts nine tenths", {2, 1, {10}, {30}, 30}, 30.0 / 1.9 * 0.1},
        {"failed frames count as done", {10, 5, {4}, {}, 20}, 20},
        {"every frame done", {4, 4, {1, 1, 1, 1}, {}, 2}, 0},
    };
    for (const Case& c : cases) {
        const std::optional<double> left = secondsLeft(c.work);
        if (std::isnan(c.left)) {
            EXPECT_FALSE(left) << c.what;
            EXPECT_FALSE(secondsPerFrame(c.work)) << c.what;
        } else {
            ASSERT_TRUE(left) << c.what;
            EXPECT_NEAR(*left, c.left, 1e-9) << c.what;
        }
    }
}

TEST(FillCommand, IsTheSameCommandAsAShellReadsItWithSkipExisting) {
    struct Case {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"torvane-render", "--frames", "1-48", "-o", "out/f.####.exr"},
         "torvane-render --frames 1-48 -o out/f.####.exr --skip-existing"},
        {{"torvane-render", "--set", "timing=Repeated shots", "--set", "model=Dad's"},
         "torvane-render --set 'timing=Repeated shots' --set 'model=Dad'\\''s' --skip-existing"},
        {{"torvane-render", "-o", "#f.exr", "--source", "a;b", "--key", "x@1=$HOME", "--project", ""},
         "torvane-render -o '#f.exr' --source 'a;b' --key 'x@1=$HOME' --project '' --skip-existing"},
        {{"bin/torvane-render", "--skip-existing", "-q"}, "bin/torvane-render --skip-existing -q"},
    };
    for (const Case& c : cases) EXPECT_EQ(fillCommand(c.args), c.line);
}

TEST(RangedPattern, ReadsOiiotoolsFramesBeforeTheFrameNumber) {
    struct Case {
        std::string text, pattern, frames;  // frames empty: none named
    } cases[] = {
        {"shot.1001-1036#.exr", "shot.####.exr", "1001-1036"},
        {"dir/shot.1-36#.exr", "dir/shot.####.exr", "1-36"},
        {"shot.1-36##.exr", "shot.########.exr", "1-36"},
        {"shot.1-36@@@.exr", "shot.###.exr", "1-36"},
        {"shot.1-36@.exr", "shot.#.exr", "1-36"},
        {"shot.####.exr", "shot.####.exr", ""},
        {"shot.%04d.exr", "shot.%04d.exr", ""},
        {"shot_v1-2/f.####.exr", "shot_v1-2/f.####.exr", ""},  // a folder's name is no range
        {"shot-36#.exr", "shot-36#.exr", ""},
        {"shot.-36#.exr", "shot.-36#.exr", ""},
        {"still.exr", "still.exr", ""},
    };
    for (const Case& c : cases) {
        const RangedPattern r = rangedPattern(c.text);
        EXPECT_EQ(r.pattern, c.pattern) << c.text;
        EXPECT_EQ(r.frames.value_or(""), c.frames) << c.text;
    }
}

}  // namespace
}  // namespace torvane::render
