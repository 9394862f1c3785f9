/*
 * Checks the host's property suite on a bare property set, with no effect or plug-in involved. The
 * fixture fills a fresh set before each test with properties of differing type, length and access,
 * and the tests call the suite's C functions on its handle. They cover the status for each kind of
 * misuse, lists that grow, ownership of strings, and reset.
 */
#include <gtest/gtest.h>

#include "host/property_set.h"
#include "host/suites.h"

namespace torvane::host {
namespace {

class PropertySuite : public ::testing::Test {
protected:
    // The trailing number is the dimension: 2 fixes size at two values, while 0 lets options grow
    // from empty. The last argument of fixed makes it read-only to the suite.
    void SetUp() override {
        set.addDouble("size", {1.0, 2.0}, 2);
        set.addString("options", {}, 0);
        set.addInt("flag", {1});
        set.addInt("fixed", {7}, 1, true);
        set.addPointer("data", {nullptr});
    }
    const OfxPropertySuiteV1* suite = propertySuite();
    PropertySet set;
    OfxPropertySetHandle h() { return set.handle(); }
};

// The calls run in order while the table is being built, all on one set, and the loop only
// compares the stored statuses. A request for three doubles must be refused before anything is
// written, as d has room for one.
TEST_F(PropertySuite, ErrorCodesOfTheStandard) {
    double d = 0;
    int i = 0;
    char* s = nullptr;
    struct Case {
        const char* what;
        OfxStatus status;
        OfxStatus expected;
    } cases[] = {
        {"unknown get", suite->propGetDouble(h(), "missing", 0, &d), kOfxStatErrUnknown},
        {"unknown set", suite->propSetInt(h(), "missing", 0, 1), kOfxStatErrUnknown},
        {"unknown dimension", suite->propGetDimension(h(), "missing", &i), kOfxStatErrUnknown},
        {"wrong type get", suite->propGetInt(h(), "size", 0, &i), kOfxStatErrValue},
        {"wrong type set", suite->propSetString(h(), "flag", 0, "x"), kOfxStatErrValue},
        {"index past end", suite->propGetDouble(h(), "size", 2, &d), kOfxStatErrBadIndex},
        {"negative index", suite->propGetDouble(h(), "size", -1, &d), kOfxStatErrBadIndex},
        {"set past fixed dimension", suite->propSetDouble(h(), "size", 2, 3.0), kOfxStatErrBadIndex},
        {"gap in variable list", suite->propSetString(h(), "options", 1, "b"), kOfxStatErrBadIndex},
        {"too many for getN", suite->propGetDoubleN(h(), "size", 3, &d), kOfxStatErrBadIndex},
        {"read-only", suite->propSetInt(h(), "fixed", 0, 1), kOfxStatErrValue},
        {"null handle", suite->propGetString(nullptr, "options", 0, &s), kOfxStatErrBadHandle},
        {"empty list get", suite->propGetString(h(), "options", 0, &s), kOfxStatErrBadIndex},
    };
    for (const Case& c : cases) EXPECT_EQ(c.status, c.expected) << c.what;
}

// A write at an index equal to the current length appends: index 0 on the empty list, then index
// 1. Index 1 on the empty list would leave a gap and is refused, as the error table shows.
TEST_F(PropertySuite, VariableListsGrowAtTheirEnd) {
    ASSERT_EQ(suite->propSetString(h(), "options", 0, "a"), kOfxStatOK);
    ASSERT_EQ(suite->propSetString(h(), "options", 1, "b"), kOfxStatOK);
    int n = 0;
    ASSERT_EQ(suite->propGetDimension(h(), "options", &n), kOfxStatOK);
    EXPECT_EQ(n, 2);
    char* values[2] = {};
    ASSERT_EQ(suite->propGetStringN(h(), "options", 2, values), kOfxStatOK);
    EXPECT_STREQ(values[0], "a");
    EXPECT_STREQ(values[1], "b");
}

TEST_F(PropertySuite, StringsAreCopiedInAndOwnedBySet) {
    std::string caller = "label";
    ASSERT_EQ(suite->propSetString(h(), "options", 0, caller.c_str()), kOfxStatOK);
    // Changing the caller's string after the call shows whether the set kept a copy or only the
    // pointer.
    caller = "changed";
    char* s = nullptr;
    ASSERT_EQ(suite->propGetString(h(), "options", 0, &s), kOfxStatOK);
    EXPECT_STREQ(s, "label");
}

TEST_F(PropertySuite, ValuesRoundTripAndResetToDefaults) {
    const double values[2] = {3.5, -4.25};
    ASSERT_EQ(suite->propSetDoubleN(h(), "size", 2, values), kOfxStatOK);
    double out[2] = {};
    ASSERT_EQ(suite->propGetDoubleN(h(), "size", 2, out), kOfxStatOK);
    EXPECT_EQ(out[0], 3.5);
    EXPECT_EQ(out[1], -4.25);
    // Only the address of this variable matters: the same pointer must come back.
    int marker = 0;
    ASSERT_EQ(suite->propSetPointer(h(), "data", 0, &marker), kOfxStatOK);
    void* p = nullptr;
    ASSERT_EQ(suite->propGetPointer(h(), "data", 0, &p), kOfxStatOK);
    EXPECT_EQ(p, &marker);
    // Reset brings back the values the property was added with. The variable still holds -4.25
    // here, so the following read has to overwrite it with the default 2.0.
    ASSERT_EQ(suite->propReset(h(), "size"), kOfxStatOK);
    ASSERT_EQ(suite->propGetDouble(h(), "size", 1, &out[1]), kOfxStatOK);
    EXPECT_EQ(out[1], 2.0);
}

}  // namespace
}  // namespace torvane::host
