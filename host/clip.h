#pragma once
// A clip of an effect: descriptor properties, and on instances the
// connection, format and frames the host delivers.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "host/handle.h"
#include "host/image_buffer.h"
#include "host/property_set.h"
#include "ofx/api/ofx_image_effect.h"

namespace torvane::host {

class Effect;

// Delivers the full frame of an input at a time and render scale, or null
// when the clip has no frame there (the effect then sees kOfxStatFailed).
using FrameSource = std::function<std::shared_ptr<ImageBuffer>(double time, OfxPointD renderScale)>;

class Clip {
public:
    static constexpr std::uint32_t kMagic = 0x434c4950;  // "CLIP"

    Clip(Effect& owner, std::string name);        // descriptor, before the host trims it
    Clip(Effect& owner, const Clip& descriptor);  // instance

    static Clip* from(OfxImageClipHandle h) { return fromHandle<Clip>(h); }
    OfxImageClipHandle handle() { return reinterpret_cast<OfxImageClipHandle>(this); }

    const std::string& name() const { return name_; }
    bool isOutput() const { return name_ == kOfxImageEffectOutputClipName; }
    bool connected() const;
    Effect& owner() { return *owner_; }

    PropertySet props;
    FrameSource source;
    OfxRectD regionOfDefinition{0.0, 0.0, 0.0, 0.0};  // canonical, of a connected input
    bool boundedRange = false;                        // frames outside the clip's frame range are not delivered
    // Colour management: the space the frames of `source` are in (of the
    // output: the space the host wants back), and the space the host
    // converts them into for the effect (of the output: the one it renders in).
    std::string colourspace;
    std::string delivered;

private:
    template <typename O, typename Handle>
    friend O* fromHandle(Handle h);
    std::uint32_t magic_ = kMagic;
    Effect* owner_;
    std::string name_;
};

}  // namespace torvane::host
