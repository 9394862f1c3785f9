/*
 * Look presets are kept as data: one full base recipe and, for each preset, a short list of
 * differences. lookRecipe merges the two into a Settings record, with later writes replacing
 * earlier ones. Parameter names tie everything together, as store looks each one up in paramDefs
 * to find the field it sets. The base recipe also defines which controls belong to a look, and
 * applyLookPreset relies on that to choose the rows it writes to the host.
 */
#include "ofx/look_recipes.h"

#include <algorithm>

#include "ofx/param_def.h"

namespace torvane {

// clang-format off
const std::array<RecipeValue, lookControlCount> baseRecipe = {{
    {"model", 3}, {"width", 1}, {"turbulence", 0.7}, {"temperature", 0.5}, {"glow", 0.06}, {"sparks", 0.12},
    {"smoke", 0.2}, {"flashMs", 18}, {"smokeSeconds", 0.65}, {"sparkSeconds", 0.12}, {"attack", 0.08},
    {"decay", 3.5}, {"coreSize", 0.8}, {"coreBrightness", 1.3}, {"flameDensity", 1}, {"detail", 0.7},
    {"jets", 1.2}, {"jetLength", 0.8}, {"jetCount", 5}, {"jetRotation", 12}, {"blueBase", 0.12},
    {"variation", 0.25}, {"glowRadius", 0.35}, {"sparkCount", 8}, {"sparkSpeed", 10}, {"sparkSpread", 0.3},
    {"sparkSize", 0.6}, {"gravity", 500}, {"drag", 2}, {"smokeDrift", 0.7}, {"smokeRise", 0.35},
    {"smokeExpansion", 1}, {"smokeBrightness", 0.09}, {"filaments", 0.65}, {"tongueSeparation", 0.9},
    {"flameFlow", 1}, {"rollup", 0.7}, {"smokeCurl", 0.75}, {"smokeDetail", 0.8}, {"smokeShadow", 0.65},
    {"sparkBirthMs", 2}, {"sparkCooling", 1}, {"sparkTumble", 0.3}, {"sparkDepth", 0.3},
    {"sparkDefocus", 0.6}, {"flameAbsorption", 0.18}, {"renderStyle", 1}, {"flameStretch", 0.28},
    {"smokeBillow", 0.65}, {"smokeErosion", 0.3}, {"plumeBounce", 0},
}};
// clang-format on

// clang-format off
const std::array<LookPreset, lookPresetCount> lookPresets = {{
    {"Service pistol / restrained", 0,  // 9mm pistol
     {{{"width", 0.85}, {"smoke", 0.13}, {"flashMs", 9}, {"smokeSeconds", 0.42}, {"coreBrightness", 1.1},
      {"jets", 0.35}, {"sparkCount", 5}, {"flameStretch", 0.18}}}},
    {".45 pistol / warm", 1,  // 1911-style pistol
     {{{"width", 1.1}, {"temperature", 0.32}, {"smoke", 0.24}, {"flashMs", 12}, {"coreSize", 0.65},
      {"jets", 0.5}, {"sparkCount", 7}}}},
    {"Magnum / full bloom", 2,  // Magnum revolver
     {{{"width", 1.28}, {"sparks", 0.25}, {"smoke", 0.5}, {"flashMs", 23}, {"smokeSeconds", 0.85},
      {"coreBrightness", 1.5}, {"flameDensity", 1.3}, {"jets", 1.45}, {"sparkCount", 19}, {"smokeBillow", 1}}}},
    {"Carbine / clean", 3,  // M4-style carbine
     {{{"width", 0.9}, {"flashMs", 13}, {"jets", 0.65}, {"jetLength", 0.55}, {"flameStretch", 0.42}}}},
    {"Short carbine / uncorked", 3,  // M4-style carbine
     {{{"width", 1.55}, {"turbulence", 0.92}, {"sparks", 0.3}, {"smoke", 0.4}, {"flashMs", 21},
      {"coreBrightness", 1.1}, {"jets", 1.5}, {"jetCount", 4}, {"sparkCount", 22}, {"sparkSpeed", 15},
      {"smokeBillow", 0.95}}}},
    {"Rifle / warm turbulence", 4,  // AK-style rifle
     {{{"turbulence", 0.85}, {"temperature", 0.32}, {"sparks", 0.2}, {"smoke", 0.38}, {"flashMs", 20},
      {"smokeSeconds", 0.8}, {"sparkCount", 14}, {"flameStretch", 0.55}, {"smokeBillow", 1.1}}}},
    {"SMG / compact", 5,  // MP5-style SMG
     {{{"width", 0.8}, {"sparks", 0.08}, {"smoke", 0.12}, {"flashMs", 8}, {"smokeSeconds", 0.4},
      {"coreSize", 0.55}, {"jets", 0.35}, {"sparkCount", 4}}}},
    {"Shotgun / broad pulse", 6,  // 12-gauge shotgun
     {{{"width", 1.2}, {"temperature", 0.4}, {"sparks", 0.22}, {"smoke", 0.65}, {"flashMs", 16},
      {"coreBrightness", 1}, {"jets", 0.4}, {"sparkCount", 18}, {"sparkSpeed", 7}, {"sparkSpread", 0.55},
      {"smokeExpansion", 1.35}, {"smokeBillow", 1.2}}}},
    {"Suppressed / residual", 7,  // Suppressed
     {{{"width", 0.8}, {"glow", 0.015}, {"sparks", 0.025}, {"flashMs", 5}, {"smokeSeconds", 0.55},
      {"coreSize", 0.45}, {"coreBrightness", 0.65}, {"flameDensity", 0.65}, {"jets", 0.15},
      {"sparkCount", 2}, {"sparkSize", 0.35}, {"smokeErosion", 0.15}}}},
    {"Flash hider / restrained", 3,  // M4-style carbine
     {{{"width", 0.75}, {"sparks", 0.07}, {"smoke", 0.18}, {"flashMs", 8}, {"coreBrightness", 0.85},
      {"flameDensity", 0.6}, {"jets", 1}, {"jetLength", 0.4}, {"sparkCount", 5}, {"flameStretch", 0.6}}}},
    {"Compensated / port emphasis", 3,  // M4-style carbine
     {{{"width", 1.1}, {"sparks", 0.18}, {"smoke", 0.25}, {"flashMs", 12}, {"coreBrightness", 1},
      {"flameDensity", 0.65}, {"jets", 1.9}, {"jetLength", 1.1}, {"jetCount", 2}, {"jetRotation", 0},
      {"sparkCount", 12}}}},
    {"Long rifle / needle", 4,  // AK-style rifle
     {{{"width", 0.55}, {"flashMs", 17}, {"jets", 0.5}, {"jetLength", 0.6}, {"sparkSpeed", 16},
      {"filaments", 0.88}, {"tongueSeparation", 1}, {"flameStretch", 0.9}}}},
    {"Night / ember rich", 2,  // Magnum revolver
     {{{"temperature", 0.17}, {"glow", 0.14}, {"sparks", 0.65}, {"smoke", 0.35}, {"flashMs", 16},
      {"sparkSeconds", 0.2}, {"coreBrightness", 0.65}, {"flameDensity", 0.85}, {"sparkCount", 32},
      {"sparkSize", 0.65}, {"smokeBrightness", 0.06}, {"sparkCooling", 1.35}}}},
    {"Close-up / fine ribbons", 3,  // M4-style carbine
     {{{"width", 1.2}, {"turbulence", 0.85}, {"glow", 0.025}, {"sparks", 0.16}, {"smoke", 0.45},
      {"coreSize", 0.6}, {"coreBrightness", 1}, {"detail", 0.95}, {"jets", 0.7}, {"sparkCount", 12},
      {"filaments", 0.9}, {"tongueSeparation", 1}, {"smokeDetail", 1}, {"flameStretch", 0.8},
      {"smokeBillow", 1.1}, {"smokeErosion", 0.5}}}},
    {"Aftershot / smoke study", 1,  // 1911-style pistol
     {{{"glow", 0.025}, {"sparks", 0.09}, {"smoke", 1.15}, {"flashMs", 8}, {"smokeSeconds", 1.1},
      {"coreBrightness", 0.7}, {"flameDensity", 0.6}, {"sparkCount", 5}, {"smokeDrift", 1.1},
      {"smokeExpansion", 1.25}, {"smokeBrightness", 0.18}, {"smokeDetail", 1}, {"smokeShadow", 1},
      {"smokeBillow", 1.3}, {"smokeErosion", 0.65}}}},
    {"Action / broad burst", 4,  // AK-style rifle
     {{{"width", 1.4}, {"sparks", 0.5}, {"smoke", 0.55}, {"flashMs", 28}, {"sparkSeconds", 0.18},
      {"coreBrightness", 1.4}, {"flameDensity", 1.4}, {"jets", 1.5}, {"sparkCount", 30}, {"sparkSpeed", 14},
      {"sparkSpread", 0.45}, {"flameStretch", 0.35}, {"smokeBillow", 1}}}},
}};
// clang-format on

bool isPresetControl(std::string_view name) {
    // Compares text, not pointers, against the base recipe alone. A control named only in a preset
    // would reach the record through lookRecipe but be skipped by applyLookPreset, so a new look
    // control needs a base entry too. Each base slot must be filled: raising lookControlCount
    // without adding an entry leaves a null name, which a string_view cannot be compared with.
    return std::any_of(baseRecipe.begin(), baseRecipe.end(), [name](const RecipeValue& v) { return name == v.name; });
}

namespace {

// Writes one named value into its Settings field; choice fields take the
// whole number the recipe holds.
void store(Settings& recipe, const RecipeValue& v) {
    // A name that matches no row falls out of the loop and leaves the recipe unchanged, without
    // any error. Names in the recipe tables must therefore match the parameter table exactly,
    // including case.
    for (const ParamDef& def : paramDefs) {
        if (std::string_view(def.name) != v.name) continue;
        // A row sets one of the two member pointers, so a null doubleField means that intField is
        // the one to use.
        if (def.doubleField) {
            // Stored as given, without clamping to the row's minimum and maximum, so the tables
            // themselves have to stay within range.
            recipe.*def.doubleField = v.value;
        } else {
            // The cast drops any fraction, so 3 stays 3 but 2.9 would select 2.
            recipe.*def.intField = static_cast<std::int32_t>(v.value);
        }
        return;
    }
}

}  // namespace

// Builds the record in layers. For index 1, the base pass sets width 1, temperature 0.5 and glow
// 0.06; the preset then changes width to 1.1 and temperature to 0.32, while glow keeps its base
// value.
Settings lookRecipe(int index) {
    Settings recipe;
    for (const RecipeValue& v : baseRecipe) store(recipe, v);
    // A negative index becomes a huge unsigned number, so at() throws std::out_of_range for it
    // just as it does for 16 and above. applyLookPreset checks the range first and reports a bad
    // index as a Status instead.
    const LookPreset& preset = lookPresets.at(static_cast<std::size_t>(index));
    // Has to follow the base pass, whose own model entry of 3 would otherwise overwrite the
    // preset's choice; preset 8, for example, needs 7.
    recipe.model = preset.model;
    for (const RecipeValue& v : preset.values) {
        // Unused slots have a null name, which store must not receive because it compares names as
        // strings. Preset 3 fills 5 of its 16 slots and leaves 11 to skip. Preset 13 fills all 16,
        // so giving it another value means raising maxPresetValues.
        if (v.name) store(recipe, v);
    }
    // Fields that neither table names still hold their Settings defaults. A caller should copy out
    // just the controls that isPresetControl accepts, or it would reset unrelated parameters.
    return recipe;
}

}  // namespace torvane
