/*
 * Reads the text of --frames into a list of times and writes such a list back as text. parseFrames
 * splits at commas and passes each part to addPart, which checks it and appends its frames; the
 * list and the set of times already seen are shared by all parts, so repeats are dropped across
 * them. framesText goes the other way through framePath.
 */
#include "apps/render/frame_list.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

#include "apps/render/frame_pattern.h"
#include "apps/render/param_values.h"
#include "host/library.h"

namespace torvane::render {

using host::HostError;

namespace {

constexpr double kMostFrames = 1e6;

// "A", "A-B" or "A-B xN"; the range separator is the first '-' after a digit.
void addPart(const std::string& part, std::vector<double>& times, std::set<double>& seen) {
    const std::string whole = "--frames part \"" + part + "\"";
    std::string range = part;
    double step = 1.0;
    if (const std::size_t x = part.find('x'); x != std::string::npos) {
        range = part.substr(0, x);
        if (!parseNumber(part.substr(x + 1), step) || step <= 0 || step != std::floor(step))
            throw HostError(whole + " needs a whole step of 1 or more after x");
    }
    // Starting at 1 leaves a leading minus to the number: "-2--1" splits at index 2 into -2 and
    // -1.
    std::size_t dash = std::string::npos;
    for (std::size_t i = 1; i < range.size(); ++i)
        if (range[i] == '-' && std::isdigit(static_cast<unsigned char>(range[i - 1]))) {
            dash = i;
            break;
        }
    double a = 0, b = 0;
    if (dash == std::string::npos) {
        // The sizes differ when an x was cut off, so a step without a range, such as "5x2", is
        // refused.
        if (!parseNumber(range, a) || range.size() != part.size())
            throw HostError(whole + " is not a frame, A-B or A-BxN");
        b = a;
    } else if (!parseNumber(range.substr(0, dash), a) || !parseNumber(range.substr(dash + 1), b)) {
        throw HostError(whole + " is not a frame, A-B or A-BxN");
    }
    if (b < a) throw HostError("--frames " + part + " ends before it starts");
    if ((b - a) / step > kMostFrames) throw HostError("--frames " + part + " is more than a million frames");
    // The end is included only if a step lands on it: 1-48x2 stops at 47, and 1.5-4 gives 1.5,
    // 2.5, 3.5.
    for (double t = a; t <= b; t += step) {
        // A repeated frame keeps its first place: "5,4-6" gives 5, 4, 6.
        if (seen.insert(t).second) times.push_back(t);
        if (times.size() > kMostFrames) throw HostError("--frames asks for more than a million frames");
    }
}

}  // namespace

std::vector<double> parseFrames(const std::string& text) {
    if (text.empty()) throw HostError("--frames is empty");
    std::vector<double> times;
    std::set<double> seen;
    std::istringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        if (part.empty()) throw HostError("--frames \"" + text + "\" has an empty part");
        addPart(part, times, seen);
    }
    // getline yields no empty part after a final comma, so the loop above misses it.
    if (text.back() == ',') throw HostError("--frames \"" + text + "\" has an empty part");
    return times;
}

std::string framesText(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    const auto whole = [](double t) { return t == std::floor(t); };
    std::string out;
    for (std::size_t i = 0; i < times.size();) {
        // Extends j while the next time is exactly one later; a fractional time ends the run, so
        // it is written alone.
        std::size_t j = i;
        while (j + 1 < times.size() && whole(times[j]) && times[j + 1] == times[j] + 1.0) ++j;
        if (!out.empty()) out += ',';
        // The pattern "#" gives the bare number without padding, minus sign included.
        out += framePath("#", times[i]);
        if (j > i) {
            out += '-';
            out += framePath("#", times[j]);
        }
        i = j + 1;
    }
    return out;
}

}  // namespace torvane::render
