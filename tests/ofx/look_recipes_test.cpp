/*
 * Checks the preset table and the Settings records built from it, with no host or filter instance
 * involved. Two helpers read Settings through the rows of paramDefs, so values can be compared by
 * parameter name whatever their field type. The first tests fix which names count as look controls
 * and that presets stay within them. The later ones compare lookRecipe with expected values
 * written out here, ending with a full pass over the presets where unnamed controls must equal a
 * shared base. Changing a preset or adding a look control therefore means updating the lists in
 * these tests too.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "ofx/look_recipes.h"
#include "ofx/param_def.h"

namespace torvane {
namespace {

// Written out separately from the code under test, so adding or dropping a control there fails
// until this list is changed on purpose.
const std::set<std::string> lookControls = {
    "model",           "width",          "turbulence",      "temperature",    "glow",
    "sparks",          "smoke",          "flashMs",         "smokeSeconds",   "sparkSeconds",
    "attack",          "decay",          "coreSize",        "coreBrightness", "flameDensity",
    "detail",          "jets",           "jetLength",       "jetCount",       "jetRotation",
    "blueBase",        "variation",      "glowRadius",      "sparkCount",     "sparkSpeed",
    "sparkSpread",     "sparkSize",      "gravity",         "drag",           "smokeDrift",
    "smokeRise",       "smokeExpansion", "smokeBrightness", "filaments",      "tongueSeparation",
    "flameFlow",       "rollup",         "smokeCurl",       "smokeDetail",    "smokeShadow",
    "sparkBirthMs",    "sparkCooling",   "sparkTumble",     "sparkDepth",     "sparkDefocus",
    "flameAbsorption", "renderStyle",    "flameStretch",    "smokeBillow",    "smokeErosion",
    "plumeBounce"};

double fieldValue(const Settings& s, const ParamDef& spec) {
    // Exactly one of the two member pointers is used: doubleField when it is set, otherwise
    // intField. Int values are converted to double so both kinds fit in one map, and small counts
    // such as 8 convert exactly.
    return spec.doubleField ? s.*spec.doubleField : double(s.*spec.intField);
}

// The table rows whose values differ between two records, by name.
std::map<std::string, std::pair<double, double>> changes(const Settings& from, const Settings& to) {
    // Each entry holds the value in "from" first and the value in "to" second, so the argument
    // order matters to callers comparing whole maps.
    std::map<std::string, std::pair<double, double>> out;
    for (const ParamDef& spec : paramDefs) {
        const double a = fieldValue(from, spec);
        const double b = fieldValue(to, spec);
        // Exact comparison is intended: a field the recipe leaves alone is a copy of the same
        // default, so even a tiny difference means it was set. Fields of Settings without a row in
        // paramDefs are not seen here.
        if (a != b) out[spec.name] = {a, b};
    }
    return out;
}

TEST(LookRecipes, LookControlsAreExactlyTheFiftyOneNames) {
    // A set drops duplicates, so a name listed twice above would leave fewer than 51 entries and
    // stop the test here.
    ASSERT_EQ(lookControls.size(), 51u);
    int count = 0;
    for (const ParamDef& spec : paramDefs) {
        EXPECT_EQ(isPresetControl(spec.name), lookControls.count(spec.name) == 1) << spec.name;
        // The bool adds 1 or 0. Comparing row by row cannot notice a listed name that has no row
        // in paramDefs; the total does, because it would then fall short of 51.
        count += isPresetControl(spec.name);
    }
    EXPECT_EQ(count, 51);
    // Near misses for the lookup: different case, a longer name that starts with a valid one, the
    // empty string, the preset menu and its button, and parameters outside the look. Matching must
    // be on the whole name and case-sensitive.
    for (const char* other : {"Model", "modelX", "", "lookPreset", "applyLookPreset", "center", "rear"}) {
        EXPECT_FALSE(isPresetControl(other)) << other;
    }
}

TEST(LookRecipes, EveryPresetWritesOnlyLookControls) {
    for (const LookPreset& preset : lookPresets) {
        for (const RecipeValue& v : preset.values) {
            // The value list of a preset may have unused slots, marked by a null name. They are
            // skipped because a null name can be neither looked up nor printed.
            if (v.name) {
                EXPECT_TRUE(isPresetControl(v.name)) << preset.label << " " << v.name;
            }
        }
        // The first loop sees only the names in the row itself. This one compares the finished
        // recipe with the defaults, so it also covers values lookRecipe sets for every preset. The
        // index is the distance of the preset from the start of the array, which is why the outer
        // loop has to iterate by reference.
        for (const auto& [name, values] : changes(Settings{}, lookRecipe(&preset - lookPresets.data()))) {
            EXPECT_TRUE(isPresetControl(name)) << preset.label << " " << name;
        }
    }
}

TEST(LookRecipes, CarbineCleanOnDefaults) {
    // Pairs are default value, then recipe value. Five of them, width, flashMs, jets, jetLength
    // and flameStretch, come from the preset's own row; the other seven come from the base shared
    // by the presets. The model is 3 in both records and so does not appear.
    const std::map<std::string, std::pair<double, double>> expected = {
        {"width", {1, 0.9}},         {"flashMs", {18, 13}},      {"jets", {1.2, 0.65}},
        {"jetLength", {0.8, 0.55}},  {"glow", {0.12, 0.06}},     {"sparks", {0.2, 0.12}},
        {"sparkCount", {14, 8}},     {"sparkSize", {0.75, 0.6}}, {"smokeDetail", {0.7, 0.8}},
        {"flameStretch", {0, 0.42}}, {"smokeBillow", {0, 0.65}}, {"smokeErosion", {0, 0.3}},
    };
    // The index is tied to its label, so reordering the table fails here with a clear message
    // before the value comparison becomes confusing.
    EXPECT_STREQ(lookPresets[3].label, "Carbine / clean");
    EXPECT_EQ(changes(Settings{}, lookRecipe(3)), expected);
}

TEST(LookRecipes, GunLooksAndDetailedFlame) {
    // One model per preset, in table order. Several presets share a model, for example 3, 4, 9, 10
    // and 13 all use model 3. The loop below runs to lookPresetCount, so this array must grow
    // along with the table.
    const int models[16] = {0, 1, 2, 3, 3, 4, 5, 6, 7, 3, 3, 4, 2, 3, 1, 4};
    for (int i = 0; i < lookPresetCount; ++i) {
        const Settings recipe = lookRecipe(i);
        EXPECT_EQ(recipe.model, models[i]) << i;
        // No preset row sets renderStyle or the four values below, so they must come out the same
        // for every index.
        EXPECT_EQ(recipe.renderStyle, 1) << i;
        EXPECT_EQ(recipe.attack, 0.08);
        EXPECT_EQ(recipe.decay, 3.5);
        EXPECT_EQ(recipe.sparkBirthMs, 2.0);
        EXPECT_EQ(recipe.plumeBounce, 0.0);
    }
    EXPECT_STREQ(lookPresets[8].label, "Suppressed / residual");
    EXPECT_EQ(lookRecipe(8).model, 7);
}

// Every preset row checked value by value against the recipes as published:
// a control a row does not name holds its base value.
TEST(LookRecipes, PresetRowsOverTheBase) {
    // Defaults with eight values replaced, the starting point of every recipe. A control that
    // neither this list nor a row names keeps its default from Settings. Built separately here, so
    // a change to the base used by lookRecipe shows up as a failure in the presets that do not
    // override it.
    const Settings base = [] {
        Settings s;
        s.glow = 0.06;
        s.sparks = 0.12;
        s.sparkCount = 8;
        s.sparkSize = 0.6;
        s.smokeDetail = 0.8;
        s.flameStretch = 0.28;
        s.smokeBillow = 0.65;
        s.smokeErosion = 0.3;
        return s;
    }();
    struct Case {
        int index;
        const char* label;
        // Only the values the row itself sets; anything absent is expected to equal the base.
        std::map<std::string, double> values;
    };
    // A row wins over the base. Preset 0 names sparkCount 5 and flameStretch 0.18, which replace 8
    // and 0.28, but not smokeBillow, which stays at 0.65. A row may also repeat a value that
    // equals the default, such as model 3, without affecting the result.
    const Case cases[] = {
        {0,
         "Service pistol / restrained",
         {{"model", 0},
          {"width", 0.85},
          {"smoke", 0.13},
          {"flashMs", 9},
          {"smokeSeconds", 0.42},
          {"coreBrightness", 1.1},
          {"jets", 0.35},
          {"sparkCount", 5},
          {"flameStretch", 0.18}}},
        {1,
         ".45 pistol / warm",
         {{"model", 1},
          {"width", 1.1},
          {"temperature", 0.32},
          {"smoke", 0.24},
          {"flashMs", 12},
          {"coreSize", 0.65},
          {"jets", 0.5},
          {"sparkCount", 7}}},
        {2,
         "Magnum / full bloom",
         {{"model", 2},
          {"width", 1.28},
          {"sparks", 0.25},
          {"smoke", 0.5},
          {"flashMs", 23},
          {"smokeSeconds", 0.85},
          {"coreBrightness", 1.5},
          {"flameDensity", 1.3},
          {"jets", 1.45},
          {"sparkCount", 19},
          {"smokeBillow", 1}}},
        {3,
         "Carbine / clean",
         {{"model", 3}, {"width", 0.9}, {"flashMs", 13}, {"jets", 0.65}, {"jetLength", 0.55}, {"flameStretch", 0.42}}},
        {4,
         "Short carbine / uncorked",
         {{"model", 3},
          {"width", 1.55},
          {"turbulence", 0.92},
          {"sparks", 0.3},
          {"smoke", 0.4},
          {"flashMs", 21},
          {"coreBrightness", 1.1},
          {"jets", 1.5},
          {"jetCount", 4},
          {"sparkCount", 22},
          {"sparkSpeed", 15},
          {"smokeBillow", 0.95}}},
        {5,
         "Rifle / warm turbulence",
         {{"model", 4},
          {"turbulence", 0.85},
          {"temperature", 0.32},
          {"sparks", 0.2},
          {"smoke", 0.38},
          {"flashMs", 20},
          {"smokeSeconds", 0.8},
          {"sparkCount", 14},
          {"flameStretch", 0.55},
          {"smokeBillow", 1.1}}},
        {6,
         "SMG / compact",
         {{"model", 5},
          {"width", 0.8},
          {"sparks", 0.08},
          {"smoke", 0.12},
          {"flashMs", 8},
          {"smokeSeconds", 0.4},
          {"coreSize", 0.55},
          {"jets", 0.35},
          {"sparkCount", 4}}},
        {7,
         "Shotgun / broad pulse",
         {{"model", 6},
          {"width", 1.2},
          {"temperature", 0.4},
          {"sparks", 0.22},
          {"smoke", 0.65},
          {"flashMs", 16},
          {"coreBrightness", 1},
          {"jets", 0.4},
          {"sparkCount", 18},
          {"sparkSpeed", 7},
          {"sparkSpread", 0.55},
          {"smokeExpansion", 1.35},
          {"smokeBillow", 1.2}}},
        {8,
         "Suppressed / residual",
         {{"model", 7},
          {"width", 0.8},
          {"glow", 0.015},
          {"sparks", 0.025},
          {"flashMs", 5},
          {"smokeSeconds", 0.55},
          {"coreSize", 0.45},
          {"coreBrightness", 0.65},
          {"flameDensity", 0.65},
          {"jets", 0.15},
          {"sparkCount", 2},
          {"sparkSize", 0.35},
          {"smokeErosion", 0.15}}},
        {9,
         "Flash hider / restrained",
         {{"model", 3},
          {"width", 0.75},
          {"sparks", 0.07},
          {"smoke", 0.18},
          {"flashMs", 8},
          {"coreBrightness", 0.85},
          {"flameDensity", 0.6},
          {"jets", 1},
          {"jetLength", 0.4},
          {"sparkCount", 5},
          {"flameStretch", 0.6}}},
        {10,
         "Compensated / port emphasis",
         {{"model", 3},
          {"width", 1.1},
          {"sparks", 0.18},
          {"smoke", 0.25},
          {"flashMs", 12},
          {"coreBrightness", 1},
          {"flameDensity", 0.65},
          {"jets", 1.9},
          {"jetLength", 1.1},
          {"jetCount", 2},
          {"jetRotation", 0},
          {"sparkCount", 12}}},
        {11,
         "Long rifle / needle",
         {{"model", 4},
          {"width", 0.55},
          {"flashMs", 17},
          {"jets", 0.5},
          {"jetLength", 0.6},
          {"sparkSpeed", 16},
          {"filaments", 0.88},
          {"tongueSeparation", 1},
          {"flameStretch", 0.9}}},
        {12,
         "Night / ember rich",
         {{"model", 2},
          {"temperature", 0.17},
          {"glow", 0.14},
          {"sparks", 0.65},
          {"smoke", 0.35},
          {"flashMs", 16},
          {"sparkSeconds", 0.2},
          {"coreBrightness", 0.65},
          {"flameDensity", 0.85},
          {"sparkCount", 32},
          {"sparkSize", 0.65},
          {"smokeBrightness", 0.06},
          {"sparkCooling", 1.35}}},
        {13,
         "Close-up / fine ribbons",
         {{"model", 3},
          {"width", 1.2},
          {"turbulence", 0.85},
          {"glow", 0.025},
          {"sparks", 0.16},
          {"smoke", 0.45},
          {"coreSize", 0.6},
          {"coreBrightness", 1},
          {"detail", 0.95},
          {"jets", 0.7},
          {"sparkCount", 12},
          {"filaments", 0.9},
          {"tongueSeparation", 1},
          {"smokeDetail", 1},
          {"flameStretch", 0.8},
          {"smokeBillow", 1.1},
          {"smokeErosion", 0.5}}},
        {14,
         "Aftershot / smoke study",
         {{"model", 1},
          {"glow", 0.025},
          {"sparks", 0.09},
          {"smoke", 1.15},
          {"flashMs", 8},
          {"smokeSeconds", 1.1},
          {"coreBrightness", 0.7},
          {"flameDensity", 0.6},
          {"sparkCount", 5},
          {"smokeDrift", 1.1},
          {"smokeExpansion", 1.25},
          {"smokeBrightness", 0.18},
          {"smokeDetail", 1},
          {"smokeShadow", 1},
          {"smokeBillow", 1.3},
          {"smokeErosion", 0.65}}},
        {15,
         "Action / broad burst",
         {{"model", 4},
          {"width", 1.4},
          {"sparks", 0.5},
          {"smoke", 0.55},
          {"flashMs", 28},
          {"sparkSeconds", 0.18},
          {"coreBrightness", 1.4},
          {"flameDensity", 1.4},
          {"jets", 1.5},
          {"sparkCount", 30},
          {"sparkSpeed", 14},
          {"sparkSpread", 0.45},
          {"flameStretch", 0.35},
          {"smokeBillow", 1}}},
    };
    // Together with the label check below, this makes a preset added to the table fail until it
    // gets a case here.
    ASSERT_EQ(std::size(cases), std::size_t(lookPresetCount));
    for (const Case& c : cases) {
        EXPECT_STREQ(lookPresets[static_cast<std::size_t>(c.index)].label, c.label);
        const Settings recipe = lookRecipe(c.index);
        for (const ParamDef& spec : paramDefs) {
            // Parameters outside the look are skipped here; that recipes leave them at their
            // defaults is checked in EveryPresetWritesOnlyLookControls.
            if (!isPresetControl(spec.name)) continue;
            const auto it = c.values.find(spec.name);
            // For preset 8, sparkCount is found and 2 is expected, while smokeDetail is not and
            // falls back to the base value 0.8. The lookup goes from control to case, so a
            // misspelled name in a case is never found, and the control it was meant for is
            // compared with the base instead.
            const double want = it != c.values.end() ? it->second : fieldValue(base, spec);
            // Exact equality works because both sides start from the same decimal constants and
            // nothing is computed from them on the way.
            EXPECT_EQ(fieldValue(recipe, spec), want) << c.index << " " << spec.name;
        }
    }
}

}  // namespace
}  // namespace torvane
