#include "ofx/define_params.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "ofx/host_calls.h"
#include "ofx/host_suites.h"
#include "ofx/look_recipes.h"
#include "ofx/param_spec.h"

namespace torvane {

namespace {

OfxPropertySetHandle define(OfxParamSetHandle paramSet, const char* type, const char* name) {
    OfxPropertySetHandle set = nullptr;
    require(params->paramDefine(paramSet, type, name, &set));
    return set;
}

void real(OfxPropertySetHandle set, const char* name, double value, int index = 0) {
    require(props->propSetDouble(set, name, index, value));
}

// Appends the '|'-separated option labels; an empty text adds none.
void options(OfxPropertySetHandle set, std::string_view text) {
    int index = 0;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t bar = std::min(text.find('|', from), text.size());
        const std::string option(text.substr(from, bar - from));
        str(set, "OfxParamPropChoiceOption", option.c_str(), index++);
        from = bar + 1;
    }
}

bool is(const char* name, std::initializer_list<const char*> names) {
    for (const char* n : names) {
        if (std::strcmp(name, n) == 0) return true;
    }
    return false;
}

void defineRow(OfxParamSetHandle paramSet, const ParamSpec& spec, const std::string& context) {
    const char* type = spec.doubleField ? "OfxParamTypeDouble"
                       : spec.isBoolean ? "OfxParamTypeBoolean"
                                        : "OfxParamTypeChoice";
    const OfxPropertySetHandle set = define(paramSet, type, spec.name);
    str(set, "OfxPropLabel", spec.label);
    str(set, "OfxParamPropParent", spec.parent);
    str(set, "OfxParamPropHint", spec.hint);
    integer(set, "OfxParamPropAnimates", 1);
    if (spec.doubleField) {
        real(set, "OfxParamPropDefault", spec.defaultValue);
        real(set, "OfxParamPropMin", spec.minimum);
        real(set, "OfxParamPropMax", spec.maximum);
        real(set, "OfxParamPropDisplayMin", spec.minimum);
        real(set, "OfxParamPropDisplayMax", spec.maximum);
        real(set, "OfxParamPropIncrement", 0.01);
        integer(set, "OfxParamPropDigits", 3);
        if (is(spec.name, {"captureFps", "fpsOverride"})) {
            integer(set, "OfxParamPropDigits", 6);
            real(set, "OfxParamPropDisplayMax", 1000.0);
        } else if (is(spec.name, {"rotationX", "rotationY", "rotationZ"})) {
            real(set, "OfxParamPropDisplayMin", -180.0);
            real(set, "OfxParamPropDisplayMax", 180.0);
            real(set, "OfxParamPropIncrement", 0.1);
        } else if (is(spec.name, {"positionX", "positionY", "positionZ"})) {
            real(set, "OfxParamPropDisplayMin", -1000.0);
            real(set, "OfxParamPropDisplayMax", is(spec.name, {"positionZ"}) ? 4000.0 : 1000.0);
            real(set, "OfxParamPropIncrement", 1.0);
        } else if (is(spec.name, {"cameraDistance"})) {
            real(set, "OfxParamPropDisplayMin", 100.0);
            real(set, "OfxParamPropDisplayMax", 10000.0);
        }
    } else {
        integer(set, "OfxParamPropDefault", static_cast<int>(spec.defaultValue));
        options(set, spec.options);
    }
    // Frame-rate and shot-timing setup describes the whole clip, not a moment of it.
    if (std::strcmp(spec.parent, "camera") == 0 ||
        is(spec.name, {"start", "interval", "shots", "duration", "smokeLife"})) {
        integer(set, "OfxParamPropAnimates", 0);
    }
    if (std::strcmp(spec.name, "tracking") == 0 &&
        (!temporal || context == "OfxImageEffectContextGenerator")) {
        integer(set, "OfxParamPropEnabled", 0);
    }
}

void definePoint(OfxParamSetHandle paramSet, const char* name, const char* label, const char* hint,
                 double defaultX, double defaultY) {
    const OfxPropertySetHandle set = define(paramSet, "OfxParamTypeDouble2D", name);
    str(set, "OfxPropLabel", label);
    str(set, "OfxParamPropParent", "placement");
    str(set, "OfxParamPropHint", hint);
    str(set, "OfxParamPropDoubleType", "OfxParamDoubleTypeXYAbsolute");
    str(set, "OfxParamPropDefaultCoordinateSystem", "OfxParamCoordinatesNormalised");
    real(set, "OfxParamPropDefault", defaultX, 0);
    real(set, "OfxParamPropDefault", defaultY, 1);
    integer(set, "OfxParamPropAnimates", 1);
    integer(set, "kOfxParamPropUseHostOverlayHandle", 1);
}

}  // namespace

void defineParams(OfxParamSetHandle paramSet, const std::string& context) {
    const OfxPropertySetHandle page = define(paramSet, "OfxParamTypePage", "controls");
    str(page, "OfxPropLabel", "Torvane");
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const OfxPropertySetHandle group = define(paramSet, "OfxParamTypeGroup", groups[i].name);
        str(group, "OfxPropLabel", groups[i].label);
        str(page, "OfxParamPropPageChild", groups[i].name, static_cast<int>(i));
        integer(group, "OfxParamPropGroupOpen", groups[i].open ? 1 : 0);
    }

    const OfxPropertySetHandle preset = define(paramSet, "OfxParamTypeChoice", "lookPreset");
    str(preset, "OfxPropLabel", "Preset to apply");
    str(preset, "OfxParamPropParent", "master");
    integer(preset, "OfxParamPropDefault", 3);
    integer(preset, "OfxParamPropAnimates", 0);
    str(preset, "OfxParamPropHint",
        "Choose a starting look, then press Apply look preset. Placement, tracking, frame rate, shutter, "
        "exposure and quality stay as set. Recipes adjust appearance and physical effect lifetimes; names are "
        "artistic references, not calibrated weapon measurements.");
    for (int i = 0; i < lookPresetCount; ++i) {
        str(preset, "OfxParamPropChoiceOption", lookPresets[static_cast<std::size_t>(i)].label, i);
    }

    const OfxPropertySetHandle apply = define(paramSet, "OfxParamTypePushButton", "applyLookPreset");
    str(apply, "OfxPropLabel", "Apply look preset");
    str(apply, "OfxParamPropParent", "master");
    str(apply, "OfxParamPropHint",
        "Applies one editable look as a single host undo group. Existing animated look controls receive a key "
        "at the current time; other keys are retained. Use Detailed flame in a 3D placement mode for the new "
        "ribbon and smoke controls.");

    for (const ParamSpec& spec : specs) defineRow(paramSet, spec, context);

    definePoint(paramSet, "center", "Muzzle position",
                "Muzzle attachment point; keyframe or connect to host tracking. Built-in mode uses this point at "
                "the reference frame.",
                0.5, 0.5);
    definePoint(paramSet, "rear", "Rear barrel anchor",
                "Second tracking feature behind the muzzle, used for rotation and scale. Set on the reference frame.",
                0.4, 0.5);
}

}  // namespace torvane
