/*
 * Turns --set and --key texts and project file entries into the same Edit records and applies them
 * to an instance. Building the records looks up the parameter and parses the value, so typing
 * mistakes surface before applyEdits writes anything. applyEdits then works in three steps: the
 * preset, the edits in list order, and finally the warnings, which judge the instance in its
 * finished state.
 */
#include "apps/render/user_edits.h"

#include <cmath>
#include <limits>
#include <set>

#include <nlohmann/json.hpp>

#include "apps/render/control_modes.h"
#include "apps/render/param_values.h"
#include "apps/render/project_text.h"
#include "apps/render/usage_error.h"
#include "host/library.h"

namespace torvane::render {

using host::HostError;
using host::Param;
using json = nlohmann::ordered_json;

// Keeps the option and its text as typed, for the warnings to quote as the origin of the edit.
Edit commandEdit(host::Instance& instance, const std::string& text, bool keyed) {
    const Assignment a = parseAssignment(text, keyed);
    Param& p = findParam(instance, a.name);
    return {(keyed ? "--key " : "--set ") + text, a.name, keyed, a.time, parseValue(p, a.text)};
}

// All --set edits come before all --key edits, whatever order they were typed in, and applyEdits
// keeps that order. Each is parsed under usage, which turns a HostError into a UsageError.
std::vector<Edit> commandEdits(host::Instance& instance, const std::vector<std::string>& sets,
                               const std::vector<std::string>& keys) {
    std::vector<Edit> edits;
    for (const std::string& text : sets) edits.push_back(usage([&] { return commandEdit(instance, text, false); }));
    for (const std::string& text : keys) edits.push_back(usage([&] { return commandEdit(instance, text, true); }));
    return edits;
}

namespace {

// What a project file says is checked as the same words typed with --set
// and --key are: a mistake in it is a usage error, with the same hints.
std::vector<Edit> projectContents(host::Instance& instance, const std::string& path, const json& project) {
    if (!project.is_object()) throw HostError("must hold a JSON object");
    // Unknown entries are refused, so a misspelt "value" is an error and not a silently ignored
    // block.
    for (auto it = project.begin(); it != project.end(); ++it)
        if (it.key() != "values" && it.key() != "keys") throw HostError("unknown entry \"" + it.key() + "\"");
    std::vector<Edit> edits;
    // Values go in before keys even if the file lists them the other way round; within each block
    // ordered_json keeps the file's order.
    if (project.contains("values")) {
        const json& values = project["values"];
        if (!values.is_object()) throw HostError("\"values\" must be an object");
        for (auto it = values.begin(); it != values.end(); ++it) {
            Param& p = findParam(instance, it.key());
            edits.push_back({path + ": " + it.key(), it.key(), false, 0.0, jsonValue(p, it.value())});
        }
    }
    if (project.contains("keys")) {
        const json& keys = project["keys"];
        if (!keys.is_object()) throw HostError("\"keys\" must be an object");
        for (auto it = keys.begin(); it != keys.end(); ++it) {
            Param& p = findParam(instance, it.key());
            if (!it.value().is_array()) throw HostError("keys of " + it.key() + " must be an array");
            for (const json& key : it.value()) {
                // [12, 0.5] means the value 0.5 at time 12. The array and size tests must stay in
                // front of key[0], which has no bounds check of its own on a const value.
                if (!key.is_array() || key.size() != 2 || !key[0].is_number())
                    throw HostError("a key of " + it.key() + " must be [time, value]");
                const double t = key[0].get<double>();
                // JSON text cannot spell NaN, but a json object handed directly to projectEdits
                // can hold it.
                if (!std::isfinite(t)) throw HostError("a key time of " + it.key() + " is not finite");
                edits.push_back({path + ": key of " + it.key(), it.key(), true, t, jsonValue(p, key[1])});
            }
        }
    }
    return edits;
}

}  // namespace

// Adds the file's path to the message and changes the error type, so the checks in projectContents
// can throw short HostErrors.
std::vector<Edit> projectEdits(host::Instance& instance, const json& project, const std::string& path) {
    try {
        return projectContents(instance, path, project);
    } catch (const HostError& e) {
        throw UsageError("project file " + path + ": " + e.what());
    }
}

std::vector<Edit> projectEdits(host::Instance& instance, const std::string& path) {
    const std::string text = projectText(path);
    json project;
    try {
        project = json::parse(text);
    } catch (const json::parse_error& e) {
        // "parse error at line 2, column 7: ...", without the library's "[json.exception...]" tag.
        std::string why = e.what();
        if (const std::size_t tag = why.find("] "); why.rfind("[json.exception", 0) == 0 && tag != std::string::npos)
            why.erase(0, tag + 2);
        throw UsageError("project file " + path + " is not valid JSON: " + why);
    } catch (const json::exception& e) {
        // Catches the library's other errors, such as the one for a number too large for a double
        // like 1e999, which is not a parse_error.
        throw UsageError("project file " + path + " is not valid JSON: " + std::string(e.what()));
    }
    return projectEdits(instance, project, path);
}

// A range the plug-in left at the host's "unbounded" default bounds nothing.
std::vector<double> hardBound(const Param& p, const char* name) {
    // An unbounded component becomes NAN instead of being left out, so that index i still means
    // component i: a two-component minimum bounded only in the first by 0 gives {0, NAN}. The
    // result is empty when the parameter has no such property.
    std::vector<double> v;
    if (const host::Property* range = p.props.find(name)) {
        for (double d : range->doubles) v.push_back(std::fabs(d) >= std::numeric_limits<double>::max() ? NAN : d);
        for (int i : range->ints)
            v.push_back(i == std::numeric_limits<int>::min() || i == std::numeric_limits<int>::max() ? NAN : i);
    }
    return v;
}

namespace {

// Works out what the effect will use without altering the edit: with a range of 0 to 1, a value of
// 1.5 is reported as used at 1. Choices and booleans are skipped.
void warnRange(const Param& p, const Edit& e, const Warn& warn) {
    if (p.type() == kOfxParamTypeChoice || p.type() == kOfxParamTypeBoolean) return;
    const std::vector<double> lo = hardBound(p, kOfxParamPropMin), hi = hardBound(p, kOfxParamPropMax);
    std::vector<double> used = e.value;
    bool clamped = false;
    // Components are clamped one by one; a missing or NAN bound leaves that side open.
    for (std::size_t i = 0; i < used.size(); ++i) {
        if (i < lo.size() && !std::isnan(lo[i]) && used[i] < lo[i]) used[i] = lo[i], clamped = true;
        if (i < hi.size() && !std::isnan(hi[i]) && used[i] > hi[i]) used[i] = hi[i], clamped = true;
    }
    if (!clamped) return;
    std::string range;
    // The range is spelled out only when both bounds have a single component.
    if (lo.size() == 1 && hi.size() == 1)
        range = " (its range is " + valueText(p, lo) + " to " + valueText(p, hi) + ")";
    warn(e.origin + ": " + valueText(p, e.value) + " is outside the range of " + p.name() + range +
         "; the effect uses " + valueText(p, used));
}

// A parameter without the property, or with an empty one, counts as enabled.
bool enabled(const Param& p) {
    const host::Property* prop = p.props.find(kOfxParamPropEnabled);
    return !prop || prop->ints.empty() || prop->ints[0] != 0;
}

void warnDisabled(host::Instance& instance, const Param& p, const Edit& e, double time, const Warn& warn) {
    // modeHint reads the controls it needs through this callback. Values are stored as doubles, so
    // they are rounded to the nearest integer; an unknown control or one without a value answers
    // none.
    const ModeHint hint = modeHint(p.name(), [&](const std::string& name) -> std::optional<int> {
        const Param* mode = instance.effect().params.find(name);
        if (mode == nullptr || mode->valueAt(time).empty()) return std::nullopt;
        return static_cast<int>(std::lround(mode->valueAt(time)[0]));
    });
    std::string why;
    Param* counterpart = hint.counterpart.empty() ? nullptr : instance.effect().params.find(hint.counterpart);
    Param* mode = hint.modeControl.empty() ? nullptr : instance.effect().params.find(hint.modeControl);
    // An enabled counterpart is the more useful advice and goes first; otherwise the controlling
    // mode and its present value are named, and with neither the warning gives no cause.
    if (counterpart && enabled(*counterpart))
        why = "; " + counterpart->name() + " does that in this mode";
    else if (mode)
        why = "; it depends on " + mode->name() + " (now \"" + valueText(*mode, mode->valueAt(time)) + "\")";
    warn(e.origin + ": " + p.name() + " is disabled in the current mode and changes nothing" + why);
}

}  // namespace

void applyEdits(host::Instance& instance, const EditPlan& plan, double time, const Warn& warn) {
    // The preset goes first so that explicit edits override what it sets.
    if (!plan.preset.empty()) {
        Param* preset = instance.effect().params.find("lookPreset");
        if (preset == nullptr || instance.effect().params.find("applyLookPreset") == nullptr)
            throw HostError("the effect has no look presets");
        std::vector<double> index;
        try {
            index = parseValue(*preset, plan.preset);
        } catch (const HostError& e) {
            throw UsageError(std::string("--preset: ") + e.what());
        }
        // press is given just the button's name and the time, so the choice must be set
        // beforehand.
        instance.setValue("lookPreset", index, time);
        instance.press("applyLookPreset", time);
    }
    // A key lands at its own time, a plain value at the `time` passed in. When two edits name the
    // same parameter, they are applied in list order.
    for (const Edit& e : plan.edits) {
        if (e.keyed)
            instance.setKey(e.name, e.time, e.value);
        else
            instance.setValue(e.name, e.value, time);
    }
    // A separate loop, because a later edit can switch the mode that enables an earlier one's
    // parameter; checking during the first loop would warn too soon. Range warnings come per edit,
    // the disabled warning once per parameter.
    std::set<std::string> warned;
    for (const Edit& e : plan.edits) {
        Param& p = instance.param(e.name);
        warnRange(p, e, warn);
        if (!enabled(p) && warned.insert(e.name).second) warnDisabled(instance, p, e, time, warn);
    }
}

}  // namespace torvane::render
