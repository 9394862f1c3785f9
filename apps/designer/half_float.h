#pragma once
// IEEE 754 half floats: draft frames travel to the page at half the bytes.

#include <cstdint>

namespace torvane::designer {

// Rounded to nearest, ties to even; overflow becomes infinity, NaN stays NaN.
std::uint16_t halfFromFloat(float value);

}  // namespace torvane::designer
