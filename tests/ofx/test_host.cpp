/*
 * Plays the OpenFX host for the tests: C functions that the plug-in calls through suite tables,
 * and a TestHost class that sends actions to the plug-in. Handles are plain addresses of the
 * host's own structs, so the plug-in writes into the same memory that a test inspects. The
 * constructor finds the plug-in, fills the tables and hands over the host record; describe then
 * fills a descriptor, and instantiate copies it into an instance. The callbacks reach the live
 * host through one file-level pointer, so two hosts must not overlap in time.
 */
#include "tests/ofx/test_host.h"

#include <dlfcn.h>

#include <cstdarg>
#include <stdexcept>

extern "C" OfxPlugin* OfxGetPlugin(int nth);  // the copy linked into the test

namespace torvane::test {

namespace {

// Set by the TestHost constructor and cleared by its destructor. The suite functions receive no
// host argument, so this is how they find the feature switches.
TestHost* current = nullptr;

// A handle is only a cast address, with no lookup or type check behind it. The object must
// therefore stay alive and in place while the plug-in may use the handle, which is why clips and
// parameters are held by unique_ptr.
PropertySet* P(OfxPropertySetHandle h) { return reinterpret_cast<PropertySet*>(h); }
OfxPropertySetHandle H(PropertySet* p) { return reinterpret_cast<OfxPropertySetHandle>(p); }
// A clip or parameter a get-handle call found by name, with its property set.
template <typename Handle, typename Found>
OfxStatus handOutFound(Found* found, Handle* handle, OfxPropertySetHandle* set) {
    // An unknown name leaves both outputs untouched.
    if (!found) return kOfxStatErrUnknown;
    *handle = reinterpret_cast<Handle>(found);
    // The caller may pass null when it does not want the property set.
    if (set) *set = H(&found->props);
    return kOfxStatOK;
}
Effect* E(OfxImageEffectHandle h) { return reinterpret_cast<Effect*>(h); }
Param* PA(OfxParamHandle h) { return reinterpret_cast<Param*>(h); }
ParamSet* PS(OfxParamSetHandle h) { return reinterpret_cast<ParamSet*>(h); }
Clip* C(OfxImageClipHandle h) { return reinterpret_cast<Clip*>(h); }

// Property suite -------------------------------------------------------------

template <class T>
OfxStatus setOne(OfxPropertySetHandle h, const char* name, int index, T value) {
    if (!h || !name) return kOfxStatErrBadHandle;
    // Refusals are looked up before the property is touched, so a refused write neither creates
    // nor changes an entry.
    if (current) {
        const auto refused = current->features.refusedProperties.find(name);
        if (refused != current->features.refusedProperties.end()) return refused->second;
    }
    auto& v = P(h)->values[name];
    // An index equal to the current size appends, so values must arrive without gaps. With two
    // values stored, index 1 replaces the second, index 2 adds a third and index 3 is refused.
    if (index < 0 || static_cast<std::size_t>(index) > v.size()) return kOfxStatErrBadIndex;
    if (static_cast<std::size_t>(index) == v.size()) {
        v.emplace_back(value);
    } else {
        v[static_cast<std::size_t>(index)] = value;
    }
    return kOfxStatOK;
}

template <class T>
OfxStatus getOne(OfxPropertySetHandle h, const char* name, int index, T* out) {
    if (!h || !name) return kOfxStatErrBadHandle;
    const auto it = P(h)->values.find(name);
    if (it == P(h)->values.end()) return kOfxStatErrUnknown;
    if (index < 0 || static_cast<std::size_t>(index) >= it->second.size()) return kOfxStatErrBadIndex;
    const Value& v = it->second[static_cast<std::size_t>(index)];
    // Types must match exactly and nothing is converted: a property stored as the int 1 answers
    // kOfxStatErrValue when read as a double, and the output stays untouched.
    if (!std::holds_alternative<T>(v)) return kOfxStatErrValue;
    *out = std::get<T>(v);
    return kOfxStatOK;
}

OfxStatus propSetPointer(OfxPropertySetHandle h, const char* n, int i, void* v) { return setOne<void*>(h, n, i, v); }
OfxStatus propSetString(OfxPropertySetHandle h, const char* n, int i, const char* v) {
    // Checked here because constructing a std::string from a null pointer is undefined.
    if (!v) return kOfxStatErrValue;
    return setOne<std::string>(h, n, i, v);
}
OfxStatus propSetDouble(OfxPropertySetHandle h, const char* n, int i, double v) { return setOne<double>(h, n, i, v); }
OfxStatus propSetInt(OfxPropertySetHandle h, const char* n, int i, int v) { return setOne<int>(h, n, i, v); }
OfxStatus propSetDoubleN(OfxPropertySetHandle h, const char* n, int count, const double* v) {
    if (!h || !n) return kOfxStatErrBadHandle;
    std::vector<Value> values(v, v + count);
    // Replaces the whole property, so writing two values over four leaves two. The single-value
    // setters change one element and keep the others.
    P(h)->values[n] = values;
    return kOfxStatOK;
}
OfxStatus propGetPointer(OfxPropertySetHandle h, const char* n, int i, void** v) { return getOne<void*>(h, n, i, v); }
OfxStatus propGetString(OfxPropertySetHandle h, const char* n, int i, char** v) {
    if (!h || !n) return kOfxStatErrBadHandle;
    const auto it = P(h)->values.find(n);
    if (it == P(h)->values.end()) return kOfxStatErrUnknown;
    if (i < 0 || static_cast<std::size_t>(i) >= it->second.size()) return kOfxStatErrBadIndex;
    // Looks the string up itself instead of using getOne, because the caller gets a pointer into
    // the stored text and not a copy. That pointer holds only until the property is next changed
    // or its set is destroyed.
    auto* s = std::get_if<std::string>(&it->second[static_cast<std::size_t>(i)]);
    if (!s) return kOfxStatErrValue;
    *v = s->data();
    return kOfxStatOK;
}
OfxStatus propGetDouble(OfxPropertySetHandle h, const char* n, int i, double* v) { return getOne<double>(h, n, i, v); }
OfxStatus propGetInt(OfxPropertySetHandle h, const char* n, int i, int* v) { return getOne<int>(h, n, i, v); }
OfxStatus propGetDoubleN(OfxPropertySetHandle h, const char* n, int count, double* v) {
    // Stops at the first element that fails, with the earlier ones already written to the output.
    // A count of 0 succeeds without looking at the property.
    for (int i = 0; i < count; ++i) {
        const OfxStatus s = getOne<double>(h, n, i, v + i);
        if (s != kOfxStatOK) return s;
    }
    return kOfxStatOK;
}
OfxStatus propGetDimension(OfxPropertySetHandle h, const char* n, int* count) {
    if (!h || !n) return kOfxStatErrBadHandle;
    const auto it = P(h)->values.find(n);
    if (it == P(h)->values.end()) return kOfxStatErrUnknown;
    *count = static_cast<int>(it->second.size());
    return kOfxStatOK;
}

// Image-effect suite ---------------------------------------------------------

OfxStatus getPropertySet(OfxImageEffectHandle e, OfxPropertySetHandle* out) {
    if (!e) return kOfxStatErrBadHandle;
    *out = H(&E(e)->props);
    return kOfxStatOK;
}
OfxStatus getParamSet(OfxImageEffectHandle e, OfxParamSetHandle* out) {
    if (!e) return kOfxStatErrBadHandle;
    *out = reinterpret_cast<OfxParamSetHandle>(&E(e)->params);
    return kOfxStatOK;
}
OfxStatus clipDefine(OfxImageEffectHandle e, const char* name, OfxPropertySetHandle* out) {
    if (!e) return kOfxStatErrBadHandle;
    // Indexing the map inserts a null pointer for a new name, so a non-null entry means that the
    // clip was defined before.
    auto& clip = E(e)->clips[name];
    if (clip) return kOfxStatErrExists;
    clip = std::make_unique<Clip>();
    clip->name = name;
    *out = H(&clip->props);
    return kOfxStatOK;
}
OfxStatus clipGetHandle(OfxImageEffectHandle e, const char* name, OfxImageClipHandle* clip, OfxPropertySetHandle* set) {
    if (!e) return kOfxStatErrBadHandle;
    return handOutFound(E(e)->clip(name), clip, set);
}
OfxStatus clipGetPropertySet(OfxImageClipHandle clip, OfxPropertySetHandle* out) {
    if (!clip) return kOfxStatErrBadHandle;
    *out = H(&C(clip)->props);
    return kOfxStatOK;
}
// The failure switches come first: rodFails, then rodAnswer. After that a region stored for
// exactly this time wins over the fixed one. With only time 10 in rodAt, a query at 10.5 gets rod.
OfxStatus clipGetRegionOfDefinition(OfxImageClipHandle clip, OfxTime time, OfxRectD* out) {
    if (!clip) return kOfxStatErrBadHandle;
    if (C(clip)->rodFails) return kOfxStatFailed;
    if (C(clip)->rodAnswer != kOfxStatOK) return C(clip)->rodAnswer;
    const auto it = C(clip)->rodAt.find(time);
    *out = it != C(clip)->rodAt.end() ? it->second : C(clip)->rod;
    return kOfxStatOK;
}
int abortQuery(OfxImageEffectHandle) { return 0; }

// Parameter suite ------------------------------------------------------------

OfxStatus paramDefine(OfxParamSetHandle ps, const char* type, const char* name, OfxPropertySetHandle* out) {
    if (!ps) return kOfxStatErrBadHandle;
    // Names must be unique within a set, because find returns the first match and a second
    // parameter of that name could not be reached.
    if (PS(ps)->find(name)) return kOfxStatErrExists;
    auto param = std::make_unique<Param>();
    // The back link lets noteWrite log into the right set when a call supplies only the parameter
    // handle.
    param->owner = PS(ps);
    param->name = name;
    param->type = type;
    param->props.set("OfxParamPropType", {std::string(type)});
    param->props.set("OfxPropName", {std::string(name)});
    // Taking the address before the move below is fine: moving the unique_ptr leaves the Param
    // itself where it is.
    if (out) *out = H(&param->props);
    PS(ps)->list.push_back(std::move(param));
    return kOfxStatOK;
}
OfxStatus paramGetHandle(OfxParamSetHandle ps, const char* name, OfxParamHandle* param, OfxPropertySetHandle* set) {
    if (!ps) return kOfxStatErrBadHandle;
    return handOutFound(PS(ps)->find(name), param, set);
}
// The set has no properties of its own. Effect points props at its own property set, so this
// handle and the one from getPropertySet are the same.
OfxStatus paramSetGetPropertySet(OfxParamSetHandle ps, OfxPropertySetHandle* out) {
    *out = H(PS(ps)->props);
    return kOfxStatOK;
}
OfxStatus paramGetPropertySet(OfxParamHandle p, OfxPropertySetHandle* out) {
    *out = H(&PA(p)->props);
    return kOfxStatOK;
}
// Consumes one pointer argument per dimension, int* for the types isInt names and double* for the
// others. The caller's arguments must agree with this, since varargs carry no type. A group, page
// or push button has no dimensions and consumes none.
OfxStatus readValue(Param* p, double time, va_list args) {
    const std::vector<double> v = p->at(time);
    for (std::size_t d = 0; d < p->dims(); ++d) {
        if (p->isInt()) {
            *va_arg(args, int*) = static_cast<int>(v[d]);
        } else {
            *va_arg(args, double*) = v[d];
        }
    }
    return kOfxStatOK;
}
// Integer arguments are widened to double, because values and keys are stored as doubles whatever
// the type; readValue casts them back.
std::vector<double> writtenValue(Param* p, va_list args) {
    std::vector<double> v(p->dims());
    for (std::size_t d = 0; d < p->dims(); ++d) v[d] = p->isInt() ? va_arg(args, int) : va_arg(args, double);
    return v;
}
// Logs a write under the newest edit group while one is open, otherwise in the list of writes
// outside groups. paramEditBegin pushes its group before it raises the open count, so back() has
// an element to return here.
void noteWrite(Param* p) {
    ParamSet& set = *p->owner;
    ++p->writes;
    if (set.open > 0) {
        set.edits.back().written.push_back(p->name);
    } else {
        set.writtenOutsideEdits.push_back(p->name);
    }
}
OfxStatus paramGetValue(OfxParamHandle h, ...) {
    va_list args;
    va_start(args, h);
    // The host keeps no current time, so a plain read means time 0. A parameter with keys at 10
    // and 20 answers with the key at 10.
    const OfxStatus s = readValue(PA(h), 0.0, args);
    va_end(args);
    return s;
}
OfxStatus paramGetValueAtTime(OfxParamHandle h, OfxTime time, ...) {
    // Runs before va_start, so an exception thrown from the hook does not skip a va_end.
    if (PA(h)->onRead) PA(h)->onRead();
    va_list args;
    va_start(args, time);
    const OfxStatus s = readValue(PA(h), time, args);
    va_end(args);
    return s;
}
OfxStatus paramSetValue(OfxParamHandle h, ...) {
    va_list args;
    va_start(args, h);
    Param* p = PA(h);
    // A refused write changes neither the value nor the write log. The argument list still has to
    // be ended on this early return.
    if (p->refuseWrites != kOfxStatOK) {
        va_end(args);
        return p->refuseWrites;
    }
    // Replaces only the constant value. Existing keys stay, and Param::at prefers them, so a keyed
    // parameter reads the same as before.
    p->value = writtenValue(p, args);
    va_end(args);
    noteWrite(p);
    return kOfxStatOK;
}
OfxStatus paramSetValueAtTime(OfxParamHandle h, OfxTime time, ...) {
    va_list args;
    va_start(args, time);
    Param* p = PA(h);
    if (p->refuseWrites != kOfxStatOK) {
        va_end(args);
        return p->refuseWrites;
    }
    // Times are map keys, so a second write at the same time replaces the first key.
    p->keys[time] = writtenValue(p, args);
    va_end(args);
    noteWrite(p);
    return kOfxStatOK;
}
OfxStatus paramGetNumKeys(OfxParamHandle h, unsigned int* count) {
    if (current->features.keyCountAnswer != kOfxStatOK) return current->features.keyCountAnswer;
    *count = static_cast<unsigned int>(PA(h)->keys.size());
    return kOfxStatOK;
}
// Finds a key at exactly the given time; a search to either side is answered as unsupported. The
// index counts in time order: with keys at 5, 10 and 20, time 10 gives 1.
OfxStatus paramGetKeyIndex(OfxParamHandle h, OfxTime time, int direction, int* index) {
    if (direction != 0) return kOfxStatErrUnsupported;
    const auto& keys = PA(h)->keys;
    const auto it = keys.find(time);
    if (it == keys.end()) return kOfxStatFailed;
    *index = static_cast<int>(std::distance(keys.begin(), it));
    return kOfxStatOK;
}
OfxStatus paramDeleteKey(OfxParamHandle h, OfxTime time) {
    Param* p = PA(h);
    if (p->keys.erase(time) == 0) return kOfxStatErrBadIndex;
    // Removing a key counts as a write, so it appears in the open edit group like a value change.
    noteWrite(p);
    return kOfxStatOK;
}
OfxStatus paramEditBegin(OfxParamSetHandle ps, const char* label) {
    // A refused begin records no group and leaves the open count alone, so writes that follow
    // without an open group are logged as outside edits.
    if (current->features.editBeginAnswer != kOfxStatOK) return current->features.editBeginAnswer;
    PS(ps)->edits.push_back({label ? label : "", {}, false});
    ++PS(ps)->open;
    return kOfxStatOK;
}
OfxStatus paramEditEnd(OfxParamSetHandle ps) {
    // An end without a matching begin fails, which keeps the count from going below zero.
    if (PS(ps)->open == 0) return kOfxStatFailed;
    --PS(ps)->open;
    PS(ps)->edits.back().closed = true;
    return kOfxStatOK;
}

// Multithread suite: serial, enough for a host that offers the suite.
OfxStatus multiThread(OfxThreadFunctionV1* func, unsigned int n, void* arg) {
    // Calls run one after another on the calling thread and are finished on return. The function
    // gets the requested n even though multiThreadNumCPUs reports 1. Work that waits for a later
    // index would never end.
    for (unsigned int i = 0; i < n; ++i) func(i, n, arg);
    return kOfxStatOK;
}
OfxStatus multiThreadNumCPUs(unsigned int* n) {
    *n = 1;
    return kOfxStatOK;
}
OfxStatus multiThreadIndex(unsigned int* i) {
    *i = 0;
    return kOfxStatOK;
}
int multiThreadIsSpawnedThread() { return 0; }

}  // namespace

std::size_t PropertySet::dimension(const std::string& name) const {
    const auto it = values.find(name);
    return it == values.end() ? 0 : it->second.size();
}

// The tests' own reader, strict so that a wrong expectation cannot pass as a default value: a
// missing property, an index past the end and a stored value of another type each throw.
template <class T>
static T read(const PropertySet& set, const std::string& name, std::size_t index) {
    const auto it = set.values.find(name);
    if (it == set.values.end()) throw std::runtime_error("no property " + name);
    return std::get<T>(it->second.at(index));
}

int PropertySet::getInt(const std::string& name, std::size_t index) const { return read<int>(*this, name, index); }
double PropertySet::getDouble(const std::string& name, std::size_t index) const {
    return read<double>(*this, name, index);
}
std::string PropertySet::getString(const std::string& name, std::size_t index) const {
    return read<std::string>(*this, name, index);
}
void* PropertySet::getPointer(const std::string& name, std::size_t index) const {
    return read<void*>(*this, name, index);
}
// A missing property has dimension 0 and gives an empty list, while a value of another type
// throws.
std::vector<std::string> PropertySet::strings(const std::string& name) const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < dimension(name); ++i) out.push_back(getString(name, i));
    return out;
}
std::vector<double> PropertySet::doubles(const std::string& name) const {
    std::vector<double> out;
    for (std::size_t i = 0; i < dimension(name); ++i) out.push_back(getDouble(name, i));
    return out;
}

