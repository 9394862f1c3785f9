#include "apps/designer/guarded_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace torvane::designer {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

thread_local bool closeRequested = false;

// Waits until `sock` is ready for `events` or `deadline` passes.
bool ready(int sock, short events, Clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{sock, events, 0};
        const int n = poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return false;
    }
}

// One connection's socket and what has come of it, as httplib reads and
// writes it; reads and writes wait no longer than the request in hand may.
class GuardedStream : public httplib::Stream {
public:
    enum class Head { Partial, Whole, TooLarge };

    GuardedStream(int sock, const GuardedServer::Limits& limits) : sock_(sock), limits_(limits) {}
    ~GuardedStream() override { shut(); }

    void shut() {
        if (sock_ >= 0) close(sock_);
        sock_ = -1;
    }
    int fd() const { return sock_; }
    bool broken() const { return broken_; }

    // Takes what has arrived, without waiting; false once the client has
    // closed the connection or it failed.
    bool take() {
        char chunk[16384];
        while (buffer_.size() - begin_ <= limits_.headBytes) {
            const ssize_t n = recv(sock_, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n > 0) {
                buffer_.append(chunk, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
        return true;
    }
    bool hasBytes() const { return begin_ < buffer_.size(); }
    Head head() const {
        const std::string_view held(buffer_.data() + begin_, buffer_.size() - begin_);
        const std::size_t end = held.find("\r\n\r\n");
        if (end != std::string_view::npos && end + 4 <= limits_.headBytes) return Head::Whole;
        return held.size() >= limits_.headBytes ? Head::TooLarge : Head::Partial;
    }

    void startRequest(Clock::time_point deadline) {
        readDeadline_ = deadline;
        answering_ = false;
    }

    bool is_readable() const override { return hasBytes() || ready(sock_, POLLIN, readDeadline_); }
    bool is_writable() const override { return !broken_ && ready(sock_, POLLOUT, writeDeadline()); }

    ssize_t read(char* ptr, std::size_t size) override {
        if (broken_) return -1;
        if (!hasBytes()) {
            buffer_.clear();
            begin_ = 0;
            for (;;) {
                if (!ready(sock_, POLLIN, readDeadline_)) return fail();
                char chunk[4096];
                const ssize_t n = recv(sock_, chunk, sizeof chunk, MSG_DONTWAIT);
                if (n == 0) return 0;
                if (n > 0) {
                    buffer_.assign(chunk, static_cast<std::size_t>(n));
                    break;
                }
                if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return fail();
            }
        }
        const std::size_t n = std::min(size, buffer_.size() - begin_);
        std::memcpy(ptr, buffer_.data() + begin_, n);
        begin_ += n;
        if (begin_ == buffer_.size()) {
            buffer_.clear();
            begin_ = 0;
        }
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, std::size_t size) override {
        if (!answering_) {
            answering_ = true;
            answerDeadline_ = Clock::now() + limits_.answer;
        }
        for (;;) {
            if (!is_writable()) return fail();
            const ssize_t n = send(sock_, ptr, size, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n >= 0) return n;
            if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return fail();
        }
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { address(getpeername, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address(getsockname, ip, port); }
    socket_t socket() const override { return sock_; }

private:
    ssize_t fail() {
        broken_ = true;
        return -1;
    }
    Clock::time_point writeDeadline() const { return answering_ ? answerDeadline_ : Clock::now() + limits_.answer; }

    template <typename F>
    void address(F which, std::string& ip, int& port) const {
        sockaddr_storage a{};
        socklen_t length = sizeof a;
        ip.clear();
        port = 0;
        if (which(sock_, reinterpret_cast<sockaddr*>(&a), &length) != 0) return;
        char text[INET6_ADDRSTRLEN] = "";
        if (a.ss_family == AF_INET) {
            const auto* v4 = reinterpret_cast<const sockaddr_in*>(&a);
            inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
            port = ntohs(v4->sin_port);
        } else if (a.ss_family == AF_INET6) {
            const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&a);
            inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
            port = ntohs(v6->sin6_port);
        }
        ip = text;
    }

    int sock_;
    const GuardedServer::Limits& limits_;
    std::string buffer_;
    std::size_t begin_ = 0;
    Clock::time_point readDeadline_ = Clock::now(), answerDeadline_ = Clock::now();
    bool answering_ = false, broken_ = false;
};

struct Connection {
    Connection(int sock, const GuardedServer::Limits& limits) : stream(sock, limits) {}
    GuardedStream stream;
    Clock::time_point deadline;  // while it waits: for its next request, or the rest of its head
    bool started = false;        // some of the next request's head has come
    int served = 0;
};

// A refusal is sent; what the client still sends is read and dropped for a
// moment before the socket closes, so the refusal is not lost to a reset.
void closeGently(GuardedStream& stream, milliseconds linger) {
    shutdown(stream.fd(), SHUT_WR);
    const Clock::time_point until = Clock::now() + linger;
    char sink[16384];
    std::size_t dropped = 0;
    while (dropped < (std::size_t{64} << 20) && ready(stream.fd(), POLLIN, until)) {
        const ssize_t n = recv(stream.fd(), sink, sizeof sink, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) break;
        if (n > 0) dropped += static_cast<std::size_t>(n);
    }
    stream.shut();
}

// Room for waiting connections below the descriptor limit: files and
// renders need some too.
std::size_t waitingRoom(std::size_t most) {
    rlimit l{};
    if (getrlimit(RLIMIT_NOFILE, &l) != 0 || l.rlim_cur == RLIM_INFINITY) return most;
    const std::size_t files = static_cast<std::size_t>(l.rlim_cur);
    return std::clamp<std::size_t>(files > 256 ? files - 128 : files / 2, 1, most);
}

}  // namespace

// The connections of a listening server, as httplib's task queue: the
// accepting thread hands each one here; one thread waits on all that are
// between requests, and a pool of threads handles the requests.
class GuardedServer::Connections : public httplib::TaskQueue {
public:
    explicit Connections(GuardedServer& server)
        : server_(server),
          limits_(server.limits_),
          room_(waitingRoom(server.limits_.waitingConnections)),
          workers_(server.threads_) {
        if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
        watcher_ = std::thread([this] { watch(); });
    }
    ~Connections() override {
        shutdown();
        for (int fd : wake_)
            if (fd >= 0) close(fd);
    }

    // From the accepting thread: the connection is admitted, not served.
    void enqueue(std::function<void()> fn) override { fn(); }

    void shutdown() override {
        {
            std::lock_guard lock(mutex_);
            if (stopped_) return;
            stopped_ = stopping_ = true;
        }
        wake();
        if (watcher_.joinable()) watcher_.join();
        workers_.shutdown();
    }

    void admit(int sock) {
        auto c = std::make_shared<Connection>(sock, limits_);
        c->deadline = Clock::now() + limits_.idle;
        park(std::move(c));
    }

private:
    void wake() {
        const char byte = 1;
        if (wake_[1] >= 0) (void)!::write(wake_[1], &byte, 1);
    }

    void park(std::shared_ptr<Connection> c) {
        bool first = false;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;  // closed as it goes
            first = arriving_.empty();
            arriving_.push_back(std::move(c));
        }
        if (first) wake();  // one wake for a burst
    }

    void hand(std::shared_ptr<Connection> c) {
        ++queued_;
        workers_.enqueue([this, c = std::move(c)]() mutable {
            --queued_;
            serve(std::move(c));
        });
    }

    // The waiting room: connections between requests, until a whole head
    // has come (then a worker takes it), the client leaves, or time is up.
    void watch() {
        std::deque<std::shared_ptr<Connection>> waiting;  // oldest first
        std::vector<pollfd> fds;
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (stopping_) break;
                for (auto& c : arriving_) waiting.push_back(std::move(c));
                arriving_.clear();
            }
            while (waiting.size() > room_) waiting.pop_front();  // the oldest go first
            Clock::time_point next = Clock::now() + std::chrono::seconds(1);
            fds.assign(1, pollfd{wake_[0], POLLIN, 0});
            for (const auto& c : waiting) {
                fds.push_back(pollfd{c->stream.fd(), POLLIN, 0});
                next = std::min(next, c->deadline);
            }
            const auto wait = std::chrono::duration_cast<milliseconds>(next - Clock::now()).count();
            const int n = poll(fds.data(), fds.size(), static_cast<int>(std::clamp<long long>(wait + 1, 0, 1000)));
            if (n < 0 && errno != EINTR) std::this_thread::sleep_for(milliseconds(10));
            if (fds[0].revents) {
                char drain[64];
                while (::read(wake_[0], drain, sizeof drain) > 0) {
                }
            }
            const Clock::time_point now = Clock::now();
            std::deque<std::shared_ptr<Connection>> still;
            for (std::size_t i = 0; i < waiting.size(); ++i) {
                std::shared_ptr<Connection>& c = waiting[i];
                if (fds[i + 1].revents) {
                    if (!c->stream.take()) continue;  // the client left
                    const GuardedStream::Head head = c->stream.head();
                    if (head == GuardedStream::Head::TooLarge) continue;
                    if (head == GuardedStream::Head::Whole) {
                        hand(std::move(c));
                        continue;
                    }
                    if (!c->started) {
                        // The rest of the head has a time of its own.
                        c->started = true;
                        c->deadline = now + limits_.arrival;
                    }
                }
                if (now >= c->deadline) continue;
                still.push_back(std::move(c));
            }
            waiting.swap(still);
        }
    }

