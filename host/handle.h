#pragma once
// Handles we give the plug-in are our objects' addresses; each kind of object
// carries its own number, so a null handle or one of another kind is refused
// rather than followed.

namespace torvane::host {

// The object behind `h`, or null. T keeps `kMagic` and a private `magic_`
// stamped with it, and makes this function its friend.
template <typename T, typename Handle>
T* fromHandle(Handle h) {
    T* object = reinterpret_cast<T*>(h);
    return object != nullptr && object->magic_ == T::kMagic ? object : nullptr;
}

}  // namespace torvane::host
