#pragma once
// Linear RGB from one set of primaries to another, through CIE XYZ, with
// Bradford adaptation where the white points differ: the same derivation as
// the host's colour config is checked against.

#include <array>

namespace torvane {

using Matrix3 = std::array<std::array<double, 3>, 3>;

// CIE xy of a space's red, green and blue primaries and its white.
struct Chromaticities {
    double rx, ry, gx, gy, bx, by, wx, wy;
};

inline constexpr Chromaticities kRec709Chromaticities{0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290};
// CIE XYZ itself, as OpenEXR writes it: its "primaries" are the axes.
inline constexpr Chromaticities kXyzD65Chromaticities{1.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.3127, 0.3290};

// RGB of `from` to RGB of `to`: rows times a column of RGB.
Matrix3 conversionMatrix(const Chromaticities& from, const Chromaticities& to);

Matrix3 inverse(const Matrix3& m);

}  // namespace torvane
