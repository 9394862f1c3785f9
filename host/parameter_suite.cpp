// The parameter suite: what a plug-in does with parameters through their
// handles, on the parameter objects of host/param.h.

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <limits>

#include "host/effect.h"
#include "host/hand_out.h"
#include "host/host.h"
#include "host/host_error.h"
#include "host/param.h"
#include "host/suites.h"

namespace torvane::host {

namespace {

// Parameters are declared on descriptors, so an instance's set answers kOfxStatErrUnsupported. A
// name can be defined once per set: a second definition answers kOfxStatErrExists and leaves the
// first as it was.
OfxStatus paramDefine(OfxParamSetHandle set, const char* type, const char* name, OfxPropertySetHandle* props) {
    ParamSet* ps = ParamSet::from(set);
    if (ps == nullptr) return kOfxStatErrBadHandle;
    if (type == nullptr || name == nullptr) return kOfxStatErrValue;
    if (ps->effect().isInstance()) return kOfxStatErrUnsupported;
    if (ps->find(name) != nullptr) return kOfxStatErrExists;
    try {
        // Building the parameter can throw HostError, for which the catch below answers with the
        // status it carries, so that exception does not cross the C interface into the plug-in.
        Param& p = ps->add(std::make_unique<Param>(*ps, type, name));
        // Trimming comes before the property handle is handed out, so the plug-in first sees the
        // set as this host's options leave it.
        ps->effect().host().trim(p.props);
        if (props) *props = p.props.handle();
        return kOfxStatOK;
    } catch (const HostError& e) {
        return e.status();
    }
}

OfxStatus paramGetHandle(OfxParamSetHandle set, const char* name, OfxParamHandle* param, OfxPropertySetHandle* props) {
    ParamSet* ps = ParamSet::from(set);
    if (ps == nullptr) return kOfxStatErrBadHandle;
    if (name == nullptr || param == nullptr) return kOfxStatErrValue;
    return handOutFound(ps->find(name), param, props);
}

OfxStatus paramSetGetPropertySet(OfxParamSetHandle set, OfxPropertySetHandle* props) {
    return handOut(ParamSet::from(set), props, [](ParamSet& ps) { return ps.props().handle(); });
}

OfxStatus paramGetPropertySet(OfxParamHandle param, OfxPropertySetHandle* props) {
    return handOut(Param::from(param), props, [](Param& p) { return p.props.handle(); });
}

// Value calls need an instance parameter that holds a value.
OfxStatus valued(Param* p) {
    // A descriptor's parameter counts as a bad handle here, the same as null. Callers may use p
    // freely once this answers kOfxStatOK.
    if (p == nullptr || !p->isInstance()) return kOfxStatErrBadHandle;
    if (p->kind() == ValueKind::None) return kOfxStatErrUnsupported;
    return kOfxStatOK;
}

// Writes through the pointers the plug-in passed as variadic arguments: one const char** for a
// string, otherwise one int* or double* per dimension. A three-dimensional double parameter thus
// consumes three double*. For a string v is ignored and the text comes from the parameter itself,
// whatever time was asked for.
OfxStatus writeOut(Param& p, const std::vector<double>& v, va_list ap) {
    if (p.kind() == ValueKind::String) {
        // The plug-in receives a pointer into the parameter's own text, not a copy, so it holds
        // only until that text is next changed.
        auto** out = va_arg(ap, const char**);
        if (out == nullptr) return kOfxStatErrValue;
        *out = p.text.c_str();
        return kOfxStatOK;
    }
    // Pointers are taken one at a time, so a null second pointer answers kOfxStatErrValue after
    // the first value has already been written.
    for (int i = 0; i < p.dimension(); ++i) {
        if (p.kind() == ValueKind::Int) {
            int* out = va_arg(ap, int*);
            if (out == nullptr) return kOfxStatErrValue;
            *out = static_cast<int>(v[i]);
        } else {
            double* out = va_arg(ap, double*);
            if (out == nullptr) return kOfxStatErrValue;
            *out = v[i];
        }
    }
    return kOfxStatOK;
}

// The reverse of writeOut: takes the values themselves from the variadic arguments into v, or into
// text for a string. The parameter is not changed here, so a caller can drop a refused value
// without undoing anything.
OfxStatus readIn(Param& p, va_list ap, std::vector<double>& v, std::string& text) {
    if (p.kind() == ValueKind::String) {
        const char* s = va_arg(ap, const char*);
        text = s ? s : "";
        return kOfxStatOK;
    }
    v.assign(p.dimension(), 0.0);
    // The type given to va_arg must match what the caller pushed, so Int kinds are read as int and
    // then widened to double, the form in which values and keys are stored.
    for (int i = 0; i < p.dimension(); ++i)
        v[i] = p.kind() == ValueKind::Int ? static_cast<double>(va_arg(ap, int)) : va_arg(ap, double);
    // A boolean is stored as exactly 0 or 1: a plug-in passing 5 reads back 1.
    if (p.type() == kOfxParamTypeBoolean) v[0] = v[0] != 0.0 ? 1.0 : 0.0;
    if (p.type() == kOfxParamTypeChoice) {
        // The option count is the current length of the option list. With three options 0, 1 and 2
        // pass and 3 is refused; without the property the length is -1, so no index passes.
        const int options = p.props.dimension(kOfxParamPropChoiceOption);
        if (v[0] < 0 || v[0] >= options) return kOfxStatErrValue;
    }
    return kOfxStatOK;
}

OfxStatus paramGetValue(OfxParamHandle param, ...) {
    Param* p = Param::from(param);
    if (OfxStatus s = valued(p); s != kOfxStatOK) return s;
    va_list ap;
    va_start(ap, param);
    // Reads at the time actionTime() gives for the owning effect, so an animated parameter answers
    // for that moment. The status is kept rather than returned at once because va_end must run
    // even when writeOut refuses a pointer.
    const OfxStatus s = writeOut(*p, p->valueAt(actionTime(p->owner().effect())), ap);
    va_end(ap);
    return s;
}

OfxStatus paramGetValueAtTime(OfxParamHandle param, OfxTime time, ...) {
    Param* p = Param::from(param);
    if (OfxStatus s = valued(p); s != kOfxStatOK) return s;
    va_list ap;
    va_start(ap, time);
    const OfxStatus s = writeOut(*p, p->valueAt(time), ap);
    va_end(ap);
    return s;
}

OfxStatus paramGetDerivative(OfxParamHandle param, OfxTime time, ...) {
    Param* p = Param::from(param);
    if (OfxStatus s = valued(p); s != kOfxStatOK) return s;
    // Integers, booleans, choices and strings have no derivative here. The check also guarantees
    // that writeOut takes double* arguments, one per dimension.
    if (p->kind() != ValueKind::Double) return kOfxStatErrUnsupported;
    va_list ap;
    va_start(ap, time);
    const OfxStatus s = writeOut(*p, p->derivativeAt(time), ap);
    va_end(ap);
    return s;
}

OfxStatus paramGetIntegral(OfxParamHandle param, OfxTime time1, OfxTime time2, ...) {
    Param* p = Param::from(param);
    if (OfxStatus s = valued(p); s != kOfxStatOK) return s;
    // Same restriction as for derivatives: the results are written as doubles, one per dimension.
    if (p->kind() != ValueKind::Double) return kOfxStatErrUnsupported;
    va_list ap;
    va_start(ap, time2);
    const OfxStatus s = writeOut(*p, p->integral(time1, time2), ap);
    va_end(ap);
    return s;
}

OfxStatus paramSetValue(OfxParamHandle param, ...) {
    Param* p = Param::from(param);
    if (OfxStatus s = valued(p); s != kOfxStatOK) return s;
    std::vector<double> v;
    std::string text;
    va_list ap;
    va_start(ap, param);
    const OfxStatus s = readIn(*p, ap, v, text);
    va_end(ap);
    // Leaving here on a refused value means neither the parameter nor the owner's record of writes
    // has been touched.
    if (s != kOfxStatOK) return s;
    // The record starts as a plain write at the current time. For a string v is empty, so the
    // record names the parameter but carries no text.
    ParamWrite w{p->name(), false, actionTime(p->owner().effect()), v};
    if (p->kind() == ValueKind::String) {
        p->text = text;
    } else if (!p->keys.empty()) {
        // An animated parameter takes the new value as a key at the current time.
        p->setKey(w.time, v);
        // The record has to say that a key was set, as it would for paramSetValueAtTime, since the
        // constant value was left alone.
        w.atTime = true;
    } else {
        p->value = v;
    }
    p->owner().record(std::move(w));
    return kOfxStatOK;
}

OfxStatus paramSetValueAtTime(OfxParamHandle param, OfxTime time, ...) {
    Param* p = Param::from(param);
    if (OfxStatus s = valued(p); s != kOfxStatOK) return s;
    // Strings are refused even if they claim to animate: a key holds a vector of doubles, with no
    // place for text.
    if (!p->animates() || p->kind() == ValueKind::String) return kOfxStatErrValue;
    // A NaN time compares false with everything, which would break the time order that
    // paramGetKeyIndex relies on.
    if (!std::isfinite(time)) return kOfxStatErrValue;
    std::vector<double> v;
    std::string text;
    va_list ap;
    va_start(ap, time);
    const OfxStatus s = readIn(*p, ap, v, text);
    va_end(ap);
    if (s != kOfxStatOK) return s;
    p->setKey(time, v);
    p->owner().record(ParamWrite{p->name(), true, time, v});
    return kOfxStatOK;
}

// Checks the handle itself instead of calling valued(), so a parameter of kind None answers with
// its key count rather than kOfxStatErrUnsupported. The other key calls do the same.
OfxStatus paramGetNumKeys(OfxParamHandle param, unsigned int* count) {
    Param* p = Param::from(param);
    if (p == nullptr || !p->isInstance()) return kOfxStatErrBadHandle;
    if (count == nullptr) return kOfxStatErrValue;
    *count = static_cast<unsigned>(p->keys.size());
    return kOfxStatOK;
}

OfxStatus paramGetKeyTime(OfxParamHandle param, unsigned int nth, OfxTime* time) {
    Param* p = Param::from(param);
    if (p == nullptr || !p->isInstance()) return kOfxStatErrBadHandle;
    if (time == nullptr) return kOfxStatErrValue;
    // Keys count from 0, so with three keys nth may be 0 to 2, and with no keys any nth is
    // refused.
    if (nth >= p->keys.size()) return kOfxStatErrBadIndex;
    *time = p->keys[nth].time;
    return kOfxStatOK;
}

// Finds the key at a time (direction 0), the next one after it (positive) or the last one before
// it (negative). This relies on keys being in ascending time order. With keys at 0, 10 and 20 and
// time 10, the answers are 1, 2 and 0. When none fits, index is left at -1 and the status is
// kOfxStatFailed.
OfxStatus paramGetKeyIndex(OfxParamHandle param, OfxTime time, int direction, int* index) {
    Param* p = Param::from(param);
    if (p == nullptr || !p->isInstance()) return kOfxStatErrBadHandle;
    if (index == nullptr) return kOfxStatErrValue;
    *index = -1;
    const auto& keys = p->keys;
    for (int i = 0; i < static_cast<int>(keys.size()); ++i) {
        if (direction == 0 && keys[i].time == time) *index = i;
        if (direction > 0 && keys[i].time > time) {
            *index = i;
            break;
        }
        // No break here: later matches overwrite earlier ones, so the scan ends with the nearest
        // key before the time.
        if (direction < 0 && keys[i].time < time) *index = i;
    }
    return *index < 0 ? kOfxStatFailed : kOfxStatOK;
}

OfxStatus paramDeleteKey(OfxParamHandle param, OfxTime time) {
    Param* p = Param::from(param);
    if (p == nullptr || !p->isInstance()) return kOfxStatErrBadHandle;
    return p->deleteKey(time) ? kOfxStatOK : kOfxStatErrBadIndex;
}

OfxStatus paramDeleteAllKeys(OfxParamHandle param) {
    Param* p = Param::from(param);
    if (p == nullptr || !p->isInstance()) return kOfxStatErrBadHandle;
    // Freezes the parameter at what it shows now, so that removing the animation does not make it
    // jump back to an older constant. It must happen before the clear, because valueAt() still
    // needs the keys.
    if (!p->keys.empty()) p->value = p->valueAt(actionTime(p->owner().effect()));
    p->keys.clear();
    // clear() acts on the key list directly, so the animating state has to be brought up to date
    // by hand.
    p->updateAnimating();
    return kOfxStatOK;
}

OfxStatus paramCopy(OfxParamHandle to, OfxParamHandle from, OfxTime offset, const OfxRangeD* range) {
    Param* dst = Param::from(to);
    Param* src = Param::from(from);
    if (dst == nullptr || src == nullptr || !dst->isInstance() || !src->isInstance()) return kOfxStatErrBadHandle;
    if (dst->type() != src->type()) return kOfxStatErrValue;
    // A range of 0 to 0 means the same as no range: copy every key. A single key at time 0
    // therefore cannot be picked out by a range.
    const bool all = range == nullptr || (range->min == 0.0 && range->max == 0.0);
    dst->value = src->value;
    dst->text = src->text;
    // A full copy replaces the target's animation; a copy with a range adds to the keys already
    // there. The constant value and text are taken over in both cases.
    if (all) dst->keys.clear();
    // The range is tested against the source time, before the offset. With range 10 to 20 and
    // offset 5, a key at 12 lands at 17, while a key at 21 is left out although both ends are
    // inclusive.
    for (const Key& k : src->keys)
        if (all || (k.time >= range->min && k.time <= range->max)) dst->setKey(k.time + offset, k.value);
    dst->updateAnimating();
    return kOfxStatOK;
}

OfxStatus paramEditBegin(OfxParamSetHandle set, const char* name) {
    ParamSet* ps = ParamSet::from(set);
    if (ps == nullptr) return kOfxStatErrBadHandle;
    // Edit groups do not nest: a second begin before the end answers kOfxStatErrExists, and the
    // open group stays open.
    if (ps->openGroup >= 0) return kOfxStatErrExists;
    ps->editGroups.push_back(EditGroup{name ? name : "", {}, true});
    // The open group is remembered by index, not by pointer, since a later push_back may move the
    // groups in memory. -1 stands for none.
    ps->openGroup = static_cast<int>(ps->editGroups.size()) - 1;
    return kOfxStatOK;
}

OfxStatus paramEditEnd(OfxParamSetHandle set) {
    ParamSet* ps = ParamSet::from(set);
    if (ps == nullptr) return kOfxStatErrBadHandle;
    if (ps->openGroup < 0) return kOfxStatFailed;
    // The finished group stays in editGroups as a record; only its open mark and the set's
    // openGroup are cleared, which allows the next begin.
    ps->editGroups[ps->openGroup].open = false;
    ps->openGroup = -1;
    return kOfxStatOK;
}

const OfxParameterSuiteV1 suite = {
    paramDefine,         paramGetHandle,     paramSetGetPropertySet, paramGetPropertySet, paramGetValue,
    paramGetValueAtTime, paramGetDerivative, paramGetIntegral,       paramSetValue,       paramSetValueAtTime,
    paramGetNumKeys,     paramGetKeyTime,    paramGetKeyIndex,       paramDeleteKey,      paramDeleteAllKeys,
    paramCopy,           paramEditBegin,     paramEditEnd,
};

// The answers of a host that has a function but not the feature behind it.
OfxStatus lacksNumKeys(OfxParamHandle, unsigned int*) { return kOfxStatErrMissingHostFeature; }
OfxStatus lacksKeyTime(OfxParamHandle, unsigned int, OfxTime*) { return kOfxStatErrMissingHostFeature; }
OfxStatus lacksKeyIndex(OfxParamHandle, OfxTime, int, int*) { return kOfxStatErrMissingHostFeature; }
OfxStatus lacksDeleteKey(OfxParamHandle, OfxTime) { return kOfxStatErrMissingHostFeature; }
OfxStatus lacksDeleteAllKeys(OfxParamHandle) { return kOfxStatErrMissingHostFeature; }
// The variadic arguments are left unread, so no va_start is needed.
OfxStatus lacksSetValueAtTime(OfxParamHandle, OfxTime, ...) { return kOfxStatErrMissingHostFeature; }
OfxStatus lacksEditBegin(OfxParamSetHandle, const char*) { return kOfxStatErrMissingHostFeature; }
OfxStatus lacksEditEnd(OfxParamSetHandle) { return kOfxStatErrMissingHostFeature; }

}  // namespace

const OfxParameterSuiteV1* parameterSuite() { return &suite; }

// Builds a suite for a host that lacks key functions, edit groups or both. Offered::Yes keeps the
// real functions, Offered::Null leaves null pointers, and any other value puts in functions that
// answer kOfxStatErrMissingHostFeature. The result is a copy, so the shared suite stays complete,
// and the caller must keep it alive as long as a plug-in uses its address.
OfxParameterSuiteV1 limitedParameterSuite(Offered keyFunctions, Offered editGroups) {
    OfxParameterSuiteV1 s = suite;
    if (keyFunctions != Offered::Yes) {
        const bool null = keyFunctions == Offered::Null;
        s.paramGetNumKeys = null ? nullptr : lacksNumKeys;
        s.paramGetKeyTime = null ? nullptr : lacksKeyTime;
        s.paramGetKeyIndex = null ? nullptr : lacksKeyIndex;
        s.paramDeleteKey = null ? nullptr : lacksDeleteKey;
        s.paramDeleteAllKeys = null ? nullptr : lacksDeleteAllKeys;
        // Setting a value at a time creates a key, so it goes with the key functions;
        // paramSetValue stays available.
        s.paramSetValueAtTime = null ? nullptr : lacksSetValueAtTime;
    }
    if (editGroups != Offered::Yes) {
        const bool null = editGroups == Offered::Null;
        s.paramEditBegin = null ? nullptr : lacksEditBegin;
        s.paramEditEnd = null ? nullptr : lacksEditEnd;
    }
    return s;
}

}  // namespace torvane::host
