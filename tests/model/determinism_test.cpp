/*
 * Checks that the timing and shutter models give the same doubles, bit for bit, when run twice and
 * when run on eight threads at once. Each scenario is reduced to one vector of raw bits, and plain
 * vector equality then does the comparing, with no tolerance.
 */
#include "model/shutter.h"
#include "model/timing.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <thread>
#include <vector>

namespace torvane {
namespace {

// Every double of a run of events and shutter samples, as raw bits, so the
// comparison also tells +0 from -0.
std::vector<std::uint64_t> fingerprint(const Settings& s) {
    // The 420 times run from -7.4 to 147.63 in steps of 0.37 frames, so they fall before the
    // default start and mostly between whole frames.
    std::vector<std::uint64_t> bits;
    for (int k = -20; k < 400; ++k) {
        const double t = k * 0.37;
        for (const Event& e : events(s, t)) {
            for (const double v : {e.flash, e.smoke, e.age, e.flashProgress, e.smokeProgress, e.sparks})
                bits.push_back(std::bit_cast<std::uint64_t>(v));
            bits.push_back(static_cast<std::uint64_t>(e.index));
        }
        for (const TimeSample& ts : exposureSamples(s, t)) {
            bits.push_back(std::bit_cast<std::uint64_t>(ts.time));
            bits.push_back(std::bit_cast<std::uint64_t>(ts.weight));
        }
    }
    return bits;
}

std::vector<Settings> scenarios() {
    Settings repeated;
    repeated.timing = 2;
    repeated.intervalMs = 30.0;
    repeated.historyLayers = 12.0;
    Settings legacy = repeated;
    legacy.timebase = 0;
    legacy.playback = 2;
    legacy.speed = 35.0;
    Settings single;
    single.timing = 1;
    single.start = 12.5;
    single.shutterPhase = -0.5;
    single.temporalQuality = 2;
    return {Settings{}, repeated, legacy, single};
}

TEST(ModelDeterminism, RepeatedAndConcurrentRunsAreBitIdentical) {
    for (const Settings& s : scenarios()) {
        const std::vector<std::uint64_t> reference = fingerprint(s);
        // Two empty vectors would compare equal, so an empty reference would let the checks below
        // pass without comparing anything.
        ASSERT_FALSE(reference.empty());
        EXPECT_EQ(fingerprint(s), reference);

        // Sized before the threads start: each one writes through a reference to its own element,
        // which growing the vector would invalidate.
        std::vector<std::vector<std::uint64_t>> results(8);
        std::vector<std::thread> threads;
        for (auto& result : results) threads.emplace_back([&s, &result] { result = fingerprint(s); });
        for (std::thread& t : threads) t.join();
        for (const auto& result : results) EXPECT_EQ(result, reference);
    }
}

}  // namespace
}  // namespace torvane
