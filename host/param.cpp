/*
 * Turns a type name into a parameter with its kind, dimension and default properties, then
 * evaluates and edits its values over time. A descriptor is built first from the type; an instance
 * copies the descriptor's properties and takes its starting value from them. While there are no
 * keys the plain value holds at all times; once keys exist, evaluation reads them alone and relies
 * on their being sorted with distinct times. The set at the end owns the parameters and logs the
 * writes handed to it, also under the open edit group if there is one.
 */
#include "host/param.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <limits>

#include "host/host_error.h"

namespace torvane::host {

namespace {

struct TypeInfo {
    const char* type;
    ValueKind kind;
    int dimension;
};

// Kind and dimension drive the rest of the code: kind picks the property types and whether values
// step or interpolate, dimension the number of components. Booleans and choices are one-component
// ints, so they step between keys. Groups, pages and push buttons hold no value and have dimension
// 0.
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

bool isSpatial(const std::string& doubleType) {
    return doubleType == kOfxParamDoubleTypeX || doubleType == kOfxParamDoubleTypeXAbsolute ||
           doubleType == kOfxParamDoubleTypeY || doubleType == kOfxParamDoubleTypeYAbsolute ||
           doubleType == kOfxParamDoubleTypeXY || doubleType == kOfxParamDoubleTypeXYAbsolute;
}

bool isAbsolute(const std::string& doubleType) {
    return doubleType == kOfxParamDoubleTypeXAbsolute || doubleType == kOfxParamDoubleTypeYAbsolute ||
           doubleType == kOfxParamDoubleTypeXYAbsolute;
}

bool isYOnly(const std::string& doubleType) {
    return doubleType == kOfxParamDoubleTypeY || doubleType == kOfxParamDoubleTypeYAbsolute;
}

}  // namespace

// Properties are added from the general to the specific, and the kinds without a value, then
// strings, return early. Later code must therefore allow for a missing property: a group, for
// instance, has no default and no animation flags.
Param::Param(ParamSet& owner, std::string type, std::string name)
    : owner_(&owner), type_(std::move(type)), name_(std::move(name)) {
    const TypeInfo* info = nullptr;
    for (const TypeInfo& t : kTypes)
        if (type_ == t.type) info = &t;
    if (info == nullptr) {
        // Three types are recognised by name but have no row in the table, so they report
        // unsupported; any other name reports unknown.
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

    // String and custom parameters start with animation off; the other kinds that hold a value
    // start with it on.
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
            p.addString(kOfxParamPropChoiceOption, {}, 0);
            p.addInt(kOfxParamPropChoiceOrder, {}, 0);
        } else if (!isBoolean) {
            // Choices and booleans get no range properties; the remaining int types start with the
            // full int range.
            const int lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
            p.addInt(kOfxParamPropMin, std::vector<int>(n, lo), n);
            p.addInt(kOfxParamPropMax, std::vector<int>(n, hi), n);
            p.addInt(kOfxParamPropDisplayMin, std::vector<int>(n, lo), n);
            p.addInt(kOfxParamPropDisplayMax, std::vector<int>(n, hi), n);
        }
    } else {
        const bool colour = type_ == kOfxParamTypeRGB || type_ == kOfxParamTypeRGBA;
        // The lower bound is the negated maximum, since min() of a double is the smallest positive
        // normal number, not the most negative one.
        const double big = std::numeric_limits<double>::max();
        p.addDouble(kOfxParamPropDefault, std::vector<double>(n, 0.0), n);
        p.addDouble(kOfxParamPropMin, std::vector<double>(n, colour ? 0.0 : -big), n);
        p.addDouble(kOfxParamPropMax, std::vector<double>(n, colour ? 1.0 : big), n);
        p.addDouble(kOfxParamPropDisplayMin, std::vector<double>(n, colour ? 0.0 : -big), n);
        p.addDouble(kOfxParamPropDisplayMax, std::vector<double>(n, colour ? 1.0 : big), n);
        p.addDouble(kOfxParamPropIncrement, {1.0});
        p.addInt(kOfxParamPropDigits, {2});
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
        // Colours are labelled r, g, b, a and other types x, y, z, so a three-component double
        // gets x, y, z and an RGB parameter r, g, b.
        for (int i = 0; i < n; ++i) dims.push_back(colour(type_) ? std::string(1, "rgba"[i]) : labels[i]);
        p.addString(kOfxParamPropDimensionLabel, dims, n);
    }
    if (type_ == kOfxParamTypeInteger) p.addString(kOfxParamInterpType, {kOfxParamInterpTypeLinear});
}

