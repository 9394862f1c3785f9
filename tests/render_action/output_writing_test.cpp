/*
 * Checks the rules for turning a rendered float into a stored pixel component and for sharing an
 * image area among worker threads. Storage is tested one component at a time at 8 bits, 16 bits
 * and float. The threading tests follow the order of the work: a worker count is chosen, workers
 * draw row spans from one shared atomic counter until it yields nothing, and an entry function
 * turns whatever a worker throws into a status code. Each test calls these functions directly,
 * without loading a host or a plugin.
 */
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

// Finite values clamp to the range, so 1.7 gives 255, but positive infinity gives 0 just as NaN
// does. The 0.5 case tells rounding from truncation: 0.5 x 255 = 127.5 must become 128.
TEST(OutputDepth, EightBitRoundsHalvesUpAndClampsAnythingElse) {
    struct Case {
        float in;
        uint8_t stored;
    };
    for (const Case c : {Case{0.5f, 128},
                         {1.7f, 255},
                         {-0.2f, 0},
                         {kNaN, 0},
                         {kInf, 0},
                         {-kInf, 0},
                         {1.0f, 255},
                         {0.0f, 0},
                         {1.0f / 255.0f, 1}}) {
        EXPECT_EQ(storedComponent<uint8_t>(c.in), c.stored) << c.in;
    }
}

// Same rules at the wider range: 0.5 x 65535 = 32767.5 goes up to 32768.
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
    // NaN never compares equal to itself, so EXPECT_EQ could not check this one.
    EXPECT_TRUE(std::isnan(storedComponent<float>(kNaN)));
}

TEST(WorkerCount, FollowsTheWantedCountUpToTheCpus) {
    struct Case {
        double cpuWorkers;
        uint32_t cpus;
        uint32_t workers;
    };
    // A wanted count of zero or less means up to 8 workers, limited by the cpus: 32 cpus give 8, 4
    // give 4. A positive count drops its fraction (3.9 gives 3), yet the result is at least 1,
    // even for 0.5 or for zero cpus.
    for (const Case c : {Case{0.0, 32, 8},
                         {0.0, 4, 4},
                         {12.0, 4, 4},
                         {12.0, 32, 12},
                         {0.5, 32, 1},
                         {16.0, 64, 16},
                         {3.9, 8, 3},
                         {0.0, 0, 1},
                         {-1.0, 2, 2}}) {
        EXPECT_EQ(workerCount(c.cpuWorkers, c.cpus), c.workers) << c.cpuWorkers << " on " << c.cpus;
    }
}

TEST(SpanQueue, OneWorkerTakesEveryRowBottomUpLeftToRightThenNothing) {
    struct Case {
        OfxRectI area;
        std::vector<RowSpan> spans;
    };
    // Spans are at most 64 columns, counted from x1, and never run on into the next row: 130
    // columns split into 64, 64 and 2. In the last case 2147483600 + 64 passes the largest 32-bit
    // int, so the span end must be limited without overflowing.
    const Case cases[] = {
        {{0, 0, 130, 2}, {{0, 0, 64}, {0, 64, 128}, {0, 128, 130}, {1, 0, 64}, {1, 64, 128}, {1, 128, 130}}},
        {{-5, -3, 59, -1}, {{-3, -5, 59}, {-2, -5, 59}}},  // exactly one span wide
        {{10, 7, 11, 9}, {{7, 10, 11}, {8, 10, 11}}},
        {{0, 0, 0, 4}, {}},  // no columns
        {{0, 5, 8, 5}, {}},  // no rows
        {{9, 0, 3, 2}, {}},  // inverted
        {{2147483600, 2147483645, 2147483647, 2147483647},
         {{2147483645, 2147483600, 2147483647}, {2147483646, 2147483600, 2147483647}}},
    };
    for (const Case& c : cases) {
        // The counter carries all progress between calls, so each area needs a fresh one starting
        // at zero.
        std::atomic<int64_t> taken{0};
        for (const RowSpan& want : c.spans) {
            const std::optional<RowSpan> span = takeSpan(taken, c.area);
            ASSERT_TRUE(span.has_value()) << "row " << want.row;
            EXPECT_EQ(span->row, want.row);
            EXPECT_EQ(span->columnBegin, want.columnBegin);
            EXPECT_EQ(span->columnEnd, want.columnEnd);
        }
        // Asked again after the end (as every other worker is), still nothing.
        for (int i = 0; i < 3; ++i) {
            EXPECT_FALSE(takeSpan(taken, c.area).has_value()) << c.area.x1 << "," << c.area.y1;
        }
    }
}

TEST(SpanQueue, WorkersOnManyThreadsTakeEachPixelExactlyOnce) {
    const OfxRectI area{-7, -40, 1000, 400};
    constexpr int kThreads = 15;
    std::atomic<int64_t> taken{0};
    // Sized before any thread starts, and each thread appends only to its own element, so the
    // counter is the only thing they contend for.
    std::vector<std::vector<RowSpan>> spans(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            while (const std::optional<RowSpan> span = takeSpan(taken, area)) spans[t].push_back(*span);
        });
    for (std::thread& t : threads) t.join();
    const int width = area.x2 - area.x1;
    std::vector<int> times(static_cast<size_t>(width) * (area.y2 - area.y1), 0);
    for (const auto& own : spans)
        for (const RowSpan& span : own) {
            // These bounds must hold before the loop below uses the span to index times.
            ASSERT_GE(span.row, area.y1);
            ASSERT_LT(span.row, area.y2);
            ASSERT_GE(span.columnBegin, area.x1);
            ASSERT_LE(span.columnEnd, area.x2);
            EXPECT_EQ((span.columnBegin - area.x1) % 16, 0) << "spans start on the abort cadence";
            for (int x = span.columnBegin; x < span.columnEnd; ++x)
                ++times[static_cast<size_t>(span.row - area.y1) * width + (x - area.x1)];
        }
    for (size_t i = 0; i < times.size(); ++i) {
        ASSERT_EQ(times[i], 1) << "pixel " << i % width + area.x1 << "," << i / width + area.y1;
    }
}

TEST(ThreadEntry, KeepsEveryExceptionAwayFromTheHost) {
    struct Case {
        std::function<void(uint32_t, uint32_t)> worker;
        int32_t status;
    };
    // Throwing 42 covers exceptions not derived from std::exception. Calling the empty
    // std::function throws std::bad_function_call, which must end as a plain failure too.
    const Case cases[] = {
        {[](uint32_t, uint32_t) {}, kOfxStatOK},
        {[](uint32_t, uint32_t) { throw std::bad_alloc(); }, kOfxStatErrMemory},
        {[](uint32_t, uint32_t) { throw std::runtime_error("sampling failed"); }, kOfxStatFailed},
        {[](uint32_t, uint32_t) { throw 42; }, kOfxStatFailed},
        {{}, kOfxStatFailed},  // no worker function at all
    };
    for (const Case& c : cases) {
        // An atomic cannot be copied, so the call refers to this one, which has to outlive it.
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
    // Index and count differ from each other and from the initial zeros, so swapped or dropped
    // arguments would show.
    threadEntry(2, 5, &call);
    EXPECT_EQ(seenIndex, 2u);
    EXPECT_EQ(seenCount, 5u);
}

}  // namespace
}  // namespace torvane