// Decides two things: whether the variadic calls pass int or double, and whether a value between
// keys is held or blended.
bool Param::isInt() const {
    return type == "OfxParamTypeChoice" || type == "OfxParamTypeBoolean" || type == "OfxParamTypeInteger";
}

// A type not named here counts as one value. Zero means that reads and writes take no arguments.
std::size_t Param::dims() const {
    if (type == "OfxParamTypeDouble2D") return 2;
    if (type == "OfxParamTypeGroup" || type == "OfxParamTypePage" || type == "OfxParamTypePushButton") return 0;
    return 1;
}

// Evaluates the parameter at a time. With keys 10 to 0.0 and 20 to 100.0, time 5 gives 0 and time
// 25 gives 100, the nearest key held. Time 15 gives t = 0.5 and so 50. Without keys the constant
// value applies.
std::vector<double> Param::at(double time) const {
    if (keys.empty()) return value;
    const auto after = keys.lower_bound(time);
    if (after == keys.begin()) return after->second;
    // Must come before the next line, which dereferences the iterator.
    if (after == keys.end()) return std::prev(after)->second;
    // An exact hit returns its key. Otherwise an integer type holds the earlier key, since a blend
    // of two choices has no meaning: with 1 at time 10 and 3 at time 20, time 15 gives 1.
    if (after->first == time || isInt()) return after->first == time ? after->second : std::prev(after)->second;
    const auto before = std::prev(after);
    // Map keys are distinct, so the divisor is above zero.
    const double t = (time - before->first) / (after->first - before->first);
    std::vector<double> v(before->second.size());
    for (std::size_t d = 0; d < v.size(); ++d) v[d] = before->second[d] + t * (after->second[d] - before->second[d]);
    return v;
}

