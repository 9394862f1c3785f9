/*
 * Runs HTTP connections on httplib's server with limits on time, head size and requests per
 * connection. Accepted sockets pass through a pool that counts those still waiting for a thread,
 * and that count picks the busy or the normal limits for each request. process_and_close_socket()
 * then waits for a request, starts its clocks on a GuardedStream, lets httplib parse and answer
 * through that stream, and repeats until something ends the connection. A failure on the stream is
 * sticky, so the loop sees it after the answer and closes the socket.
 */
#include "host/designer/guarded_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace torvane::designer {

namespace {

using Clock = std::chrono::steady_clock;

// Set by a handler and read by the connection loop, which run on the same thread; other
// connections are not affected.
thread_local bool closeRequested = false;

// Counts the connections accepted and still waiting for a thread.
class CountingPool : public httplib::ThreadPool {
public:
    CountingPool(unsigned threads, std::shared_ptr<std::atomic<long>> waiting)
        : httplib::ThreadPool(threads), waiting_(std::move(waiting)) {}
    void enqueue(std::function<void()> fn) override {
        // Counted before queueing, as a worker could otherwise take the job and count it down
        // first. The job holds its own share of the counter.
        ++*waiting_;
        httplib::ThreadPool::enqueue([waiting = waiting_, fn = std::move(fn)] {
            --*waiting;
            fn();
        });
    }

private:
    std::shared_ptr<std::atomic<long>> waiting_;
};

// Waits until `sock` is ready for `events` or `deadline` passes.
bool ready(int sock, short events, Clock::time_point deadline) {
    for (;;) {
        // Worked out anew on each pass, so interrupted or partial waits do not extend the
        // deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{sock, events, 0};
        const int n = poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
        // A hang-up or error counts as ready too, so that the following recv or send reports it.
        if (n > 0) return (p.revents & (events | POLLHUP | POLLERR)) != 0;
        if (n < 0 && errno != EINTR) return false;
    }
}

// A connection's socket as httplib reads and writes it, within the limits
// of the request in hand.
class GuardedStream : public httplib::Stream {
public:
    GuardedStream(int sock, const GuardedServer::Limits& limits) : sock_(sock), limits_(limits) {}

    // Waits for the first byte of the next request.
    bool awaitRequest(std::chrono::milliseconds idle) {
        // Bytes already buffered, from a client that sent its next request early, count without
        // asking the socket.
        return begin_ < end_ || ready(sock_, POLLIN, Clock::now() + idle);
    }
    // The buffer is kept, since it may hold the start of this request.
    void startRequest(std::chrono::milliseconds arrival) {
        readDeadline_ = Clock::now() + arrival;
        headBytes_ = 0;
        headState_ = 0;
        answering_ = false;
    }
    bool broken() const { return broken_; }

    bool is_readable() const override { return begin_ < end_ || ready(sock_, POLLIN, readDeadline_); }
    bool is_writable() const override { return !broken_ && ready(sock_, POLLOUT, writeDeadline()); }

