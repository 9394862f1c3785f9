/*
 * Picks the colour setup for a plate from the typed options and the chromaticities in its header.
 * Each path calls the caller's `setup` and returns its result; a message about the outcome goes
 * out only after that, because it names the colourspace the setup arrived at. A typed space wins
 * over the plate's tag, and the tag is tried only when none was typed.
 */
#include "apps/render/source_colour.h"

#include <cstdio>

#include "apps/render/source_files.h"
#include "apps/render/usage_error.h"

namespace torvane::render {

namespace {

std::string xyText(const std::array<float, 8>& xy) {
    char text[160];
    std::snprintf(text, sizeof text, "red %.4g,%.4g green %.4g,%.4g blue %.4g,%.4g white %.4g,%.4g", xy[0], xy[1],
                  xy[2], xy[3], xy[4], xy[5], xy[6], xy[7]);
    return text;
}

}  // namespace

ColourSetup taggedColourSetup(const ColourOptions& typed, const SourceFiles* source,
                              const std::function<ColourSetup(const ColourOptions&)>& setup, const Say& note,
                              const Say& warn) {
    if (!source || !source->header().chromaticities) return setup(typed);
    const std::array<float, 8>& xy = *source->header().chromaticities;
    const std::string plate = "source " + source->pattern();
    const std::optional<std::string> tagged = host::linearColourspaceOf(xy);
    if (!tagged) {
        const ColourSetup s = setup(typed);
        warn(plate + " names primaries of no colourspace torvane-render knows (" + xyText(xy) + "); read as " +
             s.colourspace + (typed.colorspace.empty() ? " (--colorspace names its space)" : ""));
        return s;
    }
    if (!typed.colorspace.empty()) {
        const ColourSetup s = setup(typed);
        // Compares primaries, not names, so two names for the same primaries raise no warning.
        if (host::chromaticities(s.colourspace) != host::chromaticities(*tagged))
            warn(plate + " is tagged " + *tagged + " by its OpenEXR chromaticities, but --colorspace is " +
                 s.colourspace + "; read as " + s.colourspace);
        return s;
    }
    // The default space is what an untagged plate is read as anyway.
    if (*tagged == host::kDefaultColourspace) return setup(typed);
    ColourOptions fromTag = typed;
    fromTag.colorspace = *tagged;
    try {
        const ColourSetup s = setup(fromTag);
        note(plate + " is tagged " + *tagged + " by its OpenEXR chromaticities: read and written as " + s.colourspace +
             " (--colorspace overrides)");
        return s;
    } catch (const UsageError& e) {
        // Only a UsageError leads here; other errors pass to the caller. No space was typed at
        // this point, so this is the setup the command would have had without a tag.
        const ColourSetup s = setup(typed);
        warn(plate + " is tagged " + *tagged + " by its OpenEXR chromaticities, which cannot be used (" + e.what() +
             "); read as " + s.colourspace);
        return s;
    }
}

}  // namespace torvane::render
