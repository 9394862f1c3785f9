/*
 * Joins an option's names and its text into one help entry, filling the lines of the text word by
 * word.
 */
#include "apps/render/help_layout.h"

#include <sstream>

namespace torvane::render {

namespace {

constexpr std::size_t kIndent = 8, kWidth = 100;

}  // namespace

std::string wrapped(const std::string& text, std::size_t indent, std::size_t width) {
    std::istringstream words(text);
    std::string word, out, line;
    while (words >> word) {
        // The 1 counts the space before the word. An empty line is never broken, so a word wider
        // than the room still gets a line of its own.
        if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
            out += std::string(indent, ' ') + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) out += std::string(indent, ' ') + line + "\n";
    return out;
}

std::string HelpLayout::make_option(const CLI::Option* option, bool positional) const {
    std::string out = "  " + make_option_name(option, positional) + make_option_opts(option) + "\n";
    return out + wrapped(make_option_desc(option), kIndent, kWidth);
}

}  // namespace torvane::render
