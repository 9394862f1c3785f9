// torvane-designer's HTTP interface, through the real bundle: what it lists,
// what an edit, a preset press, undo and redo do to the frames, what it
// refuses, where it writes, and that it keeps serving whatever clients do.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/designer/designer_process.h"
#include "tests/designer/raw_connection.h"
#include "tests/support/command.h"

namespace torvane::test {
namespace {

namespace fs = std::filesystem;

// Drives a running designer server from gtest cases and judges it by what later requests show. The
// start() helper launches one process on a scratch folder, using the project arguments below.
// Requests then go through the token-carrying client, or through raw sockets where the framing
// itself is under test. Edits are posted to /api/edit and checked by reading /api/state as JSON or
// by comparing frame bytes. Renders run in the background of the server, so their cases poll
// /api/render before looking at files. Several cases also run torvane-render and take its output
// as the reference.
const std::vector<std::string> kProject{"--plate", "--frames", "1-12"};

// The scratch folder `dir` doubles as the server's output folder in start(), so a case can look
// there for whatever the server wrote or left unwritten.
class DesignerHttp : public ScratchFolderTest {
protected:
    // Extra arguments go after the project ones. DesignerProcess throws if no address is printed,
    // so a test never goes on with a server that failed to start.
    std::unique_ptr<DesignerProcess> start(std::vector<std::string> more = {}) {
        // The default size is added only when the caller gives no --width. A caller that passes
        // --width must therefore pass --height too, since neither default is then supplied.
        std::vector<std::string> args = kProject;
        if (std::find(more.begin(), more.end(), "--width") == more.end())
            args.insert(args.end(), {"--width", "320", "--height", "180"});
        args.insert(args.end(), more.begin(), more.end());
        args.insert(args.end(), {"--output-folder", dir.string()});
        return std::make_unique<DesignerProcess>(args);
    }
    // Finds a control by name with a linear scan and returns a copy. An unknown name gives JSON
    // null, and indexing that temporary gives null again, so a comparison with a number fails as
    // an ordinary expectation.
    static json control(const json& state, const std::string& name) {
        for (const json& c : state["controls"])
            if (c["name"] == name) return c;
        return nullptr;
    }
    // A request that got no answer counts as -1, which matches no HTTP status, so callers can
    // compare without first testing the result.
    static int status(const httplib::Result& r) { return r ? r->status : -1; }
    // The Render button's progress once it stops running (two minutes at most).
    static json finishedRender(const DesignerProcess& designer) {
        json progress;
        // Polls before sleeping, so a render that is already finished costs no delay. 1200 rounds
        // of 100 ms make the two minutes. When they run out, the last report is returned with
        // `running` still true.
        for (int i = 0; i < 1200; ++i) {
            progress = designer.get("/api/render");
            if (!progress["running"]) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return progress;
    }
};

// Half floats as the page reads them.
float halfValue(std::uint16_t h) {
    // Splits the 16 bits into a sign, 5 exponent bits and 10 fraction bits. For 0x3E00 the
    // exponent is 15 and the fraction 512, which gives 1.5 * 2^0 = 1.5.
    const int e = (h >> 10) & 31, m = h & 1023;
    const float sign = h & 0x8000 ? -1.0f : 1.0f;
    // Exponent 0 has no implied leading 1: the fraction counts steps of 2^-24, so 0x0001 is about
    // 6e-8 and a zero fraction gives a signed zero.
    if (e == 0) return sign * std::ldexp(static_cast<float>(m), -24);
    // The top exponent is reserved: a zero fraction means infinity, anything else NaN.
    if (e == 31) return m ? NAN : sign * INFINITY;
    return sign * std::ldexp(1.0f + m / 1024.0f, e - 15);
}

// Every half float is the float frame's value rounded to 11 significant bits.
void expectHalfOf(const std::string& half, const std::string& full) {
    // Two bytes per channel against four. The check also keeps the loop from reading past the end
    // of `full`. An ASSERT here leaves only this helper; the calling test goes on.
    ASSERT_EQ(half.size() * 2, full.size());
    // Misses are counted and reported once. A 160 x 90 draft holds 57600 channel values, and an
    // expectation for each could bury the result in messages.
    std::size_t worse = 0;
    for (std::size_t i = 0; i < half.size() / 2; ++i) {
        std::uint16_t h;
        float f;
        // Copied out with memcpy because the string's bytes carry no alignment or type guarantee
        // for floats.
        std::memcpy(&h, half.data() + 2 * i, 2);
        std::memcpy(&f, full.data() + 4 * i, 4);
        // The relative bound is just above 2^-11, half a step of an 11-bit significand: a value of
        // 1.0 may be off by 0.00049. The absolute bound is just above 2^-25, half the smallest
        // half-float step, and takes over below about 6.1e-5, where half floats lose relative
        // precision.
        if (std::fabs(halfValue(h) - f) > std::max(std::fabs(f) * 0.00049f, 3e-8f)) ++worse;
    }
    EXPECT_EQ(worse, 0u) << "values further from the float frame than half rounding";
}

TEST_F(DesignerHttp, ListsTheControlsTorvaneRenderLists) {
    auto designer = start();
    const json state = designer->get("/api/state?time=0");
    // Uses the same plate and size as start() does, so both programs describe the same settings.
    const Outcome listed = runCommand(
        std::string(TORVANE_RENDER_BINARY) + " --plate --width 320 --height 180 --list-params --format json", dir);
    ASSERT_EQ(listed.status, 0) << listed.err;
    const json expected = json::parse(listed.out);
    ASSERT_EQ(state["controls"].size(), expected.size());
    // Controls are matched by index, so their order must agree as well. Only the keys
    // torvane-render prints are compared; the server may add others of its own.
    for (std::size_t i = 0; i < expected.size(); ++i)
        for (auto it = expected[i].begin(); it != expected[i].end(); ++it)
            EXPECT_EQ(state["controls"][i][it.key()], it.value()) << expected[i]["name"] << " " << it.key();
    EXPECT_EQ(control(state, "center")["position"], true) << "the muzzle is dragged on the image";
}

TEST_F(DesignerHttp, AnEditChangesTheFrameAndUndoAndRedoTakeItBackAndForth) {
    auto designer = start();
    const std::string before = designer->frame();
    // A pixel is four 4-byte floats, so the frame holds 320 * 180 * 16 = 921600 bytes. frame()
    // answers an empty string when refused, and without this check two refused frames would pass
    // as equal.
    ASSERT_EQ(before.size(), 320u * 180 * 16);
    EXPECT_EQ(designer->frame("quality=draft").size(), 160u * 90 * 16) << "drafts are at half scale";
    expectHalfOf(designer->frame("quality=draft&format=half"), designer->frame("quality=draft"));
    ASSERT_EQ(status(designer->post("/api/edit", {{"op", "set"}, {"name", "intensity"}, {"value", 3.5}})), 200);
    const std::string edited = designer->frame();
    EXPECT_NE(edited, before);
    EXPECT_EQ(designer->get("/api/state")["undo"], "Change Intensity");
    ASSERT_EQ(status(designer->post("/api/edit", {{"op", "undo"}})), 200);
    // Compared byte for byte, which relies on the same settings rendering to the same bits each
    // time.
    EXPECT_EQ(designer->frame(), before);
    ASSERT_EQ(status(designer->post("/api/edit", {{"op", "redo"}})), 200);
    EXPECT_EQ(designer->frame(), edited);

    // The edits of one drag make one step.
    for (double v : {1.0, 1.5, 2.0})
        designer->post("/api/edit", {{"op", "set"}, {"name", "opacity"}, {"value", v / 2}, {"gesture", "drag-1"}});
    // The loop posted 0.5, 0.75 and 1.0 under one gesture name. Had each been a step of its own,
    // this single undo would leave 0.75.
    designer->post("/api/edit", {{"op", "undo"}});
    EXPECT_EQ(control(designer->get("/api/state"), "opacity")["value"], 1.0);
    // The earlier intensity edit must survive, which shows that the undo reached no further back
    // than the drag.
    EXPECT_EQ(control(designer->get("/api/state"), "intensity")["value"], 3.5);
}

TEST_F(DesignerHttp, APresetPressSetsItsControlsInOneUndoStep) {
    auto designer = start();
    // Choosing a preset only sets the menu control; its values are applied by the button press
    // that follows, as a second step.
    ASSERT_EQ(status(designer->post("/api/edit",
                                    {{"op", "set"}, {"name", "lookPreset"}, {"value", "Suppressed / residual"}})),
              200);
    ASSERT_EQ(status(designer->post("/api/edit", {{"op", "press"}, {"name", "applyLookPreset"}})), 200);
    json state = designer->get("/api/state");
    // Three controls that the preset moves away from their starting values; the same three are
    // checked again after the undo.
    EXPECT_EQ(control(state, "model")["value"], 7);
    EXPECT_EQ(control(state, "width")["value"], 0.8);
    EXPECT_EQ(control(state, "flashMs")["value"], 5.0);
    EXPECT_EQ(state["undo"], "Apply Torvane look preset");
    ASSERT_EQ(status(designer->post("/api/edit", {{"op", "undo"}})), 200);
    state = designer->get("/api/state");
    EXPECT_EQ(control(state, "model")["value"], 3);
    EXPECT_EQ(control(state, "width")["value"], 1.0);
    EXPECT_EQ(control(state, "flashMs")["value"], 18.0);
    // The preset was set by its label but is read back as the option's index. It stays chosen
    // because only the press was undone.
    EXPECT_EQ(control(state, "lookPreset")["value"], 8) << "choosing the preset was a step of its own";
}

TEST_F(DesignerHttp, UndoKeepsTheLatestFiveHundredSteps) {
    auto designer = start();
    auto client = designer->client();
    // The values cycle through 1 to 7, so neighbouring edits always differ and each one is a real
    // change. One client is reused for all the requests.
    for (int i = 0; i < 503; ++i)
        ASSERT_EQ(
            status(client->Post("/api/edit", json{{"op", "set"}, {"name", "intensity"}, {"value", 1 + i % 7}}.dump(),
                                "application/json")),
            200);
    // Undoes until the server refuses. The bound of 600 ends the loop even if undo never ran out.
    int undone = 0;
    while (status(client->Post("/api/edit", R"({"op":"undo"})", "application/json")) == 200 && undone < 600) ++undone;
    EXPECT_EQ(undone, 500);
    // Of the 503 steps, those for i = 0, 1 and 2 have dropped out of the history. Undoing the
    // other 500 leaves the value set at i = 2, which is 1 + 2 = 3.
    EXPECT_EQ(control(designer->get("/api/state"), "intensity")["value"], 1 + 2 % 7) << "back to the third edit";
}

TEST_F(DesignerHttp, RefusesRequestsWithoutTheTokenOrFromAnotherPageOrHost) {
    auto designer = start();
    const std::string port = std::to_string(designer->port);
    // The Origin and Host cases carry the real token, so their refusal can come only from the
    // header named. Each Host case gets one part wrong: the name with the right port, or the port
    // with the right name.
    const struct {
        const char* why;
        httplib::Headers headers;
    } cases[] = {
        {"no token", {}},
        {"a wrong token", {{"X-Torvane-Token", std::string(32, '0')}}},
        {"a short token", {{"X-Torvane-Token", designer->token.substr(0, 16)}}},
        {"a foreign Origin", {{"X-Torvane-Token", designer->token}, {"Origin", "http://evil.example"}}},
        {"an opaque Origin", {{"X-Torvane-Token", designer->token}, {"Origin", "null"}}},
        {"another port's Origin", {{"X-Torvane-Token", designer->token}, {"Origin", "http://127.0.0.1:1"}}},
        {"a rebound Host", {{"X-Torvane-Token", designer->token}, {"Host", "evil.example:" + port}}},
        {"another port in Host", {{"X-Torvane-Token", designer->token}, {"Host", "127.0.0.1:1"}}},
    };
    for (const auto& c : cases) {
        // A plain client is needed here, since designer->client() would add the valid token by
        // default.
        httplib::Client client("127.0.0.1", designer->port);
        EXPECT_EQ(status(client.Get("/api/state", c.headers)), 403) << c.why;
        EXPECT_EQ(status(client.Get("/", c.headers)), 403) << c.why;
        EXPECT_EQ(status(client.Post("/api/edit", c.headers, R"({"op":"set","name":"intensity","value":2})",
                                     "application/json")),
                  403)
            << c.why;
    }
    // Version 1 is that of a freshly started server, so none of the refused posts was counted as
    // an edit.
    EXPECT_EQ(designer->get("/api/state")["version"], 1) << "nothing was changed";
    httplib::Client page("127.0.0.1", designer->port);
    // The first page load can carry no custom header, so the token in the query has to be enough
    // for it.
    auto served = page.Get(("/?token=" + designer->token).c_str());
    ASSERT_EQ(status(served), 200);
    EXPECT_NE(served->body.find(designer->token), std::string::npos) << "the page fetches its files with the token";
    EXPECT_NE(served->get_header_value("Content-Security-Policy").find("connect-src 'self'"), std::string::npos);
}

TEST_F(DesignerHttp, RefusesBadEditsWithTheReasonAndChangesNothing) {
    auto designer = start();
    // The whole state, version included, is kept for comparison after the last refusal.
    const json before = designer->get("/api/state");
    // Each body is paired with a fragment of the expected message, which leaves the rest of the
    // wording free to change. The undo case depends on all the bodies before it being refused,
    // because one accepted edit would give it something to undo. The case with a bad time has a
    // valid value, so it also shows that an edit is not half applied.
    const struct {
        std::string body;
        const char* reason;
    } cases[] = {
        {R"({"op":"set","name":"intensty","value":1})", "did you mean"},
        {R"({"op":"set","name":"intensity","value":"bright"})", "takes a number"},
        {R"({"op":"set","name":"intensity","value":[1,2]})", "takes a number"},
        {R"({"op":"set","name":"center","value":5})", "array of 2 numbers"},
        {R"({"op":"set","name":"center","value":[1,"a"]})", "must be numbers"},
        {R"({"op":"set","name":"showAxes","value":"yes"})", "true or false"},
        {R"({"op":"set","name":"intensity","value":-1})", "outside its range"},
        {R"({"op":"set","name":"model","value":99})", "no option"},
        {R"({"op":"set","name":"model","value":"Laser"})", "no option"},
        {R"({"op":"set","name":"applyLookPreset","value":1})", "holds no value"},
        {R"({"op":"set","name":"intensity","value":2,"time":"soon"})", "finite number"},
        {R"({"op":"key","name":"start","time":3,"on":true})", "does not animate"},
        {R"({"op":"key","name":"size","time":3,"on":false})", "has no key"},
        {R"({"op":"press","name":"intensity"})", "not a button"},
        {R"({"op":"paint"})", "unknown edit"},
        {R"({"op":"undo"})", "nothing to undo"},
        {R"({"op":"load","project":{"values":{"nope":1}}})", "unknown parameter nope"},
        {R"({"name":"intensity"})", "the edit has no"},
        {R"([1,2,3])", "JSON object"},
        {R"({"op":"set",)", "not valid JSON"},
        // A parser that recursed this deep took the server down with it.
        {R"({"op":"set","name":"center","value":)" + std::string(300000, '['), "nests deeper than 32 levels"},
    };
    for (const auto& c : cases) {
        auto r = designer->client()->Post("/api/edit", c.body, "application/json");
        ASSERT_TRUE(r) << c.body;
        EXPECT_EQ(r->status, 400) << c.body;
        EXPECT_NE(r->body.find(c.reason), std::string::npos) << c.body << " -> " << r->body;
    }
    // 2 MiB of spaces is not valid JSON either, so a 413 instead of a 400 shows that the size is
    // judged before the content.
    auto big = designer->client()->Post("/api/edit", std::string(2 << 20, ' '), "application/json");
    EXPECT_EQ(status(big), 413) << "bodies have a size limit";
    EXPECT_EQ(designer->get("/api/state"), before);
}

// A body that would change the state if it were read: an edit, padded to `size` bytes.
std::string paddedEdit(std::size_t size) {
    // `size` must be at least the 47 bytes of head and tail, or the unsigned subtraction wraps
    // round to a huge length. For 65536 the padding is 65489 characters.
    const std::string head = R"({"op":"set","name":"size","value":300,"pad":")", tail = "\"}";
    return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

TEST_F(DesignerHttp, ABodyOverTheLimitIsRefusedHoweverItIsSentAndChangesNothing) {
    auto designer = start();
    const json before = designer->get("/api/state");
    const long peakBefore = designer->statusField("VmHWM");
    // 60 MiB, sent as 960 pieces of 64 KiB.
    constexpr std::size_t kHuge = 60u << 20;
    // The length must stay 65536, which is the hexadecimal 10000 written as the chunk size in the
    // sender below.
    const std::string chunk = std::string(64 << 10, 'x');
    // The path and method cases expect 404 and 405, so an unread body must not hide the more
    // specific answer.
    const struct {
        const char* why;
        std::string method, path, headers;
        bool chunked;  // else sent as it is, after a Content-Length of kHuge
        int status;
    } cases[] = {
        {"an edit sent in chunks", "POST", "/api/edit", "Transfer-Encoding: chunked\r\n", true, 413},
        {"a save sent in chunks", "POST", "/api/project/save", "Transfer-Encoding: chunked\r\n", true, 413},
        {"an edit with its length given", "POST", "/api/edit", "Content-Length: " + std::to_string(kHuge) + "\r\n",
         false, 413},
        {"chunks to no request", "POST", "/api/nothing", "Transfer-Encoding: chunked\r\n", true, 404},
        {"chunks by another method", "PUT", "/api/edit", "Transfer-Encoding: chunked\r\n", true, 405},
    };
    for (const auto& c : cases) {
        RawConnection raw(designer->port);
        ASSERT_TRUE(raw.connected());
        ASSERT_TRUE(raw.send(requestHead(c.method, c.path, designer->port, designer->token,
                                         c.headers + "Content-Type: application/json\r\n")));
        // The body goes on being sent while the answer is read, as an attacker's would.
        std::thread sender([&] {
            // The first piece is a complete edit by itself. A server that acted on what it had
            // before reaching the limit would set the size to 300, which the checks after the loop
            // would show.
            const std::string first = paddedEdit(chunk.size());  // the start of a valid edit
            for (std::size_t sent = 0; sent < kHuge; sent += chunk.size()) {
                const std::string& data = sent == 0 ? first : chunk;
                // A failed send means that the server has closed the connection, which is a normal
                // end here. Sending needs its own thread because it can block once the socket
                // buffers fill, and the answer would then never be read.
                if (!raw.send(c.chunked ? "10000\r\n" + data + "\r\n" : data)) return;
            }
            if (c.chunked) raw.send("0\r\n\r\n");
        });
        const std::string answer = raw.receive();
        // The thread holds references to the connection and the case, so it must end before either
        // goes out of scope.
        sender.join();
        EXPECT_EQ(RawConnection::status(answer), c.status) << c.why << ": " << answer.substr(0, 200);
    }
    // A small chunked edit is still taken.
    RawConnection small(designer->port);
    const std::string edit = R"({"op":"set","name":"intensity","value":2.5})";
    std::ostringstream size;
    // Chunk sizes are written in hexadecimal: the 43 bytes of this edit are announced as 2b.
    size << std::hex << edit.size();
    ASSERT_TRUE(small.send(requestHead("POST", "/api/edit", designer->port, designer->token,
                                       "Transfer-Encoding: chunked\r\nConnection: close\r\n") +
                           size.str() + "\r\n" + edit + "\r\n0\r\n\r\n"));
    EXPECT_EQ(RawConnection::status(small.receive()), 200);
    json after = designer->get("/api/state");
    EXPECT_EQ(control(after, "intensity")["value"], 2.5);
    EXPECT_EQ(control(after, "size")["value"], control(before, "size")["value"]) << "a refused body changed the size";
    // An exact step of one also catches a refused edit that was applied and later overwritten.
    EXPECT_EQ(after["version"], before["version"].get<long>() + 1) << "only the small edit was applied";
    EXPECT_TRUE(fs::is_empty(dir)) << "a refused save wrote a file";
    // Bodies are never read in full: the server's peak memory did not grow by one.
    EXPECT_LT(designer->statusField("VmHWM") - peakBefore, 32 << 10) << "kB";
    EXPECT_TRUE(designer->alive());
}

TEST_F(DesignerHttp, CancelTakesNoBody) {
    auto designer = start();
    RawConnection raw(designer->port);
    // Sent raw with no body and no length passed in the headers, since an HTTP client library may
    // add a length by itself. No render has been started, and cancelling is still answered as a
    // success.
    ASSERT_TRUE(
        raw.send(requestHead("POST", "/api/render/cancel", designer->port, designer->token, "Connection: close\r\n")));
    const std::string answer = raw.receive();
    EXPECT_EQ(RawConnection::status(answer), 200) << answer;
    EXPECT_NE(answer.find("\"cancelled\":true"), std::string::npos) << answer;
    EXPECT_EQ(status(designer->client()->Post("/api/render/cancel", "", "application/json")), 200) << "an empty body";
}

TEST_F(DesignerHttp, ALoadedValueOfADisabledControlNamesTheModeThatDisablesIt) {
    auto designer = start();
    // The project sets flashMs but not timing, so timing keeps the preview mode that the warning
    // names. The load itself is accepted with 200; the unused value is reported, not refused.
    auto r = designer->post("/api/edit", {{"op", "load"}, {"project", {{"values", {{"flashMs", 30}}}}}});
    ASSERT_EQ(status(r), 200);
    const json warnings = json::parse(r->body)["warnings"];
    ASSERT_EQ(warnings.size(), 1u) << warnings.dump();
    const std::string warning = warnings[0];
    EXPECT_NE(warning.find("flashMs is disabled in the current mode and changes nothing; it depends on timing (now "
                           "\"Preview / keyframed\")"),
              std::string::npos)
        << warning;
}

TEST_F(DesignerHttp, RenderProgressCountsRowsAsTheFramesRenderSideBySide) {
    // A larger picture than the default keeps the render running long enough to be seen partway.
    auto designer = start({"--width", "640", "--height", "360", "--preset", "Magnum / full bloom"});
    ASSERT_EQ(status(designer->post("/api/render", {{"frames", "1-2"}, {"output", "shot.####.exr"}})), 200);
    std::vector<json> seen;
    // Polls without a pause to catch reports from the middle of the first frame; the bound only
    // stops a render that never ends.
    for (int i = 0; i < 100000; ++i) {
        seen.push_back(designer->get("/api/render"));
        if (!seen.back()["running"]) break;
    }
    const json& last = seen.back();
    ASSERT_EQ(last["error"], "") << last.dump();
    // Rows are summed over both frames: 2 * 360 = 720.
    EXPECT_EQ(last["rowsDone"], 2 * 360);
    EXPECT_EQ(last["rowsTotal"], 2 * 360);
    bool partly = false;
    long rows = 0;
    for (const json& s : seen) {
        EXPECT_GE(s["rowsDone"].get<long>(), rows) << "rows only go forward";
        rows = s["rowsDone"];
        // Set once a report shows finished rows while no frame is done yet.
        partly = partly || (s["rowsDone"] > 0 && s["done"] == 0);
        // The estimate may be null. When there is one, the render must still be running and the
        // time must not be negative.
        if (!s["secondsLeft"].is_null()) {
            EXPECT_TRUE(s["running"]);
            EXPECT_GE(s["secondsLeft"].get<double>(), 0.0);
        }
    }
    EXPECT_TRUE(partly) << "the rows rendered show before the first frame is written";
}

TEST_F(DesignerHttp, WritesFilesOnlyInsideTheOutputFolder) {
    fs::create_directories(dir / "out");
    // A link inside the output folder that leads out of it: "away/look.json" has no ".." in it and
    // would still land elsewhere.
    fs::create_directory_symlink(fs::temp_directory_path(), dir / "out" / "away");
    { std::ofstream(dir / "out" / "plate.exr") << "the source"; }
    // Replaces the placeholder text with a real EXR, which the server can then open as its source.
    const Outcome plate = runCommand(std::string(TORVANE_RENDER_BINARY) + " --plate --width 320 --height 180 -q -o " +
                                         (dir / "out" / "plate.exr").string(),
                                     dir);
    ASSERT_EQ(plate.status, 0) << plate.err;
    const std::string source = fileBytes(dir / "out" / "plate.exr");
    // Built directly rather than by start(), because this case needs a source image and an output
    // folder one level below `dir`.
    DesignerProcess designer(
        {"--source", (dir / "out" / "plate.exr").string(), "--output-folder", (dir / "out").string()});
    // A project goes into the folder itself: a name with a folder part is refused and makes no folder.
    for (const char* name :
         {"../look.json", "/tmp/look.json", "a/../../look.json", "away/look.json", "./look.json", "look.txt", "",
          "plate.exr", "nosuchdir/x.json", "~/x.json", "looks/look.json", "/x.json", "//x.json"}) {
        auto r = designer.post("/api/project/save", {{"name", name}});
        EXPECT_EQ(status(r), 400) << name;
    }
    // A refusal must also leave nothing behind, neither the file nor a folder created on the way
    // to it.
    for (const char* made : {"nosuchdir", "~", "looks", "look.json"})
        EXPECT_FALSE(fs::exists(dir / "out" / made)) << made;
    for (const char* name :
         {"../f.####.exr", "/tmp/f.####.exr", "away/f.####.exr", "f.####.png", "f.exr", "plate.exr"}) {
        // "f.exr" is refused because two frames need a number pattern in the name. "plate.exr" is
        // asked for with one frame, so the missing pattern cannot be the reason for its refusal.
        auto r = designer.post("/api/render",
                               {{"frames", name == std::string("plate.exr") ? "1" : "1-2"}, {"output", name}});
        EXPECT_EQ(status(r), 400) << name;
    }
    // Compares the content, since a source that was overwritten would still exist.
    EXPECT_EQ(fileBytes(dir / "out" / "plate.exr"), source) << "the source is never written over";
    EXPECT_FALSE(fs::exists(dir / "look.json"));
    EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "look.json"));
    ASSERT_EQ(status(designer.post("/api/project/save", {{"name", "look.json"}})), 200);
    EXPECT_TRUE(json::parse(fileBytes(dir / "out" / "look.json")).contains("values"));
    ASSERT_EQ(status(designer.post("/api/render", {{"frames", "1"}, {"output", "shots/f.exr"}})), 200);
    // Waits for the render to end, as the post is answered while the file may still be unwritten.
    EXPECT_EQ(finishedRender(designer)["error"], "");
    EXPECT_TRUE(fs::exists(dir / "out" / "shots" / "f.exr")) << "a render makes a folder inside for its frames";
}

TEST_F(DesignerHttp, TheRenderButtonWritesTheFilesTorvaneRenderWritesFromTheSavedProject) {
    auto designer = start({"--preset", "Night / ember rich"});
    // Keys at frames 1 and 3 make the size animate, so frame 2 falls between them and the saved
    // project has to carry the animation too.
    designer->post("/api/edit", {{"op", "key"}, {"name", "size"}, {"time", 1}, {"on", true}, {"value", 150}});
    designer->post("/api/edit", {{"op", "key"}, {"name", "size"}, {"time", 3}, {"on", true}, {"value", 210}});
    ASSERT_EQ(status(designer->post("/api/project/save", {{"name", "look.json"}})), 200);
    ASSERT_EQ(status(designer->post("/api/render", {{"frames", "2-3"}, {"output", "shot.####.exr"}})), 200);
    const json progress = finishedRender(*designer);
    ASSERT_EQ(progress["error"], "") << progress.dump();
    EXPECT_EQ(progress["done"], 2);
    EXPECT_EQ(progress["rowsDone"], 2 * 180);
    EXPECT_EQ(progress["rowsTotal"], 2 * 180);
    EXPECT_EQ(progress["secondsLeft"], nullptr) << "nothing is left";
    // %23 is an escaped '#'. A bare one would begin the URL's fragment and cut the pattern off.
    const json lines = designer->get("/api/commands?project=look.json&frames=2-3&output=ref.%23%23%23%23.exr");
    const std::string line = lines["render"].get<std::string>();
    EXPECT_NE(line.find("--project " + (dir / "look.json").string()), std::string::npos) << line;
    // Runs the very line shown to the user, in the scratch folder, so the ref files land beside
    // the server's shot files.
    const Outcome rendered = runCommand(line + " -q", dir);
    ASSERT_EQ(rendered.status, 0) << line << "\n" << rendered.err;
    for (const char* frame : {"0002", "0003"}) {
        const std::string ours = fileBytes(dir / ("shot." + std::string(frame) + ".exr"));
        // Keeps the comparison below from passing on two empty results.
        EXPECT_FALSE(ours.empty()) << frame;
        EXPECT_EQ(ours, fileBytes(dir / ("ref." + std::string(frame) + ".exr"))) << frame;
    }
    EXPECT_NE(lines["farm"].get<std::string>().find("--frames 2-3"), std::string::npos);
}

TEST_F(DesignerHttp, InAColourspaceTheRenderButtonAndTheShownCommandsConvertAsTorvaneRenderDoes) {
    // The colour config is looked up beside the torvane-render binary.
    const std::string config = (fs::path(TORVANE_RENDER_BINARY).parent_path() / "colour" / "config.ocio").string();
    auto designer = start({"--colorspace", "acescg", "--ocio", config});
    ASSERT_EQ(status(designer->post("/api/project/save", {{"name", "look.json"}})), 200);
    ASSERT_EQ(status(designer->post("/api/render", {{"frames", "2"}, {"output", "shot.exr"}})), 200);
    const json progress = finishedRender(*designer);
    ASSERT_EQ(progress["error"], "") << progress.dump();
    const json lines = designer->get("/api/commands?project=look.json&frames=2&output=ref.exr");
    for (const char* which : {"render", "farm"}) {
        const std::string line = lines[which].get<std::string>();
        // The server was started with "acescg", but the command must show the name as "ACEScg".
        EXPECT_NE(line.find(" --colorspace ACEScg --ocio " + config), std::string::npos) << line;
    }
    const std::string line = lines["render"].get<std::string>();
    const Outcome rendered = runCommand(line + " -q", dir);
    ASSERT_EQ(rendered.status, 0) << line << "\n" << rendered.err;
    const std::string ours = fileBytes(dir / "shot.exr");
    EXPECT_FALSE(ours.empty());
    EXPECT_EQ(ours, fileBytes(dir / "ref.exr"));
    // Renders the same frame without a colourspace. If neither program converted, the two files
    // above would still match, and only this comparison would tell.
    ASSERT_EQ(runCommand(std::string(TORVANE_RENDER_BINARY) + " --plate --width 320 --height 180 --frames 2 -q -o " +
                             path("linear.exr"),
                         dir)
                  .status,
              0);
    EXPECT_NE(ours, fileBytes(dir / "linear.exr")) << "the frame was not converted";
}

TEST_F(DesignerHttp, BadColourOptionsAreUsageErrorsBeforeAnythingIsServed) {
    const struct {
        std::string options, message;
    } cases[] = {
        {"--colorspace Nope", "--colorspace \"Nope\" is not in the colour config"},
        {"--ocio " + path("missing.ocio"), "--ocio " + path("missing.ocio") + " cannot be read"},
        {"--color-management bad", "--color-management must be none, basic or core, not \"bad\""},
    };
    for (const auto& c : cases) {
        // Run as a plain command, since the exit status and error text are wanted and
        // DesignerProcess expects a printed address.
        const Outcome o = runCommand(std::string(TORVANE_DESIGNER_BINARY) + " --plate " + c.options, dir);
        EXPECT_EQ(o.status, 2) << c.options;
        // The address is printed on standard output, so an empty output shows that the start never
        // got that far.
        EXPECT_EQ(o.out, "") << "no address: nothing is served";
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
        EXPECT_NE(o.err.find("(see --help)"), std::string::npos) << o.err;
    }
}

TEST_F(DesignerHttp, TwoClientsShareOneStateAndSeeEachOthersEdits) {
    auto designer = start();
    const long version = designer->get("/api/state")["version"];
    json seen;
    // The request names the version it already knows and is held until the state is newer, so it
    // runs on its own thread while the edit is made.
    std::thread other([&] { seen = designer->get("/api/wait?since=" + std::to_string(version)); });
    // Gives the request time to reach the server, so that the edit arrives while it is waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(status(designer->post("/api/edit", {{"op", "set"}, {"name", "size"}, {"value", 300}})), 200);
    other.join();
    EXPECT_GT(seen["version"].get<long>(), version);
    EXPECT_EQ(control(designer->get("/api/state"), "size")["value"], 300.0);

    // A tab still waiting does not hold up Ctrl+C.
    std::thread waiting([&] { designer->client()->Get(("/api/wait?since=" + std::to_string(version + 1)).c_str()); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto stopping = std::chrono::steady_clock::now();
    // stop() answers 0 only for a normal exit; a process killed by the signal would give -1.
    EXPECT_EQ(designer->stop(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(8));
    // Joined only after the server has gone, because no further edit comes to answer this request.
    waiting.join();
}

// Raw bytes to the server, and the connection dropped.
void sendAndHangUp(int port, const std::string& bytes) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && !bytes.empty())
        (void)!send(s, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    close(s);
}

TEST_F(DesignerHttp, KeepsServingThroughMalformedSlowAndAbandonedRequests) {
    auto designer = start({"--width", "1920", "--height", "1080"});
    const std::string token = designer->token;
    sendAndHangUp(designer->port, "");
    sendAndHangUp(designer->port, "\x16\x03\x01 not http at all\r\n\r\n");
    // The blank line that ends the headers is missing, so this request is never complete.
    sendAndHangUp(designer->port, "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    // Announces 100 bytes of body and sends five before hanging up.
    sendAndHangUp(designer->port, "POST /api/edit HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(designer->port) +
                                      "\r\nX-Torvane-Token: " + token + "\r\nContent-Length: 100\r\n\r\n{\"op\"");
    // A full frame asked for and the tab closed before it arrives.
    sendAndHangUp(designer->port, "GET /api/frame?quality=full HTTP/1.1\r\nHost: 127.0.0.1:" +
                                      std::to_string(designer->port) + "\r\nX-Torvane-Token: " + token + "\r\n\r\n");
    // One client that connects and says nothing while others are served.
    const int idle = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(designer->port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(idle, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // Answered while the idle connection is still open, so a silent client must not take up the
    // whole server.
    ASSERT_EQ(status(designer->post("/api/edit", {{"op", "set"}, {"name", "size"}, {"value", 300}})), 200);
    // A draft of 1920 x 1080 is 960 x 540, again with 16 bytes per pixel.
    EXPECT_EQ(designer->frame("quality=draft").size(), 960u * 540 * 16);
    close(idle);
    EXPECT_TRUE(designer->alive());
}

TEST_F(DesignerHttp, AFrameIsAnsweredOnlyForTheSettingsItWasRenderedWith) {
    auto designer = start({"--width", "960", "--height", "540"});
    // Edits land before, during or after the render of a frame asked for
    // just before them; whatever frame is answered shows its own version.
    for (int delay : {0, 60, 200}) {
        // Stays -1 if the viewer gets no answer, which then fails the check for 200 below.
        int slowStatus = -1;
        std::string slowVersion, slowPixels;
        std::thread viewer([&] {
            auto r = designer->client()->Get("/api/frame?quality=full&viewer=a");
            if (r) slowStatus = r->status, slowVersion = r->get_header_value("X-Torvane-Version"), slowPixels = r->body;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        const json state = designer->get("/api/state");
        // Adds 40 to the current size in each round, so every edit changes the picture and the two
        // versions can be told apart.
        const double size = control(state, "size")["value"].get<double>() + 40;
        ASSERT_EQ(status(designer->post("/api/edit", {{"op", "set"}, {"name", "size"}, {"value", size}})), 200);
        viewer.join();
        const std::string now = std::to_string(designer->get("/api/state")["version"].get<long>());
        const std::string current = designer->frame();
        // The server may drop a render that an edit has outdated and answer 409; there are then no
        // pixels to compare in this round.
        if (slowStatus == 409) continue;  // cut short by the edit
        ASSERT_EQ(slowStatus, 200);
        // Steps back only to render the earlier settings for reference. The redo afterwards
        // restores the edit, so the next round starts from it.
        designer->post("/api/edit", {{"op", "undo"}});
        const std::string previous = designer->frame();
        designer->post("/api/edit", {{"op", "redo"}});
        // The version header decides which reference applies: the frame must match the settings it
        // claims, whether the edit came before or after its render.
        if (slowVersion == now)
            EXPECT_EQ(slowPixels, current) << delay;
        else
            EXPECT_EQ(slowPixels, previous) << delay;
    }
}

}  // namespace
}  // namespace torvane::test
