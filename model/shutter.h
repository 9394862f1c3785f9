#pragma once

#include <vector>

#include "model/settings.h"

namespace torvane {

// One instant of the virtual shutter.
struct TimeSample {
    double time = 0.0;    // host time (frames)
    double weight = 0.0;  // share of the exposure it stands for; a frame's weights sum to 1

    friend bool operator==(const TimeSample&, const TimeSample&) = default;
};

// The instants, in ascending time, at which the frame at host time `time` is
// sampled over its exposure. The exposure is split wherever a shot's
// brightness changes character (fire, peak, fade, end of flash, smoke and
// sparks) and every piece is sampled on its own, in proportion to its length
// but never below a per-piece minimum, so a flash far shorter than the
// exposure is still caught.
std::vector<TimeSample> exposureSamples(const Settings& settings, double time);

}  // namespace torvane
