#include "ofx/look_preset.h"

#include <array>
#include <cmath>

#include "ofx/host_calls.h"
#include "ofx/host_suites.h"
#include "ofx/look_recipes.h"

namespace torvane {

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

    if (!params->paramGetNumKeys || !params->paramSetValue || !params->paramSetValueAtTime ||
        !params->paramEditBegin || !params->paramEditEnd) {
        throw Status{kOfxStatErrMissingHostFeature};
    }

    // Every key count is taken before anything is written, so the choice
    // between key and constant does not depend on the writes themselves.
    std::array<unsigned int, paramCount> keys{};
    for (std::size_t i = 0; i < specs.size(); ++i) {
        if (isPresetControl(specs[i].name)) require(params->paramGetNumKeys(inst.handles[i], &keys[i]));
    }

    require(params->paramEditBegin(paramSet, "Apply Torvane look preset"));
    for (std::size_t i = 0; i < specs.size(); ++i) {
        const ParamSpec& spec = specs[i];
        if (!isPresetControl(spec.name)) continue;
        const OfxParamHandle handle = inst.handles[i];
        OfxStatus status;
        if (spec.intField) {
            const int value = recipe.*spec.intField;
            status = keys[i] > 0 ? params->paramSetValueAtTime(handle, time, value)
                                 : params->paramSetValue(handle, value);
        } else {
            const double value = recipe.*spec.doubleField;
            status = keys[i] > 0 ? params->paramSetValueAtTime(handle, time, value)
                                 : params->paramSetValue(handle, value);
        }
        if (status != kOfxStatOK) {
            params->paramEditEnd(paramSet);
            throw Status{status};
        }
    }
    require(params->paramEditEnd(paramSet));
}

}  // namespace torvane
