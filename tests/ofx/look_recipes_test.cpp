#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "ofx/look_recipes.h"
#include "ofx/param_spec.h"

namespace torvane {
namespace {

const std::set<std::string> lookControls = {
    "model", "width", "turbulence", "temperature", "glow", "sparks", "smoke", "flashMs", "smokeSeconds",
    "sparkSeconds", "attack", "decay", "coreSize", "coreBrightness", "flameDensity", "detail", "jets",
    "jetLength", "jetCount", "jetRotation", "blueBase", "variation", "glowRadius", "sparkCount", "sparkSpeed",
    "sparkSpread", "sparkSize", "gravity", "drag", "smokeDrift", "smokeRise", "smokeExpansion",
    "smokeBrightness", "filaments", "tongueSeparation", "flameFlow", "rollup", "smokeCurl", "smokeDetail",
    "smokeShadow", "sparkBirthMs", "sparkCooling", "sparkTumble", "sparkDepth", "sparkDefocus",
    "flameAbsorption", "renderStyle", "flameStretch", "smokeBillow", "smokeErosion", "plumeBounce"};

double fieldValue(const Settings& s, const ParamSpec& spec) {
    return spec.doubleField ? s.*spec.doubleField : double(s.*spec.intField);
}

// The table rows whose values differ between two records, by name.
std::map<std::string, std::pair<double, double>> changes(const Settings& from, const Settings& to) {
    std::map<std::string, std::pair<double, double>> out;
    for (const ParamSpec& spec : specs) {
        const double a = fieldValue(from, spec);
        const double b = fieldValue(to, spec);
        if (a != b) out[spec.name] = {a, b};
    }
    return out;
}

TEST(LookRecipes, LookControlsAreExactlyTheFiftyOneNames) {
    ASSERT_EQ(lookControls.size(), 51u);
    int count = 0;
    for (const ParamSpec& spec : specs) {
        EXPECT_EQ(isPresetControl(spec.name), lookControls.count(spec.name) == 1) << spec.name;
        count += isPresetControl(spec.name);
    }
    EXPECT_EQ(count, 51);
    for (const char* other : {"Model", "modelX", "", "lookPreset", "applyLookPreset", "center", "rear"}) {
        EXPECT_FALSE(isPresetControl(other)) << other;
    }
}

TEST(LookRecipes, EveryPresetWritesOnlyLookControls) {
    for (const LookPreset& preset : lookPresets) {
        for (const RecipeValue& v : preset.values) {
            if (v.name) {
                EXPECT_TRUE(isPresetControl(v.name)) << preset.label << " " << v.name;
            }
        }
        for (const auto& [name, values] : changes(Settings{}, lookRecipe(&preset - lookPresets.data()))) {
            EXPECT_TRUE(isPresetControl(name)) << preset.label << " " << name;
        }
    }
}

TEST(LookRecipes, CarbineCleanOnDefaults) {
    const std::map<std::string, std::pair<double, double>> expected = {
        {"width", {1, 0.9}},         {"flashMs", {18, 13}},        {"jets", {1.2, 0.65}},
        {"jetLength", {0.8, 0.55}},  {"glow", {0.12, 0.06}},       {"sparks", {0.2, 0.12}},
        {"sparkCount", {14, 8}},     {"sparkSize", {0.75, 0.6}},   {"smokeDetail", {0.7, 0.8}},
        {"flameStretch", {0, 0.42}}, {"smokeBillow", {0, 0.65}},   {"smokeErosion", {0, 0.3}},
    };
    EXPECT_STREQ(lookPresets[3].label, "Carbine / clean");
    EXPECT_EQ(changes(Settings{}, lookRecipe(3)), expected);
}

TEST(LookRecipes, GunLooksAndDetailedFlame) {
    const int models[16] = {0, 1, 2, 3, 3, 4, 5, 6, 7, 3, 3, 4, 2, 3, 1, 4};
    for (int i = 0; i < lookPresetCount; ++i) {
        const Settings recipe = lookRecipe(i);
        EXPECT_EQ(recipe.model, models[i]) << i;
        EXPECT_EQ(recipe.renderStyle, 1) << i;
        EXPECT_EQ(recipe.attack, 0.08);
        EXPECT_EQ(recipe.decay, 3.5);
        EXPECT_EQ(recipe.sparkBirthMs, 2.0);
        EXPECT_EQ(recipe.plumeBounce, 0.0);
    }
    EXPECT_STREQ(lookPresets[8].label, "Suppressed / residual");
    EXPECT_EQ(lookRecipe(8).model, 7);
}

// A few full rows checked value by value, from the recipes as published.
TEST(LookRecipes, PresetRowsOverTheBase) {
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
        std::map<std::string, double> values;
    };
    const Case cases[] = {
        {0, {{"model", 0}, {"width", 0.85}, {"smoke", 0.13}, {"flashMs", 9}, {"smokeSeconds", 0.42},
             {"coreBrightness", 1.1}, {"jets", 0.35}, {"sparkCount", 5}, {"flameStretch", 0.18}}},
        {10, {{"width", 1.1}, {"sparks", 0.18}, {"smoke", 0.25}, {"flashMs", 12}, {"coreBrightness", 1},
              {"flameDensity", 0.65}, {"jets", 1.9}, {"jetLength", 1.1}, {"jetCount", 2}, {"jetRotation", 0},
              {"sparkCount", 12}}},
        {14, {{"model", 1}, {"glow", 0.025}, {"sparks", 0.09}, {"smoke", 1.15}, {"flashMs", 8},
              {"smokeSeconds", 1.1}, {"coreBrightness", 0.7}, {"flameDensity", 0.6}, {"sparkCount", 5},
              {"smokeDrift", 1.1}, {"smokeExpansion", 1.25}, {"smokeBrightness", 0.18}, {"smokeDetail", 1},
              {"smokeShadow", 1}, {"smokeBillow", 1.3}, {"smokeErosion", 0.65}}},
    };
    for (const Case& c : cases) {
        const Settings recipe = lookRecipe(c.index);
        for (const ParamSpec& spec : specs) {
            if (!isPresetControl(spec.name)) continue;
            const auto it = c.values.find(spec.name);
            const double want = it != c.values.end() ? it->second : fieldValue(base, spec);
            EXPECT_EQ(fieldValue(recipe, spec), want) << c.index << " " << spec.name;
        }
    }
}

}  // namespace
}  // namespace torvane
