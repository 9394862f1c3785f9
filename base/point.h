#pragma once

namespace torvane {

// A position in canonical image coordinates (pixel-aspect corrected,
// independent of render scale, y up).
struct Point {
    double x = 0.0;
    double y = 0.0;

    friend bool operator==(const Point&, const Point&) = default;
};

}  // namespace torvane