    // Refills only when the buffer is empty, then hands out what is there, which may be less than
    // asked for. Returns 0 when the client has closed its side and -1 on a failure.
    ssize_t read(char* ptr, std::size_t size) override {
        if (broken_) return -1;
        if (begin_ == end_) {
            // The deadline covers the request's reads together, so a client sending a byte at a
            // time gains no time by it.
            if (!ready(sock_, POLLIN, readDeadline_)) return fail();
            ssize_t n;
            do n = recv(sock_, buffer_, sizeof buffer_, 0);
            while (n < 0 && errno == EINTR);
            if (n <= 0) return n == 0 ? 0 : fail();
            begin_ = 0;
            end_ = static_cast<std::size_t>(n);
        }
        const std::size_t n = std::min(size, end_ - begin_);
        if (!countHead(buffer_ + begin_, n)) return fail();
        std::memcpy(ptr, buffer_ + begin_, n);
        begin_ += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, std::size_t size) override {
        // The answer's clock starts at its first write, so time a handler spends before that is
        // not charged to it.
        if (!answering_) {
            answering_ = true;
            answerDeadline_ = Clock::now() + limits_.answer;
        }
        if (!is_writable()) return fail();
        ssize_t n;
        // May send only part and returns how much. MSG_NOSIGNAL turns a write to a closed
        // connection into an error instead of a SIGPIPE, which by default ends the process.
        do n = send(sock_, ptr, size, MSG_NOSIGNAL);
        while (n < 0 && errno == EINTR);
        return n < 0 ? fail() : n;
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

    // The head ends at its first empty line; past kHeadBytes it is refused.
    bool countHead(const char* data, std::size_t n) {
        static constexpr char kEnd[] = "\r\n\r\n";
        for (std::size_t i = 0; i < n && headState_ < 4; ++i) {
            if (++headBytes_ > limits_.headBytes) return false;
            // headState_ is how much of the empty-line mark has matched, and at 4 counting stops,
            // so body bytes are free. After a mismatch a '\r' may begin a new mark: "\r\r\n\r\n"
            // goes 1, 1, 2, 3, 4.
            headState_ = data[i] == kEnd[headState_] ? headState_ + 1 : data[i] == '\r' ? 1 : 0;
        }
        return true;
    }

    template <typename F>
    void address(F which, std::string& ip, int& port) const {
        sockaddr_storage a{};
        socklen_t length = sizeof a;
        ip.clear();
        port = 0;
        // On failure the caller gets the empty address and port 0 set above.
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
    // A reference, so the server's limits have to outlive the stream.
    const GuardedServer::Limits& limits_;
    char buffer_[4096];
    std::size_t begin_ = 0, end_ = 0;
    Clock::time_point readDeadline_ = Clock::now(), answerDeadline_ = Clock::now();
    std::size_t headBytes_ = 0;
    int headState_ = 0;
    bool answering_ = false, broken_ = false;
};

// The answer is sent; what the client still sends is read and dropped for a
// moment before the socket closes, so the answer is not lost to a reset.
void closeGently(int sock) {
    shutdown(sock, SHUT_WR);
    const Clock::time_point until = Clock::now() + std::chrono::seconds(1);
    char sink[16384];
    std::size_t dropped = 0;
    // Ends after one second in total or once 64 MiB have been dropped, so a client that keeps
    // sending cannot hold the thread.
    while (dropped < (std::size_t{64} << 20) && ready(sock, POLLIN, until)) {
        const ssize_t n = recv(sock, sink, sizeof sink, 0);
        if (n <= 0 && !(n < 0 && errno == EINTR)) break;
        if (n > 0) dropped += static_cast<std::size_t>(n);
    }
    close(sock);
}

}  // namespace

GuardedServer::GuardedServer(const Limits& limits, unsigned threads)
    : limits_(limits), waiting_(std::make_shared<std::atomic<long>>(0)) {
    // The factory captures the counter's shared pointer, so the pool and the connection loop look
    // at the same number.
    new_task_queue = [threads, waiting = waiting_] { return new CountingPool(threads, waiting); };
}

// Takes effect only when called on the thread answering the request, from within its handler.
void GuardedServer::closeAfterAnswer() { closeRequested = true; }

bool GuardedServer::process_and_close_socket(socket_t sock) {
    GuardedStream stream(sock, limits_);
    bool ended = false;
    for (int served = 0; served < limits_.requestsPerConnection && !ended && svr_sock_ != INVALID_SOCKET; ++served) {
        const bool busy = *waiting_ > 0;
        // In slices, so a stopping server does not wait out idle clients.
        const Clock::time_point idleEnd = Clock::now() + (busy ? limits_.busyIdle : limits_.idle);
        bool request = false;
        // With 250 ms left the waits are 100, 100 and about 51 ms. The added millisecond keeps a
        // remainder below 1 ms from being cut to 0, which ready() would refuse without waiting.
        while (!request && Clock::now() < idleEnd && svr_sock_ != INVALID_SOCKET)
            request = stream.awaitRequest(std::min<std::chrono::milliseconds>(
                std::chrono::milliseconds(100),
                std::chrono::duration_cast<std::chrono::milliseconds>(idleEnd - Clock::now()) +
                    std::chrono::milliseconds(1)));
        if (!request) break;
        stream.startRequest(busy ? limits_.busyArrival : limits_.arrival);
        // Cleared just before the handler can run, so a request is judged by its own wish alone.
        closeRequested = false;
        bool closed = false;
        // With a limit of 3 this is true at served 2, and httplib is told to close after that
        // answer.
        const bool last = served + 1 == limits_.requestsPerConnection;
        const bool answered = process_request(stream, last, closed, nullptr);
        ended = !answered || closed || closeRequested || stream.broken();
    }
    // The thread goes on to other connections, so the flag is not left set for them.
    closeRequested = false;
    closeGently(sock);
    return true;
}

}  // namespace torvane::designer
