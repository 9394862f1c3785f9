#pragma once

#include <cstdint>

namespace torvane {

// One live shot at one instant.
struct Event {
    double flash = 0.0;          // flame and glow emission envelope, 0..1; 0 once the flash has ended
    double smoke = 0.0;          // smoke envelope, 0..1
    double age = 0.0;            // simulated seconds since the shot fired, never negative
    double flashProgress = 0.0;  // age over the flash lifetime, not clamped
    double smokeProgress = 0.0;  // age over the smoke lifetime, not clamped
    double sparks = 0.0;         // spark envelope, 0..1
    std::int32_t index = 0;      // 0-based shot number

    friend bool operator==(const Event&, const Event&) = default;
};

}  // namespace torvane
