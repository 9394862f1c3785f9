#pragma once
// The words torvane-render takes for an effect context (--context,
// --contexts) and for the output clip's depth (--depth), and what each names.

#include <optional>
#include <string>

#include "host/library.h"

namespace torvane::render {

// kOfxImageEffectContextFilter for "filter", ...; null for any other word.
const char* contextNamed(const std::string& word);

// Depth::Byte for "8", Depth::Short for "16", Depth::Float for "float" and
// "half" (a float clip, written to EXR as half float).
std::optional<host::Depth> depthNamed(const std::string& word);

}  // namespace torvane::render
