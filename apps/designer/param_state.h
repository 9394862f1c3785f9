#pragma once
// What the user has set on every parameter (values, text and keys), as
// one value: an undo step holds two of them, a batch render copies one.

#include <string>
#include <vector>

#include "host/library.h"

namespace torvane::designer {

struct ParamState {
    std::vector<double> value;
    std::string text;
    std::vector<host::Key> keys;
};

// One entry per parameter, in definition order.
using ParamStates = std::vector<ParamState>;

ParamStates captureParams(host::Instance& instance);
// Every parameter at its default, no keys.
ParamStates defaultParams(host::Instance& instance);
bool sameState(const ParamState& a, const ParamState& b);
// Writes the states into the instance's parameters; answers the names of
// the parameters that changed, for the host to announce.
std::vector<std::string> restoreParams(host::Instance& instance, const ParamStates& states);

}  // namespace torvane::designer
