/*
 * Derives the 3x3 matrices that carry linear RGB from one set of primaries to another.
 * conversionMatrix goes through XYZ: it builds the RGB-to-XYZ matrix of both spaces, puts a white
 * adaptation between them when the whites differ, and inverts the target's matrix for the way out.
 * Matrices multiply columns, so in a product the right-hand factor acts first. Nothing here keeps
 * state between calls.
 */
#include "ofx/colour_matrix.h"

namespace torvane {

namespace {

using Vec3d = std::array<double, 3>;

Matrix3 product(const Matrix3& a, const Matrix3& b) {
    Matrix3 m{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) m[i][j] += a[i][k] * b[k][j];
    return m;
}

Vec3d times(const Matrix3& m, const Vec3d& v) {
    Vec3d r{};
    for (int i = 0; i < 3; ++i) r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    return r;
}

// XYZ of a chromaticity at luminance 1.
Vec3d xyz(double x, double y) { return {x / y, 1.0, (1.0 - x - y) / y}; }

// RGB to XYZ: the primaries' XYZ as columns, scaled so RGB 1, 1, 1 is the
// white; XYZ's own axes have no chromaticity to scale and map to themselves.
Matrix3 toXyz(const Chromaticities& c) {
    // The X and Z axes have y = 0, so xyz() would divide by zero for them.
    const Chromaticities& axes = kXyzD65Chromaticities;
    if (c.rx == axes.rx && c.ry == axes.ry && c.gx == axes.gx && c.gy == axes.gy && c.bx == axes.bx &&
        c.by == axes.by)
        return {{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}};
    const Vec3d r = xyz(c.rx, c.ry), g = xyz(c.gx, c.gy), b = xyz(c.bx, c.by);
    Matrix3 m = {{{r[0], g[0], b[0]}, {r[1], g[1], b[1]}, {r[2], g[2], b[2]}}};
    // Solves m * s = white, so that once the columns are scaled by s, RGB 1, 1, 1 lands on the
    // white's XYZ at luminance 1.
    const Vec3d s = times(inverse(m), xyz(c.wx, c.wy));
    for (auto& row : m)
        for (int j = 0; j < 3; ++j) row[j] *= s[j];
    return m;
}

// XYZ seen under one white to XYZ seen under another.
Matrix3 bradford(double fromX, double fromY, double toX, double toY) {
    const Matrix3 cone = {{{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};
    const Vec3d s = times(cone, xyz(fromX, fromY)), d = times(cone, xyz(toX, toY));
    // Scales each cone response by target white over source white, which takes the source white
    // exactly to the target white.
    const Matrix3 scale = {{{d[0] / s[0], 0.0, 0.0}, {0.0, d[1] / s[1], 0.0}, {0.0, 0.0, d[2] / s[2]}}};
    return product(inverse(cone), product(scale, cone));
}

}  // namespace

Matrix3 inverse(const Matrix3& m) {
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Matrix3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Cyclic indices give each cofactor its sign without a separate step, and a, b follow
            // j so the result is already transposed. For i = 0, j = 1 they are 2, 0, 1, 2: (m21 *
            // m02 - m22 * m01) / det. The matrix must not be singular.
            const int a = (j + 1) % 3, b = (j + 2) % 3, c = (i + 1) % 3, d = (i + 2) % 3;
            r[i][j] = (m[a][c] * m[b][d] - m[a][d] * m[b][c]) / det;
        }
    return r;
}

Matrix3 conversionMatrix(const Chromaticities& from, const Chromaticities& to) {
    Matrix3 adapt = {{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}};
    if (from.wx != to.wx || from.wy != to.wy) adapt = bradford(from.wx, from.wy, to.wx, to.wy);
    // Read right to left: source RGB to XYZ, then the white adaptation, then XYZ to target RGB.
    return product(inverse(toXyz(to)), product(adapt, toXyz(from)));
}

}  // namespace torvane
