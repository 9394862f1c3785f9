#pragma once
// Closest names for a mistyped parameter, option label or preset.

#include <string>
#include <vector>

namespace torvane::render {

std::string lowercase(std::string text);

// Up to three candidates near `text` without regard to case: those that
// contain it first, then those holding every word of it, then those
// within a few edits, nearest first.
std::vector<std::string> closestNames(const std::string& text, const std::vector<std::string>& candidates);

// "; did you mean \"a\" or \"b\"?" or "" when nothing is close.
std::string didYouMean(const std::string& text, const std::vector<std::string>& candidates);

}  // namespace torvane::render
