/*
 * Stores named, typed lists of values and serves them to two kinds of caller. Host code uses the
 * typed getters and setters, which ignore the read-only mark; the single-value getters throw
 * HostError. Suite calls go through set, setN, get, getN, reset and getDimension, which take raw
 * pointers, answer with a status and refuse to write read-only properties. A property keeps one
 * vector per type, of which its type selects the one in use, along with the defaults reset()
 * returns to. A declared dimension of 0 marks a list of variable length.
 */
#include "host/property_set.h"

#include <cstring>

#include "host/host_error.h"

namespace torvane::host {

// The number of values held now, which may be less than the declared dimension: a property
// declared with dimension 2 and no initial values has size 0.
int Property::size() const {
    switch (type) {
        case PropType::Pointer: return static_cast<int>(pointers.size());
        case PropType::String: return static_cast<int>(strings.size());
        case PropType::Double: return static_cast<int>(doubles.size());
        case PropType::Int: return static_cast<int>(ints.size());
    }
    return 0;
}

// Growing keeps the present values and fills the new places with null, an empty string or zero;
// shrinking drops values from the end.
void Property::resize(int n) {
    switch (type) {
        case PropType::Pointer: pointers.resize(n, nullptr); break;
        case PropType::String: strings.resize(n); break;
        case PropType::Double: doubles.resize(n, 0.0); break;
        case PropType::Int: ints.resize(n, 0); break;
    }
}

// Restores the length as well as the values: a list with one default that has grown to four
// entries goes back to one. Copying all four vectors avoids a switch on the type.
void Property::reset() {
    pointers = defaultPointers;
    strings = defaultStrings;
    doubles = defaultDoubles;
    ints = defaultInts;
}

Property& PropertySet::add(std::string_view name, PropType type, int dimension, bool readOnly) {
    Property p;
    p.type = type;
    p.dimension = dimension;
    p.readOnly = readOnly;
    // A property already present under this name is replaced whole, so its old values, defaults
    // and read-only mark are gone.
    return props_.insert_or_assign(std::string(name), std::move(p)).first->second;
}

void PropertySet::addPointer(std::string_view name, std::vector<void*> values, int dimension, bool readOnly) {
    Property& p = add(name, PropType::Pointer, dimension, readOnly);
    // The argument is moved into the defaults and then copied to the current values, so later
    // writes leave the defaults alone. The other typed add functions work the same way.
    p.pointers = p.defaultPointers = std::move(values);
}

void PropertySet::addString(std::string_view name, std::vector<std::string> values, int dimension, bool readOnly) {
    Property& p = add(name, PropType::String, dimension, readOnly);
    p.strings = p.defaultStrings = std::move(values);
}

void PropertySet::addDouble(std::string_view name, std::vector<double> values, int dimension, bool readOnly) {
    Property& p = add(name, PropType::Double, dimension, readOnly);
    p.doubles = p.defaultDoubles = std::move(values);
}

void PropertySet::addInt(std::string_view name, std::vector<int> values, int dimension, bool readOnly) {
    Property& p = add(name, PropType::Int, dimension, readOnly);
    p.ints = p.defaultInts = std::move(values);
}

bool PropertySet::has(std::string_view name) const { return props_.find(name) != props_.end(); }

const Property* PropertySet::find(std::string_view name) const {
    auto it = props_.find(name);
    return it == props_.end() ? nullptr : &it->second;
}

Property* PropertySet::find(std::string_view name) {
    auto it = props_.find(name);
    return it == props_.end() ? nullptr : &it->second;
}

// Answers the current length, not the declared dimension. -1 means there is no such property,
// which sets it apart from an empty list with 0.
int PropertySet::dimension(std::string_view name) const {
    const Property* p = find(name);
    return p ? p->size() : -1;
}

namespace {

// The common check behind the single-value getters: the name must exist, the type must match
// exactly and the index must lie within the current length. Each failure throws with its own
// status, so code that catches the HostError can pass the right answer on to a plug-in. There is
// no conversion: reading an int property as a double throws.
const Property& require(const PropertySet& set, std::string_view name, PropType type, int index) {
    const Property* p = set.find(name);
    if (p == nullptr) throw HostError("no property " + std::string(name), kOfxStatErrUnknown);
    if (p->type != type) throw HostError("property " + std::string(name) + " has another type", kOfxStatErrValue);
    if (index < 0 || index >= p->size())
        throw HostError("property " + std::string(name) + " has no index " + std::to_string(index),
                        kOfxStatErrBadIndex);
    return *p;
}

}  // namespace

std::string PropertySet::getString(std::string_view name, int index) const {
    return require(*this, name, PropType::String, index).strings[index];
}
double PropertySet::getDouble(std::string_view name, int index) const {
    return require(*this, name, PropType::Double, index).doubles[index];
}
int PropertySet::getInt(std::string_view name, int index) const {
    return require(*this, name, PropType::Int, index).ints[index];
}
void* PropertySet::getPointer(std::string_view name, int index) const {
    return require(*this, name, PropType::Pointer, index).pointers[index];
}

// Unlike the single-value getters, the list getters do not throw: a missing property or one of
// another type gives an empty list. Plugin::load depends on this when a plug-in has set no
// supported contexts.
std::vector<std::string> PropertySet::getStrings(std::string_view name) const {
    const Property* p = find(name);
    return p && p->type == PropType::String ? p->strings : std::vector<std::string>{};
}
std::vector<double> PropertySet::getDoubles(std::string_view name) const {
    const Property* p = find(name);
    return p && p->type == PropType::Double ? p->doubles : std::vector<double>{};
}
std::vector<int> PropertySet::getInts(std::string_view name) const {
    const Property* p = find(name);
    return p && p->type == PropType::Int ? p->ints : std::vector<int>{};
}

// Lets host setters write without declaring first: a missing property is created with variable
// length. One of another type is replaced, which discards its values and defaults.
Property& PropertySet::ensure(std::string_view name, PropType type) {
    auto it = props_.find(name);
    if (it == props_.end() || it->second.type != type) {
        Property p;
        p.type = type;
        p.dimension = 0;
        it = props_.insert_or_assign(std::string(name), std::move(p)).first;
    }
    return it->second;
}

// Grows the list as far as needed, gaps included: setting index 2 of an empty list gives three
// strings, the first two empty. The declared dimension is not consulted, and the index must not be
// negative. The setters for the other types follow the same pattern.
void PropertySet::setString(std::string_view name, std::string value, int index) {
    Property& p = ensure(name, PropType::String);
    if (index >= p.size()) p.resize(index + 1);
    p.strings[index] = std::move(value);
}
void PropertySet::setDouble(std::string_view name, double value, int index) {
    Property& p = ensure(name, PropType::Double);
    if (index >= p.size()) p.resize(index + 1);
    p.doubles[index] = value;
}
void PropertySet::setInt(std::string_view name, int value, int index) {
    Property& p = ensure(name, PropType::Int);
    if (index >= p.size()) p.resize(index + 1);
    p.ints[index] = value;
}
void PropertySet::setPointer(std::string_view name, void* value, int index) {
    Property& p = ensure(name, PropType::Pointer);
    if (index >= p.size()) p.resize(index + 1);
    p.pointers[index] = value;
}
// Replaces the whole list, length included, but not the defaults, so a later reset() still returns
// to what was first added.
void PropertySet::setDoubles(std::string_view name, const std::vector<double>& values) {
    ensure(name, PropType::Double).doubles = values;
}
void PropertySet::setInts(std::string_view name, const std::vector<int>& values) {
    ensure(name, PropType::Int).ints = values;
}
void PropertySet::setStrings(std::string_view name, const std::vector<std::string>& values) {
    ensure(name, PropType::String).strings = values;
}

void PropertySet::remove(std::string_view name) {
    // Looks up first and erases by iterator, since standard maps accept a string_view as key for
    // erase() only from C++23 on. A missing name is ignored.
    auto it = props_.find(name);
    if (it != props_.end()) props_.erase(it);
}

namespace {

// Copies one element from untyped memory, where value points at the element itself: for a string,
// at a const char*, not at the characters. The property's type decides how the memory is read, so
// callers must have matched the type and made room for the index.
void store(Property& p, int index, const void* value) {
    switch (p.type) {
        case PropType::Pointer: p.pointers[index] = *static_cast<void* const*>(value); break;
        case PropType::String: {
            const char* s = *static_cast<const char* const*>(value);
            // The characters are copied, so the plug-in may free its string afterwards. A null
            // string is stored as an empty one.
            p.strings[index] = s ? s : "";
            break;
        }
        case PropType::Double: p.doubles[index] = *static_cast<const double*>(value); break;
        case PropType::Int: p.ints[index] = *static_cast<const int*>(value); break;
    }
}

// The mirror of store: value must point at room for one element of the property's type, and the
// index must be within the current length.
void load(Property& p, int index, void* value) {
    switch (p.type) {
        case PropType::Pointer: *static_cast<void**>(value) = p.pointers[index]; break;
        // The string stays owned by the set; callers copy it before their next call.
        case PropType::String: *static_cast<char**>(value) = const_cast<char*>(p.strings[index].c_str()); break;
        case PropType::Double: *static_cast<double*>(value) = p.doubles[index]; break;
        case PropType::Int: *static_cast<int*>(value) = p.ints[index]; break;
    }
}

// The distance between elements in the arrays setN and getN work on. Strings are arrays of
// pointers there, so the step is the size of a pointer, whatever the text length.
std::size_t elementSize(PropType type) {
    switch (type) {
        case PropType::Pointer: return sizeof(void*);
        case PropType::String: return sizeof(char*);
        case PropType::Double: return sizeof(double);
        case PropType::Int: return sizeof(int);
    }
    return 0;
}

// The property a suite call names: unknown without a name or when absent; a
// value error when it holds another type, or is read-only and to be written.
OfxStatus named(PropertySet& set, const char* name, PropType type, bool write, Property*& p) {
    p = name ? set.find(name) : nullptr;
    if (p == nullptr) return kOfxStatErrUnknown;
    if (p->type != type || (write && p->readOnly)) return kOfxStatErrValue;
    return kOfxStatOK;
}

}  // namespace

// Writes one value for a plug-in. Name, type and read-only mark are checked first, then the index,
// and the list grows only after those checks, so a refused call changes nothing.
OfxStatus PropertySet::set(const char* name, int index, PropType type, const void* value) {
    Property* p = nullptr;
    if (const OfxStatus s = named(*this, name, type, true, p); s != kOfxStatOK) return s;
    if (index < 0) return kOfxStatErrBadIndex;
    if (p->dimension == 0) {
        if (index > p->size()) return kOfxStatErrBadIndex;  // no gaps in variable lists
        // An index equal to the length appends. With two entries, 0 and 1 overwrite, 2 appends and
        // 3 is refused.
        if (index == p->size()) p->resize(index + 1);
    } else if (index >= p->dimension) {
        return kOfxStatErrBadIndex;
    } else if (index >= p->size()) {
        // A fixed-size property is filled out to its full dimension at once: writing index 1 of an
        // empty one with dimension 4 leaves zeros, nulls or empty strings in the other three
        // places.
        p->resize(p->dimension);
    }
    store(*p, index, value);
    return kOfxStatOK;
}

OfxStatus PropertySet::setN(const char* name, int count, PropType type, const void* values) {
    Property* p = nullptr;
    if (const OfxStatus s = named(*this, name, type, true, p); s != kOfxStatOK) return s;
    // A count of zero is refused as well, so a plug-in cannot empty a list this way.
    if (count <= 0) return kOfxStatErrBadIndex;
    if (values == nullptr) return kOfxStatErrValue;
    if (p->dimension == 0) {
        // A variable list takes exactly the new length: writing two values over five leaves two.
        // For a fixed-size property a smaller count overwrites the first values and keeps the
        // rest.
        p->resize(count);
    } else if (count > p->dimension) {
        return kOfxStatErrBadIndex;
    } else if (p->size() < p->dimension) {
        p->resize(p->dimension);
    }
    const auto* bytes = static_cast<const unsigned char*>(values);
    // The array is walked as bytes because its element type is known only at run time; for doubles
    // of eight bytes, element 2 starts at byte 16.
    for (int i = 0; i < count; ++i) store(*p, i, bytes + i * elementSize(type));
    return kOfxStatOK;
}

OfxStatus PropertySet::get(const char* name, int index, PropType type, void* value) {
    Property* p = nullptr;
    if (const OfxStatus s = named(*this, name, type, false, p); s != kOfxStatOK) return s;
    if (value == nullptr) return kOfxStatErrValue;
    // The limit is the current length, not the declared dimension, so a declared value that has
    // not been given yet answers kOfxStatErrBadIndex.
    if (index < 0 || index >= p->size()) return kOfxStatErrBadIndex;
    load(*p, index, value);
    return kOfxStatOK;
}

OfxStatus PropertySet::getN(const char* name, int count, PropType type, void* values) {
    Property* p = nullptr;
    if (const OfxStatus s = named(*this, name, type, false, p); s != kOfxStatOK) return s;
    if (values == nullptr) return kOfxStatErrValue;
    // Asking for fewer values than there are is allowed and gives the first ones. Asking for more
    // fails before anything is written to the caller's array.
    if (count <= 0 || count > p->size()) return kOfxStatErrBadIndex;
    auto* bytes = static_cast<unsigned char*>(values);
    for (int i = 0; i < count; ++i) load(*p, i, bytes + i * elementSize(type));
    return kOfxStatOK;
}

OfxStatus PropertySet::reset(const char* name) {
    if (name == nullptr) return kOfxStatErrUnknown;
    Property* p = find(name);
    if (p == nullptr) return kOfxStatErrUnknown;
    // Going back to the defaults counts as a write, so a read-only property refuses it.
    if (p->readOnly) return kOfxStatErrValue;
    p->reset();
    return kOfxStatOK;
}

// Reports the current length, as dimension() does, but a missing property is a status here instead
// of -1, and count is then left untouched.
OfxStatus PropertySet::getDimension(const char* name, int* count) const {
    if (name == nullptr) return kOfxStatErrUnknown;
    const Property* p = find(name);
    if (p == nullptr) return kOfxStatErrUnknown;
    if (count == nullptr) return kOfxStatErrValue;
    *count = p->size();
    return kOfxStatOK;
}

}  // namespace torvane::host
