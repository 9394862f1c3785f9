#pragma once
// The option labels that a parameter table row stores joined by '|', one by one.

#include <string>
#include <vector>

namespace torvane::test {

inline std::vector<std::string> splitOptions(const char* options) {
    std::vector<std::string> out;
    const std::string text = options;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t bar = text.find('|', from);
        const std::size_t end = bar == std::string::npos ? text.size() : bar;
        out.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return out;
}

}  // namespace torvane::test
