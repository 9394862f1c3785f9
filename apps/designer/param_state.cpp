/*
 * Copies the value, text and keys of an instance's parameters out and back in. Entries carry no
 * names and are matched by position, so a state belongs to an instance that lists the same
 * parameters in the same order.
 */
#include "apps/designer/param_state.h"

namespace torvane::designer {

ParamStates captureParams(host::Instance& instance) {
    ParamStates states;
    for (host::Param* p : instance.params()) states.push_back({p->value, p->text, p->keys});
    return states;
}

ParamStates defaultParams(host::Instance& instance) {
    ParamStates states;
    for (host::Param* p : instance.params()) {
        ParamState s;
        // A String parameter has its default in the text property; without that property its
        // current text stays.
        s.value = p->kind() == host::ValueKind::String ? p->value : p->defaultValue();
        s.text = p->kind() == host::ValueKind::String && p->props.has(kOfxParamPropDefault)
                     ? p->props.getString(kOfxParamPropDefault)
                     : p->text;
        states.push_back(std::move(s));
    }
    return states;
}

// Times and values are compared exactly, and the same keys in another order count as different.
bool sameState(const ParamState& a, const ParamState& b) {
    if (a.value != b.value || a.text != b.text || a.keys.size() != b.keys.size()) return false;
    for (std::size_t i = 0; i < a.keys.size(); ++i)
        if (a.keys[i].time != b.keys[i].time || a.keys[i].value != b.keys[i].value) return false;
    return true;
}

std::vector<std::string> restoreParams(host::Instance& instance, const ParamStates& states) {
    std::vector<std::string> changed;
    const std::vector<host::Param*> params = instance.params();
    for (std::size_t i = 0; i < params.size() && i < states.size(); ++i) {
        host::Param& p = *params[i];
        // Skipping equal entries keeps them out of the answer, so the caller announces real
        // changes only.
        if (sameState({p.value, p.text, p.keys}, states[i])) continue;
        p.value = states[i].value;
        p.text = states[i].text;
        p.keys = states[i].keys;
        p.updateAnimating();
        changed.push_back(p.name());
    }
    return changed;
}

}  // namespace torvane::designer
