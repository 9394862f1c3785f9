/*
 * Maps colour style names and colourspace names to the families and chromaticities a host and an
 * effect exchange, and converts images between spaces. The lookups are plain functions without
 * shared state, and unknown names end in a fallback or an empty optional, not an error.
 * convertColour() copies the picture out, lets the config convert it in one call, and writes a new
 * image, leaving its input untouched.
 */
#include "host/colour.h"

#include <cmath>
#include <cstring>

#include "ofx/api/ofx_colour.h"

namespace torvane::host {

const char* colourStyleName(ColourStyle style) {
    switch (style) {
        case ColourStyle::Basic: return kOfxImageEffectColourManagementBasic;
        case ColourStyle::Core: return kOfxImageEffectColourManagementCore;
        case ColourStyle::None: break;
    }
    return kOfxImageEffectColourManagementNone;
}

ColourStyle colourStyleNamed(const std::string& name) {
    if (name == kOfxImageEffectColourManagementBasic) return ColourStyle::Basic;
    if (name == kOfxImageEffectColourManagementCore || name == kOfxImageEffectColourManagementFull ||
        name == kOfxImageEffectColourManagementOCIO)
        return ColourStyle::Core;
    return ColourStyle::None;
}

std::string basicColourspace(const ColourConfig* config, const std::string& colourspace) {
    // The config is asked for an encoding only when it has the space; a null config or an unknown
    // space gives the empty text, which falls through to scene-linear below.
    const std::string encoding = config && config->has(colourspace) ? config->encoding(colourspace) : "";
    if (encoding == "log") return "ofx_scene_log";
    if (encoding == "sdr-video") return "ofx_display_sdr";
    if (encoding == "hdr-video") return "ofx_display_hdr";
    if (encoding == "data") return "ofx_raw";
    return kOfxColourspaceBasicSceneLinear;
}

std::shared_ptr<ImageBuffer> convertColour(const ImageBuffer& image, const ColourConfig& config,
                                           const std::string& from, const std::string& to) {
    const OfxRectI b = image.bounds();
    const int w = image.width(), h = image.height();
    const bool premultiplied = image.premult() == Premult::PreMultiplied;
    std::vector<float> pixels(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Rgba v = image.stored(b.x1 + x, b.y1 + y);
            // A stored red of 0.2 at alpha 0.5 is converted as 0.4. Alpha 0 is left out because it
            // cannot be divided by, alpha 1 because it changes nothing.
            if (premultiplied && v[3] > 0.0f && v[3] != 1.0f)
                for (int c = 0; c < 3; ++c) v[c] /= v[3];
            std::memcpy(&pixels[(static_cast<std::size_t>(y) * w + x) * 4], v.data(), sizeof v);
        }
    // The buffer is tightly packed with four floats to a pixel, so its size over 4 is the pixel
    // count.
    config.convert(pixels.data(), pixels.size() / 4, from, to);
    auto out = std::make_shared<ImageBuffer>(b, Depth::Float, image.premult());
    out->pixelAspect = image.pixelAspect;
    out->renderScale = image.renderScale;
    out->field = image.field;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Rgba v;
            std::memcpy(v.data(), &pixels[(static_cast<std::size_t>(y) * w + x) * 4], sizeof v);
            // The conversion touches RGB only, so alpha is unchanged and this test picks the same
            // pixels that were divided above.
            if (premultiplied && v[3] > 0.0f && v[3] != 1.0f)
                for (int c = 0; c < 3; ++c) v[c] *= v[3];
            out->store(b.x1 + x, b.y1 + y, v);
        }
    return out;
}

std::optional<std::array<float, 8>> chromaticities(const std::string& colourspace) {
    // red x y, green x y, blue x y, white x y
    constexpr std::array<float, 8> ap0 = {0.7347f, 0.2653f, 0.0f, 1.0f, 0.0001f, -0.0770f, 0.32168f, 0.33767f};
    constexpr std::array<float, 8> ap1 = {0.713f, 0.293f, 0.165f, 0.830f, 0.128f, 0.044f, 0.32168f, 0.33767f};
    constexpr std::array<float, 8> rec709 = {0.64f, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f, 0.3127f, 0.3290f};
    constexpr std::array<float, 8> p3d65 = {0.680f, 0.320f, 0.265f, 0.690f, 0.150f, 0.060f, 0.3127f, 0.3290f};
    constexpr std::array<float, 8> rec2020 = {0.708f, 0.292f, 0.170f, 0.797f, 0.131f, 0.046f, 0.3127f, 0.3290f};
    constexpr std::array<float, 8> xyz = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.3127f, 0.3290f};
    // Spaces that differ only in their curve share a row of primaries, such as ACEScg and ACEScct.
    // Names match exactly, case included.
    const struct {
        const char* name;
        const std::array<float, 8>& primaries;
    } table[] = {
        {"ACES2065-1", ap0},         {"ACEScg", ap1},      {"ACEScct", ap1},         {"ACEScc", ap1},
        {"lin_rec709_srgb", rec709}, {"srgb_tx", rec709},  {"srgb_display", rec709}, {"lin_p3d65", p3d65},
        {"lin_rec2020", rec2020},    {"CIE-XYZ-D65", xyz},
    };
    for (const auto& row : table)
        if (colourspace == row.name) return row.primaries;
    return std::nullopt;
}

std::optional<std::string> linearColourspaceOf(const std::array<float, 8>& xy) {
    for (const char* space : {"lin_rec709_srgb", "ACEScg", "ACES2065-1", "lin_p3d65", "lin_rec2020", "CIE-XYZ-D65"}) {
        // Dereferenced unchecked, so a name added to this list needs a row in the table of
        // chromaticities() too.
        const std::array<float, 8> known = *chromaticities(space);
        bool same = true;
        // The tolerance absorbs rounding in files: 0.3130 still matches 0.3127, while the red x of
        // ACEScg and lin_rec2020, 0.713 and 0.708, stay apart. A NaN matches nothing.
        for (std::size_t i = 0; i < known.size(); ++i) same = same && std::fabs(xy[i] - known[i]) <= 5e-4f;
        if (same) return space;
    }
    return std::nullopt;
}

}  // namespace torvane::host
