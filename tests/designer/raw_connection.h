#pragma once
// A connection of the test's own to torvane-designer on the loopback
// address, for requests no client library sends: raw bytes, chunked bodies
// of any size, clients that stall or vanish. Every call is bounded in time.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace torvane::test {

class RawConnection {
public:
    // `seconds`: how long any one send or receive may wait.
    explicit RawConnection(int port, int seconds = 30) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
        timeval limit{seconds, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~RawConnection() {
        if (fd_ >= 0) close(fd_);
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return connected_; }

    // All of `bytes`, or false once the server stops taking them.
    bool send(const std::string& bytes) {
        for (std::size_t at = 0; at < bytes.size();) {
            const ssize_t n = ::send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n <= 0) return false;
            at += static_cast<std::size_t>(n);
        }
        return true;
    }
    void endSending() { shutdown(fd_, SHUT_WR); }

    // Everything the server sends until it closes the connection, a receive
    // times out, or `most` bytes have come.
    std::string receive(std::size_t most = 1 << 20) {
        std::string got;
        char buffer[16384];
        while (got.size() < most) {
            const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }

    // The status of an answer "HTTP/1.1 413 ...", or -1.
    static int status(const std::string& answer) {
        if (answer.rfind("HTTP/1.1 ", 0) != 0 || answer.size() < 12) return -1;
        return std::stoi(answer.substr(9, 3));
    }

private:
    int fd_;
    bool connected_ = false;
};

// The head of a request with the designer's own Host and token.
inline std::string requestHead(const std::string& method, const std::string& path, int port, const std::string& token,
                               const std::string& more = "") {
    return method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nX-Torvane-Token: " + token + "\r\n" + more + "\r\n";
}

}  // namespace torvane::test
