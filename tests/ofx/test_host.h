#pragma once

// A small in-process OpenFX host for the plug-in tests: it loads the built
// bundle, keeps properties, parameters with keys and edit groups in memory,
// and lets a test switch host features off.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "ofx/api/ofx.h"

namespace torvane::test {

using Value = std::variant<int, double, std::string, void*>;

struct PropertySet {
    std::map<std::string, std::vector<Value>> values;

    bool has(const std::string& name) const { return values.count(name) != 0; }
    std::size_t dimension(const std::string& name) const;
    int getInt(const std::string& name, std::size_t index = 0) const;
    double getDouble(const std::string& name, std::size_t index = 0) const;
    std::string getString(const std::string& name, std::size_t index = 0) const;
    void* getPointer(const std::string& name, std::size_t index = 0) const;
    std::vector<std::string> strings(const std::string& name) const;
    std::vector<double> doubles(const std::string& name) const;
    void set(const std::string& name, std::vector<Value> v) { values[name] = std::move(v); }
};

struct ParamSet;

struct Param {
    ParamSet* owner = nullptr;
    std::string name;
    std::string type;
    PropertySet props;
    std::vector<double> value;                   // constant value, one per dimension
    std::map<double, std::vector<double>> keys;  // keyframes; linear between, held outside
    int writes = 0;
    OfxStatus refuseWrites = kOfxStatOK;  // anything else: value writes answer this code
    std::function<void()> onRead;         // runs before every value read; may throw into the plug-in

    bool isInt() const;
    std::size_t dims() const;
    std::vector<double> at(double time) const;
};

// One edit group as the host recorded it: its label and the parameters written inside it.
struct EditGroup {
    std::string label;
    std::vector<std::string> written;
    bool closed = false;
};

struct ParamSet {
    PropertySet* props = nullptr;
    std::vector<std::unique_ptr<Param>> list;
    std::vector<EditGroup> edits;
    int open = 0;
    std::vector<std::string> writtenOutsideEdits;

    Param* find(const std::string& name) const;
};

struct Clip {
    std::string name;
    PropertySet props;
    OfxRectD rod = {0.0, 0.0, 1920.0, 1080.0};
    std::map<double, OfxRectD> rodAt;  // per-time regions, overriding rod
    bool rodFails = false;
    OfxStatus rodAnswer = kOfxStatOK;  // anything else: the region of definition answers this code
};

struct Effect {
    PropertySet props;
    ParamSet params;
    std::map<std::string, std::unique_ptr<Clip>> clips;
    Effect() { params.props = &props; }
    Clip* clip(const std::string& name) const;
};

struct Features {
    bool propertySuite = true;
    bool effectSuite = true;
    bool paramSuite = true;
    bool multiThread = true;
    bool temporal = true;
    bool keyFunctions = true;                // get-number-of-keys, set-value(-at-time), edit begin/end
    OfxStatus keyCountAnswer = kOfxStatOK;   // anything else: get-number-of-keys answers this code
    OfxStatus editBeginAnswer = kOfxStatOK;  // anything else: edit begin answers this code
    bool clipRegionOfDefinition = true;
    // Property writes the host refuses, by name, with the code it answers
    // (kOfxStatErrUnknown for a property it does not know).
    std::map<std::string, OfxStatus> refusedProperties;
};

// Which copy of the plug-in a host drives: the built bundle, loaded as a host
// loads it, or the same code linked into the test, whose internals (settings,
// instance records) a test may then call directly.
enum class Load { bundle, linked };

class TestHost {
public:
    explicit TestHost(Features features = {}, Load how = Load::bundle);
    ~TestHost();
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    OfxPlugin* plugin() const { return plugin_; }
    OfxStatus action(const char* name, const void* handle = nullptr, PropertySet* in = nullptr,
                     PropertySet* out = nullptr);
    OfxStatus load() { return action("OfxActionLoad"); }

    // Describe and describe-in-context on fresh descriptors; `status` receives
    // the first failing answer.
    std::unique_ptr<Effect> describe(const std::string& context, OfxStatus* status = nullptr);

    // An instance built from a context descriptor, then the create-instance
    // action; `prepare` may change the instance before the plug-in sees it.
    std::unique_ptr<Effect> instantiate(const Effect& descriptor, const std::string& context,
                                        OfxStatus* status = nullptr, const std::function<void(Effect&)>& prepare = {});
    OfxStatus destroy(Effect& instance) { return action("OfxActionDestroyInstance", &instance); }
    OfxStatus changed(Effect& instance, const std::string& name, const std::string& reason, double time);

    PropertySet hostProps;
    Features features;

private:
    void* library_ = nullptr;
    OfxPlugin* plugin_ = nullptr;
    OfxHost host_{};
    OfxPropertySuiteV1 propertySuite_{};
    OfxImageEffectSuiteV1 effectSuite_{};
    OfxParameterSuiteV1 paramSuite_{};
    OfxMultiThreadSuiteV1 threadSuite_{};
    static const void* fetchSuite(OfxPropertySetHandle host, const char* name, int version);
};

// The bundle's shared object, as the build laid it out.
std::string bundleBinary();

inline constexpr const char* filter = kOfxImageEffectContextFilter;
inline constexpr const char* general = kOfxImageEffectContextGeneral;
inline constexpr const char* generator = kOfxImageEffectContextGenerator;

// A loaded host with one created instance, destroyed with the session.
struct Session {
    TestHost host;
    std::unique_ptr<Effect> descriptor;
    std::unique_ptr<Effect> effect;

    explicit Session(const char* context = filter, Features f = {}, Load how = Load::bundle,
                     const std::function<void(Effect&)>& prepare = {})
        : host(f, how) {
        EXPECT_EQ(host.load(), kOfxStatOK);
        descriptor = host.describe(context);
        OfxStatus status = kOfxStatFailed;
        effect = host.instantiate(*descriptor, context, &status, prepare);
        EXPECT_EQ(status, kOfxStatOK);
    }
    ~Session() {
        if (effect && effect->props.has("OfxPropInstanceData") && effect->props.getPointer("OfxPropInstanceData"))
            host.destroy(*effect);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Param& param(const std::string& name) { return *effect->params.find(name); }
};

}  // namespace torvane::test
