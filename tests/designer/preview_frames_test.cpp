// The frames the page refines a picture with: any render scale, a draft or
// the exact frame, one band of rows at a time; the frames whose render
// left a warning on the instance, which the frame slider marks; and the
// numbers the effect takes as whole ones, which the page steps by 1.

#include <gtest/gtest.h>

#include <map>

#include "tests/designer/designer_process.h"
#include "tests/support/command.h"

namespace torvane::test {
namespace {

class DesignerPreview : public ScratchFolderTest {
protected:
    std::unique_ptr<DesignerProcess> start(std::vector<std::string> more) {
        std::vector<std::string> args{"--frames", "1-12", "--width", "320", "--height", "180"};
        args.insert(args.end(), more.begin(), more.end());
        args.insert(args.end(), {"--output-folder", dir.string()});
        return std::make_unique<DesignerProcess>(args);
    }
};

TEST_F(DesignerPreview, BandsOfAFramePutTogetherAreTheWholeFrame) {
    auto designer = start({"--plate", "--preset", "Magnum / full bloom"});
    designer->post("/api/edit", {{"op", "set"}, {"name", "timing"}, {"value", "Repeated shots"}});
    for (const char* quality : {"full", "draft"}) {
        const std::string ask = std::string("quality=") + quality + "&scale=0.25&time=3";
        const std::string whole = designer->frame(ask);
        ASSERT_EQ(whole.size(), 80u * 45 * 16) << quality;
        // Uneven bands: 45 rows in 7 bands, each answered with its rows.
        std::string joined;
        int next = 0;
        for (int band = 0; band < 7; ++band) {
            auto r =
                designer->client()->Get(("/api/frame?" + ask + "&band=" + std::to_string(band) + "&bands=7").c_str());
            ASSERT_TRUE(r && r->status == 200) << quality << " band " << band;
            EXPECT_EQ(r->get_header_value("X-Torvane-Height"), "45") << "the whole picture's height";
            const std::string rows = r->get_header_value("X-Torvane-Rows");
            const int from = std::stoi(rows), to = std::stoi(rows.substr(rows.find('-') + 1));
            EXPECT_EQ(from, next) << rows;
            EXPECT_EQ(r->body.size(), static_cast<std::size_t>(to - from) * 80 * 16) << rows;
            next = to;
            joined += r->body;
        }
        EXPECT_EQ(next, 45);
        EXPECT_EQ(joined, whole) << quality << ": every band holds the whole frame's own pixels";
    }
    // Scales and bands that are not one are refused with the reason.
    for (const char* bad : {"scale=0", "scale=1.5", "scale=nan", "scale=0.0001", "bands=0", "band=3&bands=3",
                            "band=0.5&bands=2", "bands=1000"}) {
        auto r = designer->client()->Get((std::string("/api/frame?quality=full&") + bad).c_str());
        ASSERT_TRUE(r) << bad;
        EXPECT_EQ(r->status, 400) << bad;
        EXPECT_NE(r->body.find("error"), std::string::npos) << bad;
    }
}

TEST_F(DesignerPreview, AViewersRequestThatArrivesAfterANewerOneIsRefused) {
    auto designer = start({"--plate"});
    auto status = [&](const std::string& query, const std::string& viewer = "v") {
        auto r =
            designer->client()->Get(("/api/frame?quality=draft&scale=0.125&viewer=" + viewer + "&" + query).c_str());
        return r ? r->status : -1;
    };
    EXPECT_EQ(status("seq=5"), 200);
    EXPECT_EQ(status("seq=3"), 409) << "older than the viewer's newest";
    EXPECT_EQ(status("seq=6"), 200);
    EXPECT_EQ(status("seq=6"), 200) << "the same one again";
    EXPECT_EQ(status("seq=2", "w"), 200) << "another viewer counts its own";
    EXPECT_EQ(status(""), 200) << "without a count, as before";
    for (const char* bad : {"seq=-1", "seq=1.5", "seq=x"}) EXPECT_EQ(status(bad), 400) << bad;
}

TEST_F(DesignerPreview, ViewersBeyondTheTableItKeepsAreServedAlike) {
    // The table of viewers is emptied once it holds 256; the viewer that asks then is still served.
    auto designer = start({"--plate"});
    for (int i = 0; i < 300; ++i)
        ASSERT_FALSE(designer->frame("quality=draft&scale=0.03125&viewer=tab-" + std::to_string(i)).empty()) << i;
    EXPECT_TRUE(designer->alive());
}

TEST_F(DesignerPreview, FramesWhoseTrackingWasNotAcceptedAreListedUntilARenderAcceptsIt) {
    // No source to track in: built-in tracking is refused on every frame rendered.
    auto designer = start({});
    EXPECT_TRUE(designer->get("/api/state")["frameWarnings"].empty());
    designer->post("/api/edit", {{"op", "set"}, {"name", "tracking"}, {"value", 1}});
    for (const char* time : {"2", "5"})
        ASSERT_FALSE(designer->frame(std::string("quality=draft&scale=0.125&time=") + time).empty());
    json marks = designer->get("/api/state")["frameWarnings"];
    ASSERT_EQ(marks.size(), 2u) << marks.dump();
    EXPECT_EQ(marks[0]["time"], 2.0);
    EXPECT_EQ(marks[1]["time"], 5.0);
    EXPECT_NE(marks[0]["text"].get<std::string>().find("tracking not accepted on frame 2"), std::string::npos)
        << marks[0]["text"];
    EXPECT_EQ(marks[0]["version"], designer->get("/api/state")["version"]);
    // Manual placement: the next render of frame 2 leaves no warning, frame 5 keeps its mark.
    designer->post("/api/edit", {{"op", "set"}, {"name", "tracking"}, {"value", 0}});
    ASSERT_FALSE(designer->frame("quality=draft&scale=0.125&time=2").empty());
    marks = designer->get("/api/state")["frameWarnings"];
    ASSERT_EQ(marks.size(), 1u) << marks.dump();
    EXPECT_EQ(marks[0]["time"], 5.0);
    EXPECT_LT(marks[0]["version"].get<long>(), designer->get("/api/state")["version"].get<long>())
        << "the mark says it is of older settings";
}

TEST_F(DesignerPreview, ControlsSayWhichNumbersTheEffectTakesAsWholeOnes) {
    auto designer = start({"--plate"});
    const json state = designer->get("/api/state");
    std::map<std::string, bool> whole;
    for (const json& c : state["controls"]) whole[c["name"]] = c.value("whole", false);
    // Their hints say the effect rounds them; the others are fractional.
    for (const char* name : {"shots", "jetCount", "sparkCount"}) EXPECT_TRUE(whole[name]) << name;
    for (const char* name : {"intensity", "size", "start", "center", "model", "showAxes"})
        EXPECT_FALSE(whole[name]) << name;
}

}  // namespace
}  // namespace torvane::test
