/*
 * Converts linear Rec.709 light into the space a host delivers. lightConversion picks that space
 * from the delivered name or the user's setting and returns nothing when no conversion applies. A
 * LightConversion works out its matrices in the constructor, and its const methods then only read
 * them. A source pixel goes through linear, then spilled, then encoded, while the flash enters
 * through light; adding light is only right between linear and encoded.
 */
#include "ofx/delivered_colour.h"

#include <cstring>

#include "base/det_math.h"
#include "model/choices.h"
#include "ofx/api/ofx_colour.h"

namespace torvane {

namespace {

constexpr Chromaticities rec709 = kRec709Chromaticities;
// AP1 and AP0 share a white that differs from the 0.3127, 0.3290 of the other spaces, so their
// matrices from Rec.709 include the white adaptation.
constexpr Chromaticities ap1{0.713, 0.293, 0.165, 0.830, 0.128, 0.044, 0.32168, 0.33767};
constexpr Chromaticities ap0{0.7347, 0.2653, 0.0, 1.0, 0.0001, -0.0770, 0.32168, 0.33767};
constexpr Chromaticities p3d65{0.680, 0.320, 0.265, 0.690, 0.150, 0.060, 0.3127, 0.3290};
constexpr Chromaticities rec2020{0.708, 0.292, 0.170, 0.797, 0.131, 0.046, 0.3127, 0.3290};
constexpr Chromaticities xyzD65 = kXyzD65Chromaticities;

// The core spaces of linear light or a simple curve, and the roles the
// native config gives them.
constexpr KnownSpace spaces[] = {
    {"lin_rec709_srgb", rec709, Encoding::Linear, 1.0},
    {"ACEScg", ap1, Encoding::Linear, 1.0},
    {"scene_linear", ap1, Encoding::Linear, 1.0},
    {"ACES2065-1", ap0, Encoding::Linear, 1.0},
    {"aces_interchange", ap0, Encoding::Linear, 1.0},
    {"lin_p3d65", p3d65, Encoding::Linear, 1.0},
    {"lin_rec2020", rec2020, Encoding::Linear, 1.0},
    {"CIE-XYZ-D65", xyzD65, Encoding::Linear, 1.0},
    {"cie_xyz_d65_interchange", xyzD65, Encoding::Linear, 1.0},
    {"srgb_tx", rec709, Encoding::Srgb, 1.0},
    {"srgb_encoded_ap1_tx", ap1, Encoding::Srgb, 1.0},
    {"srgb_encoded_p3d65_tx", p3d65, Encoding::Srgb, 1.0},
    {"g18_rec709_tx", rec709, Encoding::Gamma, 1.8},
    {"g22_rec709_tx", rec709, Encoding::Gamma, 2.2},
    {"g24_rec709_tx", rec709, Encoding::Gamma, 2.4},
    {"g22_ap1_tx", ap1, Encoding::Gamma, 2.2},
};

// A byte comparison is enough: the struct is eight doubles without padding, and the table entries
// are copies of the same constants.
bool sameChromaticities(const Chromaticities& a, const Chromaticities& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Sums in double and rounds to float once, at the end.
float component(const Matrix3& m, int row, const Pixel& p) {
    return static_cast<float>(m[row][0] * p.r + m[row][1] * p.g + m[row][2] * p.b);
}

// Alpha passes through. The matrix is linear, so it gives the same result on premultiplied colour
// as on plain colour multiplied by alpha afterwards.
Pixel times(const Matrix3& m, const Pixel& p) {
    return {component(m, 0, p), component(m, 1, p), component(m, 2, p), p.a};
}

// The sRGB curve (IEC 61966-2-1) continues its straight toe below zero and
// its power above one, as the native config's texture spaces do.
double srgbDecode(double v) { return v <= 0.04045 ? v / 12.92 : math::pow((v + 0.055) / 1.055, 2.4); }
// Negative light takes the straight branch, so pow never sees a negative base. The branches meet
// near 0.04045, which is 12.92 * 0.0031308.
double srgbEncode(double l) { return l <= 0.0031308 ? 12.92 * l : 1.055 * math::pow(l, 1.0 / 2.4) - 0.055; }
// A pure power curve passes negative values through.
double gammaDecode(double v, double g) { return v <= 0.0 ? v : math::pow(v, g); }
// Undoes gammaDecode for the same g, including the unchanged values at and below zero.
double gammaEncode(double l, double g) { return l <= 0.0 ? l : math::pow(l, 1.0 / g); }

// The curve applies to colour, not colour times coverage; a pixel without
// coverage is curved as it is, as the host converts images.
template <class Curve>
Pixel curved(const Pixel& p, Curve curve) {
    // Zero alpha must not become a divisor, and alpha 1 needs no division. With gamma 2.2, a
    // premultiplied 0.25 at alpha 0.5 is colour 0.5, which decodes to about 0.218 and is stored as
    // 0.109; curving 0.25 directly would give about 0.047.
    const bool partial = p.a > 0.0f && p.a != 1.0f;
    const double a = partial ? p.a : 1.0;
    const auto one = [&](float c) { return static_cast<float>(curve(c / a) * a); };
    return {one(p.r), one(p.g), one(p.b), p.a};
}

}  // namespace

// The match is exact and case-sensitive. Roles have rows of their own, so "scene_linear" yields
// the same primaries as "ACEScg".
std::optional<KnownSpace> knownSpace(const std::string& name) {
    for (const KnownSpace& space : spaces)
        if (name == space.name) return space;
    return std::nullopt;
}

std::optional<KnownSpace> workingSpace(const Settings& s) {
    switch (workingPrimariesOf(s)) {
        case WorkingPrimaries::Rec709: return knownSpace("lin_rec709_srgb");
        case WorkingPrimaries::AcesCg: return knownSpace("ACEScg");
        case WorkingPrimaries::Aces2065: return knownSpace("ACES2065-1");
        case WorkingPrimaries::P3D65: return knownSpace("lin_p3d65");
        case WorkingPrimaries::Rec2020: return knownSpace("lin_rec2020");
    }
    return std::nullopt;
}

LightConversion::LightConversion(const KnownSpace& space)
    : fromRec709_(conversionMatrix(rec709, space.primaries)),
      rec709_(sameChromaticities(space.primaries, rec709)),
      encoding_(space.encoding),
      gamma_(space.gamma) {
    // The spill warms Rec.709 light by (1, 0.55, 0.16) times its strength;
    // the same light in the space's primaries is M D M^-1.
    const Matrix3 toRec709 = inverse(fromRec709_);
    const double warmth[3] = {1.0, 0.55, 0.16};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double sum = 0.0;
            // Read right to left: the space's light goes to Rec.709, each channel is scaled by its
            // warmth, and the result returns to the space.
            for (int k = 0; k < 3; ++k) sum += fromRec709_[i][k] * warmth[k] * toRec709[k][j];
            // With Rec.709 primaries the tint is set as an exact diagonal, so rounding in the
            // matrices cannot leak one channel into another.
            spillTint_[i][j] = rec709_ ? (i == j ? warmth[i] : 0.0) : sum;
        }
}

Pixel LightConversion::light(const Pixel& flash) const { return rec709_ ? flash : times(fromRec709_, flash); }

// Must run before spilled, which expects linear light; encoded is the way back.
Pixel LightConversion::linear(const Pixel& source) const {
    switch (encoding_) {
        case Encoding::Srgb: return curved(source, srgbDecode);
        case Encoding::Gamma: return curved(source, [g = gamma_](double v) { return gammaDecode(v, g); });
        case Encoding::Linear: break;
    }
    return source;
}

Pixel LightConversion::spilled(const Pixel& linearSource, double spill) const {
    // Without spill the source comes back bit for bit.
    if (spill == 0.0) return linearSource;
    const Pixel& p = linearSource;
    // Each channel reads the unlit p, so the order of the three calls does not matter. The added
    // light is proportional to the source, so black stays black. With Rec.709 primaries, spill 0.5
    // and green 0.4, the result is 0.4 + 0.5 * 0.55 * 0.4 = 0.51.
    const auto lit = [&](int row, float c) {
        return c + static_cast<float>(spill *
                                      (spillTint_[row][0] * p.r + spillTint_[row][1] * p.g + spillTint_[row][2] * p.b));
    };
    return {lit(0, p.r), lit(1, p.g), lit(2, p.b), p.a};
}

// Applies the inverse curve of linear, again on colour without its coverage.
Pixel LightConversion::encoded(const Pixel& linear) const {
    switch (encoding_) {
        case Encoding::Srgb: return curved(linear, srgbEncode);
        case Encoding::Gamma: return curved(linear, [g = gamma_](double l) { return gammaEncode(l, g); });
        case Encoding::Linear: break;
    }
    return linear;
}

std::optional<LightConversion> lightConversion(const std::string& delivered, const Settings& s) {
    std::optional<KnownSpace> space;
    // Only a host that names no primaries falls back to the user's setting; an unknown name does
    // not, and ends in no conversion.
    if (delivered.empty() || delivered == kOfxColourspaceBasicSceneLinear)
        space = workingSpace(s);
    else
        space = knownSpace(delivered);
    // Primaries alone do not decide: "srgb_tx" has Rec.709 primaries but still needs its curve, so
    // it gets a conversion, while "lin_rec709_srgb" gets none.
    if (!space || (space->encoding == Encoding::Linear && sameChromaticities(space->primaries, rec709)))
        return std::nullopt;
    return LightConversion(*space);
}

}  // namespace torvane
