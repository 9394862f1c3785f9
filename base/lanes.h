#pragma once
// Lanes of doubles as GCC vector types. Each lane does the same IEEE
// operations as the scalar code it mirrors, so a lane result has the scalar
// result's bits. Built for the baseline x86-64 (SSE2): two lanes fill a
// register, four take two; no fused operations (-ffp-contract=off).
#include <cstdint>
#include <cstring>

namespace torvane::lanes {

using Double2 = double __attribute__((vector_size(16)));
using Double4 = double __attribute__((vector_size(32)));
using Bits2 = std::uint64_t __attribute__((vector_size(16)));
using Bits4 = std::uint64_t __attribute__((vector_size(32)));

// The comparison result of a lane type: all ones where true.
template <class V>
using Mask = decltype(V{} < V{});

template <class V>
constexpr int width = sizeof(V) / sizeof(double);

template <class V>
struct BitsFor;
template <>
struct BitsFor<Double2> {
    using type = Bits2;
};
template <>
struct BitsFor<Double4> {
    using type = Bits4;
};
// The lanes' bit patterns as unsigned 64-bit integers.
template <class V>
using Bits = typename BitsFor<V>::type;

template <class V>
[[gnu::always_inline]] inline V splat(double x) {
    return V{} + x;
}

template <class V, class U>
[[gnu::always_inline]] inline V bitCast(U u) {
    static_assert(sizeof(V) == sizeof(U));
    V v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

template <class M>
[[gnu::always_inline]] inline bool any(M m) {
    bool r = false;
    for (int i = 0; i < static_cast<int>(sizeof(M) / sizeof(m[0])); ++i) r |= m[i] != 0;
    return r;
}

// Lane i's mask as bit i.
template <class M>
[[gnu::always_inline]] inline std::uint32_t bitsOf(M m) {
    std::uint32_t r = 0;
    for (int i = 0; i < static_cast<int>(sizeof(M) / sizeof(m[0])); ++i) r |= (m[i] != 0 ? 1u : 0u) << i;
    return r;
}

}  // namespace torvane::lanes
