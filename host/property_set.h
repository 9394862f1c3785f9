#pragma once
// Typed, indexed property sets: the host-side object behind every
// OfxPropertySetHandle, which plug-ins use through the property suite
// (property_suite.cpp).

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/handle.h"
#include "ofx/api/ofx_property.h"

namespace torvane::host {

enum class PropType { Pointer, String, Double, Int };

// A variable-dimension property has dimension 0: writing at its current
// size appends, which is how plug-ins build option lists.
struct Property {
    PropType type = PropType::Int;
    int dimension = 1;
    bool readOnly = false;  // read-only for the plug-in; the host writes freely
    std::vector<void*> pointers;
    std::vector<std::string> strings;
    std::vector<double> doubles;
    std::vector<int> ints;
    std::vector<void*> defaultPointers;
    std::vector<std::string> defaultStrings;
    std::vector<double> defaultDoubles;
    std::vector<int> defaultInts;

    int size() const;
    void resize(int n);
    void reset();
};

class PropertySet {
public:
    static constexpr std::uint32_t kMagic = 0x50524f50;  // "PROP"

    PropertySet() = default;
    PropertySet(const PropertySet& other) = default;
    PropertySet& operator=(const PropertySet& other) = default;

    OfxPropertySetHandle handle() { return reinterpret_cast<OfxPropertySetHandle>(this); }
    static PropertySet* from(OfxPropertySetHandle h) { return fromHandle<PropertySet>(h); }

    // Definitions: the values given become the property's defaults too.
    void addPointer(std::string_view name, std::vector<void*> values, int dimension = 1, bool readOnly = false);
    void addString(std::string_view name, std::vector<std::string> values, int dimension = 1, bool readOnly = false);
    void addDouble(std::string_view name, std::vector<double> values, int dimension = 1, bool readOnly = false);
    void addInt(std::string_view name, std::vector<int> values, int dimension = 1, bool readOnly = false);

    bool has(std::string_view name) const;
    const Property* find(std::string_view name) const;
    Property* find(std::string_view name);
    int dimension(std::string_view name) const;  // -1 when absent

    // Host-side access: throws HostError for an absent property or a bad index.
    std::string getString(std::string_view name, int index = 0) const;
    double getDouble(std::string_view name, int index = 0) const;
    int getInt(std::string_view name, int index = 0) const;
    void* getPointer(std::string_view name, int index = 0) const;
    std::vector<std::string> getStrings(std::string_view name) const;
    std::vector<double> getDoubles(std::string_view name) const;
    std::vector<int> getInts(std::string_view name) const;

    // Host-side writes ignore read-only flags; an absent property is created.
    void setString(std::string_view name, std::string value, int index = 0);
    void setDouble(std::string_view name, double value, int index = 0);
    void setInt(std::string_view name, int value, int index = 0);
    void setPointer(std::string_view name, void* value, int index = 0);
    void setDoubles(std::string_view name, const std::vector<double>& values);
    void setInts(std::string_view name, const std::vector<int>& values);
    void setStrings(std::string_view name, const std::vector<std::string>& values);

    void remove(std::string_view name);

    const std::map<std::string, Property, std::less<>>& all() const { return props_; }

    // Status-returning accessors behind the C suite.
    OfxStatus set(const char* name, int index, PropType type, const void* value);
    OfxStatus setN(const char* name, int count, PropType type, const void* values);
    OfxStatus get(const char* name, int index, PropType type, void* value);
    OfxStatus getN(const char* name, int count, PropType type, void* values);
    OfxStatus reset(const char* name);
    OfxStatus getDimension(const char* name, int* count) const;

private:
    Property& ensure(std::string_view name, PropType type);
    // A fresh property of the given kind, replacing any of that name.
    Property& add(std::string_view name, PropType type, int dimension, bool readOnly);

    template <typename O, typename Handle>
    friend O* fromHandle(Handle h);
    std::uint32_t magic_ = kMagic;
    std::map<std::string, Property, std::less<>> props_;
};

}  // namespace torvane::host