// Keys are not taken over from the descriptor, so a new instance is constant at its default until
// a key is set.
Param::Param(ParamSet& owner, const Param& descriptor, OfxPointD projectSize, OfxPointD projectOffset)
    : props(descriptor.props),
      owner_(&owner),
      type_(descriptor.type_),
      name_(descriptor.name_),
      kind_(descriptor.kind_),
      dimension_(descriptor.dimension_),
      instance_(true) {
    props.setString(kOfxPropType, kOfxTypeParameterInstance);
    value = defaultValue();
    // defaultValue() yields numbers only, so a string default has to be read into text separately.
    if (kind_ == ValueKind::String && props.has(kOfxParamPropDefault)) text = props.getString(kOfxParamPropDefault);
    // Spatial defaults given in normalised coordinates become canonical here.
    const Property* system = props.find(kOfxParamPropDefaultCoordinateSystem);
    const Property* doubleType = props.find(kOfxParamPropDoubleType);
    if (kind_ == ValueKind::Double && system && doubleType && !system->strings.empty() &&
        system->strings[0] == kOfxParamCoordinatesNormalised && isSpatial(doubleType->strings[0])) {
        const std::string& dt = doubleType->strings[0];
        for (int i = 0; i < dimension_ && i < 2; ++i) {
            // A Y-only type has a single component, at index 0, that must scale by the height
            // instead of the width.
            const int axis = isYOnly(dt) ? 1 : i;
            const double size = axis == 0 ? projectSize.x : projectSize.y;
            const double offset = axis == 0 ? projectOffset.x : projectOffset.y;
            // With a project 1920 wide at offset 100, a default of 0.5 in x becomes 960, or 1060
            // for an absolute type.
            value[i] = value[i] * size + (isAbsolute(dt) ? offset : 0.0);
        }
        // Writing the result back keeps the default property, and so later defaultValue() calls,
        // in step with the converted value.
        props.setDoubles(kOfxParamPropDefault, value);
    }
}

bool Param::colour(const std::string& type) { return type == kOfxParamTypeRGB || type == kOfxParamTypeRGBA; }

bool Param::animates() const {
    const Property* a = props.find(kOfxParamPropAnimates);
    return a != nullptr && !a->ints.empty() && a->ints[0] != 0;
}

// Components the property lacks stay 0: three dimensions with two stored doubles give 0 for the
// third. A kind without values gives an empty vector, and a string kind a single 0.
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

// Holds the first key's value before it and the last key's after it. Between keys, int kinds keep
// the earlier key's value and doubles interpolate: keys of 0 at time 0 and 5 at time 10 give u =
// 0.4 at time 4, hence 2.
std::vector<double> Param::valueAt(double time) const {
    if (keys.empty()) return value;
    if (keys.size() == 1 || time <= keys.front().time) return keys.front().value;
    if (time >= keys.back().time) return keys.back().value;
    // The first key later than the time; the one before it is at or before it.
    auto next = std::upper_bound(keys.begin(), keys.end(), time, [](double t, const Key& k) { return t < k.time; });
    // The early returns leave a time strictly between the first and last key, so next is neither
    // begin nor end and both neighbours exist.
    auto prev = next - 1;
    if (stepped() || prev->time == time) return prev->value;
    const double u = (time - prev->time) / (next->time - prev->time);
    std::vector<double> v(prev->value.size());
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = prev->value[i] + (next->value[i] - prev->value[i]) * u;
    return v;
}

