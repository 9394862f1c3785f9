#pragma once
// The HTTP server with limits on every connection, whoever opens it: a
// request's line and headers are at most kHeadBytes and must arrive in
// time, an open connection that says nothing is let go (sooner while other
// connections wait for a thread), an answer must be taken in time, and
// after a refusal the connection ends, so what the client sent after it is
// never read as requests. Slow or idle clients, however many, cannot hold
// the threads the page needs.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>

namespace torvane::designer {

class GuardedServer : public httplib::Server {
public:
    struct Limits {
        std::size_t headBytes = 64 << 10;  // the request line and headers
        std::chrono::milliseconds idle{5000};      // waiting for the next request
        std::chrono::milliseconds busyIdle{100};   // the same while other connections wait
        std::chrono::milliseconds arrival{20000};  // a request's head and body, from its first byte
        std::chrono::milliseconds busyArrival{3000};
        std::chrono::milliseconds answer{60000};  // an answer, from its first byte
        int requestsPerConnection = 100;
    };

    GuardedServer(const Limits& limits, unsigned threads);

    // Ends the connection once the answer of the request being handled on
    // this thread is sent.
    static void closeAfterAnswer();

private:
    bool process_and_close_socket(socket_t sock) override;

    Limits limits_;
    std::shared_ptr<std::atomic<long>> waiting_;  // connections not yet given a thread
};

}  // namespace torvane::designer
