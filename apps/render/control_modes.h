#pragma once
// Which control does a disabled control's job in the current mode, so a
// value set on a control the mode ignores can name the one that is used.

#include <functional>
#include <optional>
#include <string>

namespace torvane::render {

// The enabled control that takes over `name` in its place ("rotationZ"
// for "rotation" in a 3D placement), or the mode choice that disables it
// now, given the option each mode choice holds (none when it is not
// there); "" when neither is known.
struct ModeHint {
    std::string counterpart;
    std::string modeControl;
};
ModeHint modeHint(const std::string& name, const std::function<std::optional<int>(const std::string&)>& option);

}  // namespace torvane::render
