#pragma once
// torvane-designer as a test runs it: started in a scratch folder on a
// free port, its address read from what it prints, stopped at the end;
// and an HTTP client that sends the token the way the page does.

#include <gtest/gtest.h>

#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace torvane::test {

using json = nlohmann::ordered_json;

class DesignerProcess {
public:
    // Throws std::runtime_error when the program does not print its address.
    explicit DesignerProcess(std::vector<std::string> args) {
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        args.insert(args.begin(), TORVANE_DESIGNER_BINARY);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int failed = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (failed) throw std::runtime_error("cannot start torvane-designer");
        std::string printed;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') printed += c;
        close(out[0]);
        // http://127.0.0.1:PORT/?token=TOKEN, the token 32 lowercase hex digits.
        // Parsed by hand: std::regex trips g++ 12's -Wmaybe-uninitialized in
        // the sanitizer build.
        const std::string head = "http://127.0.0.1:", mark = "/?token=";
        const std::size_t at = printed.find(mark);
        const std::string digits = at == std::string::npos || printed.rfind(head, 0) != 0
                                       ? std::string()
                                       : printed.substr(head.size(), at - head.size());
        const std::string hex = at == std::string::npos ? std::string() : printed.substr(at + mark.size());
        const auto all = [](const std::string& t, const char* set) {
            return !t.empty() && t.find_first_not_of(set) == std::string::npos;
        };
        if (!all(digits, "0123456789") || digits.size() > 5 || hex.size() != 32 || !all(hex, "0123456789abcdef"))
            throw std::runtime_error("torvane-designer printed \"" + printed + "\" instead of its address");
        port = std::stoi(digits);
        token = hex;
    }
    ~DesignerProcess() { stop(); }

    // Asks it to stop as Ctrl+C does; answers its exit status (-1 when it
    // did not exit by itself).
    int stop() {
        if (pid_ < 0) return exitStatus_;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return exitStatus_;
    }
    DesignerProcess(const DesignerProcess&) = delete;
    DesignerProcess& operator=(const DesignerProcess&) = delete;

    pid_t pid() const { return pid_; }
    // A line of /proc/PID/status as a number ("VmHWM" in kB); -1 when absent.
    long statusField(const std::string& name) const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind(name + ":", 0) == 0) return std::stol(line.substr(name.size() + 1));
        return -1;
    }

    // Still serving: the process has not exited.
    bool alive() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

    std::unique_ptr<httplib::Client> client() const {
        auto c = std::make_unique<httplib::Client>("127.0.0.1", port);
        c->set_read_timeout(120, 0);
        c->set_default_headers({{"X-Torvane-Token", token}});
        return c;
    }

    json get(const std::string& path) const {
        auto r = client()->Get(path.c_str());
        if (!r || r->status != 200) throw std::runtime_error("GET " + path + " failed");
        return json::parse(r->body);
    }
    httplib::Result post(const std::string& path, const json& body) const {
        return client()->Post(path.c_str(), body.dump(), "application/json");
    }
    // The frame's float RGBA bytes; empty when it is refused.
    std::string frame(const std::string& query = "quality=full") const {
        auto r = client()->Get(("/api/frame?" + query).c_str());
        return r && r->status == 200 ? r->body : std::string();
    }

    int port = 0;
    std::string token;

private:
    pid_t pid_ = -1;
    int exitStatus_ = -1;
};

}  // namespace torvane::test
