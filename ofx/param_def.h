#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "model/settings.h"

namespace torvane {

// One row of the parameter table. The same rows, in the same order, define the
// parameters, find their handles on an instance and read their values into a
// Settings record; a row's position is its identity in all three places.
struct ParamDef {
    const char* name;                  // parameter name and Settings field name
    const char* label;                 // kOfxPropLabel
    const char* parent;                // group name (kOfxParamPropParent)
    double defaultValue;               // choice and boolean rows hold a whole number
    double minimum;                    // hard minimum of a double row; lower clamp bound of every row
    double maximum;                    // hard maximum of a double row; upper clamp bound of every row
    const char* hint;                  // kOfxParamPropHint
    double Settings::*doubleField;     // set for double parameters
    std::int32_t Settings::*intField;  // set for choice and boolean parameters
    const char* options;               // choice option labels joined by '|'; empty otherwise
    bool isBoolean;                    // an int row that is a boolean rather than a choice
    // What a double row shows the user; choice and boolean rows ignore them.
    double displayMin;  // kOfxParamPropDisplayMin
    double displayMax;  // kOfxParamPropDisplayMax
    double increment;   // kOfxParamPropIncrement
    int digits;         // kOfxParamPropDigits
    bool animates;      // kOfxParamPropAnimates
};

// A top-level group of the page.
struct GroupDef {
    const char* name;
    const char* label;
    bool open;  // initial kOfxParamPropGroupOpen
};

inline constexpr std::size_t paramCount = 116;
inline constexpr std::size_t groupCount = 11;

// The parameter table, in Settings field order.
extern const std::array<ParamDef, paramCount> paramDefs;

// The groups, in page order.
extern const std::array<GroupDef, groupCount> groups;

}  // namespace torvane
