#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "model/settings.h"

namespace torvane {

// One row of the parameter table. The same rows, in the same order, define the
// parameters, find their handles on an instance and read their values into a
// Settings record; a row's position is its identity in all three places.
struct ParamSpec {
    const char* name;     // parameter name and Settings field name
    const char* label;    // "OfxPropLabel"
    const char* parent;   // group name ("OfxParamPropParent")
    double defaultValue;  // choice and boolean rows hold a whole number
    double minimum;       // hard minimum of a double row; lower clamp bound of every row
    double maximum;       // hard maximum of a double row; upper clamp bound of every row
    const char* hint;     // "OfxParamPropHint"
    double Settings::*doubleField;       // set for double parameters
    std::int32_t Settings::*intField;    // set for choice and boolean parameters
    const char* options;  // choice option labels joined by '|'; empty otherwise
    bool isBoolean;       // an int row that is a boolean rather than a choice
};

// A top-level group of the page.
struct GroupSpec {
    const char* name;
    const char* label;
    bool open;  // initial "OfxParamPropGroupOpen"
};

inline constexpr std::size_t paramCount = 114;
inline constexpr std::size_t groupCount = 11;

// The parameter table, in Settings field order.
extern const std::array<ParamSpec, paramCount> specs;

// The groups, in page order.
extern const std::array<GroupSpec, groupCount> groups;

}  // namespace torvane
