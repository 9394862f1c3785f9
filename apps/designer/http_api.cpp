/*
 * Answers the page's requests by checking them, handing them to the session, batch or output
 * folder, and turning what comes back into JSON or raw pixels. A request first passes guard(),
 * then the route table, then a wrapper that reads a POST's body and turns a thrown refusal into a
 * status and a reason. The handlers keep no state of their own: they share the ServerSetup copied
 * into Impl, whose session, batch and folder pointers are borrowed and must outlive the server.
 * The constructor only registers handlers; bind() must come before serve() and address(), because
 * the port they use, and that guard() compares with, is settled there.
 */
#include "apps/designer/http_api.h"

#include <httplib.h>

#include <cmath>
#include <fstream>
#include <stdexcept>

#include "apps/designer/access_token.h"
#include "apps/designer/guarded_server.h"
#include "apps/designer/page_files.h"
#include "apps/designer/request_error.h"
#include "apps/render/frame_list.h"
#include "apps/render/frame_pattern.h"
#include "host/library.h"

namespace torvane::designer {

namespace fs = std::filesystem;

namespace {

// 1 << 20 is 1,048,576 bytes. The refusal in readBody spells the limit out as 1 MiB, so the two
// change together.
constexpr std::size_t kBodyLimit = 1 << 20;  // a project file is a few kilobytes
constexpr int kJsonDepth = 32;               // a project nests six deep
constexpr const char* kTokenHeader = "X-Torvane-Token";

// With its charset named, the server sends JSON as it is: compressing tens
// of kilobytes costs more than it saves on the loopback.
void sendJson(httplib::Response& res, const json& body, int status = 200) {
    res.status = status;
    res.set_content(body.dump(), "application/json; charset=utf-8");
}

// A refused request ends its connection: what the client sent after it (a
// body not read, say) is never taken for requests.
void refuse(httplib::Response& res, int status, const std::string& why) {
    sendJson(res, {{"error", why}}, status);
    res.set_header("Connection", "close");
    GuardedServer::closeAfterAnswer();
}

// The body, read through a counter: one over the limit, with its length
// given or sent in chunks, is refused before it is read in full.
std::string readBody(const httplib::Request& req, const httplib::ContentReader& reader) {
    // Without either header a request has no body (curl -X POST sends none).
    if (!req.has_header("Content-Length") && !req.has_header("Transfer-Encoding")) return {};
    // Made once, since two places throw it: the check of the announced length and the count of
    // what really arrives.
    const RequestError tooLarge("the body is too large (at most 1 MiB)", 413);
    // An announced length over the limit is refused with nothing read. Content-Length: 2000000
    // stops here, while a chunked body has no length to check and is left to the counter below.
    if (req.has_header("Content-Length") && req.get_header_value<std::uint64_t>("Content-Length") > kBodyLimit)
        throw tooLarge;
    std::string body;
    bool over = false;
    const bool whole = reader([&](const char* data, std::size_t length) {
        // Tested before appending, so body never grows past the limit: with 1,048,000 bytes held,
        // a piece of 1,000 would make 1,049,000, over 1,048,576, and is dropped. Returning false
        // tells the reader to stop.
        over = body.size() + length > kBodyLimit;
        if (!over) body.append(data, length);
        return !over;
    });
    // This test goes before the one on whole: stopping the reader ourselves also makes it report
    // failure, and the client would be told its body was cut short instead of too large.
    if (over) throw tooLarge;
    if (!whole) throw RequestError("the body did not arrive whole");
    return body;
}

// JSON nested deeper than any edit or project is refused as it is read:
// what handles it later recurses.
json parseJson(const std::string& text) {
    try {
        // The callback runs at each parse event, so a document that nests too deep ends the parse
        // part-way, before the rest of it is built. Returning true keeps the value just read.
        return json::parse(text, [](int depth, json::parse_event_t, json&) {
            if (depth > kJsonDepth)
                throw RequestError("the JSON nests deeper than " + std::to_string(kJsonDepth) + " levels");
            return true;
        });
    } catch (const json::exception&) {
        throw RequestError("the body is not valid JSON");
    }
}

// A missing parameter gives the fallback, but one that is present and malformed is refused rather
// than replaced by it.
double numberParam(const httplib::Request& req, const char* name, double fallback) {
    if (!req.has_param(name)) return fallback;
    const std::string text = req.get_param_value(name);
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it can't use, so "12x" leaves end short of the text's
    // end. Empty text leaves end at the start, which is also its end, hence the separate test.
    // "inf", "nan" and an overflowing "1e999" do parse, and isfinite turns them away.
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(v))
        throw RequestError(std::string("\"") + name + "\" must be a finite number");
    return v;
}

// The frame a request asks for: time, scale (drafts default to the draft
// scale) and band.
FrameAsk frameAsk(const httplib::Request& req, Session& session, bool draft, bool half) {
    FrameAsk ask;
    ask.time = numberParam(req, "time", session.frames().min);
    ask.draft = draft;
    ask.half = half;
    ask.scale = numberParam(req, "scale", draft ? Session::kDraftScale : 1.0);
    const double band = numberParam(req, "band", 0), bands = numberParam(req, "bands", 1);
    // Both must be whole and within a million either way before the casts below: converting a
    // double that doesn't fit an int is undefined. band=1.5 is refused here instead of being cut
    // to 1.
    if (band != std::floor(band) || bands != std::floor(bands) || std::abs(band) > 1e6 || std::abs(bands) > 1e6)
        throw RequestError("\"band\" and \"bands\" must be whole numbers");
    ask.band = static_cast<int>(band);
    ask.bands = static_cast<int>(bands);
    const double order = numberParam(req, "seq", 0);
    // 9e15 lies just under 2^53 (about 9.007e15), up to which a double holds each whole number
    // exactly. Two different seq values therefore can't fall together on their way through
    // numberParam.
    if (order != std::floor(order) || order < 0 || order > 9e15) throw RequestError("\"seq\" must be a whole number");
    ask.order = static_cast<long>(order);
    return ask;
}

// The rows a band holds, "A-B" from the top, B excluded.
std::string rowsText(const FrameImage& f) { return std::to_string(f.rowFrom) + "-" + std::to_string(f.rowTo); }

std::string textParam(const json& body, const char* name) {
    // The order of the tests matters: body is const, and its operator[] must not be asked for a
    // key that isn't there, so contains() comes first.
    if (!body.is_object() || !body.contains(name) || !body[name].is_string())
        throw RequestError(std::string("the request needs \"") + name + "\" as a string");
    return body[name].get<std::string>();
}

// Written whole under a temporary name, then renamed, as frames are.
void writeWhole(const fs::path& file, const std::string& text) {
    // The temporary stands in the same folder as its target, look.json as .look.json.partial, so
    // the rename stays within one file system and a reader finds either the old file or the
    // complete new one.
    const fs::path temporary = file.parent_path() / ("." + file.filename().string() + ".partial");
    {
        // The inner block closes the stream before the rename. Output is buffered, so a full disk
        // may show only when the buffer is written out; that is why the result of flush() is
        // tested, not that of the << above.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) throw RequestError("cannot write " + file.string(), 500);
    }
    std::error_code ec;
    fs::rename(temporary, file, ec);
    if (ec) {
        fs::remove(temporary, ec);
        throw RequestError("cannot write " + file.string() + ": " + ec.message(), 500);
    }
}

}  // namespace

