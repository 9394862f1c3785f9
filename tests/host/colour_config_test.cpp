// The colour config torvane-render ships, read through OpenColorIO, against
// matrices computed here from the primaries and white points, and the sRGB
// curve; and the host's conversion of images between its spaces.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "host/colour.h"
#include "host/ocio/ocio_config.h"

namespace torvane::host {
namespace {

using Matrix = std::array<std::array<double, 3>, 3>;
using Vec = std::array<double, 3>;
// Chromaticity coordinates; the third one is 1 - x - y.
struct Xy {
    double x, y;
};

Matrix product(const Matrix& a, const Matrix& b) {
    // Zeroed first, because the loops add to it. Matrices act on column vectors, so product(a, b)
    // applies b first and then a.
    Matrix m{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) m[i][j] += a[i][k] * b[k][j];
    return m;
}

Vec times(const Matrix& m, const Vec& v) {
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

Matrix inverse(const Matrix& m) {
    // The determinant, expanded along the first row. It must not be zero, as the entries below are
    // divided by it.
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Matrix r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Rows come from j and columns from i, which gives the transposed cofactors directly,
            // and the cyclic order brings their signs. For i = 0, j = 1 it is m[2][1] * m[0][2] -
            // m[2][2] * m[0][1], already negated.
            const int a = (j + 1) % 3, b = (j + 2) % 3, c = (i + 1) % 3, d = (i + 2) % 3;
            r[i][j] = (m[a][c] * m[b][d] - m[a][d] * m[b][c]) / det;
        }
    return r;
}

// Scaled so that Y is 1; y may be negative but not zero. D65 gives about 0.9505, 1, 1.0891.
Vec xyz(Xy c) { return {c.x / c.y, 1.0, (1.0 - c.x - c.y) / c.y}; }

// RGB to CIE XYZ from the primaries and the white point.
Matrix toXyz(Xy r, Xy g, Xy b, Xy white) {
    // One primary in each column, all with Y = 1, so their relative strengths are still open.
    const Matrix primaries = {
        {{xyz(r)[0], xyz(g)[0], xyz(b)[0]}, {xyz(r)[1], xyz(g)[1], xyz(b)[1]}, {xyz(r)[2], xyz(g)[2], xyz(b)[2]}}};
    // The strengths at which the three primaries add up to the white point. Scaling the columns by
    // them makes RGB 1, 1, 1 give exactly that white.
    const Vec s = times(inverse(primaries), xyz(white));
    Matrix m = primaries;
    for (auto& row : m)
        for (int j = 0; j < 3; ++j) row[j] *= s[j];
    return m;
}

// Bradford chromatic adaptation from one white to another.
Matrix bradford(Xy from, Xy to) {
    const Matrix cone = {{{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};
    const Vec s = times(cone, xyz(from)), d = times(cone, xyz(to));
    // Each cone response is scaled by the ratio of the new white to the old, so the old white
    // lands on the new one. Equal whites give the identity.
    const Matrix scale = {{{d[0] / s[0], 0, 0}, {0, d[1] / s[1], 0}, {0, 0, d[2] / s[2]}}};
    return product(inverse(cone), product(scale, cone));
}

// ap0 and ap1 share the ACES white, so conversions between them need no adaptation; those to or
// from rec709 and D65 XYZ do.
constexpr Xy d65{0.3127, 0.3290}, acesWhite{0.32168, 0.33767};
const Matrix rec709 = toXyz({0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}, d65);
const Matrix ap0 = toXyz({0.7347, 0.2653}, {0.0, 1.0}, {0.0001, -0.0770}, acesWhite);
const Matrix ap1 = toXyz({0.713, 0.293}, {0.165, 0.830}, {0.128, 0.044}, acesWhite);

std::unique_ptr<ColourConfig> shipped() { return openOcioConfig(TORVANE_COLOUR_CONFIG); }

TEST(ColourConfig, EveryMatrixIsTheOneThePrimariesAndWhitePointsGive) {
    const auto config = shipped();
    const Matrix identity = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    const Matrix xyzD65 = identity;  // CIE-XYZ-D65 is XYZ itself
    const Matrix toAces = bradford(d65, acesWhite), fromAces = bradford(acesWhite, d65);
    // The products read from right to left: source RGB to XYZ, adaptation where the whites differ,
    // then XYZ to the target's RGB.
    const struct {
        const char *from, *to;
        Matrix expected;
    } cases[] = {
        {"lin_rec709_srgb", "ACEScg", product(inverse(ap1), product(toAces, rec709))},
        {"lin_rec709_srgb", "ACES2065-1", product(inverse(ap0), product(toAces, rec709))},
        {"ACEScg", "lin_rec709_srgb", product(inverse(rec709), product(fromAces, ap1))},
        {"ACEScg", "ACES2065-1", product(inverse(ap0), ap1)},
        {"ACES2065-1", "ACEScg", product(inverse(ap1), ap0)},
        {"ACES2065-1", "lin_rec709_srgb", product(inverse(rec709), product(fromAces, ap0))},
        {"ACES2065-1", "CIE-XYZ-D65", product(inverse(xyzD65), product(fromAces, ap0))},
    };
    for (const auto& c : cases) {
        // Each primary through the config: one column of the matrix.
        for (int j = 0; j < 3; ++j) {
            std::array<float, 4> pixel = {0, 0, 0, 1};
            pixel[j] = 1.0f;
            // Converts the one pixel in place. With channel j alone at 1, the result is column j
            // of the config's matrix.
            config->convert(pixel.data(), 1, c.from, c.to);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(pixel[i], c.expected[i][j], 1e-6)
                    << c.from << " to " << c.to << " [" << i << "][" << j << "]";
            EXPECT_EQ(pixel[3], 1.0f);
        }
    }
}

TEST(ColourConfig, SrgbSpacesFollowTheIecCurve) {
    const auto config = shipped();
    // Linear 0.001 is on the straight piece and gives 0.01292; 0.18 is on the power piece and
    // gives about 0.4614. The value 0.0031308 in the list below tests the join itself.
    const auto iec = [](double l) { return l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055; };
    for (const char* space : {"srgb_display", "srgb_tx"})
        for (float linear : {0.0f, 0.001f, 0.0031308f, 0.18f, 0.5f, 1.0f}) {
            std::array<float, 4> pixel = {linear, linear, linear, 1.0f};
            config->convert(pixel.data(), 1, "lin_rec709_srgb", space);
            // OpenColorIO joins the curve's two pieces continuously (a slope of
            // 12.9232 below 0.00304): a few millionths from 12.92 in the toe.
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(pixel[c], iec(linear), 4e-6) << space << " " << linear;
        }
}

TEST(ColourConfig, NamesRolesAndEncodingsOfTheNativeSpaces) {
    const auto config = shipped();
    for (const char* name : {"lin_rec709_srgb", "ACEScg", "ACES2065-1", "srgb_tx", "srgb_display", "Raw"})
        EXPECT_TRUE(config->has(name)) << name;
    // This is a name of the host's basic colour management, not a space of the config;
    // basicColourspace maps spaces to such names below.
    EXPECT_FALSE(config->has("ofx_scene_linear"));
    EXPECT_EQ(config->resolve("scene_linear"), "ACEScg");
    EXPECT_EQ(config->resolve("aces_interchange"), "ACES2065-1");
    const struct {
        const char *space, *basic;
    } families[] = {{"ACEScg", "ofx_scene_linear"},
                    {"srgb_tx", "ofx_display_sdr"},
                    {"Raw", "ofx_raw"},
                    {"unknown", "ofx_scene_linear"}};
    // A space the config does not have is taken as scene linear.
    for (const auto& f : families) EXPECT_EQ(basicColourspace(config.get(), f.space), f.basic) << f.space;
    EXPECT_THROW(openOcioConfig("/nonexistent/config.ocio"), std::runtime_error);
}

TEST(ColourConfig, ImagesConvertTheirColourAndKeepTheirCoverage) {
    const auto config = shipped();
    // Only the power piece of the curve, which is enough because the colours below are 0.5 once
    // divided by their coverage.
    const auto srgb = [](float l) { return static_cast<float>(1.055 * std::pow(l, 1 / 2.4) - 0.055); };
    // Premultiplied: the curve applies to the colour, not to colour times coverage;
    // light without coverage converts as it is.
    const struct {
        Premult premult;
        Rgba in, expected;
    } cases[] = {
        {Premult::PreMultiplied,
         {0.25f, 0.25f, 0.25f, 0.5f},
         {srgb(0.5f) * 0.5f, srgb(0.5f) * 0.5f, srgb(0.5f) * 0.5f, 0.5f}},
        {Premult::PreMultiplied, {0.5f, 0.5f, 0.5f, 1.0f}, {srgb(0.5f), srgb(0.5f), srgb(0.5f), 1.0f}},
        {Premult::PreMultiplied, {0.5f, 0.5f, 0.5f, 0.0f}, {srgb(0.5f), srgb(0.5f), srgb(0.5f), 0.0f}},
        {Premult::UnPreMultiplied, {0.5f, 0.5f, 0.5f, 0.25f}, {srgb(0.5f), srgb(0.5f), srgb(0.5f), 0.25f}},
    };
    // In the first case 0.25 at coverage 0.5 is a colour of 0.5, which becomes about 0.7354 and is
    // stored as 0.3677. Applying the curve to the stored 0.25 would give about 0.5371.
    for (const auto& c : cases) {
        // Two by two pixels away from the origin, so the checks of x1 and of pixel 4, 5 also show
        // that the bounds are kept.
        ImageBuffer image({3, 4, 5, 6}, Depth::Float, c.premult);
        image.fill(c.in);
        const auto out = convertColour(image, *config, "lin_rec709_srgb", "srgb_tx");
        EXPECT_EQ(out->depth(), Depth::Float);
        EXPECT_EQ(out->premult(), c.premult);
        EXPECT_EQ(out->bounds().x1, 3);
        for (int ch = 0; ch < 4; ++ch) EXPECT_NEAR(out->stored(4, 5)[ch], c.expected[ch], 2e-6) << ch;
    }
}

TEST(ColourConfig, ChromaticitiesNameEachSpacesPrimaries) {
    // The order is x and y for red, green, blue and then white, so index 4 below is the x of blue.
    EXPECT_EQ(chromaticities("ACEScg"),
              (std::array<float, 8>{0.713f, 0.293f, 0.165f, 0.830f, 0.128f, 0.044f, 0.32168f, 0.33767f}));
    EXPECT_EQ(chromaticities("lin_rec709_srgb"),
              (std::array<float, 8>{0.64f, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f, 0.3127f, 0.3290f}));
    EXPECT_EQ(chromaticities("ACES2065-1")->at(4), 0.0001f);
    // Raw has no primaries to name, so the result is empty.
    EXPECT_FALSE(chromaticities("Raw"));
}

}  // namespace
}  // namespace torvane::host
