#pragma once
// The designer's HTTP interface on the loopback address: the page, the
// session's state and edits, frames, projects, renders and the equivalent
// command lines. Every request must carry the access token, come from the
// loopback address and port it was served on (Host), and from no other
// page (Origin); bodies are small and validated.

#include <memory>
#include <string>
#include <vector>

#include "apps/designer/batch_render.h"
#include "apps/designer/output_folder.h"
#include "apps/designer/session.h"

namespace torvane::designer {

// What the command lines shown on the page repeat of the designer's own.
struct CommandContext {
    std::string renderProgram;         // torvane-render beside the designer
    std::string farmScript;            // scripts/farm of the tree it was built in
    std::vector<std::string> options;  // --bundle, --source or --plate, --width, ...
};

struct ServerSetup {
    Session* session = nullptr;
    BatchRender* batch = nullptr;
    const OutputFolder* folder = nullptr;
    CommandContext commands;
    std::string token;
    int port = 0;  // 0: a free one
};

class HttpApi {
public:
    explicit HttpApi(const ServerSetup& setup);
    ~HttpApi();

    // Binds 127.0.0.1; answers the port. Throws std::runtime_error when it cannot.
    int bind();
    // Serves until stop().
    void serve();
    void stop();
    std::string address() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A word as a POSIX shell reads it back: quoted when it must be.
std::string shellWord(const std::string& word);

}  // namespace torvane::designer
