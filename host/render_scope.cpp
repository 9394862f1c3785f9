/*
 * Keeps one current render scope per thread, saved and restored by nested BoundScope objects.
 */
#include "host/render_scope.h"

namespace torvane::host {

namespace {

thread_local RenderScope* bound = nullptr;

}  // namespace

BoundScope::BoundScope(RenderScope* scope) : previous_(bound) { bound = scope; }

BoundScope::~BoundScope() { bound = previous_; }

RenderScope* currentScope() { return bound; }

// Effects are compared by address, not by content.
RenderScope* scopeOf(const Effect& effect) { return bound && bound->effect == &effect ? bound : nullptr; }

}  // namespace torvane::host