Param* ParamSet::find(const std::string& name) const {
    for (const auto& p : list) {
        if (p->name == name) return p.get();
    }
    return nullptr;
}

// Uses find and not indexing, so asking for an unknown clip returns null without adding an entry.
Clip* Effect::clip(const std::string& name) const {
    const auto it = clips.find(name);
    return it == clips.end() ? nullptr : it->second.get();
}

std::string bundleBinary() { return std::string(TORVANE_BUNDLE_DIR) + "/Contents/Linux-x86-64/Torvane.ofx"; }

TestHost::TestHost(Features f, Load how) : features(f) {
    // Set before the plug-in is contacted, because fetchSuite answers null while no host is
    // current.
    current = this;
    if (how == Load::linked) {
        plugin_ = ::OfxGetPlugin(0);
    } else {
        // Loaded once and kept, as hosts keep their bundles: unloading would
        // drop the C++ runtime linked into the bundle along with its
        // exception-handling pool.
        static void* const bundle = dlopen(bundleBinary().c_str(), RTLD_NOW | RTLD_LOCAL);
        // The static opens the bundle once per process, so later hosts drive the same loaded copy
        // along with any state it keeps.
        library_ = bundle;
        if (!library_) throw std::runtime_error(dlerror());
        auto getPlugin = reinterpret_cast<OfxGetPluginFunc>(dlsym(library_, "OfxGetPlugin"));
        if (!getPlugin) throw std::runtime_error("no OfxGetPlugin");
        plugin_ = getPlugin(0);
    }

    hostProps.set("OfxPropName", {std::string("torvane-test-host")});
    hostProps.set("OfxImageEffectPropTemporalClipAccess", {features.temporal ? 1 : 0});
    // clang-format off
    propertySuite_ = {propSetPointer, propSetString, propSetDouble, propSetInt, nullptr, nullptr,
                      propSetDoubleN, nullptr, propGetPointer, propGetString, propGetDouble, propGetInt,
                      nullptr, nullptr, propGetDoubleN, nullptr, nullptr, propGetDimension};
    // The entries are positional and must follow the member order of the suite struct. A null
    // marks a function that this host does not offer.
    effectSuite_ = {getPropertySet, getParamSet, clipDefine, clipGetHandle, clipGetPropertySet, nullptr, nullptr,
                    features.clipRegionOfDefinition ? clipGetRegionOfDefinition : nullptr, abortQuery,
                    nullptr, nullptr, nullptr, nullptr};
    paramSuite_ = {paramDefine, paramGetHandle, paramSetGetPropertySet, paramGetPropertySet, paramGetValue,
                   paramGetValueAtTime, nullptr, nullptr, paramSetValue, paramSetValueAtTime, paramGetNumKeys,
                   nullptr, paramGetKeyIndex, paramDeleteKey, nullptr, nullptr, paramEditBegin, paramEditEnd};
    // clang-format on
    if (!features.keyFunctions) {
        // With keyFunctions off, these two entries become null; the value setters and paramEditEnd
        // stay in the table.
        paramSuite_.paramGetNumKeys = nullptr;
        paramSuite_.paramEditBegin = nullptr;
    }
    threadSuite_ = {multiThread,      multiThreadNumCPUs,
                    multiThreadIndex, multiThreadIsSpawnedThread,
                    nullptr,          nullptr,
                    nullptr,          nullptr,
                    nullptr};
    host_.host = H(&hostProps);
    host_.fetchSuite = fetchSuite;
    // Comes last, when the properties and suite tables are complete. The plug-in receives the
    // address of a member, so this object must outlive the plug-in's use of it.
    plugin_->setHost(&host_);
}

