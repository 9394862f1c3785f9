#pragma once
// The default settings in the image-plane placement, the compositor tests'
// starting point.

#include "model/settings.h"

namespace torvane {

inline Settings legacy() {
    Settings s;
    s.projection = 0;
    return s;
}

}  // namespace torvane
