/*
 * Builds the effect's parameter set on a descriptor, from tables where it can and by hand where it
 * must. The page and groups come first, because later parameters refer to their group by name;
 * then follow the preset controls, the rows of paramDefs and the two points. Each definition goes
 * through one helper that returns the property set to fill in. Parameter names are the link to the
 * code that later fetches them, so they must stay stable.
 */
#include "ofx/define_params.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "ofx/host_calls.h"
#include "ofx/host_suites.h"
#include "ofx/look_recipes.h"
#include "ofx/param_def.h"

namespace torvane {

namespace {

// The status is checked before the handle is returned, so callers do not go on to set properties
// on a parameter the host refused.
OfxPropertySetHandle define(OfxParamSetHandle paramSet, const char* type, const char* name) {
    OfxPropertySetHandle set = nullptr;
    require(params->paramDefine(paramSet, type, name, &set));
    return set;
}

// Appends the '|'-separated option labels; an empty text adds none.
void options(OfxPropertySetHandle set, std::string_view text) {
    int index = 0;
    std::size_t from = 0;
    while (from < text.size()) {
        // Clamping to the text's size handles the last label, which has no bar after it. For
        // "Off|On" the first pass takes "Off" up to 3 and moves to 4; the second finds no bar,
        // takes "On" up to 6 and moves to 7, which ends the loop.
        const std::size_t bar = std::min(text.find('|', from), text.size());
        // Copied into a string because a view has no terminating null, and the setter is given a C
        // string.
        const std::string option(text.substr(from, bar - from));
        str(set, kOfxParamPropChoiceOption, option.c_str(), index++);
        from = bar + 1;
    }
}

void defineRow(OfxParamSetHandle paramSet, const ParamDef& def, const std::string& context) {
    // A row with a doubleField is a double whatever its other flags say; a row that is neither
    // double nor boolean becomes a choice.
    const char* type = def.doubleField ? kOfxParamTypeDouble
                       : def.isBoolean ? kOfxParamTypeBoolean
                                       : kOfxParamTypeChoice;
    const OfxPropertySetHandle set = define(paramSet, type, def.name);
    str(set, kOfxPropLabel, def.label);
    str(set, kOfxParamPropParent, def.parent);
    str(set, kOfxParamPropHint, def.hint);
    integer(set, kOfxParamPropAnimates, def.animates ? 1 : 0);
    if (def.doubleField) {
        real(set, kOfxParamPropDefault, def.defaultValue);
        real(set, kOfxParamPropMin, def.minimum);
        real(set, kOfxParamPropMax, def.maximum);
        real(set, kOfxParamPropDisplayMin, def.displayMin);
        real(set, kOfxParamPropDisplayMax, def.displayMax);
        real(set, kOfxParamPropIncrement, def.increment);
        integer(set, kOfxParamPropDigits, def.digits);
    } else {
        // The table keeps defaults as doubles; for these rows the number is 0 or 1, or an option
        // index, so 2.0 becomes option 2.
        integer(set, kOfxParamPropDefault, static_cast<int>(def.defaultValue));
        options(set, def.options);
    }
    // The control is disabled rather than left out, so the parameter set is the same on each host
    // and in each context, and lookups by name still succeed.
    if (std::strcmp(def.name, "tracking") == 0 && (!temporal || context == kOfxImageEffectContextGenerator)) {
        integer(set, kOfxParamPropEnabled, 0);
    }
}

void definePoint(OfxParamSetHandle paramSet, const char* name, const char* label, const char* hint, double defaultX,
                 double defaultY) {
    const OfxPropertySetHandle set = define(paramSet, kOfxParamTypeDouble2D, name);
    str(set, kOfxPropLabel, label);
    str(set, kOfxParamPropParent, "placement");
    str(set, kOfxParamPropHint, hint);
    // The value is a position in canonical coordinates, but the next line lets the default be
    // given as fractions of the project, since its size is unknown at describe time.
    str(set, kOfxParamPropDoubleType, kOfxParamDoubleTypeXYAbsolute);
    str(set, kOfxParamPropDefaultCoordinateSystem, kOfxParamCoordinatesNormalised);
    // The two coordinates are one property with two entries: x at index 0, y at index 1.
    real(set, kOfxParamPropDefault, defaultX, 0);
    real(set, kOfxParamPropDefault, defaultY, 1);
    integer(set, kOfxParamPropAnimates, 1);
    integer(set, kOfxParamPropUseHostOverlayHandle, 1);
}

}  // namespace

void defineParams(OfxParamSetHandle paramSet, const std::string& context) {
    const OfxPropertySetHandle page = define(paramSet, kOfxParamTypePage, "controls");
    str(page, kOfxPropLabel, "Torvane");
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const OfxPropertySetHandle group = define(paramSet, kOfxParamTypeGroup, groups[i].name);
        str(group, kOfxPropLabel, groups[i].label);
        // The index fixes the group's place on the page, so the page follows the order of the
        // groups table.
        str(page, kOfxParamPropPageChild, groups[i].name, static_cast<int>(i));
        integer(group, kOfxParamPropGroupOpen, groups[i].open ? 1 : 0);
    }

    const OfxPropertySetHandle preset = define(paramSet, kOfxParamTypeChoice, "lookPreset");
    str(preset, kOfxPropLabel, "Preset to apply");
    str(preset, kOfxParamPropParent, "master");
    // An index into lookPresets, counted from 0, so it selects the fourth entry; reordering that
    // table changes the default look.
    integer(preset, kOfxParamPropDefault, 3);
    integer(preset, kOfxParamPropAnimates, 0);
    str(preset, kOfxParamPropHint,
        "Choose a starting look, then press Apply look preset. Placement, tracking, frame rate, shutter, "
        "exposure and quality stay as set. Recipes adjust appearance and physical effect lifetimes; names are "
        "artistic references, not calibrated weapon measurements.");
    // Each option gets the same index as its table entry, so the chosen value can be used directly
    // to look up the recipe.
    for (int i = 0; i < lookPresetCount; ++i) {
        str(preset, kOfxParamPropChoiceOption, lookPresets[static_cast<std::size_t>(i)].label, i);
    }

    const OfxPropertySetHandle apply = define(paramSet, kOfxParamTypePushButton, "applyLookPreset");
    str(apply, kOfxPropLabel, "Apply look preset");
    str(apply, kOfxParamPropParent, "master");
    str(apply, kOfxParamPropHint,
        "Applies one editable look as a single host undo group. Existing animated look controls receive a key "
        "at the current time; other keys are retained. Use Detailed flame in a 3D placement mode for the new "
        "ribbon and smoke controls.");

    for (const ParamDef& def : paramDefs) defineRow(paramSet, def, context);

    definePoint(paramSet, "center", "Muzzle position",
                "Muzzle attachment point; keyframe or connect to host tracking. Built-in mode uses this point at "
                "the reference frame.",
                0.5, 0.5);
    // The default lies a tenth of the project width left of the muzzle, 768 against 960 on a
    // 1920-wide project, so the two anchors start apart and give a direction and a length.
    definePoint(paramSet, "rear", "Rear barrel anchor",
                "Second tracking feature behind the muzzle, used for rotation and scale. Set on the reference frame.",
                0.4, 0.5);
}

}  // namespace torvane
