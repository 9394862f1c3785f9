#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <new>
#include <stdexcept>

#include "ofx/render_workers.h"

namespace torvane {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(OutputDepth, EightBitRoundsHalvesUpAndClampsAnythingElse) {
    struct Case {
        float in;
        uint8_t stored;
    };
    for (const Case c : {Case{0.5f, 128}, {1.7f, 255}, {-0.2f, 0}, {kNaN, 0}, {kInf, 0}, {-kInf, 0}, {1.0f, 255},
                         {0.0f, 0}, {1.0f / 255.0f, 1}}) {
        EXPECT_EQ(storedComponent<uint8_t>(c.in), c.stored) << c.in;
    }
}

TEST(OutputDepth, SixteenBitRoundsHalvesUpAndClampsAnythingElse) {
    struct Case {
        float in;
        uint16_t stored;
    };
    for (const Case c : {Case{0.5f, 32768}, {1.7f, 65535}, {-0.2f, 0}, {kNaN, 0}, {kInf, 0}, {1.0f, 65535}}) {
        EXPECT_EQ(storedComponent<uint16_t>(c.in), c.stored) << c.in;
    }
}

TEST(OutputDepth, FloatIsStoredUnchanged) {
    EXPECT_EQ(storedComponent<float>(1.7f), 1.7f);
    EXPECT_EQ(storedComponent<float>(-0.2f), -0.2f);
    EXPECT_EQ(storedComponent<float>(kInf), kInf);
    EXPECT_TRUE(std::isnan(storedComponent<float>(kNaN)));
}

TEST(WorkerCount, FollowsTheWantedCountUpToTheCpus) {
    struct Case {
        double cpuWorkers;
        uint32_t cpus;
        uint32_t workers;
    };
    for (const Case c : {Case{0.0, 32, 8}, {0.0, 4, 4}, {12.0, 4, 4}, {12.0, 32, 12}, {0.5, 32, 1}, {16.0, 64, 16},
                         {3.9, 8, 3}, {0.0, 0, 1}, {-1.0, 2, 2}}) {
        EXPECT_EQ(workerCount(c.cpuWorkers, c.cpus), c.workers) << c.cpuWorkers << " on " << c.cpus;
    }
}

TEST(ThreadEntry, KeepsEveryExceptionAwayFromTheHost) {
    struct Case {
        std::function<void(uint32_t, uint32_t)> worker;
        int32_t status;
    };
    const Case cases[] = {
        {[](uint32_t, uint32_t) {}, kOfxStatOK},
        {[](uint32_t, uint32_t) { throw std::bad_alloc(); }, kOfxStatErrMemory},
        {[](uint32_t, uint32_t) { throw std::runtime_error("sampling failed"); }, kOfxStatFailed},
        {[](uint32_t, uint32_t) { throw 42; }, kOfxStatFailed},
        {{}, kOfxStatFailed},  // no worker function at all
    };
    for (const Case& c : cases) {
        std::atomic<int32_t> failure{kOfxStatOK};
        WorkerCall call{c.worker, failure};
        EXPECT_NO_THROW(threadEntry(0, 1, &call));
        EXPECT_EQ(failure.load(), c.status);
    }
    EXPECT_NO_THROW(threadEntry(0, 1, nullptr));
}

TEST(ThreadEntry, PassesItsThreadIndexAndCount) {
    std::atomic<int32_t> failure{kOfxStatOK};
    uint32_t seenIndex = 0, seenCount = 0;
    const std::function<void(uint32_t, uint32_t)> worker = [&](uint32_t index, uint32_t count) {
        seenIndex = index;
        seenCount = count;
    };
    WorkerCall call{worker, failure};
    threadEntry(2, 5, &call);
    EXPECT_EQ(seenIndex, 2u);
    EXPECT_EQ(seenCount, 5u);
}

}  // namespace
}  // namespace torvane
