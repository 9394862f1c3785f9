/*
 * Picks the instruction set for the lane kernels and holds that choice for the whole process. A
 * candidate passes cpuRuns only if both the CPU flags and the register state saved by the
 * operating system allow it. The first use of active() runs initial(), which weighs the
 * environment variable against best(); after that, only forceTarget changes the value, behind the
 * same check.
 */
#include "base/lanes/target.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace torvane::lanes {

namespace {

// Indexed by the enum value and searched to get it back, so the order must match Target. Each
// entry views a literal, which is why data() can go to %s.
constexpr std::string_view names[targetCount] = {"scalar", "sse4", "avx2", "avx512"};

// The register state the operating system saves on a context switch
// (XCR0): a CPU flag alone does not make wide registers safe to use.
std::uint64_t savedState() {
    unsigned eax, ebx, ecx, edx;
    __asm__("cpuid" : "=a"(eax), "=b"(ebx), "=c"(ecx), "=d"(edx) : "a"(1), "c"(0));
    if (!(ecx & (1u << 27))) return 0;  // no OSXSAVE: no XGETBV either
    unsigned lo, hi;
    // XGETBV faults unless OSXSAVE is set, so the test above must come first. It returns the
    // 64-bit mask in two halves, the upper one in EDX.
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (static_cast<std::uint64_t>(hi) << 32) | lo;
}

// Each wider target first requires the narrower one, so avx512 needs the bits of both masks. A
// saved state of 0x7 passes sseYmm (0x7 & 0x6 is 0x6) but fails zmm (0x7 & 0xe0 is 0).
bool cpuRuns(Target t) {
    constexpr std::uint64_t sseYmm = 0x6;      // XMM and YMM upper halves
    constexpr std::uint64_t zmm = 0xe0;        // opmask, ZMM upper halves, ZMM16-31
    switch (t) {
        case Target::scalar: return true;
        case Target::sse4: return __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("sse4.2");
        case Target::avx2:
            // Everything the AVX2 kernels are compiled with (FMA is left out).
            return cpuRuns(Target::sse4) && __builtin_cpu_supports("avx") && __builtin_cpu_supports("avx2") &&
                   __builtin_cpu_supports("f16c") && (savedState() & sseYmm) == sseYmm;
        case Target::avx512:
            return cpuRuns(Target::avx2) && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                   __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw") &&
                   (savedState() & zmm) == zmm;
    }
    return false;
}

Target best() {
    for (Target t : {Target::avx512, Target::avx2, Target::sse4})
        if (cpuRuns(t)) return t;
    return Target::scalar;
}

Target initial() {
    const Target b = best();
    const char* asked = std::getenv("TORVANE_LANES");
    // An empty variable counts as unset and gives no message.
    if (!asked || !*asked) return b;
    const std::optional<Target> t = targetNamed(asked);
    if (!t) {
        std::fprintf(stderr, "TORVANE_LANES=%s is not one of scalar, sse4, avx2, avx512; using %s\n", asked,
                     names[static_cast<int>(b)].data());
        return b;
    }
    if (!cpuRuns(*t)) {
        std::fprintf(stderr, "TORVANE_LANES=%s: this CPU cannot run it; using %s\n", asked,
                     names[static_cast<int>(b)].data());
        return b;
    }
    return *t;
}

// The function-local static makes the first caller read the environment, once, even when threads
// race to it.
std::atomic<Target>& active() {
    static std::atomic<Target> a{initial()};
    return a;
}

}  // namespace

std::string_view targetName(Target t) { return names[static_cast<int>(t)]; }

std::optional<Target> targetNamed(std::string_view name) {
    for (int i = 0; i < targetCount; ++i)
        if (names[i] == name) return static_cast<Target>(i);
    return std::nullopt;
}

bool supported(Target t) { return cpuRuns(t); }

Target activeTarget() { return active().load(std::memory_order_relaxed); }

bool forceTarget(Target t) {
    if (!cpuRuns(t)) return false;
    // Relaxed order is enough because no other data is published along with the target.
    active().store(t, std::memory_order_relaxed);
    return true;
}

}  // namespace torvane::lanes
