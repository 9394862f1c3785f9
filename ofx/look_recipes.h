#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "model/settings.h"

namespace torvane {

// One look-control value of a recipe, by parameter name.
struct RecipeValue {
    const char* name = nullptr;
    double value = 0.0;
};

inline constexpr std::size_t lookControlCount = 51;
inline constexpr int lookPresetCount = 16;
inline constexpr std::size_t maxPresetValues = 16;

// A look preset: its "lookPreset" option label, the gun look it selects and
// the values in which it differs from the base recipe (unused slots have no name).
struct LookPreset {
    const char* label;
    int model;
    std::array<RecipeValue, maxPresetValues> values;
};

// Every look control with its value before a preset's own changes, in
// parameter-table order. These names are exactly the look controls.
extern const std::array<RecipeValue, lookControlCount> baseRecipe;

// The presets, in "lookPreset" option order.
extern const std::array<LookPreset, lookPresetCount> lookPresets;

// True for the names of the controls a look preset writes (exact, case-sensitive).
bool isPresetControl(std::string_view name);

// The recipe of preset `index` (0 to 15): a default Settings with the base
// recipe and then the preset's values written into its look-control fields.
Settings lookRecipe(int index);

}  // namespace torvane
