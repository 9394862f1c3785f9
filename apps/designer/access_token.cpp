/*
 * Draws a token from the kernel's random source as hexadecimal text and compares a presented token
 * with the expected one without stopping early.
 */
#include "apps/designer/access_token.h"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

namespace torvane::designer {

std::string newAccessToken() {
    unsigned char bytes[16];
    std::size_t filled = 0;
    // getrandom may deliver fewer bytes than asked, so each pass continues after those already
    // filled.
    while (filled < sizeof bytes) {
        const ssize_t n = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("no random source for the access token");
        filled += static_cast<std::size_t>(n);
    }
    static const char digits[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        token += digits[b >> 4];
        token += digits[b & 15];
    }
    return token;
}

bool sameToken(std::string_view given, std::string_view expected) {
    // A differing length already sets a bit the loop can't clear, so a given token with extra
    // characters fails.
    unsigned char difference = given.size() == expected.size() ? 0 : 1;
    for (std::size_t i = 0; i < expected.size(); ++i)
        difference |= static_cast<unsigned char>((i < given.size() ? given[i] : 0) ^ expected[i]);
    return difference == 0;
}

}  // namespace torvane::designer
