#pragma once
// Colour management: the effect computes its flash as linear light with
// Rec.709/sRGB primaries and asks a colour-managed host to hand it the
// source, and take back its output, in that space. Hosts without colour
// management see none of this. Where a host delivers another space, the
// render converts its light into it (ofx/delivered_colour.h).

#include <string>

#include "ofx/api/ofx.h"

namespace torvane {

// The styles the effect works in; a host offering more is met at Core.
enum class ColourStyle { None, Basic, Core };

// The style named on a host descriptor or an instance: None when the host
// does not know the property.
ColourStyle colourStyle(OfxPropertySetHandle set);

// The working space under a style: "lin_rec709_srgb" under Core,
// "ofx_scene_linear" under Basic, null without colour management.
const char* workingColourspace(ColourStyle style);

// Describe: declares the Core style (and so the Basic fallback) to a host
// that offers colour management.
void describeColourManagement(OfxPropertySetHandle descriptor);

// Clip preferences: wishes the working space for the source clip.
void preferColourspaces(OfxImageEffectHandle effect, OfxPropertySetHandle outArgs);

// The output-colourspace action: the working space, or the source's own
// space when the host delivered the source in another one.
OfxStatus outputColourspace(OfxImageEffectHandle effect, OfxPropertySetHandle outArgs);

// The render's side: the space the host delivers the output in, as it names
// it on the output clip (else on the source clip); empty when it names none.
std::string deliveredColourspace(OfxImageEffectHandle effect);

}  // namespace torvane
