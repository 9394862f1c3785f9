/*
 * Pins down the integer hash, the lattice noise and fbm built on it, and the hash that identifies
 * a shot. Recorded constants and exact formulas fix the values themselves, so a change in a
 * multiplier, weight or seed offset shows up at once. The remaining tests cover what must hold for
 * other input: results within 0 to 1, smooth cell borders, tolerance of huge or non-finite
 * coordinates, and equal results on several threads.
 */
#include "base/noise.h"

#include "model/event.h"
#include "model/settings.h"
#include "render/shot_hash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace torvane {

TEST(UnitHash, ReferenceValues) {
    EXPECT_EQ(unitHash(0), 0.0);
    EXPECT_EQ(unitHash(1), 0.5373649917462463);
    // Only the low 24 bits of the mixed value count: 0x8990C0 is 9015488, and divided by 2^24 - 1
    // it gives 0.53736. That divisor makes exactly 1.0 reachable, so the interval is closed at
    // both ends.
    EXPECT_EQ(unitHash(1), static_cast<double>(0x688990C0u & 0xFFFFFFu) / 16777215.0);
    EXPECT_EQ(unitHash(73856093u), 0.3534363122842498);
}

TEST(UnitHash, StaysInUnitInterval) {
    for (std::uint32_t n = 0; n < 100000; ++n) {
        // The odd multiplier wraps modulo 2^32 and gives distinct inputs spread over the whole
        // 32-bit range, not just small numbers.
        const double h = unitHash(n * 2654435761u);
        ASSERT_GE(h, 0.0);
        ASSERT_LE(h, 1.0);
    }
}

TEST(Noise, LatticePointsGiveTheirCornerValue) {
    EXPECT_EQ(noise(0, 0, 0, 0), 0.0);
    EXPECT_EQ(noise(0, 0, 0, 1), unitHash(1));
    // Index 1 on the first axis with seed 0 hashes 73856093, hence the same constant as in the
    // hash test.
    EXPECT_EQ(noise(1, 0, 0, 0), 0.3534363122842498);
    EXPECT_EQ(noise(0, 1, 0, 5), unitHash(19349663u ^ 5u));
    EXPECT_EQ(noise(0, 0, 1, 5), unitHash(83492791u ^ 5u));
    // Negative indices take part through their 32-bit pattern.
    EXPECT_EQ(noise(-1, -2, 3, 9),
              unitHash((0xFFFFFFFFu * 73856093u) ^ (0xFFFFFFFEu * 19349663u) ^ (3u * 83492791u) ^ 9u));
}

TEST(Noise, ReferenceValues) {
    EXPECT_EQ(noise(0.5, 0.5, 0.5, 7), 0.5703973514078469);
    EXPECT_EQ(fbm(0, 0, 0, 0), 0.13917743022307338);
    // The three octaves hash 0, 42 and 89 here. Their weights add up to 1, which keeps fbm within
    // the range of a single noise value.
    EXPECT_EQ(fbm(0, 0, 0, 0), 0.57 * 0.0 + 0.28 * unitHash(42) + 0.15 * unitHash(89));
}

TEST(Noise, NegativeCoordinatesUseTheFloor) {
    // -0.25 lies in the cell [-1, 0]: fraction 0.75, weight 0.84375 on index 0.
    const double s = 0.75 * 0.75 * (3.0 - 2.0 * 0.75);
    const double lo = noise(-1, 0, 0, 3);
    const double hi = noise(0, 0, 0, 3);
    // Truncating toward zero would put -0.25 into the cell [0, 1] and blend the wrong corners. The
    // comparison allows a few units in the last place because the blend may be rounded in another
    // order.
    EXPECT_DOUBLE_EQ(noise(-0.25, 0, 0, 3), lo * (1.0 - s) + hi * s);
}

TEST(Noise, LatticeIndexIsTheFloorWithinRange) {
    // The values cover both signs of zero, tiny numbers on either side of it (-1e-300 belongs to
    // index -1) and both ends of the 32-bit range. Each floor still fits an int32_t, so the
    // reference cast is defined.
    for (double c : {0.0, -0.0, 1e-300, -1e-300, 0.999999, -0.5, -1.0, -1.0000001, 3.0, -7.25, 2147483646.5,
                     2147483647.0, -2147483647.5, -2147483648.0}) {
        EXPECT_EQ(static_cast<std::int32_t>(noise_detail::latticeIndex(c)), static_cast<std::int32_t>(std::floor(c)))
            << c;
    }
}

