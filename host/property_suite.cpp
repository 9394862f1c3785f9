// The property suite: the C calls on a property set's handle, answered by
// the set's status-returning accessors.

#include "host/property_set.h"
#include "host/suites.h"

namespace torvane::host {

namespace {

// The value arrives by copy, so set() gets the address of this parameter: for a string that is a
// pointer to the const char*, not to its characters.
template <PropType T, typename V>
OfxStatus setOne(OfxPropertySetHandle h, const char* name, int index, V value) {
    PropertySet* set = PropertySet::from(h);
    return set ? set->set(name, index, T, &value) : kOfxStatErrBadHandle;
}

// Here V is already a pointer to the caller's array, so it goes on as it is. Once it becomes a
// void pointer, only T tells setN() the element type, so T and V must agree.
template <PropType T, typename V>
OfxStatus setMany(OfxPropertySetHandle h, const char* name, int count, V values) {
    PropertySet* set = PropertySet::from(h);
    return set ? set->setN(name, count, T, values) : kOfxStatErrBadHandle;
}

// V points at the caller's variable, which get() fills through a void pointer; the status is the
// only direct return.
template <PropType T, typename V>
OfxStatus getOne(OfxPropertySetHandle h, const char* name, int index, V value) {
    PropertySet* set = PropertySet::from(h);
    return set ? set->get(name, index, T, value) : kOfxStatErrBadHandle;
}

template <PropType T, typename V>
OfxStatus getMany(OfxPropertySetHandle h, const char* name, int count, V values) {
    PropertySet* set = PropertySet::from(h);
    return set ? set->getN(name, count, T, values) : kOfxStatErrBadHandle;
}

OfxStatus propReset(OfxPropertySetHandle h, const char* name) {
    PropertySet* set = PropertySet::from(h);
    return set ? set->reset(name) : kOfxStatErrBadHandle;
}

OfxStatus propGetDimension(OfxPropertySetHandle h, const char* name, int* count) {
    PropertySet* set = PropertySet::from(h);
    return set ? set->getDimension(name, count) : kOfxStatErrBadHandle;
}

// Entries are matched to the suite's fields by position. The getOne and getMany instances of one
// type share a signature, so swapping them would still compile but treat an index as a count.
const OfxPropertySuiteV1 suite = {
    setOne<PropType::Pointer, void*>,
    setOne<PropType::String, const char*>,
    setOne<PropType::Double, double>,
    setOne<PropType::Int, int>,
    setMany<PropType::Pointer, void* const*>,
    setMany<PropType::String, const char* const*>,
    setMany<PropType::Double, const double*>,
    setMany<PropType::Int, const int*>,
    getOne<PropType::Pointer, void**>,
    getOne<PropType::String, char**>,
    getOne<PropType::Double, double*>,
    getOne<PropType::Int, int*>,
    getMany<PropType::Pointer, void**>,
    getMany<PropType::String, char**>,
    getMany<PropType::Double, double*>,
    getMany<PropType::Int, int*>,
    propReset,
    propGetDimension,
};

}  // namespace

// The table has static storage, so the pointer stays valid after the call and the caller must not
// free it.
const OfxPropertySuiteV1* propertySuite() { return &suite; }

}  // namespace torvane::host
