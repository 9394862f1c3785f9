/*
 * Holds the parameter table to three references: a written-out list of rows, the defaults and
 * memory order of the Settings record, and a fixed list of groups. The row test finds each table
 * row by its expected index and compares texts, type, range and option labels. The next test
 * follows a row's member pointer into Settings objects, so a row with the right texts but the
 * wrong field still fails. The tests share no state.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "ofx/param_def.h"
#include "tests/ofx/expected_params.h"
#include "tests/ofx/option_labels.h"

namespace torvane {
namespace {

using test::splitOptions;

TEST(ParamTable, EveryRowMatchesTheWrittenOutList) {
    ASSERT_EQ(test::expectedParams.size(), paramDefs.size());
    std::set<int> seen;
    for (const test::ExpectedParam& e : test::expectedParams) {
        SCOPED_TRACE(e.name);
        // Equal sizes and distinct row numbers together mean that each table row is compared
        // exactly once. A repeated number would leave some other row unchecked.
        ASSERT_TRUE(seen.insert(e.row).second);
        const ParamDef& s = paramDefs.at(static_cast<std::size_t>(e.row));
        EXPECT_STREQ(s.name, e.name);
        EXPECT_STREQ(s.label, e.label);
        EXPECT_STREQ(s.parent, e.parent);
        EXPECT_STREQ(s.hint, e.hint);
        EXPECT_EQ(s.defaultValue, e.defaultValue);
        const bool isDouble = std::strcmp(e.type, "OfxParamTypeDouble") == 0;
        const bool isBoolean = std::strcmp(e.type, "OfxParamTypeBoolean") == 0;
        // A row sets exactly one of the two member pointers: doubleField for a double, intField
        // for the rest, booleans included.
        EXPECT_EQ(s.doubleField != nullptr, isDouble);
        EXPECT_EQ(s.intField != nullptr, !isDouble);
        EXPECT_EQ(s.isBoolean, isBoolean);
        if (isDouble) {
            EXPECT_EQ(s.minimum, e.minimum);
            EXPECT_EQ(s.maximum, e.maximum);
        } else {
            // Rows without a double field are not compared with the listed range. A boolean must
            // span 0 to 1 and the others 0 to 100, however many options they have.
            EXPECT_EQ(s.minimum, 0.0);
            EXPECT_EQ(s.maximum, isBoolean ? 1.0 : 100.0);
        }
        const std::vector<std::string> options = splitOptions(s.options);
        // This has to stop the test on a mismatch, because the loop below indexes both lists by
        // the length of the first.
        ASSERT_EQ(options.size(), e.options.size());
        for (std::size_t i = 0; i < options.size(); ++i) EXPECT_EQ(options[i], e.options[i]);
    }
}

// Each row's field is the Settings field whose default the row declares, so a
// row pointing at a neighbour's field shows up as a default mismatch or as two
// rows sharing a field.
TEST(ParamTable, RowsFillDistinctSettingsFieldsHoldingTheirDefaults) {
    const Settings defaults;
    std::set<const void*> fields;
    for (const ParamDef& s : paramDefs) {
        SCOPED_TRACE(s.name);
        Settings probe;
        if (s.doubleField) {
            EXPECT_EQ(defaults.*s.doubleField, s.defaultValue);
            probe.*s.doubleField = -12345.0;
            EXPECT_TRUE(fields.insert(&(probe.*s.doubleField)).second);
        } else {
            EXPECT_EQ(defaults.*s.intField, static_cast<int>(s.defaultValue));
        }
    }
    // Field offsets grow with the row position: the table is in record order.
    const Settings record;
    const char* base = reinterpret_cast<const char*>(&record);
    std::ptrdiff_t previous = -1;
    for (const ParamDef& s : paramDefs) {
        const char* field = s.doubleField ? reinterpret_cast<const char*>(&(record.*s.doubleField))
                                          : reinterpret_cast<const char*>(&(record.*s.intField));
        // Starting from -1 lets a first field at offset 0 pass. The strict comparison also rejects
        // two neighbouring rows that name the same field.
        EXPECT_GT(field - base, previous) << s.name;
        previous = field - base;
    }
}

TEST(ParamTable, ElevenGroupsInPageOrder) {
    const std::vector<std::tuple<std::string, std::string, bool>> expected = {
        {"master", "Output and gun look", true},        {"placement", "Placement", true},
        {"space3D", "3D position and rotation", false}, {"lens3D", "3D camera", false},
        {"timingGroup", "Shot timing", false},          {"camera", "Frame rate and physical timing", true},
        {"shutter", "Shutter and motion blur", false},  {"shape", "Flame structure", false},
        {"look", "Flame, smoke and light", false},      {"particles", "Sparks and smoke", false},
        {"trackingGroup", "Motion tracking", false},
    };
    // Stops before the loop if the counts differ, since the loop reads expected by the index of
    // groups.
    ASSERT_EQ(groups.size(), expected.size());
    for (std::size_t i = 0; i < groups.size(); ++i) {
        EXPECT_EQ(groups[i].name, std::get<0>(expected[i]));
        EXPECT_EQ(groups[i].label, std::get<1>(expected[i]));
        EXPECT_EQ(groups[i].open, std::get<2>(expected[i]));
    }
}

}  // namespace
}  // namespace torvane
