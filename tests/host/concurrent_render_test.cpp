// Renders of one instance on several threads at once, as a production host
// sends them: each render sees its own time, output image, CPU share and
// abort answer, and counts only the images it fetched.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <vector>

#include "tests/host/test_bundles.h"
#include "tests/support/threads.h"

namespace torvane::host {
namespace {

using test::together;
using testing::TestEffect;

// A source whose red is the frame number, so a frame that read another
// render's time shows it.
FrameSource numberedFrames() {
    return [](double time, OfxPointD scale) {
        auto image =
            std::make_shared<ImageBuffer>(OfxRectI{0, 0, static_cast<int>(16 * scale.x), static_cast<int>(8 * scale.y)},
                                          Depth::Float, Premult::PreMultiplied);
        image->fill({static_cast<float>(time), 0.25f, 0.5f, 1.0f});
        return image;
    };
}

TEST(ConcurrentRenders, EachRenderSeesItsOwnTimeScaleAndImages) {
    TestEffect fx;
    fx.instance.connect("Source", numberedFrames());
    fx.instance.setValue("mode", {1.0});  // copy the source
    fx.instance.clipPreferences();
    constexpr int kThreads = 8, kRounds = 6;
    std::atomic<int> wrong{0};
    together(kThreads, [&](int i) {
        for (int round = 0; round < kRounds; ++round) {
            const double time = i + round * kThreads;
            RenderOptions options;
            const bool half = (i + round) % 2 == 1;
            if (half) options.scale = {0.5, 0.5};
            const RenderResult r = fx.instance.render(time, options);
            const bool ok = r.status == kOfxStatOK && r.imagesFetched == 2 && r.imagesReleased == 2 &&
                            r.imagesLeaked == 0 && r.image->width() == (half ? 8 : 16) &&
                            r.image->stored(0, 0)[0] == static_cast<float>(time) && !r.actions.empty() &&
                            r.actions.back().action == kOfxImageEffectActionEndSequenceRender;
            if (!ok) ++wrong;
        }
    });
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(fx.host.imagesOutstanding(), 0);
    EXPECT_EQ(fx.host.imagesFetched(), 2 * kThreads * kRounds);
}

TEST(ConcurrentRenders, ImagesLeftByOneRenderAreReclaimedWithoutTouchingTheOthers) {
    TestEffect fx;
    fx.instance.connect("Source", numberedFrames());
    fx.instance.setValue("mode", {2.0});  // the effect never releases the source image
    fx.instance.clipPreferences();
    std::atomic<int> wrong{0};
    together(8, [&](int i) {
        for (int round = 0; round < 5; ++round) {
            const RenderResult r = fx.instance.render(i);
            if (r.status != kOfxStatOK || r.imagesFetched != 2 || r.imagesReleased != 1 || r.imagesLeaked != 1) ++wrong;
        }
    });
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(fx.host.imagesOutstanding(), 0);
}

TEST(ConcurrentRenders, TheMultithreadSuiteReportsEachRendersCpuShare) {
    HostOptions options;
    options.cpus = 12;
    TestEffect fx(options);
    fx.instance.clipPreferences();
    const unsigned shares[] = {1, 2, 3, 6};
    together(4, [&](int i) {
        RenderOptions o;
        o.cpus = shares[i];
        EXPECT_EQ(fx.instance.render(i, o).status, kOfxStatOK);
    });
    std::set<std::string> seen;
    for (const Message& m : fx.host.messages())
        if (m.id == "threads") seen.insert(m.text);
    EXPECT_EQ(seen, (std::set<std::string>{"calls 1 spawned 1 outside 0", "calls 2 spawned 2 outside 0",
                                           "calls 3 spawned 3 outside 0", "calls 6 spawned 6 outside 0"}));
    // Without a share of its own a render gets the host's CPUs.
    const RenderResult whole = fx.instance.render(0.0);
    EXPECT_EQ(whole.status, kOfxStatOK);
    EXPECT_EQ(fx.host.messages().back().text, "calls 12 spawned 12 outside 0");
}

TEST(ConcurrentRenders, AnAbortAnswersOnlyTheRenderItBelongsTo) {
    TestEffect fx;
    fx.instance.clipPreferences();
    std::atomic<int> wrong{0};
    together(6, [&](int i) {
        RenderOptions o;
        const bool stop = i % 2 == 0;
        if (stop) o.abort = [] { return true; };
        const RenderResult r = fx.instance.render(i, o);
        // The pattern's alpha is one half wherever a row was written.
        const float alpha = r.image->stored(15, 7)[3];
        if (r.status != kOfxStatOK || alpha != (stop ? 0.0f : 0.5f)) ++wrong;
    });
    EXPECT_EQ(wrong, 0);
}

TEST(ConcurrentRenders, InstancesOfSeveralHostsRenderAtOnce) {
    HostOptions two, five;
    two.cpus = 2;
    five.cpus = 5;
    TestEffect a(two), b(five);
    a.instance.clipPreferences();
    b.instance.clipPreferences();
    together(2, [&](int i) {
        for (int round = 0; round < 10; ++round) EXPECT_EQ((i ? b : a).instance.render(round).status, kOfxStatOK);
    });
    // Each host's threads and messages stay with its own instance.
    for (auto* fx : {&a, &b}) {
        const std::string want = fx == &a ? "calls 2 spawned 2 outside 0" : "calls 5 spawned 5 outside 0";
        const std::vector<Message> messages = fx->host.messages();
        EXPECT_EQ(std::count_if(messages.begin(), messages.end(), [&](const Message& m) { return m.text == want; }),
                  10);
    }
}

}  // namespace
}  // namespace torvane::host
