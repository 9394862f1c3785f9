/*
 * Fills the property sets of clips in two stages. A descriptor gets its identity and the defaults
 * an effect may change while describing itself; an instance starts as a copy of that set and adds
 * the format, range and connection values, read-only to the effect. connected() reads its answer
 * back from those properties, so there is no second flag to keep in step.
 */
#include "host/clip.h"

namespace torvane::host {

Clip::Clip(Effect& owner, std::string name) : owner_(&owner), name_(std::move(name)) {
    PropertySet& p = props;
    p.addString(kOfxPropType, {kOfxTypeClip}, 1, true);
    p.addString(kOfxPropName, {name_}, 1, true);
    p.addString(kOfxPropLabel, {name_});
    p.addString(kOfxPropShortLabel, {name_});
    p.addString(kOfxPropLongLabel, {name_});
    p.addString(kOfxImageEffectPropSupportedComponents, {}, 0);
    p.addInt(kOfxImageEffectPropTemporalClipAccess, {0});
    p.addInt(kOfxImageClipPropOptional, {0});
    p.addString(kOfxImageClipPropFieldExtraction, {kOfxImageFieldDoubled});
    p.addInt(kOfxImageClipPropIsMask, {0});
    p.addInt(kOfxImageEffectPropSupportsTiles, {1});
}

// The properties are copied, so later changes to the instance do not reach the descriptor.
Clip::Clip(Effect& owner, const Clip& descriptor) : props(descriptor.props), owner_(&owner), name_(descriptor.name_) {
    PropertySet& p = props;
    // What the effect asked for stays readable; what the host decides is read-only.
    p.addString(kOfxImageEffectPropPixelDepth, {kOfxBitDepthFloat}, 1, true);
    p.addString(kOfxImageEffectPropComponents, {kOfxImageComponentRGBA}, 1, true);
    p.addString(kOfxImageClipPropUnmappedPixelDepth, {kOfxBitDepthFloat}, 1, true);
    p.addString(kOfxImageClipPropUnmappedComponents, {kOfxImageComponentRGBA}, 1, true);
    p.addString(kOfxImageEffectPropPreMultiplication, {kOfxImagePreMultiplied}, 1, true);
    p.addDouble(kOfxImagePropPixelAspectRatio, {1.0}, 1, true);
    p.addDouble(kOfxImageEffectPropFrameRate, {24.0}, 1, true);
    p.addDouble(kOfxImageEffectPropFrameRange, {0.0, 0.0}, 2, true);
    p.addDouble(kOfxImageEffectPropUnmappedFrameRate, {24.0}, 1, true);
    p.addDouble(kOfxImageEffectPropUnmappedFrameRange, {0.0, 0.0}, 2, true);
    p.addString(kOfxImageClipPropFieldOrder, {kOfxImageFieldNone}, 1, true);
    // The output counts as connected from the start, an input only once this is set.
    p.addInt(kOfxImageClipPropConnected, {isOutput() ? 1 : 0}, 1, true);
    p.addInt(kOfxImageClipPropContinuousSamples, {0}, 1, true);
}

// A descriptor has no such property from its constructor, and a missing or empty one reads as not
// connected.
bool Clip::connected() const {
    const Property* p = props.find(kOfxImageClipPropConnected);
    return p != nullptr && !p->ints.empty() && p->ints[0] != 0;
}

}  // namespace torvane::host
