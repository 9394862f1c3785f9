#pragma once

namespace torvane {

// Unpremultiplied scene-linear light of one term of a pixel, before it is added in.
struct Radiance {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
};

}  // namespace torvane
