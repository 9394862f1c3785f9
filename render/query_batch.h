#pragma once

#include <array>

namespace torvane {

// How many field queries travel together: the steps of a march interval are
// taken this many at a time, and the field stages keep their compacted
// working sets in arrays of this size.
inline constexpr int kQueryBatch = 64;

// Points of one batch in structure-of-arrays form, so that a stage reads each
// coordinate a vector at a time. Filled before it is read, so not cleared.
struct PointBatch {
    alignas(64) std::array<double, kQueryBatch> x;
    alignas(64) std::array<double, kQueryBatch> y;
    alignas(64) std::array<double, kQueryBatch> z;
};

}  // namespace torvane
