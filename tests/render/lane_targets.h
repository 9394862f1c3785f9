#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/lanes/target.h"

namespace torvane {

// A test run once per lane target, with the target forced for its duration;
// a target this CPU cannot run is skipped with a message.
class OnEveryLaneTarget : public testing::TestWithParam<lanes::Target> {
protected:
    void SetUp() override {
        if (!lanes::forceTarget(GetParam())) GTEST_SKIP() << "this CPU cannot run " << lanes::targetName(GetParam());
    }
    void TearDown() override { lanes::forceTarget(before); }
    const lanes::Target before = lanes::activeTarget();
};

inline std::string laneTargetName(const testing::TestParamInfo<lanes::Target>& info) {
    return std::string(lanes::targetName(info.param));
}

// Instantiates the TEST_Ps of `suite` (derived from OnEveryLaneTarget) for every target.
#define TORVANE_ON_EVERY_LANE_TARGET(suite)                                                                      \
    INSTANTIATE_TEST_SUITE_P(                                                                                    \
        EveryTarget, suite,                                                                                      \
        testing::Values(lanes::Target::scalar, lanes::Target::sse4, lanes::Target::avx2, lanes::Target::avx512), \
        laneTargetName)

}  // namespace torvane
