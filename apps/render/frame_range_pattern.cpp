/*
 * Scans backwards from the first # or @ of the file name for digits, a dash and digits, then cuts
 * them out as the frame range. Folder names are never searched.
 */
#include "apps/render/frame_range_pattern.h"

#include <cctype>

namespace torvane::render {

namespace {

bool digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

RangedPattern rangedPattern(const std::string& text) {
    const std::size_t slash = text.rfind('/');
    const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t token = text.find_first_of("#@", name);
    if (token == std::string::npos) return {text, std::nullopt};
    // Back from the token: digits, a dash, digits.
    std::size_t i = token;
    while (i > name && digit(text[i - 1])) --i;
    const std::size_t lastBegin = i;
    if (lastBegin == token || i == name || text[i - 1] != '-') return {text, std::nullopt};
    --i;
    const std::size_t dash = i;
    while (i > name && digit(text[i - 1])) --i;
    if (i == dash) return {text, std::nullopt};
    std::size_t end = token;
    std::string digits;
    while (end < text.size() && text[end] == text[token]) {
        // With shot.1-9@@.exr the two @ become ##, giving pattern shot.##.exr and frames 1-9; a
        // single # becomes ####. The run ends where the character changes.
        digits += text[token] == '#' ? "####" : "#";
        ++end;
    }
    return {text.substr(0, i) + digits + text.substr(end), text.substr(i, token - i)};
}

}  // namespace torvane::render
