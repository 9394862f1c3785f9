#pragma once
// A source that names its own colourspace: an OpenEXR plate whose
// chromaticities are those of a known linear space is read in that space
// unless --colorspace says otherwise, and a --colorspace that disagrees with
// the plate's own is warned about, so no plate is misread without a word.

#include <functional>
#include <string>

#include "apps/render/colour_options.h"

namespace torvane::render {

class SourceFiles;

using Say = std::function<void(const std::string&)>;

// The colour setup of a command reading `source` (may be null): `setup` of
// the options as typed, or with --colorspace taken from the plate's
// chromaticities when none was typed (told through `note`). A plate tagged
// with a space the config lacks, with chromaticities of no known space, or
// with other primaries than --colorspace names is told through `warn`.
ColourSetup taggedColourSetup(const ColourOptions& typed, const SourceFiles* source,
                              const std::function<ColourSetup(const ColourOptions&)>& setup, const Say& note,
                              const Say& warn);

}  // namespace torvane::render