TestHost::~TestHost() {
    // Unload goes first, while the host record and current are still valid, so the plug-in can
    // call suites during its cleanup.
    action("OfxActionUnload");
    plugin_->setHost(nullptr);
    current = nullptr;
}

// A suite that is switched off looks to the plug-in just like an unknown name or a version other
// than 1: null. The pointers handed out lead into the live TestHost and end with it.
const void* TestHost::fetchSuite(OfxPropertySetHandle, const char* name, int version) {
    if (!current || version != 1) return nullptr;
    const Features& f = current->features;
    const std::string n = name;
    if (n == "OfxPropertySuite" && f.propertySuite) return &current->propertySuite_;
    if (n == "OfxImageEffectSuite" && f.effectSuite) return &current->effectSuite_;
    if (n == "OfxParameterSuite" && f.paramSuite) return &current->paramSuite_;
    if (n == "OfxMultiThreadSuite" && f.multiThread) return &current->threadSuite_;
    return nullptr;
}

OfxStatus TestHost::action(const char* name, const void* handle, PropertySet* in, PropertySet* out) {
    return plugin_->mainEntry(name, handle, H(in), H(out));
}

std::unique_ptr<Effect> TestHost::describe(const std::string& context, OfxStatus* status) {
    auto descriptor = std::make_unique<Effect>();
    // Both describe actions fill the same Effect, so the context step adds to what the first
    // wrote. It runs only after kOfxStatOK. The descriptor is returned even on failure, so callers
    // need status to tell.
    OfxStatus s = action("OfxActionDescribe", descriptor.get());
    if (s == kOfxStatOK) {
        PropertySet in;
        in.set("OfxImageEffectPropContext", {context});
        s = action("OfxImageEffectActionDescribeInContext", descriptor.get(), &in);
    }
    if (status) *status = s;
    return descriptor;
}