std::vector<double> Param::derivativeAt(double time) const {
    std::vector<double> d(dimension_, 0.0);
    // Outside the keys the curve is flat, so the rate is 0. At a key the slope of the segment
    // after it counts, which is why the last key's own time also gives 0. Keys of 0 at time 0 and
    // 5 at time 10 give 0.5 from 0 up to, but not including, 10.
    if (keys.size() < 2 || time < keys.front().time || time >= keys.back().time) return d;
    auto next = std::upper_bound(keys.begin(), keys.end(), time, [](double t, const Key& k) { return t < k.time; });
    auto prev = next - 1;
    for (int i = 0; i < dimension_; ++i) d[i] = (next->value[i] - prev->value[i]) / (next->time - prev->time);
    return d;
}

std::vector<double> Param::integral(double t1, double t2) const {
    std::vector<double> sum(dimension_, 0.0);
    // The sum runs over the ordered interval and is negated at the end if the limits came
    // reversed, so swapping t1 and t2 flips the sign.
    const double lo = std::min(t1, t2), hi = std::max(t1, t2);
    // The curve is linear between keys and flat outside them, so trapezoids
    // between the key times inside the interval are exact.
    std::vector<double> cuts{lo};
    for (const Key& k : keys)
        if (k.time > lo && k.time < hi) cuts.push_back(k.time);
    cuts.push_back(hi);
    // For a double with keys of 0 at time 0 and 10 at time 10, the integral from 5 to 15 is cut at
    // 10: 37.5 for the ramp plus 50 for the flat part, 87.5 in all.
    for (std::size_t c = 0; c + 1 < cuts.size(); ++c) {
        const std::vector<double> a = valueAt(cuts[c]), b = valueAt(cuts[c + 1]);
        for (int i = 0; i < dimension_; ++i) sum[i] += 0.5 * (a[i] + b[i]) * (cuts[c + 1] - cuts[c]);
    }
    if (t2 < t1)
        for (double& s : sum) s = -s;
    return sum;
}

void Param::setKey(double time, std::vector<double> v) {
    // Finds the first key not earlier than the time. An equal time has its value replaced;
    // otherwise the new key goes in just before it, which keeps the order and the distinct times
    // the binary searches depend on.
    auto it = std::lower_bound(keys.begin(), keys.end(), time, [](const Key& k, double t) { return k.time < t; });
    if (it != keys.end() && it->time == time)
        it->value = std::move(v);
    else
        keys.insert(it, Key{time, std::move(v)});
    updateAnimating();
}

bool Param::deleteKey(double time) {
    // Times are compared exactly, so a key is removed only by the very time it was set at;
    // otherwise nothing changes and the result is false.
    auto it = std::find_if(keys.begin(), keys.end(), [&](const Key& k) { return k.time == time; });
    if (it == keys.end()) return false;
    // The curve keeps the deleted key's value once no key is left.
    if (keys.size() == 1) value = it->value;
    keys.erase(it);
    updateAnimating();
    return true;
}

void Param::updateAnimating() {
    // Group, page and push button parameters are built without this property, hence the test
    // before setting it.
    if (props.has(kOfxParamPropIsAnimating)) props.setInt(kOfxParamPropIsAnimating, keys.empty() ? 0 : 1);
}

// Linear search that returns the first match, or null when no parameter has the name. The set
// keeps ownership.
Param* ParamSet::find(std::string_view name) {
    for (auto& p : params_)
        if (p->name() == name) return p.get();
    return nullptr;
}

// Names are not checked for duplicates here; find() would return the earlier one. The reference
// stays valid as the vector grows, because each parameter lives in its own allocation.
Param& ParamSet::add(std::unique_ptr<Param> param) {
    params_.push_back(std::move(param));
    return *params_.back();
}

void ParamSet::record(ParamWrite write) {
    // A negative openGroup means no group is open; otherwise it must be a valid index into
    // editGroups.
    if (openGroup >= 0) editGroups[openGroup].writes.push_back(write);
    if (std::find(pluginEdited.begin(), pluginEdited.end(), write.param) == pluginEdited.end())
        pluginEdited.push_back(write.param);
    // The move comes last, since the steps above still read the write and its parameter name.
    writes.push_back(std::move(write));
}

}  // namespace torvane::host
