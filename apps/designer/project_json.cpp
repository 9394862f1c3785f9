/*
 * Writes the Int and Double parameters of an instance as two JSON objects, "values" and "keys". A
 * parameter goes into one of them at most: its keys win over its value, and a value equal to the
 * default is left out.
 */
#include "apps/designer/project_json.h"

#include <cmath>

namespace torvane::designer {

using json = nlohmann::ordered_json;

namespace {

// Choices by option label and booleans as true/false, as people read
// them; numbers as doubles, which JSON carries without loss.
json valueJson(const host::Param& p, const std::vector<double>& v) {
    if (p.type() == kOfxParamTypeChoice && v.size() == 1) {
        const std::vector<std::string> labels = p.props.getStrings(kOfxParamPropChoiceOption);
        const long i = std::lround(v[0]);
        // With the options "A" and "B", 1.0 is written as "B"; an index outside the list, such as
        // 5, stays a number.
        if (i >= 0 && i < static_cast<long>(labels.size())) return labels[static_cast<std::size_t>(i)];
        return i;
    }
    if (p.type() == kOfxParamTypeBoolean && v.size() == 1) return v[0] != 0.0;
    // Int values lose their decimal point: 3.0 is written as 3.
    auto one = [&](double x) -> json {
        if (p.kind() == host::ValueKind::Int) return static_cast<long long>(x);
        return x;
    };
    if (v.size() == 1) return one(v[0]);
    json a = json::array();
    for (double x : v) a.push_back(one(x));
    return a;
}

}  // namespace

json projectJson(host::Instance& instance) {
    json values = json::object(), keys = json::object();
    for (host::Param* p : instance.params()) {
        if (p->kind() != host::ValueKind::Int && p->kind() != host::ValueKind::Double) continue;
        if (!p->keys.empty()) {
            json list = json::array();
            // Each key becomes a pair of time and value, such as [12.0, 0.5].
            for (const host::Key& k : p->keys) list.push_back(json::array({k.time, valueJson(*p, k.value)}));
            keys[p->name()] = std::move(list);
        } else if (p->value != p->defaultValue()) {
            values[p->name()] = valueJson(*p, p->value);
        }
    }
    return {{"values", std::move(values)}, {"keys", std::move(keys)}};
}

}  // namespace torvane::designer
