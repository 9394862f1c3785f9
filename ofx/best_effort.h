#pragma once

#include <span>

#include "ofx/api/ofx_core.h"

namespace torvane {

// True for a property the effect sets only as a hint: presentation (hints,
// display ranges, increments, digits, layout, icons), OpenFX additions after
// 1.0, and preferences a host may keep to its own default. A host that does
// not know such a property, or refuses its value, is no reason to fail.
// Everything else the effect sets (parameter defaults and ranges, clip
// components, contexts, depths, tiles, thread safety, the instance data)
// it cannot work without.
bool bestEffort(const char* name);

// Every best-effort property, for the tests that refuse each in turn.
std::span<const char* const> bestEffortProperties();

// What becomes of a host's answer to setting the property `name`: success,
// or a refusal of a best-effort property ("unknown", "bad value", "bad
// index"), returns; any other failure raises.
void requireSet(OfxStatus status, const char* name);

}  // namespace torvane
