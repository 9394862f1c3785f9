#include "ofx/look_preset.h"

#include <array>
#include <cmath>

#include "ofx/host_calls.h"
#include "ofx/host_suites.h"
#include "ofx/look_recipes.h"

namespace torvane {

namespace {

// What one look control held before the preset, to take a write back.
struct Before {
    double value = 0.0;
    unsigned int keys = 0;
    bool keyAtTime = true;  // unknown counts as a key there: restored, never deleted
};

// The key counts of the look controls; all zero on a host without key queries.
std::array<unsigned int, paramCount> keyCounts(const Instance& inst) {
    std::array<unsigned int, paramCount> keys{};
    if (!params->paramGetNumKeys) return keys;
    for (std::size_t i = 0; i < paramDefs.size(); ++i) {
        if (!isPresetControl(paramDefs[i].name)) continue;
        const OfxStatus status = params->paramGetNumKeys(inst.handles[i], &keys[i]);
        if (status == kOfxStatErrMissingHostFeature) return {};
        require(status);
    }
    return keys;
}

OfxStatus write(const ParamDef& def, OfxParamHandle handle, double time, bool asKey, double value) {
    // Without set-value-at-time the host's own set-value keys an animated control.
    const bool atTime = asKey && params->paramSetValueAtTime;
    if (def.intField) {
        const int v = static_cast<int>(value);
        return atTime ? params->paramSetValueAtTime(handle, time, v) : params->paramSetValue(handle, v);
    }
    return atTime ? params->paramSetValueAtTime(handle, time, value) : params->paramSetValue(handle, value);
}

double valueAt(const ParamDef& def, OfxParamHandle handle, double time) {
    if (def.intField) {
        int v = 0;
        require(params->paramGetValueAtTime(handle, time, &v));
        return v;
    }
    double v = 0.0;
    require(params->paramGetValueAtTime(handle, time, &v));
    return v;
}

// A key-index query answers kOfxStatFailed when no key sits at the time; any
// other answer, or no query at all, leaves it unknown.
bool hasKeyAt(OfxParamHandle handle, double time) {
    if (!params->paramGetKeyIndex) return true;
    int index = -1;
    return params->paramGetKeyIndex(handle, time, 0, &index) != kOfxStatFailed;
}

}  // namespace

void applyLookPreset(OfxImageEffectHandle effect, double time) {
    if (!std::isfinite(time)) throw Status{kOfxStatErrValue};
    const Instance& inst = instance(effect);
    OfxParamSetHandle paramSet = nullptr;
    require(effects->getParamSet(effect, &paramSet));
    OfxParamHandle preset = nullptr;
    require(params->paramGetHandle(paramSet, "lookPreset", &preset, nullptr));
    int index = 0;
    require(params->paramGetValueAtTime(preset, time, &index));
    if (index < 0 || index >= lookPresetCount) throw Status{kOfxStatErrValue};
    const Settings recipe = lookRecipe(index);
    if (!params->paramSetValue) throw Status{kOfxStatErrMissingHostFeature};

    // Every key count and every old value is taken before anything is
    // written, so the choice between key and constant does not depend on the
    // writes themselves and a refused write can be taken back.
    const std::array<unsigned int, paramCount> keys = keyCounts(inst);
    std::array<Before, paramCount> before{};
    for (std::size_t i = 0; i < paramDefs.size(); ++i) {
        if (!isPresetControl(paramDefs[i].name)) continue;
        before[i].value = valueAt(paramDefs[i], inst.handles[i], time);
        before[i].keys = keys[i];
        if (keys[i] > 0) before[i].keyAtTime = hasKeyAt(inst.handles[i], time);
    }

    bool grouped = false;
    if (params->paramEditBegin && params->paramEditEnd) {
        const OfxStatus status = params->paramEditBegin(paramSet, "Apply Torvane look preset");
        if (status != kOfxStatErrMissingHostFeature) require(status);
        grouped = status == kOfxStatOK;
    }
    for (std::size_t i = 0; i < paramDefs.size(); ++i) {
        const ParamDef& def = paramDefs[i];
        if (!isPresetControl(def.name)) continue;
        const double value = def.intField ? recipe.*def.intField : recipe.*def.doubleField;
        const OfxStatus status = write(def, inst.handles[i], time, keys[i] > 0, value);
        if (status == kOfxStatOK) continue;
        // Taken back in reverse order; the host's answers no longer change the outcome.
        for (std::size_t j = i; j-- > 0;) {
            if (!isPresetControl(paramDefs[j].name)) continue;
            const Before& b = before[j];
            if (b.keys > 0 && !b.keyAtTime && params->paramDeleteKey)
                params->paramDeleteKey(inst.handles[j], time);
            else
                write(paramDefs[j], inst.handles[j], time, b.keys > 0, b.value);
        }
        if (grouped) params->paramEditEnd(paramSet);
        throw Status{status};
    }
    if (grouped) require(params->paramEditEnd(paramSet));
}

}  // namespace torvane
