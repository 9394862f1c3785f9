// torvane-designer's HTTP interface as an attacker on this machine sees it:
// malformed requests, huge heads, slow clients, thousands of connections and
// random edits, all at once and over the loopback address only, while a
// page goes on asking for the state and frames. The server must answer the
// page throughout, be alive at the end, and have written nothing outside
// its output folder.
//
// A few seconds by default; TORVANE_FUZZ_SECONDS=600 for the long form,
// TORVANE_FUZZ_SEED=N to repeat a run (the seed is printed).

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>

#include "tests/designer/designer_process.h"
#include "tests/designer/raw_connection.h"
#include "tests/support/command.h"

namespace torvane::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double fuzzSeconds() {
    const char* s = std::getenv("TORVANE_FUZZ_SECONDS");
    return s ? std::max(1.0, std::atof(s)) : 4.0;
}

// Random JSON of every kind an edit handler may meet: wrong types, numbers
// at and past the limits of doubles and integers, long strings and arrays.
class JsonMaker {
public:
    JsonMaker(std::mt19937& random, std::vector<std::string> names) : random_(random), names_(std::move(names)) {}

    int pick(int n) { return n > 1 ? std::uniform_int_distribution<int>(0, n - 1)(random_) : 0; }

    std::string value(int depth = 0) {
        switch (pick(depth > 3 ? 6 : 9)) {
            case 0: return pick(2) ? "true" : "false";
            case 1: return "null";
            case 2: {
                static const char* numbers[] = {"0",
                                                "-0",
                                                "1e308",
                                                "-1e308",
                                                "1e-320",
                                                "9223372036854775807",
                                                "-9223372036854775808",
                                                "18446744073709551615",
                                                "18446744073709551616",
                                                "1e999",
                                                "NaN",
                                                "-Infinity",
                                                "0.5",
                                                "4000",
                                                "4001",
                                                "-1",
                                                "2147483648",
                                                "1.7976931348623157e308"};
                return numbers[pick(std::size(numbers))];
            }
            case 3: return std::to_string(std::uniform_real_distribution<double>(-1e4, 1e4)(random_));
            case 4: return "\"" + text() + "\"";
            case 5: return std::to_string(pick(20) - 5);
            case 6: {
                std::string a = "[";
                for (int i = 0, n = pick(5); i < n; ++i) a += (i ? "," : "") + value(depth + 1);
                return a + "]";
            }
            case 7:
                return "{\"values\":{\"" + name() + "\":" + value(depth + 1) + "},\"keys\":{\"" + name() +
                       "\":[{\"time\":" + value(depth + 1) + ",\"value\":" + value(depth + 1) + "}]}}";
            default: {
                std::string o = "{";
                for (int i = 0, n = pick(4); i < n; ++i) o += (i ? ",\"" : "\"") + text() + "\":" + value(depth + 1);
                return o + "}";
            }
        }
    }

    std::string text() {
        static const char* words[] = {"",   "x",     "set",  "key",     "press",   "load",         "undo",     "redo",
                                      "on", "value", "time", "\\u0000", "\\ud800", "../../x.json", "~/x.json", "é"};
        if (pick(8) == 0) return name();
        if (pick(20) == 0) return std::string(static_cast<std::size_t>(pick(100000)), 'a');
        return words[pick(std::size(words))];
    }
    std::string name() { return names_[static_cast<std::size_t>(pick(static_cast<int>(names_.size())))]; }

    // An edit as the page sends them, with any field of any kind.
    std::string edit() {
        static const char* ops[] = {"set", "key", "press", "load", "undo", "redo", "paint"};
        std::string e = "{\"op\":\"" + std::string(ops[pick(std::size(ops))]) + "\"";
        if (pick(4)) e += ",\"name\":\"" + name() + "\"";
        if (pick(2)) e += ",\"value\":" + value();
        if (pick(3) == 0) e += ",\"time\":" + value();
        if (pick(3) == 0) e += ",\"on\":" + value();
        if (pick(4) == 0) e += ",\"project\":" + value();
        if (pick(4) == 0) e += ",\"gesture\":" + value();
        e += "}";
        // Now and then cut short or nested deeper than anything an edit needs.
        if (pick(10) == 0) e = e.substr(0, static_cast<std::size_t>(pick(static_cast<int>(e.size()))));
        if (pick(20) == 0) e = std::string(static_cast<std::size_t>(pick(200000)), '[');
        return e;
    }

private:
    std::mt19937& random_;
    std::vector<std::string> names_;
};

