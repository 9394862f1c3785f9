#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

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

TEST(RowQueue, OneWorkerTakesEveryRowInOrderBottomUpThenNothing) {
    struct Case {
        int32_t begin, end;
    };
    for (const Case c : {Case{0, 5}, {-3, 2}, {7, 8}, {4, 4}, {6, 2}, {2147483645, 2147483647}}) {
        std::atomic<int64_t> taken{0};
        for (int64_t want = c.begin; want < c.end; ++want) {
            const std::optional<int32_t> row = takeRow(taken, c.begin, c.end);
            ASSERT_TRUE(row.has_value()) << c.begin << ".." << c.end;
            EXPECT_EQ(*row, want);
        }
        // Asked again after the end (as every other worker is), still nothing.
        for (int i = 0; i < 3; ++i) {
            EXPECT_FALSE(takeRow(taken, c.begin, c.end).has_value()) << c.begin;
        }
    }
}

TEST(RowQueue, WorkersOnManyThreadsTakeEachRowExactlyOnce) {
    constexpr int32_t kBegin = -40, kEnd = 4000;
    constexpr int kThreads = 15;
    std::atomic<int64_t> taken{0};
    std::vector<std::vector<int32_t>> rows(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            while (const std::optional<int32_t> row = takeRow(taken, kBegin, kEnd)) rows[t].push_back(*row);
        });
    for (std::thread& t : threads) t.join();
    std::vector<int> times(kEnd - kBegin, 0);
    for (const auto& own : rows)
        for (size_t i = 0; i < own.size(); ++i) {
            ASSERT_GE(own[i], kBegin);
            ASSERT_LT(own[i], kEnd);
            ++times[own[i] - kBegin];
            if (i > 0) {
                EXPECT_GT(own[i], own[i - 1]) << "each worker moves up the frame";
            }
        }
    for (size_t i = 0; i < times.size(); ++i) {
        EXPECT_EQ(times[i], 1) << "row " << kBegin + static_cast<int>(i);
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
