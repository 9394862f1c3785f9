#pragma once
// What made a frame, for its EXR header: the effect's identifier and
// version, every parameter that differs from its default, the frame and
// the time it was rendered.

#include <vector>

#include "apps/render/output_files.h"
#include "host/library.h"

namespace torvane::render {

// "torvane:effect", "torvane:effectVersion", "torvane:frame",
// the "chromaticities" of the project's colourspace unless they are Rec.709's,
// "torvane:draftRender" (1, only on a frame rendered with the draft request,
// so a draft is never taken for a final frame), "torvane:param:NAME" (the
// value at this frame as --set takes it, with " (keyed)" when the parameter
// has keys) and "DateTime".
std::vector<Attribute> frameMetadata(host::Instance& instance, double time, bool draft);

}  // namespace torvane::render