    // On a worker: the requests whose heads have come, one after the other,
    // then back to the waiting room.
    void serve(std::shared_ptr<Connection> c) {
        GuardedStream& stream = c->stream;
        for (;;) {
            stream.startRequest(Clock::now() + (queued_ > 0 ? limits_.busyArrival : limits_.arrival));
            closeRequested = false;
            bool closed = false;
            const bool last = ++c->served >= limits_.requestsPerConnection;
            const bool answered = server_.process_request(stream, last, closed, nullptr);
            const bool refused = closeRequested && !stream.broken();
            closeRequested = false;
            if (refused) return closeGently(stream, queued_ > 0 ? milliseconds(200) : milliseconds(1000));
            if (!answered || closed || last || stream.broken() || server_.svr_sock_ == INVALID_SOCKET) return;
            if (!stream.take()) return;
            const GuardedStream::Head head = stream.head();
            if (head == GuardedStream::Head::TooLarge) return;
            if (head == GuardedStream::Head::Whole) continue;
            c->started = stream.hasBytes();
            c->deadline = Clock::now() + (c->started ? limits_.arrival : limits_.idle);
            return park(std::move(c));
        }
    }

    GuardedServer& server_;
    const Limits& limits_;
    const std::size_t room_;
    httplib::ThreadPool workers_;
    std::mutex mutex_;
    std::vector<std::shared_ptr<Connection>> arriving_;  // under mutex_
    bool stopping_ = false, stopped_ = false;            // under mutex_
    std::atomic<long> queued_{0};                        // handed to the workers, not yet taken
    int wake_[2] = {-1, -1};
    std::thread watcher_;
};

GuardedServer::GuardedServer(const Limits& limits, unsigned threads) : limits_(limits), threads_(threads) {
    new_task_queue = [this] {
        connections_ = new Connections(*this);
        return connections_;
    };
}

void GuardedServer::closeAfterAnswer() { closeRequested = true; }

void GuardedServer::widenBacklog() {
    // httplib listens with room for 5 connections in the kernel's queue; a
    // burst of others' connections would then hold the page's back by a
    // second each time it overflows.
    if (svr_sock_ != INVALID_SOCKET) ::listen(svr_sock_, SOMAXCONN);
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
    connections_->admit(sock);
    return true;
}

}  // namespace torvane::designer
