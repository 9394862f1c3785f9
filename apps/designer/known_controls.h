#pragma once
// What the page is told of some effects' controls beyond their descriptors,
// by the effect's identifier: the doubles the effect counts with (it rounds
// or truncates them where it uses them, so the page steps them by 1), and
// the groups the page shows as one section (a mode's controls and their
// twins of the other mode stand together there). Another effect has none.

#include <string>
#include <vector>

namespace torvane::designer {

struct Section {
    std::string label;
    std::vector<std::string> groups;  // in the order their controls are shown
};

struct KnownControls {
    std::vector<std::string> counts;
    std::vector<Section> sections;
};

const KnownControls& knownControls(const std::string& pluginIdentifier);

}  // namespace torvane::designer
