/*
 * Renders a small test effect through the host and checks the pixels, status codes and counts of
 * images fetched and released. Each effect test builds its own TestEffect, sets values, connects a
 * source where one is needed, renders, then reads the RenderResult. The effect's "mode" value
 * picks its behaviour, and pattern() gives the pixels expected of a plain render or a copied
 * source. The thread suite is also called directly, with a Host but no effect.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "host/suites.h"
#include "tests/host/test_bundles.h"

namespace torvane::host {
namespace {

using testing::TestEffect;

// The test effect's pattern, premultiplied, at pixel (x, y) of a 16 x 8 frame.
Rgba pattern(int x, int y) {
    // Alpha is 0.5 everywhere, so dividing by it keeps colours below 1: red at x = 15 is 0.5 *
    // 15.5 / 16 = 0.484375, or 0.96875 unpremultiplied. Sampling at pixel centres gives each
    // column and row its own value, so a flipped or shifted image fails.
    return {0.5f * static_cast<float>((x + 0.5) / 16.0), 0.5f * static_cast<float>((y + 0.5) / 8.0), 0.125f, 0.5f};
}

// Byte has steps of 1/255, about 0.0039, so rounding to nearest errs by up to 0.002, inside 3e-3.
float tolerance(Depth d) { return d == Depth::Float ? 1e-6f : d == Depth::Short ? 1e-4f : 3e-3f; }

struct Format {
    Depth depth;
    // Not the numeric value of expected: the instances below pair 0 with PreMultiplied, 1 with
    // UnPreMultiplied and 2 with Opaque.
    int premult;  // option of the effect's "premult" choice
    Premult expected;
    bool topDown;
};

class EveryFormat : public ::testing::TestWithParam<Format> {};

std::string formatName(const ::testing::TestParamInfo<Format>& info) {
    // Both tables are indexed by enum value, so they must follow the order of Depth and Premult.
    // GoogleTest needs the joined names to be unique and free of punctuation.
    static const char* const depths[] = {"Byte", "Short", "Float"};
    static const char* const premults[] = {"Opaque", "Premultiplied", "Unpremultiplied"};
    const Format& f = info.param;
    return std::string(depths[static_cast<int>(f.depth)]) + premults[static_cast<int>(f.expected)] +
           (f.topDown ? "TopDown" : "BottomUp");
}

TEST_P(EveryFormat, PatternRendersInTheOutputConvention) {
    const Format f = GetParam();
    TestEffect fx;
    fx.instance.setOutputDepth(f.depth);
    fx.instance.setValue("premult", {static_cast<double>(f.premult)});
    RenderOptions options;
    options.layout.topDown = f.topDown;
    options.layout.padding = 8;
    const RenderResult r = fx.instance.render(0.0, options);
    // ASSERT, not EXPECT: the lines below dereference the image.
    ASSERT_EQ(r.status, kOfxStatOK);
    ASSERT_EQ(r.image->depth(), f.depth);
    ASSERT_EQ(r.image->premult(), f.expected);
    // Top-down rows show as a negative row stride.
    EXPECT_EQ(r.image->rowBytes() < 0, f.topDown);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            Rgba want = pattern(x, y);
            const Rgba got = r.image->stored(x, y);
            // Only colours are divided, so want[3] stays 0.5 as the divisor. Opaque output is
            // compared undivided, with its alpha still 0.5.
            if (f.expected == Premult::UnPreMultiplied)
                for (int c = 0; c < 3; ++c) want[c] /= want[3];
            for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[c], want[c], tolerance(f.depth)) << x << "," << y << " " << c;
        }
}

TEST_P(EveryFormat, SourceIsReadInItsOwnConvention) {
    const Format f = GetParam();
    TestEffect fx;
    InputFormat in;
    in.depth = f.depth;
    in.premult = f.expected;
    // The buffer is Float in every case, while the clip is declared with f.depth, so for Byte and
    // Short the two differ.
    auto source =
        std::make_shared<ImageBuffer>(OfxRectI{0, 0, 16, 8}, Depth::Float, f.expected, RowLayout{f.topDown, 0});
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) source->storePremultiplied(x, y, pattern(x, y));
    fx.instance.connect(
        "Source", [source](double, OfxPointD) { return source; }, in);
    fx.instance.setValue("mode", {1.0});  // copy source
    const RenderResult r = fx.instance.render(0.0);
    ASSERT_EQ(r.status, kOfxStatOK);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            Rgba want = pattern(x, y);
            // An opaque source has its stored alpha ignored: colours come through unchanged and
            // alpha reads as 1, not the pattern's 0.5.
            if (f.expected == Premult::Opaque) want = {want[0], want[1], want[2], 1.0f};
            const Rgba got = r.image->premultiplied(x, y);
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(got[c], want[c], 2 * tolerance(f.depth)) << x << "," << y << " " << c;
        }
    // One source image and one output image.
    EXPECT_EQ(r.imagesFetched, 2);
    EXPECT_EQ(r.imagesReleased, 2);
}

// Row order alternates through the nine pairs of depth and premultiplication, so each depth and
// each premultiplication meets both orders without running all eighteen combinations.
INSTANTIATE_TEST_SUITE_P(Host, EveryFormat,
                         ::testing::Values(Format{Depth::Float, 0, Premult::PreMultiplied, false},
                                           Format{Depth::Float, 1, Premult::UnPreMultiplied, true},
                                           Format{Depth::Float, 2, Premult::Opaque, false},
                                           Format{Depth::Short, 0, Premult::PreMultiplied, true},
                                           Format{Depth::Short, 1, Premult::UnPreMultiplied, false},
                                           Format{Depth::Short, 2, Premult::Opaque, true},
                                           Format{Depth::Byte, 0, Premult::PreMultiplied, false},
                                           Format{Depth::Byte, 1, Premult::UnPreMultiplied, true},
                                           Format{Depth::Byte, 2, Premult::Opaque, false}),
                         formatName);

// Returns the first "threads" message, so a host that had rendered before would give an old one;
// the test below makes a new TestEffect for each case.
std::string threadMessage(Host& host) {
    for (const Message& m : host.messages())
        if (m.id == "threads") return m.text;
    return "";
}

TEST(Threads, TheEffectRunsOnTheThreadsTheHostReports) {
    struct Case {
        bool suite;
        unsigned cpus;
        const char* message;
    } cases[] = {{true, 1, "calls 1 spawned 1 outside 0"},
                 {true, 4, "calls 4 spawned 4 outside 0"},
                 {false, 4, "calls 0 spawned 0 outside 0"}};
    for (const Case& c : cases) {
        HostOptions options;
        options.multiThreadSuite = c.suite;
        options.cpus = c.cpus;
        TestEffect fx(options);
        const RenderResult r = fx.instance.render(0.0);
        ASSERT_EQ(r.status, kOfxStatOK);
        EXPECT_EQ(threadMessage(fx.host), c.message);
        // The last pixel of the last row, which must be right even when the suite is withheld and
        // no thread is spawned.
        EXPECT_NEAR(r.image->stored(15, 7)[0], pattern(15, 7)[0], 1e-6f);
    }
}

TEST(Threads, SuiteSemantics) {
    HostOptions options;
    options.cpus = 3;
    Host host(options);
    const OfxMultiThreadSuiteV1* s = multiThreadSuite();
    unsigned n = 0;
    ASSERT_EQ(s->multiThreadNumCPUs(&n), kOfxStatOK);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(s->multiThreadIsSpawnedThread(), 0);
    struct Seen {
        // Atomic because body runs on several threads at once.
        std::atomic<int> calls{0}, maxes{0}, nested{0};
    } seen;
    // Captures nothing, so it converts to the plain function pointer the suite takes; the counters
    // travel through arg.
    auto body = [](unsigned, unsigned max, void* arg) {
        auto& seen = *static_cast<Seen*>(arg);
        ++seen.calls;
        seen.maxes += static_cast<int>(max);
        const OfxMultiThreadSuiteV1* s = multiThreadSuite();
        // A spawned thread may not start threads of its own: the nested call is refused with
        // kOfxStatErrExists.
        if (s->multiThread([](unsigned, unsigned, void*) {}, 2, nullptr) == kOfxStatErrExists) ++seen.nested;
    };
    ASSERT_EQ(s->multiThread(body, 8, &seen), kOfxStatOK);
    EXPECT_EQ(seen.calls, 3);  // capped at the CPUs the host reports
    // Each of the 3 calls is told max = 3, the capped count and not the 8 asked for, so the sum is
    // 9.
    EXPECT_EQ(seen.maxes, 9);
    EXPECT_EQ(seen.nested, 3);

    OfxMutexHandle m = nullptr;
    ASSERT_EQ(s->mutexCreate(&m, 0), kOfxStatOK);
    EXPECT_EQ(s->mutexLock(m), kOfxStatOK);
    EXPECT_EQ(s->mutexTryLock(m), kOfxStatOK);  // recursive
    OfxStatus other = kOfxStatOK;
    // Tried from a second thread because the owner's own attempt succeeds. Joining first makes it
    // safe to read other.
    std::thread([&] { other = s->mutexTryLock(m); }).join();
    EXPECT_EQ(other, kOfxStatFailed);
    // Two locks need two unlocks before another thread can take the mutex.
    EXPECT_EQ(s->mutexUnLock(m), kOfxStatOK);
    EXPECT_EQ(s->mutexUnLock(m), kOfxStatOK);
    std::thread([&] {
        other = s->mutexTryLock(m);
        // Unlocked by the thread that locked it, so the mutex is free when destroyed.
        s->mutexUnLock(m);
    }).join();
    EXPECT_EQ(other, kOfxStatOK);
    EXPECT_EQ(s->mutexDestroy(m), kOfxStatOK);
    EXPECT_EQ(s->mutexLock(m), kOfxStatErrBadHandle);
}

TEST(Accounting, ImagesNotReleasedAreCountedAndReclaimed) {
    TestEffect fx;
    auto source = std::make_shared<ImageBuffer>(OfxRectI{0, 0, 16, 8}, Depth::Float, Premult::PreMultiplied);
    fx.instance.connect("Source", [source](double, OfxPointD) { return source; });
    fx.instance.setValue("mode", {2.0});  // leak the source image
    const RenderResult r = fx.instance.render(0.0);
    EXPECT_EQ(r.status, kOfxStatOK);
    EXPECT_EQ(r.imagesFetched, 2);
    EXPECT_EQ(r.imagesReleased, 1);
    EXPECT_EQ(r.imagesLeaked, 1);
    // The leak is counted in the result, yet the host has taken the image back by the time render
    // returns.
    EXPECT_EQ(fx.host.imagesOutstanding(), 0);
    EXPECT_EQ(imageEffectSuite()->clipReleaseImage(nullptr), kOfxStatErrBadHandle);
}

TEST(Render, FailuresAndMissingFramesReachTheCaller) {
    TestEffect fx;
    fx.instance.setValue("mode", {3.0});
    RenderResult r = fx.instance.render(0.0);
    EXPECT_EQ(r.status, kOfxStatErrValue);
    EXPECT_EQ(r.failedAction, kOfxImageEffectActionRender);

    // Frames outside the source's range are not delivered; with temporal
    // access the previous frame is, inside it.
    auto source = std::make_shared<ImageBuffer>(OfxRectI{0, 0, 16, 8}, Depth::Float, Premult::PreMultiplied);
    InputFormat in;
    in.frames = OfxRangeD{0.0, 5.0};
    fx.instance.connect(
        "Source", [source](double, OfxPointD) { return source; }, in);
    fx.instance.setValue("mode", {4.0});
    // Frame 3 needs frame 2, which is in range; frame 0 needs frame -1, which is not, so that
    // render fails.
    EXPECT_EQ(fx.instance.render(3.0).status, kOfxStatOK);
    EXPECT_EQ(fx.instance.render(0.0).status, kOfxStatFailed);
    fx.instance.setValue("mode", {1.0});
    EXPECT_EQ(fx.instance.render(7.0).status, kOfxStatFailed);
    // Failed renders must not leave images held either.
    EXPECT_EQ(fx.host.imagesOutstanding(), 0);
}

TEST(Render, AbortStopsTheEffectAndScaleShrinksTheImage) {
    TestEffect fx;
    fx.host.setAbort(true);
    RenderOptions half;
    half.scale = {0.5, 0.5};
    const RenderResult r = fx.instance.render(0.0, half);
    // An aborted render still reports OK and returns an image of the scaled size, 16 x 8 halved to
    // 8 x 4.
    ASSERT_EQ(r.status, kOfxStatOK);
    EXPECT_EQ(r.image->width(), 8);
    EXPECT_EQ(r.image->height(), 4);
    // Alpha tells the two apart, since the pattern would have written 0.5 here.
    EXPECT_EQ(r.image->stored(0, 0)[3], 0.0f);  // nothing written after the abort
}

}  // namespace
}  // namespace torvane::host
