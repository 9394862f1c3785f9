#pragma once

namespace torvane {

// Premultiplied, scene-linear colour and coverage. Colour may exceed 1; the
// alpha of a finished sample lies in [0, 1]. Single precision by design: all
// other arithmetic is double.
struct Pixel {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    friend bool operator==(const Pixel&, const Pixel&) = default;
};

// Stacks top over bottom on all four channels, in single precision.
inline Pixel over(const Pixel& top, const Pixel& bottom) {
    const float k = 1.0f - top.a;
    return {top.r + k * bottom.r, top.g + k * bottom.g, top.b + k * bottom.b, top.a + k * bottom.a};
}

}  // namespace torvane
