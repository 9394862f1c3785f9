#pragma once
// Lanes of doubles as GCC vector types. Each lane does the same IEEE
// operations as the scalar code it mirrors, so a lane result has the scalar
// result's bits. Built for the baseline x86-64 (SSE2), where two lanes fill
// a register; wider GCC vectors would be split there and their comparisons
// done one lane at a time. No fused operations (-ffp-contract=off).
#include <cstdint>
#include <cstring>

namespace torvane::lanes {

using Double2 = double __attribute__((vector_size(16)));
using Bits2 = std::uint64_t __attribute__((vector_size(16)));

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
// The lanes' bit patterns as unsigned 64-bit integers.
template <class V>
using Bits = typename BitsFor<V>::type;

template <class V, class U>
[[gnu::always_inline]] inline V bitCast(U u) {
    static_assert(sizeof(V) == sizeof(U));
    V v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

// Lane i's mask as bit i.
[[gnu::always_inline]] inline std::uint32_t bitsOf(Mask<Double2> m) {
    return static_cast<std::uint32_t>(__builtin_ia32_movmskpd(reinterpret_cast<Double2>(m)));
}

[[gnu::always_inline]] inline bool any(Mask<Double2> m) { return bitsOf(m) != 0; }

}  // namespace torvane::lanes
