#include "model/shutter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace torvane {
namespace {

double weightSum(const std::vector<TimeSample>& samples) {
    double sum = 0.0;
    for (const TimeSample& s : samples) sum += s.weight;
    return sum;
}

void expectAscendingInside(const std::vector<TimeSample>& samples, double open, double close) {
    for (std::size_t i = 0; i < samples.size(); ++i) {
        EXPECT_GT(samples[i].time, open) << i;
        EXPECT_LT(samples[i].time, close) << i;
        if (i > 0) {
            EXPECT_LT(samples[i - 1].time, samples[i].time) << i;
        }
    }
}

std::size_t countIn(const std::vector<TimeSample>& samples, double a, double b) {
    std::size_t n = 0;
    for (const TimeSample& s : samples) n += s.time > a && s.time < b;
    return n;
}

TEST(Shutter, ClosedShutterIsOneSampleAtTheFrame) {
    Settings s;
    s.shutterAngle = 0.0;
    EXPECT_EQ(exposureSamples(s, 7.0), (std::vector<TimeSample>{{7.0, 1.0}}));
    s.shutterAngle = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(exposureSamples(s, 7.0), (std::vector<TimeSample>{{7.0, 1.0}}));
}

TEST(Shutter, PreviewSpreadsTheBudgetEvenly) {
    struct Case {
        std::int32_t quality;
        std::size_t count;
    };
    for (const Case c : {Case{0, 2}, Case{1, 6}, Case{2, 12}}) {
        Settings s;
        s.temporalQuality = c.quality;
        const std::vector<TimeSample> samples = exposureSamples(s, 10.0);
        ASSERT_EQ(samples.size(), c.count);
        const double n = static_cast<double>(c.count);
        for (std::size_t j = 0; j < samples.size(); ++j) {
            EXPECT_EQ(samples[j].time, 10.0 + (static_cast<double>(j) + 0.5) * 0.5 / n);
            EXPECT_EQ(samples[j].weight, 1.0 / n);
        }
    }
}

TEST(Shutter, FinePreviewFrameSampleTimes) {
    const std::vector<TimeSample> samples = exposureSamples(Settings{}, 10.0);
    ASSERT_EQ(samples.size(), 6u);
    const double odd24ths[] = {1.0, 3.0, 5.0, 7.0, 9.0, 11.0};
    for (std::size_t j = 0; j < 6; ++j) {
        EXPECT_EQ(samples[j].time, 10.0 + odd24ths[j] / 24.0);
        EXPECT_EQ(samples[j].weight, 1.0 / 6.0);
    }
}

TEST(Shutter, PhaseMovesTheExposure) {
    Settings s;
    s.shutterPhase = -0.5;  // centred on the frame time
    const std::vector<TimeSample> centred = exposureSamples(s, 10.0);
    ASSERT_EQ(centred.size(), 6u);
    EXPECT_EQ(centred.front().time, 9.75 + 1.0 / 24.0);
    EXPECT_EQ(centred.back().time, 9.75 + 11.0 / 24.0);
    s.shutterPhase = -1.0;  // closes at the frame time
    expectAscendingInside(exposureSamples(s, 10.0), 9.5, 10.0);
}

TEST(Shutter, ShotStartSplitsTheExposure) {
    Settings s;
    s.timing = 1;
    s.start = 10.2;
    // Fire at 10.2 and the peak at 10.2 + 0.08 * 18 ms * 24 fps fall inside [10, 10.5].
    const double peak = 10.2 + 0.08 * (18.0 * 0.001) / (1.0 / 24.0);
    const std::vector<TimeSample> samples = exposureSamples(s, 10.0);
    expectAscendingInside(samples, 10.0, 10.5);
    EXPECT_NEAR(weightSum(samples), 1.0, 1e-12);
    EXPECT_GE(countIn(samples, 10.0, 10.2), 3u);
    EXPECT_GE(countIn(samples, 10.2, peak), 3u);
    EXPECT_GE(countIn(samples, peak, 10.5), 3u);
    // The short ignition piece is sampled far more densely than its share.
    EXPECT_EQ(countIn(samples, 10.2, peak), 3u);
    EXPECT_EQ(samples.size(), 3u + 3u + 4u);
}

TEST(Shutter, CoincidingBreakpointsSplitOnce) {
    // Shot 0 fires as the shutter opens, and shot 1 fires at 0.432 frames, the
    // very instant shot 0's flash ends: each instant splits the exposure once,
    // so no piece is empty and no two samples share a time.
    Settings s;
    s.timing = 2;
    s.intervalMs = 18.0;
    const std::vector<TimeSample> samples = exposureSamples(s, 0.0);
    expectAscendingInside(samples, 0.0, 0.5);
    for (const TimeSample& sample : samples) EXPECT_GT(sample.weight, 0.0);
    EXPECT_NEAR(weightSum(samples), 1.0, 1e-12);
    // Pieces: open, peaks at 0.03456 and 0.46656, fades at 0.3456, the shared
    // 0.432, close; every piece takes its minimum of 3 but the long middle one.
    const double fire1 = 1.0 * (18.0 * 0.001) / (1.0 / 24.0);
    EXPECT_EQ(countIn(samples, 0.3456, fire1), 3u);
    EXPECT_EQ(countIn(samples, fire1, 0.46656), 3u);
}

TEST(Shutter, RepeatedShotsWeightsSumToOne) {
    Settings s;
    s.timing = 2;
    s.intervalMs = 10.0;  // several shots fire inside one exposure
    for (const std::int32_t quality : {0, 1, 2}) {
        s.temporalQuality = quality;
        for (const double t : {-0.3, 0.0, 0.37, 5.0, 40.0}) {
            const std::vector<TimeSample> samples = exposureSamples(s, t);
            EXPECT_NEAR(weightSum(samples), 1.0, 1e-12) << quality << " " << t;
            expectAscendingInside(samples, t, t + 0.5);
        }
    }
    // Each shot adds pieces: far more samples than the bare budget of 6.
    s.temporalQuality = 1;
    EXPECT_GT(exposureSamples(s, 0.37).size(), 20u);
}

TEST(Shutter, RaisedFloorWithDraft) {
    Settings s;
    s.temporalQuality = 0;
    s.minShutterSamples = 40;
    EXPECT_EQ(exposureSamples(s, 3.0).size(), 40u);

    s.timing = 1;
    s.start = 3.2;
    const std::vector<TimeSample> samples = exposureSamples(s, 3.0);
    EXPECT_GE(samples.size(), 40u);
    EXPECT_LE(samples.size(), 43u);
    EXPECT_NEAR(weightSum(samples), 1.0, 1e-12);
}

TEST(Shutter, FarOffTimesDoNotBreakTheShotRange) {
    Settings s;
    s.timing = 2;
    s.shots = 10000.0;
    for (const double t : {-1e300, 1e15, 1e300}) {
        const std::vector<TimeSample> samples = exposureSamples(s, t);
        EXPECT_LE(samples.size(), 12u) << t;
    }
    EXPECT_EQ(exposureSamples(s, std::numeric_limits<double>::quiet_NaN()).size(), 1u);
}

}  // namespace
}  // namespace torvane