std::string shellWord(const std::string& word) {
    // Words made of these characters alone mean the same to a shell without quotes and stay
    // readable. An empty word has to be quoted, or it would vanish from the command line and shift
    // the arguments after it.
    if (!word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                                "-_./=,:@#%+") == std::string::npos)
        return word;
    std::string quoted = "'";
    // Nothing can be escaped inside single quotes, so a quote in the word closes the string, adds
    // an escaped quote and opens it again: it's becomes 'it'\''s'.
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// HttpApi holds this behind a pointer, so its address stays put; the handlers registered in
// routes() capture it as this.
struct HttpApi::Impl {
    ServerSetup setup;
    // Waiting tabs hold a thread each; frames and edits need their own.
    GuardedServer server{GuardedServer::Limits{}, 32};
    // 0 until bind() has run. guard() and origin() build their text from it, so it must hold the
    // real port before the first request is served.
    int port = 0;

    explicit Impl(const ServerSetup& s) : setup(s) {}

    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port); }

    // Host names the loopback address and our port (a rebound DNS name
    // does not); Origin, when a browser sends one, is this page's own.
    httplib::Server::HandlerResponse guard(const httplib::Request& req, httplib::Response& res) const {
        // Called for every request ahead of routing. Handled ends the request with the refusal
        // already written; Unhandled at the end lets httplib go on to the routes.
        const std::string host = req.get_header_value("Host");
        if (host != "127.0.0.1:" + std::to_string(port)) {
            refuse(res, 403, "the Host header must be 127.0.0.1:" + std::to_string(port));
            return httplib::Server::HandlerResponse::Handled;
        }
        // A missing Origin passes, since browsers leave it out of ordinary page loads and command
        // line tools don't send it. The token is still asked for below.
        if (req.has_header("Origin") && req.get_header_value("Origin") != origin()) {
            refuse(res, 403, "requests from other pages are refused");
            return httplib::Server::HandlerResponse::Handled;
        }
        // GET and POST are all there is; other methods' bodies are never read.
        if (req.method != "GET" && req.method != "HEAD" && req.method != "POST") {
            refuse(res, 405, "only GET and POST are answered");
            return httplib::Server::HandlerResponse::Handled;
        }
        // The query parameter serves requests that can't set a header, such as opening the printed
        // address. When the header is present it alone counts, even if it is empty.
        const std::string token =
            req.has_header(kTokenHeader) ? req.get_header_value(kTokenHeader) : req.get_param_value("token");
        if (!sameToken(token, setup.token)) {
            refuse(res, 403, "the access token is missing or wrong; open the address torvane-designer printed");
            return httplib::Server::HandlerResponse::Handled;
        }
        // The page's address carries the token in its query: no-store keeps answers out of caches,
        // and no-referrer keeps that address out of the Referer header of requests the page makes.
        res.set_header("Cache-Control", "no-store");
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_header("Referrer-Policy", "no-referrer");
        res.set_header("X-Frame-Options", "DENY");
        // The page talks to this server alone.
        res.set_header("Content-Security-Policy",
                       "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' blob: data:; "
                       "connect-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'");
        return httplib::Server::HandlerResponse::Unhandled;
    }

    // A handler whose refusals become their status and reason.
    template <typename F>
    httplib::Server::Handler handler(F f) {
        // f is copied into the returned function because httplib keeps the handler long after
        // routes() has returned. What f itself captures by reference has to live as long as the
        // server.
        return [f](const httplib::Request& req, httplib::Response& res) { answer([&] { f(req, res); }, res); };
    }
    // The same for a POST, given its body as JSON (an empty body is {}).
    template <typename F>
    httplib::Server::HandlerWithContentReader postHandler(F f) {
        return [f](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
            answer(
                [&] {
                    const std::string body = readBody(req, reader);
                    f(req, body.empty() ? json::object() : parseJson(body), res);
                },
                res);
        };
    }
    template <typename F>
    static void answer(F f, httplib::Response& res) {
        // Only these two kinds become a refusal here: a RequestError brings its own status, and
        // the host's complaint about a request counts as the client's mistake, 400. Other
        // exceptions pass on to the handler set in HttpApi's constructor and end as a 500.
        try {
            f();
        } catch (const RequestError& e) {
            refuse(res, e.status(), e.what());
        } catch (const host::HostError& e) {
            refuse(res, 400, e.what());
        }
    }

    void servePage(httplib::Response& res, std::string_view name) {
        const PageFile* f = pageFile(name);
        if (f == nullptr) return refuse(res, 404, "no such file");
        // A copy, because the token is written into it below while the page file itself stays as
        // it is.
        std::string bytes(f->bytes);
        if (name == "index.html") {
            // The page's own files are fetched with the token, as everything is.
            const std::string mark = "{{token}}";
            // Each turn searches from the start again and ends when no mark is left. This relies
            // on the token not containing the mark, which would make the loop run forever.
            for (std::size_t at; (at = bytes.find(mark)) != std::string::npos;)
                bytes.replace(at, mark.size(), setup.token);
        }
        res.set_content(bytes, std::string(f->type).c_str());
    }

    // Only text is put together here; nothing is run. Every path, option and frame list goes
    // through shellWord on its own, so an output folder /out and a project "my look.json" come out
    // as one argument, '/out/my look.json'.
    json commands(const std::string& project, const std::string& frames, const std::string& output) {
        const std::string folder = setup.folder->path().string();
        std::string options;
        for (const std::string& o : setup.commands.options) options.append(" ").append(shellWord(o));
        const std::string projectPath = shellWord((setup.folder->path() / project).string());
        const std::string outputPath = shellWord((setup.folder->path() / output).string());
        // Appended rather than concatenated: g++ 12 warns falsely (-Wrestrict)
        // about chains of string + in optimised builds.
        std::string render = shellWord(setup.commands.renderProgram);
        render.append(options).append(" --project ").append(projectPath);
        render.append(" --frames ").append(shellWord(frames)).append(" -o ").append(outputPath);
        std::string farm = shellWord(setup.commands.farmScript);
        farm.append(" --frames ").append(shellWord(frames)).append(" --output ").append(outputPath);
        // The render options follow the render program inside the farm's line, so that both
        // commands render with the same source, size and colour.
        farm.append(" --render ").append(shellWord(setup.commands.renderProgram)).append(options);
        farm.append(" --project ").append(projectPath);
        return {{"render", render}, {"farm", farm}, {"folder", folder}};
    }

    void routes() {
        // Refers to the session object itself, not to the pointer in setup, so the lambdas that
        // capture it by reference stay valid after this method returns.
        Session& session = *setup.session;
        server.Get("/",
                   handler([this](const httplib::Request&, httplib::Response& res) { servePage(res, "index.html"); }));
        // The pattern has no slash, so a name is a single path segment; servePage answers 404 when
        // pageFile doesn't know it.
        server.Get(R"(/page/([A-Za-z0-9_.-]+))", handler([this](const httplib::Request& req, httplib::Response& res) {
                       servePage(res, req.matches[1].str());
                   }));
        server.Get("/api/state", handler([&session](const httplib::Request& req, httplib::Response& res) {
                       sendJson(res, session.state(numberParam(req, "time", session.frames().min)));
                   }));
        server.Get("/api/wait", handler([&session](const httplib::Request& req, httplib::Response& res) {
                       // A long poll: the request may hold its thread inside waitForChange, which
                       // is given 15 seconds as its bound. The version in the answer is what the
                       // client can send as since the next time.
                       const long since = static_cast<long>(numberParam(req, "since", 0));
                       sendJson(res, {{"version", session.waitForChange(since, std::chrono::seconds(15))}});
                   }));
        server.Post("/api/edit",
                    postHandler([&session](const httplib::Request&, const json& body, httplib::Response& res) {
                        const std::vector<std::string> warnings = session.edit(body);
                        sendJson(res, {{"version", session.version()}, {"warnings", warnings}});
                    }));
        server.Get("/api/frame", handler([&session](const httplib::Request& req, httplib::Response& res) {
                       const std::string quality = req.has_param("quality") ? req.get_param_value("quality") : "full";
                       if (quality != "draft" && quality != "full")
                           throw RequestError("\"quality\" must be draft or full");
                       const std::string viewer = req.get_param_value("viewer");
                       // An absent viewer gives an empty string and is accepted; only the length
                       // is limited.
                       if (viewer.size() > 64) throw RequestError("\"viewer\" is at most 64 characters");
                       const std::string format = req.has_param("format") ? req.get_param_value("format") : "float";
                       if (format != "float" && format != "half")
                           throw RequestError("\"format\" must be float or half");
                       const FrameAsk ask = frameAsk(req, session, quality == "draft", format == "half");
                       // Shared ownership, because httplib calls the content provider after this
                       // handler has returned: the copy of f in that lambda keeps the pixels alive
                       // until the answer has been sent or dropped.
                       auto f = std::make_shared<std::optional<FrameImage>>(session.frame(ask, viewer));
                       if (!*f) return refuse(res, 409, "the settings changed while the frame rendered");
                       const FrameImage& frame = **f;
                       // The body is nothing but pixels, so what is needed to read them (size,
                       // rows, scale, number format) travels in headers. They come from the frame
                       // returned, not from the request.
                       res.set_header("X-Torvane-Version", std::to_string(frame.version));
                       res.set_header("X-Torvane-Width", std::to_string(frame.width));
                       res.set_header("X-Torvane-Height", std::to_string(frame.height));
                       res.set_header("X-Torvane-Rows", rowsText(frame));
                       res.set_header("X-Torvane-Scale", std::to_string(frame.scale));
                       res.set_header("X-Torvane-Format", frame.half ? "half" : "float");
                       res.set_header("X-Torvane-Render-Seconds", std::to_string(frame.seconds));
                       // Sent from the frame itself: a full frame is tens of megabytes.
                       res.set_content_provider(frame.pixels.size(), "application/octet-stream",
                                                [f](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                                    // offset and length count bytes, as pixels.size()
                                                    // does. httplib calls this repeatedly until the
                                                    // whole size is sent; a false from write means the
                                                    // client is gone and ends it.
                                                    return sink.write((*f)->pixels.data() + offset, length);
                                                });
                   }));
        server.Get("/api/project", handler([&session](const httplib::Request&, httplib::Response& res) {
                       sendJson(res, session.project());
                   }));
        server.Post("/api/project/save",
                    postHandler([this, &session](const httplib::Request&, const json& body, httplib::Response& res) {
                        const std::string name = textParam(body, "name");
                        // A project goes into the folder itself: a folder part is a
                        // typing slip ("~/look.json") more often than a wish.
                        if (name.find('/') != std::string::npos)
                            throw RequestError("\"" + name +
                                               "\" names a folder; a project is saved in the output folder " +
                                               "itself, by a name without /");
                        const fs::path file = setup.folder->resolve(name, ".json");
                        writeWhole(file, session.project().dump(2) + "\n");
                        sendJson(res, {{"file", file.string()}});
                    }));
        server.Post("/api/render",
                    postHandler([this, &session](const httplib::Request&, const json& body, httplib::Response& res) {
                        // Everything that can be refused is checked before a folder is created or
                        // the batch started, so a bad request leaves nothing behind.
                        std::vector<double> times;
                        // The host's error is caught here rather than in answer() so that the
                        // message names the field at fault; the output name below gets the same
                        // treatment.
                        try {
                            times = render::parseFrames(textParam(body, "frames"));
                        } catch (const host::HostError& e) {
                            throw RequestError(std::string("frames: ") + e.what());
                        }
                        // Bounds the loop below, which resolves one path per frame.
                        if (times.size() > 100000) throw RequestError("at most 100000 frames at once");
                        const std::string name = textParam(body, "output");
                        try {
                            render::parsePattern(name);
                        } catch (const host::HostError& e) {
                            throw RequestError(std::string("output: ") + e.what());
                        }
                        // Without a frame number in the name, several frames would be written over
                        // one another in the same file. A single frame may have a plain name.
                        if (times.size() > 1 && !render::isSequence(name))
                            throw RequestError("output \"" + name + "\" needs #### for the frame number");
                        // Every frame's own file must stay inside the folder.
                        for (double t : times) setup.folder->resolve(render::framePath(name, t), ".exr");
                        const fs::path pattern = setup.folder->path() / name;
                        // The output name may hold a subfolder, as in shots/render.####.exr, which
                        // has to exist before frames are written there.
                        fs::create_directories(pattern.parent_path());
                        setup.batch->start(session.params(), times, pattern.string());
                        sendJson(res, setup.batch->status());
                    }));
        server.Get("/api/render", handler([this](const httplib::Request&, httplib::Response& res) {
                       sendJson(res, setup.batch->status());
                   }));
        server.Post("/api/render/cancel",
                    postHandler([this](const httplib::Request&, const json&, httplib::Response& res) {
                        setup.batch->cancel();
                        sendJson(res, setup.batch->status());
                    }));
        server.Get("/api/commands", handler([this](const httplib::Request& req, httplib::Response& res) {
                       // Each parameter has a default, so the answer holds complete example
                       // commands even when the page sends none.
                       auto param = [&](const char* name, const char* fallback) {
                           return req.has_param(name) ? req.get_param_value(name) : std::string(fallback);
                       };
                       sendJson(res, commands(param("project", "look.json"), param("frames", "1-48"),
                                              param("output", "render.####.exr")));
                   }));
        // Last: a POST to anything else is refused before its body is read.
        server.Post(".*", [](const httplib::Request&, httplib::Response& res, const httplib::ContentReader&) {
            refuse(res, 404, "no such request");
        });
    }
};