TEST(Noise, ContinuousWithFlatSlopeAcrossCellBorders) {
    // The blend weight near a border is about 3 h^2 = 3e-12, well inside the tolerance. A plain
    // linear blend would move by up to about 1e-6 and fail.
    const double h = 1e-6;
    for (double border : {-3.0, 0.0, 1.0, 17.0}) {
        const double at = noise(border, 0.3, 0.7, 11);
        const double below = noise(border - h, 0.3, 0.7, 11);
        const double above = noise(border + h, 0.3, 0.7, 11);
        EXPECT_NEAR(below, at, 1e-10);
        EXPECT_NEAR(above, at, 1e-10);
    }
}

TEST(Noise, SeedsGiveUnrelatedFields) {
    int same = 0;
    for (int i = 0; i < 64; ++i) {
        const double x = 0.37 * i, y = 0.11 * i + 0.5, z = 1.3 - 0.07 * i;
        if (noise(x, y, z, 1) == noise(x, y, z, 2)) ++same;
    }
    EXPECT_EQ(same, 0);
}

TEST(Noise, ExtremeAndNonFiniteCoordinatesStayInRange) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The last two values lie just past the ends of the index range, where an unguarded conversion
    // or neighbour index would overflow. A NaN result fails as well, because comparisons with NaN
    // are false.
    for (double c : {1e300, -1e300, 3e9, -3e9, inf, -inf, nan, 2147483647.5, -2147483648.5}) {
        for (double v : {noise(c, 0.5, 0.5, 4), noise(0.5, c, 0.5, 4), noise(0.5, 0.5, c, 4), fbm(c, c, c, 4)}) {
            EXPECT_GE(v, 0.0) << c;
            EXPECT_LE(v, 1.0) << c;
        }
    }
}

TEST(Noise, FbmStaysInUnitInterval) {
    for (int i = 0; i < 2000; ++i) {
        const double v = fbm(0.173 * i - 50.0, 0.071 * i, -0.029 * i, static_cast<std::uint32_t>(i));
        ASSERT_GE(v, 0.0);
        ASSERT_LE(v, 1.0);
    }
}

TEST(Noise, BitIdenticalAcrossThreads) {
    auto field = [] {
        std::vector<double> v;
        for (int i = 0; i < 4096; ++i) v.push_back(fbm(0.013 * i, -0.021 * i, 0.007 * i, 99u + i));
        return v;
    };
    const std::vector<double> reference = field();
    std::vector<std::vector<double>> results(8);
    std::vector<std::thread> threads;
    // Every thread fills its own vector, and results already has its final size, so the captured
    // references stay valid until the joins.
    for (auto& r : results) threads.emplace_back([&r, &field] { r = field(); });
    for (auto& t : threads) t.join();
    for (const auto& r : results) EXPECT_EQ(r, reference);
}

TEST(ShotHash, CombinesModelIndexAndTruncatedSeedWithWrapAround) {
    struct Case {
        std::int32_t model, index;
        double seed;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {3, 0, 7.0, 3u * 7919u + 7u},
        {3, 2, 7.9, 3u * 7919u + 2u * 1907u + 7u},
        {0, 0, -3.7, 0u - 3u},     // toward zero, then modulo 2^32
        {-1, 0, 0.0, 0u - 7919u},  // model as stored, not clamped
        {9, 1, 0.0, 9u * 7919u + 1907u},
        {0, 0, 4294967296.0 + 5.0, 5u},                                                // seeds wrap
        {0, 0, std::nan(""), 0u},                                                      // an undefined seed counts as 0
        {0, 0, 1e300, static_cast<std::uint32_t>(static_cast<std::int64_t>(9.2e18))},  // saturates
    };
    // The expected sum is model * 7919 + index * 1907 + truncated seed, modulo 2^32. Model 3,
    // index 2 and seed 7.9 give 23757 + 3814 + 7 = 27578.
    for (const Case& c : cases) {
        Settings s;
        s.model = c.model;
        s.seed = c.seed;
        Event e;
        e.index = c.index;
        EXPECT_EQ(shotHash(s, e), c.expected) << c.model << " " << c.index << " " << c.seed;
    }
}

}  // namespace torvane