std::unique_ptr<Effect> TestHost::instantiate(const Effect& descriptor, const std::string& context, OfxStatus* status,
                                              const std::function<void(Effect&)>& prepare) {
    auto inst = std::make_unique<Effect>();
    inst->props.set("OfxImageEffectPropContext", {context});
    // These are written as doubles on purpose: an int here would make propGetDouble answer
    // kOfxStatErrValue.
    inst->props.set("OfxImageEffectPropProjectExtent", {1920.0, 1080.0});
    inst->props.set("OfxImageEffectPropProjectOffset", {0.0, 0.0});
    inst->props.set("OfxImageEffectPropProjectSize", {1920.0, 1080.0});
    for (const auto& [name, clip] : descriptor.clips) {
        auto c = std::make_unique<Clip>();
        c->name = name;
        c->props = clip->props;
        c->props.set("OfxImageClipPropConnected", {1});
        c->props.set("OfxImageEffectPropFrameRange", {0.0, 100.0});
        inst->clips[name] = std::move(c);
    }
    for (const auto& def : descriptor.params.list) {
        // Copies the definition with its properties. The owner must then be redirected, or writes
        // to the instance would be logged in the descriptor's set.
        auto p = std::make_unique<Param>(*def);
        p->owner = &inst->params;
        p->writes = 0;
        const std::size_t dims = p->dims();
        p->value.assign(dims, 0.0);
        // Bounded by both counts, so a dimension without a declared default stays 0.
        for (std::size_t d = 0; d < dims && d < p->props.dimension("OfxParamPropDefault"); ++d) {
            const Value& v = p->props.values["OfxParamPropDefault"][d];
            p->value[d] = std::holds_alternative<int>(v) ? std::get<int>(v) : std::get<double>(v);
        }
        // Normalised position defaults become canonical at instance creation.
        if (p->props.has("OfxParamPropDefaultCoordinateSystem") &&
            p->props.getString("OfxParamPropDefaultCoordinateSystem") == "OfxParamCoordinatesNormalised") {
            // Scales by the project size set above: a default of 0.5, 0.5 becomes 960, 540. This
            // expects a parameter with two dimensions.
            p->value[0] *= 1920.0;
            p->value[1] *= 1080.0;
        }
        inst->params.list.push_back(std::move(p));
    }
    // Runs after the defaults are in place, so a test can override values, clips or failure
    // switches before the plug-in sees the instance.
    if (prepare) prepare(*inst);
    const OfxStatus s = action("OfxActionCreateInstance", inst.get());
    if (status) *status = s;
    return inst;
}

// Only reports a change. The test has to store the new value in the parameter beforehand, because
// nothing here writes it.
OfxStatus TestHost::changed(Effect& instance, const std::string& name, const std::string& reason, double time) {
    PropertySet in;
    in.set("OfxPropType", {std::string("OfxTypeParameter")});
    in.set("OfxPropName", {name});
    in.set("OfxPropChangeReason", {reason});
    in.set("OfxPropTime", {time});
    return action("OfxActionInstanceChanged", &instance, &in);
}

}  // namespace torvane::test
