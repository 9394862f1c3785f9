#pragma once
// The effect's parameters as the page builds its controls from them: what
// `torvane-render --list-params --format json` lists, and for the layout
// the pages' children, the groups' open state and section, the key times,
// which 2D points are positions in the picture (dragged as handles) and
// which numbers are whole (known_controls.h).

#include <nlohmann/json.hpp>

#include "host/library.h"

namespace torvane::designer {

nlohmann::ordered_json controlsJson(host::Instance& instance, double time);

}  // namespace torvane::designer
