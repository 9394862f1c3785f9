#pragma once
// The values and keys the user set, in the JSON `torvane-render --project`
// reads: every value that differs from its default, every key.

#include <nlohmann/json.hpp>

#include "host/library.h"

namespace torvane::designer {

nlohmann::ordered_json projectJson(host::Instance& instance);

}  // namespace torvane::designer
