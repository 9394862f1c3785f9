/*
 * Builds the JSON that describes an effect's parameters as controls at a given time. The base list
 * comes from render::listJson(), and controlsJson() adds to each entry what the small predicates
 * read from the parameter's properties. Optional marks such as "secret" and "whole" are written
 * only when true, so a reader takes their absence as no.
 */
#include "host/designer/controls.h"

#include "host/cli/param_values.h"

namespace torvane::designer {

using json = nlohmann::ordered_json;

namespace {

// Positions in the picture (not sizes), canonical once our host has turned
// normalised defaults canonical.
bool isPosition(const host::Param& p) {
    if (p.type() != kOfxParamTypeDouble2D || !p.props.has(kOfxParamPropDoubleType)) return false;
    const std::string type = p.props.getString(kOfxParamPropDoubleType);
    return type == kOfxParamDoubleTypeXYAbsolute || type == kOfxParamDoubleTypeNormalisedXYAbsolute;
}

// An absent or empty property reads as false, so callers need not check that the parameter has it.
bool flag(const host::Param& p, const char* name) {
    const host::Property* prop = p.props.find(name);
    return prop && !prop->ints.empty() && prop->ints[0] != 0;
}

// A number the effect takes as a whole one: an integer parameter, or a
// double whose hint says the effect rounds it.
bool isWhole(const host::Param& p) {
    const std::string& type = p.type();
    if (type == kOfxParamTypeInteger || type == kOfxParamTypeInteger2D || type == kOfxParamTypeInteger3D) return true;
    if (type != kOfxParamTypeDouble) return false;
    const host::Property* hint = p.props.find(kOfxParamPropHint);
    if (!hint || hint->strings.empty()) return false;
    // A plain, case-sensitive search of the hint: "Size, rounded down" marks the parameter as
    // whole, "Rounded down" does not.
    for (const char* says : {"rounded down", "rounded up", "rounded to a whole number", "a whole number"})
        if (hint->strings[0].find(says) != std::string::npos) return true;
    return false;
}

}  // namespace

json controlsJson(host::Instance& instance, double time) {
    json list = render::listJson(instance, time);
    const std::vector<host::Param*> params = instance.params();
    // Entry i is taken to describe parameter i, so listJson() must keep the order of params(); the
    // double bound stops at the shorter list.
    for (std::size_t i = 0; i < params.size() && i < list.size(); ++i) {
        const host::Param& p = *params[i];
        json& o = list[i];
        if (p.type() == kOfxParamTypePage) o["children"] = p.props.getStrings(kOfxParamPropPageChild);
        if (p.type() == kOfxParamTypeGroup) o["open"] = flag(p, kOfxParamPropGroupOpen);
        if (flag(p, kOfxParamPropSecret)) o["secret"] = true;
        if (isPosition(p)) o["position"] = true;
        if (isWhole(p)) o["whole"] = true;
        // Key times go only to entries that already list keys.
        if (o.contains("keys")) {
            json times = json::array();
            for (const host::Key& k : p.keys) times.push_back(k.time);
            o["keyTimes"] = std::move(times);
        }
    }
    return list;
}

}  // namespace torvane::designer
