/*
 * Translates between file names and frame numbers. parsePattern splits a pattern around its single
 * number token into prefix, digits and suffix; framePath puts a time back between them, and
 * frameOfFile recovers the number from an existing file name. A pattern without a token names one
 * fixed file, whatever the time.
 */
#include "apps/render/frame_pattern.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <vector>

#include "host/library.h"

namespace torvane::render {

using host::HostError;

namespace {

// An optional minus sign and at least one digit; at most 18 digits so that the
// number always fits a long.
bool isFrameNumber(const std::string& text) {
    const std::size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
    const std::size_t count = text.size() - start;
    return count > 0 && count <= 18 &&
           std::all_of(text.begin() + static_cast<std::ptrdiff_t>(start), text.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// A half-open range of offsets in the scanned name, with the least number of digits to write; 0 is
// a plain %d.
struct Token {
    std::size_t begin = std::string::npos, end = 0;
    int digits = 0;
};

// The frame-number tokens of a file name: runs of # or @, and %d / %0Nd.
std::vector<Token> tokens(const std::string& name) {
    std::vector<Token> found;
    for (std::size_t i = 0; i < name.size();) {
        if (name[i] == '#' || name[i] == '@') {
            // A run holds one character only: "####" is one token of 4 digits, while "##@@" is
            // two, which parsePattern refuses.
            std::size_t j = i;
            while (j < name.size() && name[j] == name[i]) ++j;
            found.push_back({i, j, static_cast<int>(j - i)});
            i = j;
        } else if (name[i] == '%' && i + 1 < name.size() && name[i + 1] == '%') {
            // Tested before the single %, so that "%%d" stays literal text and is not read as a
            // frame number.
            i += 2;
        } else if (name[i] == '%') {
            std::size_t j = i + 1;
            while (j < name.size() && std::isdigit(static_cast<unsigned char>(name[j]))) ++j;
            const std::string width = name.substr(i + 1, j - i - 1);
            // A width must begin with 0, so "%4d" is refused and "%04d" gives 4. Three characters
            // at most keep stoi in range.
            if (j >= name.size() || name[j] != 'd' || (!width.empty() && width[0] != '0') || width.size() > 3)
                throw HostError("\"" + name + "\" holds a % that is not a frame number %d or %0Nd (write %% for a %)");
            found.push_back({i, j + 1, width.empty() ? 0 : std::stoi(width)});
            i = j + 1;
        } else {
            ++i;
        }
    }
    return found;
}

std::string unescapePercent(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') ++i;
    }
    return out;
}

}  // namespace

FramePattern parsePattern(const std::string& text) {
    // Only the part after the last slash is searched, so "v#2/shot.####.exr" has one token; its
    // prefix is "v#2/shot." and its suffix ".exr".
    const std::size_t slash = text.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::vector<Token> found = tokens(text.substr(nameStart));
    FramePattern p;
    if (found.empty()) {
        p.prefix = unescapePercent(text);
        return p;
    }
    if (found.size() > 1) throw HostError("\"" + text + "\" holds more than one frame number");
    p.numbered = true;
    p.digits = found[0].digits;
    // Token offsets count from the file name, so nameStart turns them into offsets in the whole
    // text.
    p.prefix = unescapePercent(text.substr(0, nameStart + found[0].begin));
    p.suffix = unescapePercent(text.substr(nameStart + found[0].end));
    return p;
}

bool isSequence(const std::string& pattern) { return parsePattern(pattern).numbered; }

std::string framePath(const FramePattern& p, double time) {
    if (!p.numbered) return p.prefix;
    std::ostringstream number;
    const double magnitude = std::fabs(time);
    const double whole = std::floor(magnitude);
    if (time < 0) number << '-';
    std::string digits = std::to_string(static_cast<long>(whole));
    // The sign is written apart and not counted in the width: -3 with 4 digits becomes "-0003".
    if (static_cast<int>(digits.size()) < p.digits) digits.insert(0, p.digits - digits.size(), '0');
    number << digits;
    if (magnitude != whole) {
        std::ostringstream fraction;
        fraction.precision(6);
        fraction << std::fixed << (magnitude - whole);
        // Cutting the leading 0 leaves the point and six decimals; zeros are then trimmed down to
        // one decimal at least, so 2.25 ends in ".25".
        std::string f = fraction.str().substr(1);  // ".500000"
        while (f.size() > 2 && f.back() == '0') f.pop_back();
        number << f;
    }
    return p.prefix + number.str() + p.suffix;
}

std::string framePath(const std::string& pattern, double time) { return framePath(parsePattern(pattern), time); }

std::optional<long> frameOfFile(const FramePattern& p, const std::string& f) {
    // The x stands where the number goes, so there is a last character to cut off even when the
    // prefix ends in a slash: "out/" gives an empty head, "out/shot." gives "shot.".
    const std::string prefix = std::filesystem::path(p.prefix + "x").filename().string();
    const std::string head = prefix.substr(0, prefix.size() - 1);
    // Requires at least one character between head and suffix, which also keeps the two from
    // overlapping in a short name.
    if (f.size() <= head.size() + p.suffix.size() || f.compare(0, head.size(), head) != 0 ||
        f.compare(f.size() - p.suffix.size(), p.suffix.size(), p.suffix) != 0)
        return std::nullopt;
    const std::string digits = f.substr(head.size(), f.size() - head.size() - p.suffix.size());
    // Refuses a fractional frame too, since the point in "0002.5" is not a digit.
    if (!isFrameNumber(digits)) return std::nullopt;
    // Padded patterns only match their own width, so shot.0001 and shot.1 are not one clip.
    const std::size_t sign = digits[0] == '-' ? 1 : 0;
    // With 4 digits, "0012" is frame 12 and "12345" is 12345, but "12" is too short and "00012"
    // has a zero that framePath would not write.
    if (p.digits > 1 && digits.size() - sign < static_cast<std::size_t>(p.digits)) return std::nullopt;
    if (p.digits > 1 && digits.size() - sign > static_cast<std::size_t>(p.digits) && digits[sign] == '0')
        return std::nullopt;
    // A bare number has no padding: shot.@.exr names shot.8.exr, never shot.0008.exr.
    if (p.digits <= 1 && digits.size() - sign > 1 && digits[sign] == '0') return std::nullopt;
    return std::stol(digits);
}

}  // namespace torvane::render
