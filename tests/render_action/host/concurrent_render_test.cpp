// The real bundle rendering several frames at once, as a production host
// drives an effect that declares its renders fully thread-safe: every frame
// is bit for bit the frame rendered alone.

#include <atomic>
#include <vector>

#include "tests/render_action/host/rig.h"
#include "tests/support/threads.h"

namespace torvane::test {
namespace {

// A quick burst over a graded source: Legacy and a 3D volume look, Draft
// quality, composited so the source image is read by every frame.
void burst(Rig& rig, int projection) {
    rig.set("projection", projection);
    rig.set("center", {48.0, 27.0});
    rig.set("size", projection == 0 ? 36.0 : 300.0);
    rig.set("quality", 0);
    rig.set("temporalQuality", 0);
    rig.set("timing", 2);
    rig.instance->connect(
        "Source", pictureSource([](double x, double y, double t) {
            return Rgba{static_cast<float>(x / 96.0), static_cast<float>(y / 54.0), static_cast<float>(t / 48.0), 1.0f};
        }));
}

TEST(ConcurrentFrames, FramesRenderedAtOnceOnOneInstanceMatchFramesRenderedAlone) {
    for (const int projection : {0, 2}) {
        Rig rig;
        burst(rig, projection);
        const std::vector<double> times{0, 1, 2, 3, 5, 8, 8, 13};  // one time twice at once
        std::vector<std::shared_ptr<ImageBuffer>> alone;
        for (double t : times) alone.push_back(rig.render(t).image);
        std::vector<host::RenderResult> results(times.size());
        together(static_cast<int>(times.size()), [&](int i) {
            host::RenderOptions options;
            options.cpus = 2;  // row workers of every frame run at the same time too
            results[i] = rig.instance->render(times[i], options);
        });
        for (std::size_t i = 0; i < times.size(); ++i) {
            const host::RenderResult& r = results[i];
            ASSERT_EQ(r.status, kOfxStatOK) << times[i];
            EXPECT_EQ(r.imagesFetched, 2) << times[i];
            EXPECT_EQ(r.imagesReleased, 2) << times[i];
            EXPECT_TRUE(sameBytes(*alone[i], *r.image)) << "frame " << times[i] << ", projection " << projection;
        }
        EXPECT_EQ(rig.host.imagesOutstanding(), 0);
    }
}

TEST(ConcurrentFrames, InstancesOnOneHostAndOnSeveralHostsRenderAtOnce) {
    Rig first, other;
    host::Instance second(first.bundle.plugin(0), kFilter, smallProject());
    burst(first, 2);
    burst(other, 0);
    Rig* rigs[] = {&first, &other};
    std::vector<std::shared_ptr<ImageBuffer>> alone{first.render(4.0).image, second.render(4.0).image,
                                                    other.render(4.0).image};
    std::vector<host::RenderResult> results(6);
    together(6, [&](int i) {
        host::RenderOptions options;
        options.cpus = 3;
        host::Instance& instance = i % 3 == 1 ? second : *rigs[i % 3 == 2]->instance;
        results[i] = instance.render(4.0, options);
    });
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(results[i].status, kOfxStatOK) << i;
        EXPECT_TRUE(sameBytes(*alone[i % 3], *results[i].image)) << "render " << i;
    }
}

TEST(ConcurrentFrames, AnAbortedFrameStopsWithinSixteenPixelsWhileTheOthersFinish) {
    Rig rig;
    burst(rig, 0);
    rig.set("output", 2);
    const auto whole = rig.render(3.0).image;
    constexpr long kQueries = 7;
    std::vector<host::RenderResult> results(6);
    together(6, [&](int i) {
        host::RenderOptions options;
        options.cpus = 1;  // one worker: rows bottom up, a question every 16 pixels
        auto asked = std::make_shared<std::atomic<long>>(0);
        if (i % 2 == 0) options.abort = [asked] { return ++*asked > kQueries; };
        results[i] = rig.instance->render(3.0, options);
    });
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(results[i].status, kOfxStatOK);
        if (i % 2 == 1) {
            EXPECT_TRUE(sameBytes(*whole, *results[i].image)) << "render " << i << " was stopped too";
            continue;
        }
        int written = 0;
        for (int y = 0; y < 54; ++y)
            for (int x = 0; x < 96; ++x) written += results[i].image->stored(x, y)[3] == 1.0f;
        EXPECT_EQ(written, 16 * kQueries) << "render " << i;
    }
}

}  // namespace
}  // namespace torvane::test
