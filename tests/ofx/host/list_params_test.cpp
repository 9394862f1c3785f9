// `torvane-render --list-params --format json`: the parameter list a user of
// the command sees, against the list written out in expected_params.h.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "tests/ofx/expected_params.h"

namespace torvane::test {
namespace {

using nlohmann::json;

// Runs the command through the shell and parses all it prints. The arguments are appended
// unquoted, so spaces separate them. When the pipe cannot be opened or the text does not parse,
// the result is not an array, which callers must check before indexing.
json listParams(const std::string& arguments) {
    const std::string command =
        std::string(TORVANE_RENDER) + " --bundle " + TORVANE_BUNDLE_DIR + " --list-params --format json " + arguments;
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return json();
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    // The output is read to its end first, so the command can finish writing before the pipe
    // closes. The closing call waits for the process and gives zero only for a normal exit with
    // code 0.
    EXPECT_EQ(pclose(pipe), 0) << command;
    // The last argument turns parse exceptions off; malformed text then yields a discarded value
    // instead of ending the test by a throw.
    return json::parse(out, nullptr, false);
}

// A missing field reads as null, so it fails the comparison instead of the test.
json field(const json& o, const char* name) { return o.is_object() && o.contains(name) ? o.at(name) : json(); }

// At creation with the default modes these controls are greyed out.
const std::set<std::string> disabledByDefault = {
    "duration",     "interval",      "smokeLife",  "flashMs",  "intervalMs",     "start",
    "shots",        "historyLayers", "captureFps", "speed",    "referenceFrame", "patchRadius",
    "searchRadius", "confidence",    "rear",       "rotation", "viewAngle"};

TEST(ListParams, JsonMatchesTheTableRowByRow) {
    for (const char* context : {"filter", "general", "generator"}) {
        SCOPED_TRACE(context);
        const json list = listParams(std::string("--context ") + context);
        ASSERT_TRUE(list.is_array());
        // The same layout as in the descriptor: 14 leading entries, 116 table rows and two points.
        ASSERT_EQ(list.size(), 132u);
        EXPECT_EQ(field(list.at(0), "name"), "controls");
        EXPECT_EQ(field(list.at(12), "name"), "lookPreset");
        EXPECT_EQ(field(list.at(13), "name"), "applyLookPreset");
        EXPECT_EQ(field(list.at(130), "name"), "center");
        EXPECT_EQ(field(list.at(131), "name"), "rear");
        // The point's default is half of the project in each direction, shown here in pixels of a
        // 1920 by 1080 project.
        EXPECT_EQ(field(list.at(130), "value"), json::array({960.0, 540.0}));
        for (const ExpectedParam& e : expectedParams) {
            SCOPED_TRACE(e.name);
            const json& o = list.at(14 + static_cast<std::size_t>(e.row));
            EXPECT_EQ(field(o, "name"), e.name);
            EXPECT_EQ(field(o, "label"), e.label);
            EXPECT_EQ(field(o, "hint"), e.hint);
            EXPECT_EQ(field(o, "parent"), e.parent);
            EXPECT_EQ(field(o, "animates"), e.animates);
            // The list describes a fresh instance, so nothing is animated and each value below
            // still equals its default.
            EXPECT_EQ(field(o, "keys"), 0);
            const std::string type = e.type;
            if (type == "OfxParamTypeDouble") {
                EXPECT_EQ(field(o, "type"), "double");
                EXPECT_EQ(field(o, "default").get<double>(), e.defaultValue);
                EXPECT_EQ(field(o, "value").get<double>(), e.defaultValue);
                EXPECT_EQ(field(o, "min").get<double>(), e.minimum);
                EXPECT_EQ(field(o, "max").get<double>(), e.maximum);
                EXPECT_EQ(field(o, "displayMin").get<double>(), e.displayMinimum);
                EXPECT_EQ(field(o, "displayMax").get<double>(), e.displayMaximum);
                EXPECT_EQ(field(o, "increment").get<double>(), e.increment);
                EXPECT_EQ(field(o, "digits"), e.digits);
            } else if (type == "OfxParamTypeBoolean") {
                EXPECT_EQ(field(o, "type"), "boolean");
                // A flag appears as a JSON true or false, not as 0 or 1, so the table's number is
                // turned into a bool before comparing.
                EXPECT_EQ(field(o, "default"), e.defaultValue != 0.0);
                EXPECT_FALSE(o.contains("options"));
            } else {
                EXPECT_EQ(field(o, "type"), "choice");
                EXPECT_EQ(field(o, "default"), static_cast<int>(e.defaultValue));
                json options = json::array();
                for (const char* option : e.options) options.push_back(option);
                EXPECT_EQ(field(o, "options"), options);
            }
            const bool trackingOff = std::string(e.name) == "tracking" && std::string(context) == "generator";
            // A control is off either by the default modes, in each context, or because it is
            // tracking in a generator, which has no source to follow. So "confidence" is off in
            // all three runs, "tracking" only in the last.
            EXPECT_EQ(field(o, "enabled"), !(disabledByDefault.count(e.name) || trackingOff));
        }
    }
}

TEST(ListParams, PresetAppliedFromTheCommandLine) {
    const json list = listParams("--preset 8");
    ASSERT_TRUE(list.is_array());
    std::map<std::string, json> values;
    for (const json& o : list) {
        // Entries without a value are skipped, so the map holds only controls that can be
        // compared. Looking up an absent name below creates a null, which fails the comparison.
        if (o.contains("value")) values[o.at("name").get<std::string>()] = o.at("value");
    }
    EXPECT_EQ(values["model"], 7);
    EXPECT_EQ(values["sparkSize"], 0.35);
    EXPECT_EQ(values["size"], 240.0);
}

TEST(ListParams, HostWithoutTemporalAccessDisablesTracking) {
    const json list = listParams("--no-temporal --context filter");
    ASSERT_TRUE(list.is_array());
    // The name is checked first so that the enabled flag is known to belong to row 25. In a filter
    // with temporal access the same control would be enabled.
    EXPECT_EQ(field(list.at(14 + 25), "name"), "tracking");
    EXPECT_EQ(field(list.at(14 + 25), "enabled"), false);
}

// Every host profile and single switch of the command gets the same preset
// values. The rear anchor is left out: its default is normalised, which a 1.0
// host does not know and a letterbox places inside the picture area.
TEST(ListParams, PresetAppliesUnderEveryHostProfileAndSwitch) {
    // The centre is set explicitly, so the result does not depend on how a host turns the
    // normalised default into pixels.
    const auto values = [](const std::string& arguments) {
        std::map<std::string, json> out;
        const json list = listParams("--preset 13 --set center=700,400 " + arguments);
        // An ASSERT macro returns void and cannot be used in a lambda that returns a map, so the
        // failure is recorded here and an empty map is returned.
        EXPECT_TRUE(list.is_array()) << arguments;
        if (!list.is_array()) return out;
        for (const json& o : list)
            if (o.contains("value") && o.at("name") != "rear") out[o.at("name").get<std::string>()] = o.at("value");
        return out;
    };
    const std::map<std::string, json> full = values("");
    // Confirms that the preset reached the reference run; otherwise the comparisons below could
    // match lists that all hold plain defaults.
    ASSERT_EQ(full.at("model"), 3);
    ASSERT_EQ(full.at("smokeErosion"), 0.5);
    for (const char* arguments :
         {"--host-profile minimal --context filter", "--host-profile stubbed --context generator",
          "--key-functions missing --edit-groups null --no-messages",
          "--key-functions null --edit-groups missing --no-clip-fps --unknown-property OfxParamPropHint",
          "--contexts general,filter --project-offset 0,131 --project-size 1920,817"}) {
        SCOPED_TRACE(arguments);
        // Whole maps are compared, so a control that is missing or extra under one of these hosts
        // fails as well as a differing value.
        EXPECT_EQ(values(arguments), full);
    }
}

}  // namespace
}  // namespace torvane::test