// Malformed heads and bodies, each on a connection of its own.
std::string malformedRequest(std::mt19937& random, int port, const std::string& token) {
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    const std::string auth = "X-Torvane-Token: " + token + "\r\n";
    auto post = [&](const std::string& path, const std::string& body) {
        return "POST " + path + " HTTP/1.1\r\n" + host + auth + "Content-Length: " + std::to_string(body.size()) +
               "\r\n\r\n" + body;
    };
    const std::string cases[] = {
        "",
        "\r\n\r\n",
        "GET\r\n\r\n",
        "GET / HTTP/9.9\r\n" + host + auth + "\r\n",
        "GET /api/state HTTP/1.1\r\n" + host,              // never finished
        "GET /api/state HTTP/1.1\n" + host + auth + "\n",  // bare line feeds
        "GET /" + std::string(20000, 'a') + " HTTP/1.1\r\n" + host + auth + "\r\n",
        "GET /api/state HTTP/1.1\r\n" + host + auth + "X: " + std::string(100000, 'b') + "\r\n\r\n",
        "GET /api/state HTTP/1.1\r\n" + host + auth + std::string(120000, 'c'),  // a header without end
        "GET /api/frame?time=1e999&quality=draft HTTP/1.1\r\n" + host + auth + "\r\n",
        "GET /api/frame?time=-1e300&quality=draft&format=half HTTP/1.1\r\n" + host + auth + "\r\n",
        "GET /api/state?time=nan HTTP/1.1\r\n" + host + auth + "\r\n",
        "GET /api/wait?since=1e300 HTTP/1.1\r\n" + host + auth + "\r\n",
        "GET /page/..%2f..%2fetc%2fpasswd HTTP/1.1\r\n" + host + auth + "\r\n",
        "GET /api/commands?project=%00&frames=1-1000000000&output=%27%22 HTTP/1.1\r\n" + host + auth + "\r\n",
        "POST /api/edit HTTP/1.1\r\n" + host + auth + "Content-Length: -1\r\n\r\n{}",
        "POST /api/edit HTTP/1.1\r\n" + host + auth + "Content-Length: 99999999999999999999\r\n\r\n{}",
        "POST /api/edit HTTP/1.1\r\n" + host + auth + "Content-Length: abc\r\n\r\n{}",
        "POST /api/edit HTTP/1.1\r\n" + host + auth + "Content-Length: 2\r\nContent-Length: 9\r\n\r\n{}",
        "POST /api/edit HTTP/1.1\r\n" + host + auth + "Transfer-Encoding: chunked\r\n\r\nzz\r\n{}\r\n0\r\n\r\n",
        "POST /api/edit HTTP/1.1\r\n" + host + auth +
            "Transfer-Encoding: chunked\r\n\r\nffffffffffffffffff\r\n{}\r\n0\r\n\r\n",
        "POST /api/edit HTTP/1.1\r\n" + host + auth + "Transfer-Encoding: gzip, chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n",
        "POST /api/edit HTTP/1.1\r\n" + host + auth + "Content-Encoding: gzip\r\nContent-Length: 4\r\n\r\nabcd",
        post("/api/project/save", R"({"name":"../fuzz-outside.json"})"),
        post("/api/project/save", R"({"name":"/tmp/fuzz-outside.json"})"),
        post("/api/render", R"({"frames":"1","output":"/tmp/fuzz-outside.exr"})"),
        post("/api/render", R"({"frames":"1-100000","output":"../fuzz-outside.####.exr"})"),
        "POST /api/render/cancel HTTP/1.1\r\n" + host + auth + "Expect: 100-continue\r\nContent-Length: 2\r\n\r\n{}",
        "GET /api/state HTTP/1.1\r\n" + host + auth + "Range: bytes=0-1,5-2,-9999999999\r\n\r\n",
        "OPTIONS * HTTP/1.1\r\n" + host + "\r\n",
        "DELETE /api/edit HTTP/1.1\r\n" + host + auth + "\r\n",
        "GET http://127.0.0.1/api/state HTTP/1.1\r\n" + host + auth + "\r\n",
    };
    std::string request = cases[std::uniform_int_distribution<std::size_t>(0, std::size(cases) - 1)(random)];
    // Now and then with bytes changed at random.
    if (!request.empty() && random() % 4 == 0)
        for (int i = 0; i < 4; ++i) request[random() % request.size()] = static_cast<char>(random());
    return request;
}

// As many descriptors as the hard limit allows: thousands of connections.
std::size_t raiseFileLimit() {
    rlimit l{};
    getrlimit(RLIMIT_NOFILE, &l);
    l.rlim_cur = l.rlim_max;
    setrlimit(RLIMIT_NOFILE, &l);
    getrlimit(RLIMIT_NOFILE, &l);
    return l.rlim_cur;
}

class DesignerFuzz : public ScratchFolderTest {};

TEST_F(DesignerFuzz, AnAttackersRequestsNeverStopTheServerOrWriteOutsideItsFolder) {
    const std::size_t files = raiseFileLimit();  // before the server starts: it inherits the limit
    fs::create_directories(dir / "out");
    DesignerProcess designer({"--plate", "--frames", "1-12", "--width", "320", "--height", "180", "--output-folder",
                              (dir / "out").string()});
    const char* seedText = std::getenv("TORVANE_FUZZ_SEED");
    const unsigned seed = seedText ? static_cast<unsigned>(std::atol(seedText)) : std::random_device{}();
    std::printf("fuzz seed %u, %.0f s (TORVANE_FUZZ_SEED, TORVANE_FUZZ_SECONDS)\n", seed, fuzzSeconds());
    std::vector<std::string> names;
    const json state = designer.get("/api/state");
    for (const json& c : state["controls"]) names.push_back(c["name"]);
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(static_cast<long>(fuzzSeconds() * 1000));
    const int port = designer.port;
    const std::string token = designer.token;
    std::atomic<long> edits{0}, malformed{0}, held{0}, pageAnswers{0};
    std::atomic<int> serverFaults{0};
    std::vector<std::string> faults;
    std::mutex faultsMutex;
    auto fault = [&](const std::string& what) {
        std::lock_guard lock(faultsMutex);
        if (faults.size() < 20) faults.push_back(what);
        ++serverFaults;
    };
    std::vector<std::thread> attackers;

    // Random edits, as JSON a handler must refuse or apply without faulting.
    for (int t = 0; t < 3; ++t)
        attackers.emplace_back([&, t] {
            std::mt19937 random(seed + static_cast<unsigned>(t));
            JsonMaker maker(random, names);
            auto client = designer.client();
            client->set_read_timeout(60, 0);
            while (Clock::now() < end) {
                const std::string body = maker.edit();
                auto r = client->Post("/api/edit", body, "application/json");
                ++edits;
                if (!r) {
                    fault("no answer to the edit " + body.substr(0, 200));
                } else if (r->status != 200 && r->status != 400 && r->status != 422) {
                    fault(std::to_string(r->status) + " to the edit " + body.substr(0, 200) + ": " + r->body);
                }
            }
        });
    // Malformed requests, each on a new connection that may be dropped at any point.
    for (int t = 0; t < 3; ++t)
        attackers.emplace_back([&, t] {
            std::mt19937 random(seed + 100 + static_cast<unsigned>(t));
            while (Clock::now() < end) {
                RawConnection raw(port, 1);
                if (!raw.connected()) continue;
                raw.send(malformedRequest(random, port, token));
                if (random() % 3) raw.endSending();
                if (random() % 2) raw.receive(1 << 16);
                ++malformed;
            }
        });
    // Slow clients, more than the server has threads: a byte every half second.
    attackers.emplace_back([&] {
        std::vector<std::unique_ptr<RawConnection>> slow;
        const std::string head = requestHead("GET", "/api/state", port, token);
        for (std::size_t at = 0; Clock::now() < end; ++at) {
            if (slow.size() < 48) slow.push_back(std::make_unique<RawConnection>(port, 1));
            for (auto& c : slow)
                if (!c->send(std::string(1, head[at % head.size()]))) c = std::make_unique<RawConnection>(port, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    });
    // Thousands of connections that say nothing, opened and held in waves.
    attackers.emplace_back([&] {
        const std::size_t wave = std::min<std::size_t>(3000, files > 400 ? (files - 300) / 2 : 100);
        while (Clock::now() < end) {
            std::vector<std::unique_ptr<RawConnection>> idle;
            for (std::size_t i = 0; i < wave && Clock::now() < end; ++i) {
                idle.push_back(std::make_unique<RawConnection>(port, 1));
                if (idle.back()->connected()) ++held;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    });

    // The page meanwhile: every request answered, however long it waits.
    auto page = designer.client();
    page->set_read_timeout(120, 0);
    while (Clock::now() < end) {
        auto state = page->Get("/api/state");
        auto frame = page->Get("/api/frame?quality=draft&format=half&viewer=page");
        if (!state || state->status != 200) fault("the page's state was not answered");
        if (!frame || (frame->status != 200 && frame->status != 409)) fault("the page's frame was not answered");
        ++pageAnswers;
    }
    for (std::thread& t : attackers) t.join();
    std::printf("%ld edits, %ld malformed requests, %ld idle connections held, %ld page rounds\n", edits.load(),
                malformed.load(), held.load(), pageAnswers.load());
    for (const std::string& f : faults) ADD_FAILURE() << f;
    EXPECT_EQ(serverFaults, 0);

    ASSERT_TRUE(designer.alive()) << "the server died";
    EXPECT_EQ(designer.get("/api/state")["controls"].size(), names.size());
    EXPECT_FALSE(designer.frame("quality=draft").empty());
    EXPECT_GT(pageAnswers, 0);
    // Nothing beside the output folder, nor in the temporary folder, by the names tried.
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) EXPECT_EQ(e.path(), dir / "out");
    for (const char* name : {"fuzz-outside.json", "fuzz-outside.exr", "fuzz-outside.0001.exr"})
        EXPECT_FALSE(fs::exists(fs::temp_directory_path() / name)) << name;
    EXPECT_EQ(designer.stop(), 0) << "it stops as asked";
}

}  // namespace
}  // namespace torvane::test
