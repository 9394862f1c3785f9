#pragma once
// The secret every request to the designer carries: 128 random bits from
// the kernel, compared in constant time.

#include <string>
#include <string_view>

namespace torvane::designer {

// 32 hexadecimal digits from getrandom(2). Throws std::runtime_error when
// the kernel has no randomness to give.
std::string newAccessToken();

// Equal tokens, in a time that does not depend on where they differ.
bool sameToken(std::string_view given, std::string_view expected);

}  // namespace torvane::designer