// The lambda below captures this, so an HttpApi must stay where it was built; its unique_ptr
// member already rules out copies.
HttpApi::HttpApi(const ServerSetup& setup) : impl_(std::make_unique<Impl>(setup)) {
    httplib::Server& s = impl_->server;
    s.set_payload_max_length(kBodyLimit);  // postHandler reads the bodies; this is for httplib's own
    // Headers and body go out as separate writes; without this, the
    // delayed acknowledgement holds every answer back by tens of milliseconds.
    s.set_tcp_nodelay(true);
    s.set_pre_routing_handler(
        [this](const httplib::Request& req, httplib::Response& res) { return impl_->guard(req, res); });
    s.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
        // Stays the answer when something other than a std::exception was thrown, as that has no
        // message to pass on.
        std::string why = "internal error";
        try {
            std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            why = e.what();
        } catch (...) {
        }
        refuse(res, 500, why);
    });
    s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        // httplib calls this for every error status, our own refusals included. Those already have
        // a JSON body, which must not be overwritten; only the library's bare errors are filled
        // in.
        if (res.body.empty()) refuse(res, res.status, res.status == 413 ? "the body is too large" : "refused");
    });
    impl_->routes();
}

// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares that type.
HttpApi::~HttpApi() = default;

int HttpApi::bind() {
    Impl& i = *impl_;
    // With port 0 the system picks a free port and the call returns it, or a negative number on
    // failure, hence the > 0. With a fixed port the call gives only success or failure, and i.port
    // is filled in further down.
    const bool bound = i.setup.port == 0 ? (i.port = i.server.bind_to_any_port("127.0.0.1")) > 0
                                         : i.server.bind_to_port("127.0.0.1", i.setup.port);
    if (!bound)
        throw std::runtime_error("cannot listen on 127.0.0.1" +
                                 (i.setup.port ? ":" + std::to_string(i.setup.port) : std::string()));
    if (i.setup.port) i.port = i.setup.port;
    i.server.widenBacklog();
    return i.port;
}

// Blocks the calling thread until stop() is called from another one.
void HttpApi::serve() { impl_->server.listen_after_bind(); }

void HttpApi::stop() { impl_->server.stop(); }

// Meaningful only after bind(): before it the port in the address is 0.
std::string HttpApi::address() const { return impl_->origin() + "/?token=" + impl_->setup.token; }

}  // namespace torvane::designer
