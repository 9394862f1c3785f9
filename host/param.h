#pragma once
// Parameters as the host keeps them: descriptors defined by the plug-in,
// instances with values and keyframes, and the recorded edit groups.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/handle.h"
#include "host/property_set.h"
#include "ofx/api/ofx_param.h"

namespace torvane::host {

class Effect;
class ParamSet;

enum class ValueKind { None, Int, Double, String };

struct Key {
    double time;
    std::vector<double> value;
};

// One value change made by the plug-in through the parameter suite.
struct ParamWrite {
    std::string param;
    bool atTime = false;  // set-value-at-time (a key) rather than set-value
    double time = 0.0;
    std::vector<double> value;
};

struct EditGroup {
    std::string label;
    std::vector<ParamWrite> writes;
    bool open = true;
};

class Param {
public:
    static constexpr std::uint32_t kMagic = 0x5041524d;  // "PARM"

    // Builds the property set of a parameter descriptor of this type; throws
    // HostError with kOfxStatErrUnsupported or kOfxStatErrUnknown for a type
    // we do not keep.
    Param(ParamSet& owner, std::string type, std::string name);
    // An instance parameter made from a descriptor, at its default value;
    // spatial defaults in normalised coordinates are made canonical in the
    // project's extent from its offset.
    Param(ParamSet& owner, const Param& descriptor, OfxPointD projectSize, OfxPointD projectOffset);

    static Param* from(OfxParamHandle h) { return fromHandle<Param>(h); }
    OfxParamHandle handle() { return reinterpret_cast<OfxParamHandle>(this); }

    const std::string& name() const { return name_; }
    const std::string& type() const { return type_; }
    ValueKind kind() const { return kind_; }
    int dimension() const { return dimension_; }
    bool isInstance() const { return instance_; }
    bool animates() const;
    bool stepped() const { return kind_ == ValueKind::Int; }
    ParamSet& owner() { return *owner_; }

    PropertySet props;

    // Values: ints and booleans are kept as exact doubles.
    std::vector<double> value;  // the value while there are no keys
    std::string text;           // string and custom parameters
    std::vector<Key> keys;      // ordered by time, at most one per time

    std::vector<double> valueAt(double time) const;
    std::vector<double> defaultValue() const;
    void setKey(double time, std::vector<double> v);
    bool deleteKey(double time);
    // Rate of change per frame of a double parameter at a time.
    std::vector<double> derivativeAt(double time) const;
    std::vector<double> integral(double t1, double t2) const;
    void updateAnimating();
    static bool colour(const std::string& type);

private:
    template <typename O, typename Handle>
    friend O* fromHandle(Handle h);
    std::uint32_t magic_ = kMagic;
    ParamSet* owner_;
    std::string type_;
    std::string name_;
    ValueKind kind_ = ValueKind::None;
    int dimension_ = 0;
    bool instance_ = false;
};

class ParamSet {
public:
    static constexpr std::uint32_t kMagic = 0x50534554;  // "PSET"

    ParamSet(Effect& effect, PropertySet& props) : effect_(&effect), props_(&props) {}
    ParamSet(const ParamSet&) = delete;
    ParamSet& operator=(const ParamSet&) = delete;

    static ParamSet* from(OfxParamSetHandle h) { return fromHandle<ParamSet>(h); }
    OfxParamSetHandle handle() { return reinterpret_cast<OfxParamSetHandle>(this); }

    Effect& effect() { return *effect_; }
    PropertySet& props() { return *props_; }  // the effect's own property set

    Param* find(std::string_view name);
    const std::vector<std::unique_ptr<Param>>& params() const { return params_; }
    Param& add(std::unique_ptr<Param> param);

    // Plug-in writes, in order, and the edit groups that bracketed them.
    std::vector<ParamWrite> writes;
    std::vector<EditGroup> editGroups;
    int openGroup = -1;
    // The parameters the plug-in changed in the current action, once each.
    std::vector<std::string> pluginEdited;
    void record(ParamWrite write);

private:
    template <typename O, typename Handle>
    friend O* fromHandle(Handle h);
    std::uint32_t magic_ = kMagic;
    Effect* effect_;
    PropertySet* props_;
    std::vector<std::unique_ptr<Param>> params_;
};

}  // namespace torvane::host
