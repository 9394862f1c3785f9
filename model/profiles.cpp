/*
 * Maps any model value to a profile row: -1 gives row 0, 12 gives row 7.
 */
#include "model/profiles.h"

#include <algorithm>

namespace torvane {

const GunProfile& profileFor(std::int32_t model) {
    const std::int32_t last = static_cast<std::int32_t>(profiles.size()) - 1;
    return profiles[static_cast<std::size_t>(std::clamp(model, 0, last))];
}

}  // namespace torvane
