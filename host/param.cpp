/*
 * Keeps an effect's parameters and serves them to plug-ins through the OpenFX parameter suite. A
 * descriptor is built from a type name as a set of properties; an instance is copied from it and
 * starts at its default. The suite functions turn an opaque handle back into a Param or ParamSet,
 * check it, then read the curve through valueAt or change it through setKey, value or text. The
 * set-value calls also record what the plug-in wrote, in the open edit group too if there is one.
 * Keys must stay sorted by time, at most one per time, because lookups search them by bisection.
 */
#include "host/param.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <limits>

#include "host/effect.h"
#include "host/hand_out.h"
#include "host/host.h"
#include "host/host_error.h"
#include "host/render_scope.h"

namespace torvane::host {

namespace {

struct TypeInfo {
    const char* type;
    ValueKind kind;
    int dimension;
};

// Booleans and choices share ValueKind::Int with integers, and custom parameters share String with
// strings, so code that needs the difference compares the type name as well. The None types have
// dimension 0 and hold no value.
constexpr TypeInfo kTypes[] = {
    {kOfxParamTypeInteger, ValueKind::Int, 1},     {kOfxParamTypeDouble, ValueKind::Double, 1},
    {kOfxParamTypeBoolean, ValueKind::Int, 1},     {kOfxParamTypeChoice, ValueKind::Int, 1},
    {kOfxParamTypeRGBA, ValueKind::Double, 4},     {kOfxParamTypeRGB, ValueKind::Double, 3},
    {kOfxParamTypeDouble2D, ValueKind::Double, 2}, {kOfxParamTypeInteger2D, ValueKind::Int, 2},
    {kOfxParamTypeDouble3D, ValueKind::Double, 3}, {kOfxParamTypeInteger3D, ValueKind::Int, 3},
    {kOfxParamTypeString, ValueKind::String, 1},   {kOfxParamTypeCustom, ValueKind::String, 1},
    {kOfxParamTypeGroup, ValueKind::None, 0},      {kOfxParamTypePage, ValueKind::None, 0},
    {kOfxParamTypePushButton, ValueKind::None, 0},
};

// The double types whose normalised default has to be scaled by the project size when an instance
// is made.
bool isSpatial(const std::string& doubleType) {
    return doubleType == kOfxParamDoubleTypeX || doubleType == kOfxParamDoubleTypeXAbsolute ||
           doubleType == kOfxParamDoubleTypeY || doubleType == kOfxParamDoubleTypeYAbsolute ||
           doubleType == kOfxParamDoubleTypeXY || doubleType == kOfxParamDoubleTypeXYAbsolute;
}

// Absolute types are positions, so the project offset is added to them. The others are sizes or
// distances, which the offset must not shift.
bool isAbsolute(const std::string& doubleType) {
    return doubleType == kOfxParamDoubleTypeXAbsolute || doubleType == kOfxParamDoubleTypeYAbsolute ||
           doubleType == kOfxParamDoubleTypeXYAbsolute;
}

// A one-component Y parameter keeps its value at index 0, yet has to be scaled by the project
// height.
bool isYOnly(const std::string& doubleType) {
    return doubleType == kOfxParamDoubleTypeY || doubleType == kOfxParamDoubleTypeYAbsolute;
}

}  // namespace

Param::Param(ParamSet& owner, std::string type, std::string name)
    : owner_(&owner), type_(std::move(type)), name_(std::move(name)) {
    const TypeInfo* info = nullptr;
    for (const TypeInfo& t : kTypes)
        if (type_ == t.type) info = &t;
    // A type that OpenFX defines but this host leaves out gives kOfxStatErrUnsupported, while a
    // name it does not recognise gives kOfxStatErrUnknown.
    if (info == nullptr) {
        const bool known =
            type_ == kOfxParamTypeStrChoice || type_ == kOfxParamTypeBytes || type_ == kOfxParamTypeParametric;
        throw HostError("parameter type " + type_ + " is not kept by this host",
                        known ? kOfxStatErrUnsupported : kOfxStatErrUnknown);
    }
    kind_ = info->kind;
    dimension_ = info->dimension;

    PropertySet& p = props;
    p.addString(kOfxPropType, {kOfxTypeParameter}, 1, true);
    p.addString(kOfxPropName, {name_}, 1, true);
    p.addString(kOfxParamPropType, {type_}, 1, true);
    p.addString(kOfxPropLabel, {name_});
    p.addString(kOfxPropShortLabel, {name_});
    p.addString(kOfxPropLongLabel, {name_});
    p.addString(kOfxPropIcon, {"", ""}, 2);
    p.addString(kOfxParamPropHint, {""});
    p.addString(kOfxParamPropScriptName, {name_});
    p.addString(kOfxParamPropParent, {""});
    p.addInt(kOfxParamPropSecret, {0});
    p.addInt(kOfxParamPropEnabled, {1});
    p.addPointer(kOfxParamPropDataPtr, {nullptr});

    // Groups, pages and push buttons hold no value, so they return before the animation and
    // default properties are added. animates() reads the absent kOfxParamPropAnimates as false.
    if (type_ == kOfxParamTypeGroup) {
        p.addInt(kOfxParamPropGroupOpen, {1});
        return;
    }
    if (type_ == kOfxParamTypePage) {
        p.addString(kOfxParamPropPageChild, {}, 0);
        return;
    }
    if (type_ == kOfxParamTypePushButton) {
        p.addInt(kOfxParamPropEvaluateOnChange, {0});
        p.addInt(kOfxParamPropCanUndo, {0});
        return;
    }

    // String and custom parameters start with animation off, and paramSetValueAtTime refuses them
    // whatever this property is later set to.
    const bool animatable = kind_ != ValueKind::String;
    p.addInt(kOfxParamPropAnimates, {animatable ? 1 : 0});
    p.addInt(kOfxParamPropIsAnimating, {0}, 1, true);
    p.addInt(kOfxParamPropIsAutoKeying, {0}, 1, true);
    p.addInt(kOfxParamPropPersistant, {1});
    p.addInt(kOfxParamPropEvaluateOnChange, {1});
    p.addInt(kOfxParamPropPluginMayWrite, {0});
    p.addInt(kOfxParamPropCanUndo, {1});
    p.addString(kOfxParamPropCacheInvalidation, {kOfxParamInvalidateValueChange});
    p.addInt(kOfxParamPropHasHostOverlayHandle, {0}, 1, true);
    p.addInt(kOfxParamPropUseHostOverlayHandle, {0});

    if (kind_ == ValueKind::String) {
        p.addString(kOfxParamPropDefault, {""});
        if (type_ == kOfxParamTypeString) {
            p.addString(kOfxParamPropStringMode, {kOfxParamStringIsSingleLine});
            p.addInt(kOfxParamPropStringFilePathExists, {1});
        }
        return;
    }

    const int n = dimension_;
    if (kind_ == ValueKind::Int) {
        const bool isChoice = type_ == kOfxParamTypeChoice;
        const bool isBoolean = type_ == kOfxParamTypeBoolean;
        p.addInt(kOfxParamPropDefault, std::vector<int>(n, 0), n);
        if (isChoice) {
            // The option list starts empty, and readIn takes its length as the limit for a
            // choice's value, so no value is accepted until options are added.
            p.addString(kOfxParamPropChoiceOption, {}, 0);
            p.addInt(kOfxParamPropChoiceOrder, {}, 0);
        } else if (!isBoolean) {
            const int lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
            p.addInt(kOfxParamPropMin, std::vector<int>(n, lo), n);
            p.addInt(kOfxParamPropMax, std::vector<int>(n, hi), n);
            p.addInt(kOfxParamPropDisplayMin, std::vector<int>(n, lo), n);
            p.addInt(kOfxParamPropDisplayMax, std::vector<int>(n, hi), n);
        }
    } else {
        const bool colour = type_ == kOfxParamTypeRGB || type_ == kOfxParamTypeRGBA;
        // The lowest double is -max(), because numeric_limits<double>::min() is the smallest
        // positive normal number, not the most negative one as it is for int above. Colours get
        // the range 0 to 1 instead.
        const double big = std::numeric_limits<double>::max();
        p.addDouble(kOfxParamPropDefault, std::vector<double>(n, 0.0), n);
        p.addDouble(kOfxParamPropMin, std::vector<double>(n, colour ? 0.0 : -big), n);
        p.addDouble(kOfxParamPropMax, std::vector<double>(n, colour ? 1.0 : big), n);
        p.addDouble(kOfxParamPropDisplayMin, std::vector<double>(n, colour ? 0.0 : -big), n);
        p.addDouble(kOfxParamPropDisplayMax, std::vector<double>(n, colour ? 1.0 : big), n);
        p.addDouble(kOfxParamPropIncrement, {1.0});
        p.addInt(kOfxParamPropDigits, {2});
        // Colours get no double type, so the instance constructor finds none and leaves their
        // defaults unscaled.
        if (!colour) {
            p.addString(kOfxParamPropDoubleType, {kOfxParamDoubleTypePlain});
            p.addString(kOfxParamPropDefaultCoordinateSystem, {kOfxParamCoordinatesCanonical});
        }
        if (type_ == kOfxParamTypeDouble) {
            p.addInt(kOfxParamPropShowTimeMarker, {0});
            p.addString(kOfxParamInterpType, {kOfxParamInterpTypeLinear});
        }
    }
    if (n > 1) {
        static const char* const labels[] = {"x", "y", "z", "w"};
        std::vector<std::string> dims;
        // colour() here is the static member; the local of the same name went out of scope with
        // the block above. An RGB parameter gets r, g, b and a Double2D gets x, y.
        for (int i = 0; i < n; ++i) dims.push_back(colour(type_) ? std::string(1, "rgba"[i]) : labels[i]);
        p.addString(kOfxParamPropDimensionLabel, dims, n);
    }
    if (type_ == kOfxParamTypeInteger) p.addString(kOfxParamInterpType, {kOfxParamInterpTypeLinear});
}

// The starting value is read from the copied properties, so a default the plug-in set on the
// descriptor after defining it is the one that counts. The owner is the new set, not the
// descriptor's.
Param::Param(ParamSet& owner, const Param& descriptor)
    : props(descriptor.props),
      owner_(&owner),
      type_(descriptor.type_),
      name_(descriptor.name_),
      kind_(descriptor.kind_),
      dimension_(descriptor.dimension_),
      instance_(true) {
    props.setString(kOfxPropType, kOfxTypeParameterInstance);
    value = defaultValue();
    if (kind_ == ValueKind::String && props.has(kOfxParamPropDefault)) text = props.getString(kOfxParamPropDefault);
    // Spatial defaults given in normalised coordinates become canonical here.
    const Property* system = props.find(kOfxParamPropDefaultCoordinateSystem);
    const Property* doubleType = props.find(kOfxParamPropDoubleType);
    if (kind_ == ValueKind::Double && system && doubleType && !system->strings.empty() &&
        system->strings[0] == kOfxParamCoordinatesNormalised && isSpatial(doubleType->strings[0])) {
        const Effect& effect = owner.effect();
        const std::string& dt = doubleType->strings[0];
        // The project has a width and a height to scale by, so a third component stays as it was
        // given.
        for (int i = 0; i < dimension_ && i < 2; ++i) {
            const int axis = isYOnly(dt) ? 1 : i;
            const double size = axis == 0 ? effect.projectSize.x : effect.projectSize.y;
            const double offset = axis == 0 ? effect.projectOffset.x : effect.projectOffset.y;
            // In a project 1920 wide with an x offset of 100, a normalised default of 0.5 becomes
            // 960 for type X and 1060 for XAbsolute.
            value[i] = value[i] * size + (isAbsolute(dt) ? offset : 0.0);
        }
        // The property is rewritten as well, so that defaultValue() on this instance gives the
        // same canonical numbers as value.
        props.setDoubles(kOfxParamPropDefault, value);
    }
}

bool Param::colour(const std::string& type) { return type == kOfxParamTypeRGB || type == kOfxParamTypeRGBA; }

Param* Param::from(OfxParamHandle h) {
    auto* p = reinterpret_cast<Param*>(h);
    if (p == nullptr || p->magic_ != kMagic) return nullptr;
    return p;
}

bool Param::animates() const {
    const Property* a = props.find(kOfxParamPropAnimates);
    return a != nullptr && !a->ints.empty() && a->ints[0] != 0;
}

// Reads an int or double default into doubles. Components the property does not hold stay 0, and a
// string parameter yields a single 0, since its default goes into text instead.
std::vector<double> Param::defaultValue() const {
    const Property* d = props.find(kOfxParamPropDefault);
    std::vector<double> v(dimension_, 0.0);
    if (d == nullptr) return kind_ == ValueKind::None ? std::vector<double>{} : v;
    for (int i = 0; i < dimension_; ++i) {
        if (d->type == PropType::Int && i < static_cast<int>(d->ints.size())) v[i] = d->ints[i];
        if (d->type == PropType::Double && i < static_cast<int>(d->doubles.size())) v[i] = d->doubles[i];
    }
    return v;
}

// Outside the keyed range the curve is flat at the first or last key's value. Between two keys it
// is blended or, for int kinds, held.
std::vector<double> Param::valueAt(double time) const {
    if (keys.empty()) return value;
    if (keys.size() == 1 || time <= keys.front().time) return keys.front().value;
    if (time >= keys.back().time) return keys.back().value;
    // The first key later than the time; the one before it is at or before it.
    auto next = std::upper_bound(keys.begin(), keys.end(), time, [](double t, const Key& k) { return t < k.time; });
    // The checks above leave a time strictly between the first and last key, so next is neither
    // begin() nor end() and both neighbours exist.
    auto prev = next - 1;
    // Int kinds hold the earlier key's value until the next key, so a boolean or choice never
    // lands between two settings.
    if (stepped() || prev->time == time) return prev->value;
    // With keys of 10 at time 0 and 20 at time 10, time 2.5 gives u = 0.25 and the value 12.5. The
    // divisor is not zero because no two keys share a time.
    const double u = (time - prev->time) / (next->time - prev->time);
    std::vector<double> v(prev->value.size());
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = prev->value[i] + (next->value[i] - prev->value[i]) * u;
    return v;
}

// The slope of the segment that holds the time. Exactly on a key the segment after it counts, so
// the last key already gives 0, as do times outside the keys and curves with fewer than two. Keys
// of 0 at time 0 and 10 at time 5 give 2 in between.
std::vector<double> Param::derivativeAt(double time) const {
    std::vector<double> d(dimension_, 0.0);
    if (keys.size() < 2 || time < keys.front().time || time >= keys.back().time) return d;
    auto next = std::upper_bound(keys.begin(), keys.end(), time, [](double t, const Key& k) { return t < k.time; });
    auto prev = next - 1;
    for (int i = 0; i < dimension_; ++i) d[i] = (next->value[i] - prev->value[i]) / (next->time - prev->time);
    return d;
}

// Adds up the pieces from the earlier time to the later one and flips the sign if the times came
// reversed. With keys of 0 at time 0 and 10 at time 10, the interval 5 to 15 is cut at 10 and
// gives 37.5 + 50 = 87.5; from 15 to 5 it gives -87.5.
std::vector<double> Param::integral(double t1, double t2) const {
    std::vector<double> sum(dimension_, 0.0);
    const double lo = std::min(t1, t2), hi = std::max(t1, t2);
    // The curve is linear between keys and flat outside them, so trapezoids
    // between the key times inside the interval are exact.
    std::vector<double> cuts{lo};
    // Keys lying exactly on an end are skipped, since lo and hi are cuts already.
    for (const Key& k : keys)
        if (k.time > lo && k.time < hi) cuts.push_back(k.time);
    cuts.push_back(hi);
    for (std::size_t c = 0; c + 1 < cuts.size(); ++c) {
        const std::vector<double> a = valueAt(cuts[c]), b = valueAt(cuts[c + 1]);
        for (int i = 0; i < dimension_; ++i) sum[i] += 0.5 * (a[i] + b[i]) * (cuts[c + 1] - cuts[c]);
    }
    if (t2 < t1)
        for (double& s : sum) s = -s;
    return sum;
}

// lower_bound finds the first key not earlier than the time, which is either the key to replace or
// the place to insert a new one. That keeps the keys sorted and unique, as valueAt and
// derivativeAt need.
void Param::setKey(double time, std::vector<double> v) {
    auto it = std::lower_bound(keys.begin(), keys.end(), time, [](const Key& k, double t) { return k.time < t; });
    if (it != keys.end() && it->time == time)
        it->value = std::move(v);
    else
        keys.insert(it, Key{time, std::move(v)});
    updateAnimating();
}

// Times are compared exactly, with no tolerance. Returns false and changes nothing when no key has
// this time.
bool Param::deleteKey(double time) {
    auto it = std::find_if(keys.begin(), keys.end(), [&](const Key& k) { return k.time == time; });
    if (it == keys.end()) return false;
    // The curve keeps the deleted key's value once no key is left.
    if (keys.size() == 1) value = it->value;
    keys.erase(it);
    updateAnimating();
    return true;
}

// Mirrors the presence of keys into the property that plug-ins read. Code that changes keys
// without setKey or deleteKey has to call this itself. Parameters without the property, such as
// groups, are passed over.
void Param::updateAnimating() {
    if (props.has(kOfxParamPropIsAnimating)) props.setInt(kOfxParamPropIsAnimating, keys.empty() ? 0 : 1);
}

ParamSet* ParamSet::from(OfxParamSetHandle h) {
    auto* p = reinterpret_cast<ParamSet*>(h);
    if (p == nullptr || p->magic_ != kMagic) return nullptr;
    return p;
}

// Gives null when no parameter has the name; paramDefine relies on that to keep names unique in a
// set.
Param* ParamSet::find(std::string_view name) {
    for (auto& p : params_)
        if (p->name() == name) return p.get();
    return nullptr;
}

// The parameters sit behind unique_ptr, so references and handles already given out stay valid
// when the vector grows.
Param& ParamSet::add(std::unique_ptr<Param> param) {
    params_.push_back(std::move(param));
    return *params_.back();
}

// pluginEdited gets a parameter's name once, however often it is written, while writes and the
// open group keep each write in order.
void ParamSet::record(ParamWrite write) {
    if (openGroup >= 0) editGroups[openGroup].writes.push_back(write);
    auto& edited = effect_->pluginEdited;
    if (std::find(edited.begin(), edited.end(), write.param) == edited.end()) edited.push_back(write.param);
    // Moved from last, because the steps above still read the write.
    writes.push_back(std::move(write));
}

// ---------------------------------------------------------------------------
// The parameter suite

namespace {

OfxStatus paramDefine(OfxParamSetHandle set, const char* type, const char* name, OfxPropertySetHandle* props) {
    ParamSet* ps = ParamSet::from(set);
    if (ps == nullptr) return kOfxStatErrBadHandle;
    if (type == nullptr || name == nullptr) return kOfxStatErrValue;
    // Parameters are defined on descriptors; the set of an instance cannot be extended by the
    // plug-in.
    if (ps->effect().isInstance()) return kOfxStatErrUnsupported;
    if (ps->find(name) != nullptr) return kOfxStatErrExists;
    try {
        // The constructor throws before add() runs, so a refused type leaves the set unchanged.
        // The catch below turns the HostError into its status, as that exception must not cross
        // the C interface into the plug-in.
        Param& p = ps->add(std::make_unique<Param>(*ps, type, name));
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
    Param* p = ps->find(name);
    if (p == nullptr) return kOfxStatErrUnknown;
    *param = p->handle();
    if (props) *props = p->props.handle();
    return kOfxStatOK;
}

OfxStatus paramSetGetPropertySet(OfxParamSetHandle set, OfxPropertySetHandle* props) {
    return handOut(ParamSet::from(set), props, [](ParamSet& ps) { return ps.props().handle(); });
}

OfxStatus paramGetPropertySet(OfxParamHandle param, OfxPropertySetHandle* props) {
    return handOut(Param::from(param), props, [](Param& p) { return p.props.handle(); });
}

// Value calls need an instance parameter that holds a value.
OfxStatus valued(Param* p) {
    // A descriptor's parameter has a default but no current value, so its handle is answered like
    // a bad one.
    if (p == nullptr || !p->isInstance()) return kOfxStatErrBadHandle;
    if (p->kind() == ValueKind::None) return kOfxStatErrUnsupported;
    return kOfxStatOK;
}

// Stores the value through the caller's variadic pointers, one per component. The caller does
// va_start and va_end.
OfxStatus writeOut(Param& p, const std::vector<double>& v, va_list ap) {
    if (p.kind() == ValueKind::String) {
        // The plug-in receives a pointer into text itself rather than a copy, so it lasts until
        // text is next changed.
        auto** out = va_arg(ap, const char**);
        if (out == nullptr) return kOfxStatErrValue;
        *out = p.text.c_str();
        return kOfxStatOK;
    }
    // va_arg cannot check types, so the kind decides between int* and double*. A null pointer ends
    // the loop with the components before it already written.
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

// Reads the arguments into v or text without touching the parameter, so its callers can refuse a
// value before anything has changed.
OfxStatus readIn(Param& p, va_list ap, std::vector<double>& v, std::string& text) {
    if (p.kind() == ValueKind::String) {
        const char* s = va_arg(ap, const char*);
        text = s ? s : "";
        return kOfxStatOK;
    }
    v.assign(p.dimension(), 0.0);
    for (int i = 0; i < p.dimension(); ++i)
        v[i] = p.kind() == ValueKind::Int ? static_cast<double>(va_arg(ap, int)) : va_arg(ap, double);
    // Any non-zero boolean is stored as 1, so 5 becomes 1.
    if (p.type() == kOfxParamTypeBoolean) v[0] = v[0] != 0.0 ? 1.0 : 0.0;
    if (p.type() == kOfxParamTypeChoice) {
        // With three options, 0 to 2 pass and 3 is refused.
        const int options = p.props.dimension(kOfxParamPropChoiceOption);
        if (v[0] < 0 || v[0] >= options) return kOfxStatErrValue;
    }
    return kOfxStatOK;
}

OfxStatus paramGetValue(OfxParamHandle param, ...) {
    Param* p = Param::from(param);
    // Checked before va_start, so this early return owes no va_end.
    if (OfxStatus s = valued(p); s != kOfxStatOK) return s;
    va_list ap;
    va_start(ap, param);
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
    // Int kinds are stepped and strings have no curve, so a slope is reported for doubles alone.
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
    // integral() assumes straight lines between keys, which stepped int curves do not have.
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
    if (s != kOfxStatOK) return s;
    // The time is taken once, so the key set below and the recorded write agree on it. For a
    // string v is empty, and the record carries the name and time without the text.
    ParamWrite w{p->name(), false, actionTime(p->owner().effect()), v};
    if (p->kind() == ValueKind::String) {
        p->text = text;
    } else if (!p->keys.empty()) {
        // An animated parameter takes the new value as a key at the current time.
        p->setKey(w.time, v);
        // The record now reads like one from paramSetValueAtTime, since a key was set.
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
    if (!p->animates() || p->kind() == ValueKind::String) return kOfxStatErrValue;
    // A NaN time compares false with everything and would break the key order that the searches
    // depend on.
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

OfxStatus paramGetNumKeys(OfxParamHandle param, unsigned int* count) {
    Param* p = Param::from(param);
    // Key queries do not go through valued(), so an instance of a group is accepted and reports 0
    // keys.
    if (p == nullptr || !p->isInstance()) return kOfxStatErrBadHandle;
    if (count == nullptr) return kOfxStatErrValue;
    *count = static_cast<unsigned>(p->keys.size());
    return kOfxStatOK;
}

OfxStatus paramGetKeyTime(OfxParamHandle param, unsigned int nth, OfxTime* time) {
    Param* p = Param::from(param);
    if (p == nullptr || !p->isInstance()) return kOfxStatErrBadHandle;
    if (time == nullptr) return kOfxStatErrValue;
    if (nth >= p->keys.size()) return kOfxStatErrBadIndex;
    *time = p->keys[nth].time;
    return kOfxStatOK;
}

// Direction 0 wants a key exactly at the time, a positive one the nearest later key and a negative
// one the nearest earlier key. With keys at 1, 5 and 9 and time 5, these give index 1, 2 and 0.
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
        // No break here: later matches overwrite earlier ones, so the last key before the time
        // wins.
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
    // The value at the current time is saved before the keys go, so the parameter stays where it
    // was at that moment. After clear() the curve could no longer be read.
    if (!p->keys.empty()) p->value = p->valueAt(actionTime(p->owner().effect()));
    p->keys.clear();
    p->updateAnimating();
    return kOfxStatOK;
}

OfxStatus paramCopy(OfxParamHandle to, OfxParamHandle from, OfxTime offset, const OfxRangeD* range) {
    Param* dst = Param::from(to);
    Param* src = Param::from(from);
    if (dst == nullptr || src == nullptr || !dst->isInstance() || !src->isInstance()) return kOfxStatErrBadHandle;
    if (dst->type() != src->type()) return kOfxStatErrValue;
    // A null range or one of 0 to 0 means the whole curve, which replaces the target's keys. With
    // a real range the target's other keys stay.
    const bool all = range == nullptr || (range->min == 0.0 && range->max == 0.0);
    dst->value = src->value;
    dst->text = src->text;
    if (all) dst->keys.clear();
    // The range is tested against the source's times and the offset added afterwards: with a range
    // of 10 to 20 and an offset of 5, a key at 12 lands at 17.
    for (const Key& k : src->keys)
        if (all || (k.time >= range->min && k.time <= range->max)) dst->setKey(k.time + offset, k.value);
    // Needed when the keys were cleared and none were copied, as setKey then never ran to update
    // the property.
    dst->updateAnimating();
    return kOfxStatOK;
}

OfxStatus paramEditBegin(OfxParamSetHandle set, const char* name) {
    ParamSet* ps = ParamSet::from(set);
    if (ps == nullptr) return kOfxStatErrBadHandle;
    // Edit groups do not nest; a second begin is refused until the open group ends.
    if (ps->openGroup >= 0) return kOfxStatErrExists;
    ps->editGroups.push_back(EditGroup{name ? name : "", {}, true});
    // Kept as an index, because a pointer into editGroups would dangle once the vector grows.
    ps->openGroup = static_cast<int>(ps->editGroups.size()) - 1;
    return kOfxStatOK;
}

OfxStatus paramEditEnd(OfxParamSetHandle set) {
    ParamSet* ps = ParamSet::from(set);
    if (ps == nullptr) return kOfxStatErrBadHandle;
    if (ps->openGroup < 0) return kOfxStatFailed;
    ps->editGroups[ps->openGroup].open = false;
    // The closed group stays in editGroups as a record; -1 makes later writes belong to no group.
    ps->openGroup = -1;
    return kOfxStatOK;
}

// Filled by position, so the order must match the members of OfxParameterSuiteV1. The compiler
// would not notice paramGetValueAtTime and paramGetDerivative swapped, since their signatures are
// the same.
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
// Variadic like the real function, so that it fits the same suite member; the extra arguments are
// never read.
OfxStatus lacksSetValueAtTime(OfxParamHandle, OfxTime, ...) { return kOfxStatErrMissingHostFeature; }
OfxStatus lacksEditBegin(OfxParamSetHandle, const char*) { return kOfxStatErrMissingHostFeature; }
OfxStatus lacksEditEnd(OfxParamSetHandle) { return kOfxStatErrMissingHostFeature; }

}  // namespace

const OfxParameterSuiteV1* parameterSuite() { return &suite; }

// Starts from a copy of the full suite and replaces entries by group. Offered::Yes keeps them,
// Offered::Null makes them null pointers, and any other setting installs stubs that answer
// kOfxStatErrMissingHostFeature.
OfxParameterSuiteV1 limitedParameterSuite(Offered keyFunctions, Offered editGroups) {
    OfxParameterSuiteV1 s = suite;
    if (keyFunctions != Offered::Yes) {
        const bool null = keyFunctions == Offered::Null;
        s.paramGetNumKeys = null ? nullptr : lacksNumKeys;
        s.paramGetKeyTime = null ? nullptr : lacksKeyTime;
        s.paramGetKeyIndex = null ? nullptr : lacksKeyIndex;
        s.paramDeleteKey = null ? nullptr : lacksDeleteKey;
        s.paramDeleteAllKeys = null ? nullptr : lacksDeleteAllKeys;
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
