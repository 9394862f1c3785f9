#pragma once
// The layout of --help: each option's names on a line of their own and its
// text below, indented and wrapped, so long names never run into the text.

#include <CLI/CLI.hpp>

namespace torvane::render {

class HelpLayout : public CLI::Formatter {
public:
    std::string make_option(const CLI::Option* option, bool positional) const override;
};

// Words of `text` in lines of at most `width` characters, each `indent` in.
std::string wrapped(const std::string& text, std::size_t indent, std::size_t width);

}  // namespace torvane::render
