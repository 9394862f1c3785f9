#pragma once

#include <cstdint>

namespace torvane {

struct Settings;
struct Event;

// Per-shot key: model x 7919 + shot index x 1907 + seed truncated toward
// zero, in wrap-around 32-bit arithmetic.
std::uint32_t shotHash(const Settings& settings, const Event& event);

}  // namespace torvane
