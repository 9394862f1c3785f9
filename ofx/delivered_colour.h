#pragma once
// The effect's light in the space a host delivers. The flame colours are
// linear Rec.709 light; where the host names another space the effect knows
// (the linear core spaces, and the texture spaces with an sRGB or a gamma
// curve), the light is converted into it, so the flash is the same light in
// any project. A host that names no primaries (none, basic) is taken at the
// user's "Project working space".

#include <optional>
#include <string>

#include "base/pixel.h"
#include "model/settings.h"
#include "ofx/colour_matrix.h"

namespace torvane {

// How a space's values encode linear light.
enum class Encoding { Linear, Srgb, Gamma };

// A space the effect can render into.
struct KnownSpace {
    const char* name;
    Chromaticities primaries;
    Encoding encoding;
    double gamma;  // of Encoding::Gamma
};

// The space a delivered name stands for (a core name or a role of the native
// config); none for a space the effect cannot render into (display, log,
// data) or a name it does not know.
std::optional<KnownSpace> knownSpace(const std::string& name);

// The space of a "Project working space" option; none for a value outside them.
std::optional<KnownSpace> workingSpace(const Settings& s);

// One frame's conversion of light from linear Rec.709 into a known space,
// built once per render and read by every worker.
class LightConversion {
public:
    explicit LightConversion(const KnownSpace& space);

    // The flash (premultiplied linear Rec.709) as linear light of the space.
    Pixel light(const Pixel& flash) const;
    // A source pixel of the space as its linear light.
    Pixel linear(const Pixel& source) const;
    // A linear source pixel lit by the light spill `spill`: the warm tint
    // the spill gives Rec.709 light, in the space's primaries.
    Pixel spilled(const Pixel& linearSource, double spill) const;
    // Linear light of the space in its own encoding.
    Pixel encoded(const Pixel& linear) const;

private:
    Matrix3 fromRec709_;
    Matrix3 spillTint_;
    bool rec709_;  // the space has Rec.709 primaries: no matrix
    Encoding encoding_;
    double gamma_;
};

// The conversion for the space a host delivers the output in: the named one
// when `delivered` names a known space, the working space when the host names
// no primaries (empty, or the basic scene-linear family); none when the
// light is already in it (linear Rec.709) or the space is one the effect
// cannot render into, which then gets linear Rec.709 light as before.
std::optional<LightConversion> lightConversion(const std::string& delivered, const Settings& s);

}  // namespace torvane
