#pragma once
// The user's edits of one render, in the order a compositor would make
// them: the look preset first as a starting point, then the project file,
// --set and --key on top of it, whatever their order on the command line.

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/library.h"

namespace torvane::render {

// One value or key, with where it came from for messages.
struct Edit {
    std::string origin;  // "--set size=5000", "project.json"
    std::string name;
    bool keyed = false;
    double time = 0.0;
    std::vector<double> value;
};

// "name=value" or, when keyed, "name@time=value", checked against the
// instance's parameters. Throws HostError naming the cause.
Edit commandEdit(host::Instance& instance, const std::string& text, bool keyed);
// Every --set, then every --key, as typed; a mistake is a UsageError.
std::vector<Edit> commandEdits(host::Instance& instance, const std::vector<std::string>& sets,
                               const std::vector<std::string>& keys);
// The values and keys of a project file: a HostError when it cannot be
// read, a UsageError for a mistake in what it says (as with --set).
std::vector<Edit> projectEdits(host::Instance& instance, const std::string& path);
// The same of a project already read; `path` names it in messages.
std::vector<Edit> projectEdits(host::Instance& instance, const nlohmann::ordered_json& project,
                               const std::string& path);

// A parameter's hard minimum or maximum (kOfxParamPropMin, kOfxParamPropMax)
// per component; NaN where the plug-in left the host's "unbounded" default.
std::vector<double> hardBound(const host::Param& param, const char* name);

struct EditPlan {
    std::string preset;  // label or index of lookPreset; empty for none
    std::vector<Edit> edits;
};

using Warn = std::function<void(const std::string&)>;

// Applies the preset at `time`, then every edit as a user edit, then warns
// about values the effect will clamp and controls the current modes disable.
// A preset the effect does not have is a UsageError; an effect without
// presets, or a failing edit, a HostError.
void applyEdits(host::Instance& instance, const EditPlan& plan, double time, const Warn& warn);

}  // namespace torvane::render
