#pragma once

namespace torvane {

// A width and height in canonical image coordinates.
struct Extent {
    double width = 0.0;
    double height = 0.0;

    friend bool operator==(const Extent&, const Extent&) = default;
};

}  // namespace torvane
