#include "apps/render/fill_command.h"

#include <algorithm>
#include <string_view>

namespace torvane::render {

namespace {

// Quoted unless every character means itself to the shell.
std::string quoted(const std::string& word) {
    const auto plain = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("_./=:,@%+-").find(c) != std::string_view::npos;
    };
    // A # starts a comment only at the start of a word: shot.####.exr is plain.
    if (!word.empty() && word[0] != '#' &&
        std::all_of(word.begin(), word.end(), [&](char c) { return c == '#' || plain(c); }))
        return word;
    std::string out = "'";
    for (char c : word) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

}  // namespace

std::string fillCommand(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& a : args) {
        if (!line.empty()) line += ' ';
        line += quoted(a);
    }
    if (std::find(args.begin(), args.end(), "--skip-existing") == args.end()) line += " --skip-existing";
    return line;
}

}  // namespace torvane::render
