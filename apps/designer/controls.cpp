#include "apps/designer/controls.h"

#include <algorithm>

#include "apps/designer/known_controls.h"
#include "apps/render/param_values.h"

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

bool flag(const host::Param& p, const char* name) {
    const host::Property* prop = p.props.find(name);
    return prop && !prop->ints.empty() && prop->ints[0] != 0;
}

// A number the effect takes as a whole one: an integer parameter, or one
// of the doubles it counts with.
bool isWhole(const host::Param& p, const KnownControls& known) {
    const std::string& type = p.type();
    if (type == kOfxParamTypeInteger || type == kOfxParamTypeInteger2D || type == kOfxParamTypeInteger3D) return true;
    return type == kOfxParamTypeDouble &&
           std::find(known.counts.begin(), known.counts.end(), p.name()) != known.counts.end();
}

// The section a group's controls are shown in, or "" for a group of its own.
std::string sectionOf(const host::Param& p, const KnownControls& known) {
    for (const Section& s : known.sections)
        if (std::find(s.groups.begin(), s.groups.end(), p.name()) != s.groups.end()) return s.label;
    return "";
}

}  // namespace

json controlsJson(host::Instance& instance, double time) {
    json list = render::listJson(instance, time);
    const std::vector<host::Param*> params = instance.params();
    const KnownControls& known = knownControls(instance.plugin().identifier());
    for (std::size_t i = 0; i < params.size() && i < list.size(); ++i) {
        const host::Param& p = *params[i];
        json& o = list[i];
        if (p.type() == kOfxParamTypePage) o["children"] = p.props.getStrings(kOfxParamPropPageChild);
        if (p.type() == kOfxParamTypeGroup) {
            o["open"] = flag(p, kOfxParamPropGroupOpen);
            if (const std::string section = sectionOf(p, known); !section.empty()) o["section"] = section;
        }
        if (flag(p, kOfxParamPropSecret)) o["secret"] = true;
        if (isPosition(p)) o["position"] = true;
        if (isWhole(p, known)) o["whole"] = true;
        if (o.contains("keys")) {
            json times = json::array();
            for (const host::Key& k : p.keys) times.push_back(k.time);
            o["keyTimes"] = std::move(times);
        }
    }
    return list;
}

}  // namespace torvane::designer
