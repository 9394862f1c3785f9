/*
 * Checks what the plug-in declares to a host before any instance exists: effect properties, clips,
 * and parameters with their order, grouping and texts. Each test sets up its own in-process host,
 * with any features switched off beforehand, and sends the load action first. It then either sends
 * a describe action on an empty Effect or lets the host's describe helper run the describe actions
 * on fresh descriptors. The plug-in's writes land in the property sets, clips and parameter list
 * of that Effect, which the tests read back. The expectedParams table is the reference for the
 * bulk of the parameters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ofx/expected_params.h"
#include "tests/ofx/test_host.h"

namespace torvane::test {
namespace {

// Keeps definition order and any duplicates, so a caller can compare positions and the total
// count, not just membership.
std::vector<std::string> names(const ParamSet& set) {
    std::vector<std::string> out;
    for (const auto& p : set.list) out.push_back(p->name);
    return out;
}

// Sends only the plain describe action, so these properties have to be set without a context being
// known. Both passes expect the same values except for temporal clip access.
TEST(Describe, EffectProperties) {
    for (bool temporal : {true, false}) {
        Features f;
        f.temporal = temporal;
        TestHost host(f);
        ASSERT_EQ(host.load(), kOfxStatOK);
        Effect d;
        ASSERT_EQ(host.action("OfxActionDescribe", &d), kOfxStatOK);
        const PropertySet& p = d.props;
        EXPECT_EQ(p.getString("OfxPropLabel"), "Torvane");
        EXPECT_EQ(p.getString("OfxImageEffectPluginPropGrouping"), "Torvane");
        EXPECT_EQ(p.getString("OfxPropPluginDescription"),
                  "Torvane: 16 editable look presets, flame ribbons, rolling smoke, XYZ placement and shutter "
                  "integration. CPU. Work in linear light.");
        // The string lists are compared as vectors, so a change of order fails as well as a
        // missing or added entry.
        EXPECT_EQ(p.strings("OfxImageEffectPropSupportedContexts"),
                  (std::vector<std::string>{filter, general, generator}));
        EXPECT_EQ(p.strings("OfxImageEffectPropSupportedPixelDepths"),
                  (std::vector<std::string>{"OfxBitDepthFloat", "OfxBitDepthShort", "OfxBitDepthByte"}));
        EXPECT_EQ(p.getInt("OfxImageEffectPropSupportsTiles"), 0);
        EXPECT_EQ(p.getInt("OfxImageEffectPropSupportsMultiResolution"), 1);
        // The effect asks for frames at other times only if the host offers them, so this follows
        // the host's feature instead of being fixed.
        EXPECT_EQ(p.getInt("OfxImageEffectPropTemporalClipAccess"), temporal ? 1 : 0);
        EXPECT_EQ(p.getInt("OfxImageEffectPluginPropHostFrameThreading"), 0);
        EXPECT_EQ(p.getString("OfxImageEffectPluginRenderThreadSafety"), "OfxImageEffectRenderFullySafe");
    }
}

// The version shows as the project's; a host that keeps no plug-in version
// still describes the effect, while any other failure of the write stays fatal.
TEST(Describe, VersionOfTheProject) {
    // The first two fields configure the host and the last is the status expected from the
    // describe action. With a null name nothing is refused and the answer goes unused.
    struct Case {
        const char* refused;  // property the host refuses, or null
        OfxStatus answer;
        OfxStatus describe;
    };
    // Unknown, value and bad-index answers are tolerated for the version properties. The memory
    // error is the fatal example, and it must come back unchanged as the status of the action.
    for (const Case& c :
         {Case{nullptr, kOfxStatOK, kOfxStatOK}, Case{"OfxPropVersion", kOfxStatErrUnknown, kOfxStatOK},
          Case{"OfxPropVersionLabel", kOfxStatErrUnknown, kOfxStatOK},
          Case{"OfxPropVersion", kOfxStatErrValue, kOfxStatOK}, Case{"OfxPropVersion", kOfxStatErrBadIndex, kOfxStatOK},
          Case{"OfxPropVersionLabel", kOfxStatErrMemory, kOfxStatErrMemory}}) {
        SCOPED_TRACE(c.refused ? std::string(c.refused) + " refused with " + std::to_string(c.answer) : "no refusal");
        Features f;
        if (c.refused) f.refusedProperties[c.refused] = c.answer;
        TestHost host(f);
        ASSERT_EQ(host.load(), kOfxStatOK);
        Effect d;
        ASSERT_EQ(host.action("OfxActionDescribe", &d), c.describe);
        // After a failed describe the descriptor may be half written, so its contents are not
        // examined.
        if (c.describe != kOfxStatOK) continue;
        const PropertySet& p = d.props;
        // Refusing one version property must not stop the other from being written: with the label
        // refused, the three version numbers are still expected, and the reverse.
        if (!c.refused || std::string(c.refused) != "OfxPropVersion") {
            // The dimension is asserted before the elements are read, so indices 0 to 2 are known
            // to exist.
            ASSERT_EQ(p.dimension("OfxPropVersion"), 3u);
            EXPECT_EQ(p.getInt("OfxPropVersion", 0), TORVANE_PROJECT_VERSION_MAJOR);
            EXPECT_EQ(p.getInt("OfxPropVersion", 1), TORVANE_PROJECT_VERSION_MINOR);
            EXPECT_EQ(p.getInt("OfxPropVersion", 2), TORVANE_PROJECT_VERSION_PATCH);
        } else {
            // Shows that the refusal really took effect; otherwise the tolerated cases would pass
            // without testing anything.
            EXPECT_FALSE(p.has("OfxPropVersion"));
        }
        if (!c.refused || std::string(c.refused) != "OfxPropVersionLabel") {
            EXPECT_EQ(p.getString("OfxPropVersionLabel"), TORVANE_PROJECT_VERSION);
        } else {
            EXPECT_FALSE(p.has("OfxPropVersionLabel"));
        }
    }
}

TEST(Describe, ClipsInEachContext) {
    // The optional field is the expected value of the Source clip's property. It is read only
    // where a Source is expected, so its 0 in the generator row has no effect.
    struct Case {
        const char* context;
        bool source;
        int optional;
        bool temporal;
    };
    // A filter needs its input, a general effect may run without one and a generator has none. The
    // fourth row repeats the filter without temporal access, where only the clip's temporal flag
    // should change.
    for (const Case& c : {Case{filter, true, 0, true}, Case{general, true, 1, true}, Case{generator, false, 0, true},
                          Case{filter, true, 0, false}}) {
        SCOPED_TRACE(std::string(c.context) + (c.temporal ? "" : " without temporal access"));
        Features f;
        f.temporal = c.temporal;
        TestHost host(f);
        ASSERT_EQ(host.load(), kOfxStatOK);
        // Starts as a failure so that a describe call which never writes the status cannot pass
        // the assertion below.
        OfxStatus status = kOfxStatFailed;
        auto d = host.describe(c.context, &status);
        ASSERT_EQ(status, kOfxStatOK);
        // The exact count rules out clips beyond Output and Source: two where there is an input,
        // one for the generator.
        EXPECT_EQ(d->clips.size(), c.source ? 2u : 1u);
        const Clip* output = d->clip("Output");
        ASSERT_NE(output, nullptr);
        EXPECT_EQ(output->props.strings("OfxImageEffectPropSupportedComponents"),
                  std::vector<std::string>{"OfxImageComponentRGBA"});
        EXPECT_EQ(output->props.getInt("OfxImageEffectPropSupportsTiles"), 0);
        const Clip* source = d->clip("Source");
        // Checks presence and absence alike: a Source clip in the generator context fails just as
        // a missing one does in a filter.
        ASSERT_EQ(source != nullptr, c.source);
        if (source) {
            EXPECT_EQ(source->props.strings("OfxImageEffectPropSupportedComponents"),
                      std::vector<std::string>{"OfxImageComponentRGBA"});
            EXPECT_EQ(source->props.getInt("OfxImageEffectPropSupportsTiles"), 0);
            EXPECT_EQ(source->props.getInt("OfxImageClipPropOptional"), c.optional);
            EXPECT_EQ(source->props.getInt("OfxImageEffectPropTemporalClipAccess"), c.temporal ? 1 : 0);
        }
    }
}

// The action is sent without input arguments, so the plug-in has no context to read. The Source
// clip tells the outcomes apart: a generator would have none and a general effect would mark it
// optional, so a required Source means filter.
TEST(Describe, MissingContextMeansFilter) {
    TestHost host;
    ASSERT_EQ(host.load(), kOfxStatOK);
    Effect d;
    ASSERT_EQ(host.action("OfxImageEffectActionDescribeInContext", &d), kOfxStatOK);
    EXPECT_NE(d.clip("Source"), nullptr);
    EXPECT_EQ(d.clip("Source")->props.getInt("OfxImageClipPropOptional"), 0);
}

// Positions are checked because the table rows are located by index, here and in the command's
// parameter list. A parameter inserted in the middle shifts everything after it.
TEST(Describe, DefinitionOrder) {
    TestHost host;
    ASSERT_EQ(host.load(), kOfxStatOK);
    auto d = host.describe(filter);
    const std::vector<std::string> all = names(d->params);
    // The sum is one page, eleven groups, two preset controls, 116 table rows and two points, 132
    // in all. That puts the table at indices 14 to 129 and the points at 130 and 131.
    ASSERT_EQ(all.size(), 1u + 11u + 2u + 116u + 2u);
    std::vector<std::string> head(all.begin(), all.begin() + 14);
    EXPECT_EQ(head, (std::vector<std::string>{"controls", "master", "placement", "space3D", "lens3D", "timingGroup",
                                              "camera", "shutter", "shape", "look", "particles", "trackingGroup",
                                              "lookPreset", "applyLookPreset"}));
    // A row number is an offset from the end of the head, so row 25 is expected at index 39.
    for (const ExpectedParam& e : expectedParams) EXPECT_EQ(all[14 + static_cast<std::size_t>(e.row)], e.name);
    EXPECT_EQ(all[130], "center");
    EXPECT_EQ(all[131], "rear");

    // Children of master and placement, in definition order.
    const auto childrenOf = [&](const std::string& group) {
        // The page and the groups have no parent property, so its presence is tested before its
        // value is compared. The result follows the whole list's order, which is why the two
        // points, defined last, close the placement group.
        std::vector<std::string> out;
        for (const auto& p : d->params.list) {
            if (p->props.has("OfxParamPropParent") && p->props.getString("OfxParamPropParent") == group) {
                out.push_back(p->name);
            }
        }
        return out;
    };
    EXPECT_EQ(childrenOf("master"),
              (std::vector<std::string>{"lookPreset", "applyLookPreset", "output", "model", "intensity", "exposure",
                                        "opacity", "workingPrimaries", "pass"}));
    EXPECT_EQ(childrenOf("placement"), (std::vector<std::string>{"size", "width", "rotation", "viewAngle", "offsetX",
                                                                 "offsetY", "projection", "center", "rear"}));
}

// The page, the groups and the two preset controls are not rows of the expected table, so their
// properties are spelled out here.
TEST(Describe, PageGroupsAndPresetControls) {
    TestHost host;
    ASSERT_EQ(host.load(), kOfxStatOK);
    auto d = host.describe(general);
    const Param* page = d->params.find("controls");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->type, "OfxParamTypePage");
    EXPECT_EQ(page->props.getString("OfxPropLabel"), "Torvane");
    // The page lists groups only, in the order in which they are defined; the controls reach it
    // through their parent group.
    EXPECT_EQ(page->props.strings("OfxParamPropPageChild"),
              (std::vector<std::string>{"master", "placement", "space3D", "lens3D", "timingGroup", "camera", "shutter",
                                        "shape", "look", "particles", "trackingGroup"}));
    const std::vector<std::pair<std::string, std::string>> labels = {
        {"master", "Output and gun look"},       {"placement", "Placement"},
        {"space3D", "3D position and rotation"}, {"lens3D", "3D camera"},
        {"timingGroup", "Shot timing"},          {"camera", "Frame rate and physical timing"},
        {"shutter", "Shutter and motion blur"},  {"shape", "Flame structure"},
        {"look", "Flame, smoke and light"},      {"particles", "Sparks and smoke"},
        {"trackingGroup", "Motion tracking"}};
    for (const auto& [name, label] : labels) {
        const Param* g = d->params.find(name);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->type, "OfxParamTypeGroup");
        EXPECT_EQ(g->props.getString("OfxPropLabel"), label);
        EXPECT_FALSE(g->props.has("OfxParamPropParent"));
        // Three groups start unfolded and the other eight folded. The property has to read 0 for
        // the folded ones.
        const bool open = name == "master" || name == "placement" || name == "camera";
        EXPECT_EQ(g->props.getInt("OfxParamPropGroupOpen"), open ? 1 : 0) << name;
    }

    const Param* preset = d->params.find("lookPreset");
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset->type, "OfxParamTypeChoice");
    EXPECT_EQ(preset->props.getString("OfxPropLabel"), "Preset to apply");
    EXPECT_EQ(preset->props.getString("OfxParamPropParent"), "master");
    // A choice default is a zero-based index into the options, so 3 selects "Carbine / clean", the
    // fourth entry. Reordering the options would silently change the default look.
    EXPECT_EQ(preset->props.getInt("OfxParamPropDefault"), 3);
    // The preset is a selection that takes effect when the button is pressed, so it must not take
    // keyframes.
    EXPECT_EQ(preset->props.getInt("OfxParamPropAnimates"), 0);
    EXPECT_EQ(preset->props.getString("OfxParamPropHint"),
              "Choose a starting look, then press Apply look preset. Placement, tracking, frame rate, shutter, "
              "exposure and quality stay as set. Recipes adjust appearance and physical effect lifetimes; names "
              "are artistic references, not calibrated weapon measurements.");
    // The order of these sixteen labels is part of the contract, because a choice value is held as
    // an index from 0 to 15 and not as text.
    EXPECT_EQ(
        preset->props.strings("OfxParamPropChoiceOption"),
        (std::vector<std::string>{
            "Service pistol / restrained", ".45 pistol / warm", "Magnum / full bloom", "Carbine / clean",
            "Short carbine / uncorked", "Rifle / warm turbulence", "SMG / compact", "Shotgun / broad pulse",
            "Suppressed / residual", "Flash hider / restrained", "Compensated / port emphasis", "Long rifle / needle",
            "Night / ember rich", "Close-up / fine ribbons", "Aftershot / smoke study", "Action / broad burst"}));

    const Param* apply = d->params.find("applyLookPreset");
    ASSERT_NE(apply, nullptr);
    EXPECT_EQ(apply->type, "OfxParamTypePushButton");
    EXPECT_EQ(apply->props.getString("OfxPropLabel"), "Apply look preset");
    EXPECT_EQ(apply->props.getString("OfxParamPropParent"), "master");
    EXPECT_EQ(apply->props.getString("OfxParamPropHint"),
              "Applies one editable look as a single host undo group. Existing animated look controls receive a "
              "key at the current time; other keys are retained. Use Detailed flame in a 3D placement mode for "
              "the new ribbon and smoke controls.");
}

TEST(Describe, MuzzleAndRearPoints) {
    TestHost host;
    ASSERT_EQ(host.load(), kOfxStatOK);
    auto d = host.describe(filter);
    // x and y are the expected defaults as fractions of the project size. The rear anchor starts
    // to the left of the muzzle at the same height.
    struct Case {
        const char* name;
        const char* label;
        const char* hint;
        double x, y;
    };
    const Case cases[] = {
        {"center", "Muzzle position",
         "Muzzle attachment point; keyframe or connect to host tracking. Built-in mode uses this point at the "
         "reference frame.",
         0.5, 0.5},
        {"rear", "Rear barrel anchor",
         "Second tracking feature behind the muzzle, used for rotation and scale. Set on the reference frame.", 0.4,
         0.5},
    };
    for (const Case& c : cases) {
        const Param* p = d->params.find(c.name);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->type, "OfxParamTypeDouble2D");
        EXPECT_EQ(p->props.getString("OfxPropLabel"), c.label);
        EXPECT_EQ(p->props.getString("OfxParamPropParent"), "placement");
        EXPECT_EQ(p->props.getString("OfxParamPropHint"), c.hint);
        // The value itself is an absolute position, while the next property declares only the
        // default as normalised. On a 1920 by 1080 project the muzzle default of 0.5, 0.5 becomes
        // 960, 540 and the rear default of 0.4, 0.5 becomes 768, 540.
        EXPECT_EQ(p->props.getString("OfxParamPropDoubleType"), "OfxParamDoubleTypeXYAbsolute");
        EXPECT_EQ(p->props.getString("OfxParamPropDefaultCoordinateSystem"), "OfxParamCoordinatesNormalised");
        EXPECT_EQ(p->props.doubles("OfxParamPropDefault"), (std::vector<double>{c.x, c.y}));
        EXPECT_EQ(p->props.getInt("OfxParamPropAnimates"), 1);
        // This property's string really begins with a k, as OpenFX defines it, unlike the others
        // used here. Dropping the letter would ask for a different property.
        EXPECT_EQ(p->props.getInt("kOfxParamPropUseHostOverlayHandle"), 1);
        // No range, increment or digits on the points.
        for (const char* absent : {"OfxParamPropMin", "OfxParamPropMax", "OfxParamPropDisplayMin",
                                   "OfxParamPropDisplayMax", "OfxParamPropIncrement", "OfxParamPropDigits"}) {
            EXPECT_FALSE(p->props.has(absent)) << c.name << " " << absent;
        }
    }
}

// The full parameter list as the host received it, row by row, against the
// list written out in expected_params.h.
TEST(Describe, ParameterListMatchesTheTableInEveryContext) {
    // The last field is the expected state of the tracking control, which depends on both the
    // context and the host's temporal access.
    struct Case {
        const char* context;
        bool temporal;
        bool trackingEnabled;
    };
    // Tracking needs a source clip and access to other frames. Only filter and general with
    // temporal access provide both, so the generator row and the two rows without temporal access
    // expect it disabled.
    for (const Case& c : {Case{filter, true, true}, Case{general, true, true}, Case{generator, true, false},
                          Case{filter, false, false}, Case{general, false, false}}) {
        SCOPED_TRACE(std::string(c.context) + (c.temporal ? "" : " without temporal access"));
        Features f;
        f.temporal = c.temporal;
        TestHost host(f);
        ASSERT_EQ(host.load(), kOfxStatOK);
        auto d = host.describe(c.context);
        for (const ExpectedParam& e : expectedParams) {
            SCOPED_TRACE(e.name);
            const Param* p = d->params.find(e.name);
            // Ends the whole test at the first missing parameter, since the pointer is used right
            // after; later rows and contexts are then not checked.
            ASSERT_NE(p, nullptr);
            const PropertySet& props = p->props;
            EXPECT_EQ(p->type, e.type);
            EXPECT_EQ(props.getString("OfxPropLabel"), e.label);
            EXPECT_EQ(props.getString("OfxParamPropParent"), e.parent);
            EXPECT_EQ(props.getString("OfxParamPropHint"), e.hint);
            EXPECT_EQ(props.getInt("OfxParamPropAnimates"), e.animates ? 1 : 0);
            // The type is a C string, so it is wrapped in std::string to compare the text and not
            // the pointer.
            if (std::string(e.type) == "OfxParamTypeDouble") {
                // Doubles are compared exactly, with no tolerance, so the table must hold the very
                // constants that the plug-in passes to the host.
                EXPECT_EQ(props.getDouble("OfxParamPropDefault"), e.defaultValue);
                EXPECT_EQ(props.getDouble("OfxParamPropMin"), e.minimum);
                EXPECT_EQ(props.getDouble("OfxParamPropMax"), e.maximum);
                EXPECT_EQ(props.getDouble("OfxParamPropDisplayMin"), e.displayMinimum);
                EXPECT_EQ(props.getDouble("OfxParamPropDisplayMax"), e.displayMaximum);
                EXPECT_EQ(props.getDouble("OfxParamPropIncrement"), e.increment);
                EXPECT_EQ(props.getInt("OfxParamPropDigits"), e.digits);
                EXPECT_FALSE(props.has("OfxParamPropChoiceOption"));
            } else {
                // Booleans and choices share this branch because OpenFX keeps both as integers: a
                // flag as 0 or 1, a choice as its option index.
                EXPECT_EQ(props.getInt("OfxParamPropDefault"), static_cast<int>(e.defaultValue));
                for (const char* absent : {"OfxParamPropMin", "OfxParamPropMax", "OfxParamPropDisplayMin",
                                           "OfxParamPropDisplayMax", "OfxParamPropIncrement", "OfxParamPropDigits"}) {
                    // Numeric limits have no meaning for a flag or an option index, so even a
                    // harmless-looking range on such a parameter fails.
                    EXPECT_FALSE(props.has(absent)) << absent;
                }
                std::vector<std::string> options(e.options.begin(), e.options.end());
                EXPECT_EQ(props.strings("OfxParamPropChoiceOption"), options);
            }
            // The plug-in is expected to leave the enabled property unset when tracking is usable,
            // relying on the OpenFX default of enabled, and to write 0 when it is not. No other
            // table row may carry the property at this stage.
            if (std::string(e.name) == "tracking") {
                if (c.trackingEnabled) {
                    EXPECT_FALSE(props.has("OfxParamPropEnabled"));
                } else {
                    EXPECT_EQ(props.getInt("OfxParamPropEnabled"), 0);
                }
            } else {
                EXPECT_FALSE(props.has("OfxParamPropEnabled"));
            }
        }
    }
}

}  // namespace
}  // namespace torvane::test
