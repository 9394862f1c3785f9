/*
 * Ties the enums the code reads settings through to the option labels of the parameter table. The
 * first test looks up each listed parameter's labels in paramDefs and checks that every
 * enumerator's number selects its expected label; the second stores raw numbers in Settings and
 * reads them back through the accessors. Adding, removing or reordering options of a listed
 * parameter means changing the enum and its row here together.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "model/choices.h"
#include "ofx/param_def.h"
#include "tests/ofx/option_labels.h"

namespace torvane {
namespace {

// Option labels of a table row, in stored order.
std::vector<std::string> optionsOf(const char* name) {
    for (const ParamDef& def : paramDefs)
        if (std::strcmp(def.name, name) == 0) return test::splitOptions(def.options);
    // An unknown name is reported here, and the empty list then fails the caller's size check, so
    // no label is indexed.
    ADD_FAILURE() << "no parameter " << name;
    return {};
}

template <class E>
constexpr std::int32_t index(E e) {
    // The cast keeps the number even when no enumerator has it, which the check on an out-of-range
    // quality below relies on.
    return static_cast<std::int32_t>(e);
}

// Every enumerator names the option stored at its value, and every option has
// one, so a reordered or added option cannot silently change what code reads.
TEST(Choices, EnumeratorsAreTheStoredOptionIndices) {
    // Each pair is an option index and the label expected there. Labels are looked up by that
    // index, so the order of the pairs within a row does not matter, but their number does.
    struct Row {
        const char* param;
        std::vector<std::pair<std::int32_t, const char*>> enumerators;
    };
    // clang-format off
    const Row rows[] = {
        {"output", {{index(Output::Composite), "Composite over source"},
                    {index(Output::Element), "Flash element RGBA"},
                    {index(Output::Matte), "Alpha matte"}}},
        {"timing", {{index(Timing::Preview), "Preview / keyframed"},
                    {index(Timing::SingleShot), "Single shot"},
                    {index(Timing::RepeatedShots), "Repeated shots"}}},
        {"quality", {{index(Quality::Draft), "Draft"},
                     {index(Quality::Fine), "Fine"},
                     {index(Quality::High), "High"},
                     {index(Quality::Hero), "Hero"}}},
        {"tracking", {{index(TrackingMode::Manual), "Manual / host tracking"},
                      {index(TrackingMode::Position), "Built-in position"},
                      {index(TrackingMode::PositionRotationScale), "Built-in position + rotation + scale"}}},
        {"diagnostics", {{index(Diagnostics::Off), "Off"}, {index(Diagnostics::ShowAnchors), "Show anchors and status"}}},
        {"timebase", {{index(Timebase::LegacyFrames), "Legacy frames"},
                      {index(Timebase::Milliseconds), "Milliseconds / seconds"}}},
        {"rateMode", {{index(RateMode::HostRate), "Host project / output"}, {index(RateMode::Manual), "Manual override"}}},
        {"playback", {{index(Playback::Normal), "Normal speed"},
                      {index(Playback::ConformedCapture), "Conformed high-speed capture"},
                      {index(Playback::CustomSpeed), "Custom constant speed"}}},
        {"temporalQuality", {{index(TemporalQuality::Draft), "Draft"},
                             {index(TemporalQuality::Fine), "Fine"},
                             {index(TemporalQuality::High), "High"}}},
        {"edgeQuality", {{index(EdgeQuality::OneSample), "Analytic particles / one sample"},
                         {index(EdgeQuality::FourSamples), "Four samples"},
                         {index(EdgeQuality::NineSamples), "Nine samples"}}},
        {"projection", {{index(SpatialMode::Legacy), "Legacy placement"},
                        {index(SpatialMode::Orthographic), "Orthographic 3D"},
                        {index(SpatialMode::Perspective), "Perspective 3D"}}},
        {"renderStyle", {{index(RenderStyle::Classic), "Classic (v0.4)"},
                         {index(RenderStyle::Detailed), "Detailed flame"}}},
        {"placementBlur", {{0, "Off"}, {1, "On"}}},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.param);
        const std::vector<std::string> options = optionsOf(row.param);
        // Equal counts catch an option appended without an enumerator, which the label checks
        // alone would pass: they visit only the values listed in the row. It must stop the test,
        // since the lists no longer correspond.
        ASSERT_EQ(options.size(), row.enumerators.size());
        for (const auto& [value, label] : row.enumerators) {
            // The sign is tested before the cast to size_t, where -1 would turn into a huge index,
            // and both bounds are asserted before the label is read.
            ASSERT_GE(value, 0);
            ASSERT_LT(static_cast<std::size_t>(value), options.size());
            EXPECT_EQ(options[static_cast<std::size_t>(value)], label);
        }
    }
}

// A stored value is read as the enumerator of the same index, and a value no
// option has stays what it was, so the readers' fallbacks still see it.
TEST(Choices, AccessorsReadTheStoredIndex) {
    Settings s;
    s.projection = 0;
    s.timing = 2;
    // Shutter exposure has no row in the table above, so this is where index 1 is tied to
    // FollowsShutter.
    s.shutterExposure = 1;
    s.placementBlur = 1;
    EXPECT_EQ(spatialModeOf(s), SpatialMode::Legacy);
    EXPECT_EQ(timingOf(s), Timing::RepeatedShots);
    EXPECT_EQ(shutterExposureOf(s), ShutterExposure::FollowsShutter);
    EXPECT_TRUE(placementBlurOn(s));

    // Quality has four options, 0 to 3, so 7 lies past the last one. The accessor must hand it on
    // unclamped.
    s.quality = 7;
    s.placementBlur = 5;
    EXPECT_EQ(index(qualityOf(s)), 7);
    // Being on is not the same as being nonzero: 1 reads as on, while 5, which no option has,
    // reads as off.
    EXPECT_FALSE(placementBlurOn(s));
}

}  // namespace
}  // namespace torvane
