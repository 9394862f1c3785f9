/*
 * Compares a mistyped word with a list of known names and turns the nearest ones into a question
 * that can be appended to an error message. Both sides are lowercased for the comparison, but the
 * candidate's own spelling is what comes back. closestNames tries the substring test first, then
 * the word test, and computes an edit distance when both fail; didYouMean phrases its result.
 */
#include "apps/render/name_suggestions.h"

#include <algorithm>
#include <cctype>

namespace torvane::render {

std::string lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

namespace {

// Levenshtein distance kept in one row of the table: after pass i, row[j] is the distance from the
// first i characters of a to the first j of b. The value about to be overwritten is saved, because
// the next column needs it as its diagonal.
std::size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Every word typed appears in the name ("rifle warm" in "Rifle / warm turbulence").
bool hasEveryWord(const std::string& wanted, const std::string& name) {
    std::size_t words = 0;
    for (std::size_t i = 0; i < wanted.size();) {
        while (i < wanted.size() && !std::isalnum(static_cast<unsigned char>(wanted[i]))) ++i;
        std::size_t j = i;
        while (j < wanted.size() && std::isalnum(static_cast<unsigned char>(wanted[j]))) ++j;
        if (j > i) {
            if (name.find(wanted.substr(i, j - i)) == std::string::npos) return false;
            ++words;
        }
        i = j;
    }
    return words > 0;
}

}  // namespace

std::vector<std::string> closestNames(const std::string& text, const std::vector<std::string>& candidates) {
    const std::string wanted = lowercase(text);
    if (wanted.empty()) return {};
    // Two edits are allowed for short words and a third of the length for longer ones: 5
    // characters allow 2, 12 allow 4.
    const std::size_t allowed = std::max<std::size_t>(2, wanted.size() / 3);
    std::vector<std::pair<std::size_t, std::string>> ranked;
    for (const std::string& c : candidates) {
        const std::string name = lowercase(c);
        std::size_t score;
        if (name.find(wanted) != std::string::npos)
            score = 0;
        else if (hasEveryWord(wanted, name))
            score = 1;
        else if (const std::size_t d = editDistance(wanted, name); d <= allowed)
            score = d;
        else
            continue;
        // Duplicates are compared in their original spelling, so names that differ in case both
        // stay.
        if (std::none_of(ranked.begin(), ranked.end(), [&](const auto& r) { return r.second == c; }))
            ranked.emplace_back(score, c);
    }
    // A stable sort keeps the candidates' order among equal scores, such as a word match and a
    // name one edit away, which both score 1.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (std::size_t i = 0; i < ranked.size() && i < 3; ++i) out.push_back(ranked[i].second);
    return out;
}

std::string didYouMean(const std::string& text, const std::vector<std::string>& candidates) {
    const std::vector<std::string> names = closestNames(text, candidates);
    if (names.empty()) return "";
    std::string out = "; did you mean ";
    for (std::size_t i = 0; i < names.size(); ++i)
        out += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + ("\"" + names[i] + "\"");
    return out + "?";
}

}  // namespace torvane::render
