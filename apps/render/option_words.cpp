/*
 * Translates command-line words through two constant tables, matching them exactly and
 * case-sensitively, and signals an unknown word with null or an empty optional so that the caller
 * can phrase the error.
 */
#include "apps/render/option_words.h"

#include "host/library.h"

namespace torvane::render {

namespace {

struct ContextWord {
    const char* word;
    const char* context;
};
constexpr ContextWord kContexts[] = {
    {"filter", kOfxImageEffectContextFilter},
    {"general", kOfxImageEffectContextGeneral},
    {"generator", kOfxImageEffectContextGenerator},
};

struct DepthWord {
    const char* word;
    host::Depth depth;
};
constexpr DepthWord kDepths[] = {
    {"float", host::Depth::Float},
    {"half", host::Depth::Float},  // the effect renders float; EXR files keep half of it
    {"16", host::Depth::Short},
    {"8", host::Depth::Byte},
};

}  // namespace

// The returned pointer refers to a constant with static lifetime, so the caller neither frees nor
// copies it.
const char* contextNamed(const std::string& word) {
    for (const ContextWord& c : kContexts)
        if (word == c.word) return c.context;
    return nullptr;
}

std::optional<host::Depth> depthNamed(const std::string& word) {
    for (const DepthWord& d : kDepths)
        if (word == d.word) return d.depth;
    return std::nullopt;
}

}  // namespace torvane::render
