#pragma once
// Colour management of our host: the style it offers an effect, the config
// of named colourspaces it converts between, and the conversion of images.

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/image_buffer.h"

namespace torvane::host {

// The named colourspaces a host converts between. An OpenColorIO config
// stands behind it in torvane-render (host/ocio), loaded only when needed.
class ColourConfig {
public:
    virtual ~ColourConfig() = default;
    // The colourspaces, in the config's order.
    virtual std::vector<std::string> names() const = 0;
    // A colourspace or a role of the config.
    virtual bool has(const std::string& name) const = 0;
    // The colourspace a role names, or the name itself.
    virtual std::string resolve(const std::string& name) const = 0;
    // What a colourspace's values are: "scene-linear", "log", "sdr-video",
    // "hdr-video", "data", or "" when the config does not say.
    virtual std::string encoding(const std::string& name) const = 0;
    // Converts `count` pixels of four floats in place, RGB only, from one
    // space to another. Safe to call from several threads at once.
    virtual void convert(float* rgba, std::size_t count, const std::string& from, const std::string& to) const = 0;
};

// The colour management styles our host can offer (OpenFX 1.5 names).
enum class ColourStyle { None, Basic, Core };
const char* colourStyleName(ColourStyle style);
// The style a name stands for; Full and OCIO count as Core, the most an effect
// can agree on with this host; anything else as None.
ColourStyle colourStyleNamed(const std::string& name);

// The default space of our host: what it assumes of frames and outputs that
// name no other, and what torvane-render converts nothing for.
inline constexpr const char* kDefaultColourspace = "lin_rec709_srgb";

// The basic family (ofx_scene_linear, ofx_display_sdr, ...) of a colourspace
// of `config`; a space the config does not describe counts as scene-linear,
// as the default space is.
std::string basicColourspace(const ColourConfig* config, const std::string& colourspace);

// A float copy of `image` converted from one space to another, in the same
// bounds and alpha convention. Colour is converted unpremultiplied, so
// curves see the colour and not its coverage; pixels without coverage are
// converted as they are (light without coverage is linear light).
std::shared_ptr<ImageBuffer> convertColour(const ImageBuffer& image, const ColourConfig& config,
                                           const std::string& from, const std::string& to);

// The CIE xy chromaticities of a colourspace's primaries and white (red,
// green, blue, white), as OpenEXR stores them; none for a space that holds
// no colour or whose primaries this table does not know.
std::optional<std::array<float, 8>> chromaticities(const std::string& colourspace);

// The linear space whose primaries and white `xy` names (to the precision
// files store them in), as a tagged picture's values are read; none for
// chromaticities of no space this table knows.
std::optional<std::string> linearColourspaceOf(const std::array<float, 8>& xy);

}  // namespace torvane::host
