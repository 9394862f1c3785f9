/*
 * Thin wrappers turn the status codes of the host's C suites into exceptions, so actions can chain
 * calls without checking each one. They go through the shared suite pointers, which must be set
 * before the first call.
 */
#include "ofx/host_calls.h"

#include "ofx/best_effort.h"
#include "ofx/host_suites.h"

namespace torvane {

void str(OfxPropertySetHandle set, const char* name, const char* value, int index) {
    requireSet(props->propSetString(set, name, index, value), name);
}

void integer(OfxPropertySetHandle set, const char* name, int value, int index) {
    requireSet(props->propSetInt(set, name, index, value), name);
}

void real(OfxPropertySetHandle set, const char* name, double value, int index) {
    requireSet(props->propSetDouble(set, name, index, value), name);
}

// The fallback must not be null, since it is turned into a std::string. A null set is answered
// here without asking the host.
std::string stringValue(OfxPropertySetHandle set, const char* name, const char* fallback) {
    char* value = nullptr;
    if (!set || props->propGetString(set, name, 0, &value) != kOfxStatOK || !value) return fallback;
    return value;
}

OfxPropertySetHandle properties(OfxImageEffectHandle effect) {
    OfxPropertySetHandle set = nullptr;
    require(effects->getPropertySet(effect, &set));
    return set;
}

const Instance& instance(OfxImageEffectHandle effect) {
    void* data = nullptr;
    require(props->propGetPointer(properties(effect), kOfxPropInstanceData, 0, &data));
    if (!data) throw Status{kOfxStatErrBadHandle};
    return *static_cast<const Instance*>(data);
}

bool connected(OfxImageClipHandle clip) {
    // A null clip is a normal input, such as the source clip in the generator context.
    if (!clip) return false;
    OfxPropertySetHandle set = nullptr;
    require(effects->clipGetPropertySet(clip, &set));
    int value = 0;
    props->propGetInt(set, kOfxImageClipPropConnected, 0, &value);
    return value != 0;
}

}  // namespace torvane
