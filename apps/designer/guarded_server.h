#pragma once
// The HTTP server with limits on every connection, whoever opens it. A
// connection holds a thread only while a request of it is handled: until
// its request line and headers have all arrived (at most headBytes, in
// time), and between requests, it waits with the others on one thread, so
// idle or slow clients, however many, never hold the threads the page
// needs. A request's body and its answer must come and go in time, and
// after a refusal the connection ends, so what the client sent after it is
// never read as requests.

#include <httplib.h>

#include <chrono>

namespace torvane::designer {

class GuardedServer : public httplib::Server {
public:
    struct Limits {
        std::size_t headBytes = 64 << 10;             // the request line and headers
        std::chrono::milliseconds idle{5000};         // waiting for the next request
        std::chrono::milliseconds arrival{20000};     // a request's head and body, from its first byte
        std::chrono::milliseconds busyArrival{3000};  // its body, while other requests wait for a thread
        std::chrono::milliseconds answer{60000};      // an answer, from its first byte
        std::size_t waitingConnections = 8192;        // beyond it (or near the descriptor limit) the oldest go
        int requestsPerConnection = 1000;
    };

    GuardedServer(const Limits& limits, unsigned threads);

    // Ends the connection once the answer of the request being handled on
    // this thread is sent.
    static void closeAfterAnswer();
    // After binding: a longer queue of connections not yet accepted.
    void widenBacklog();

    class Connections;

private:
    friend class Connections;
    bool process_and_close_socket(socket_t sock) override;

    Limits limits_;
    unsigned threads_;
    Connections* connections_ = nullptr;  // of the server while it listens
};

}  // namespace torvane::designer
