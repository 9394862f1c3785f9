#pragma once
// Which instruction set the lane kernels run on. Every target gives the
// scalar functions' bits, so the choice changes speed only. It is made once
// per process: the best target this CPU and its operating system support,
// unless TORVANE_LANES names another ("scalar", "sse4",
// "avx2", "avx512");
// a name the CPU cannot run falls back to the best one, with a message.
#include <optional>
#include <string_view>

namespace torvane::lanes {

// In order of width; the values index per-target tables.
enum class Target { scalar, sse4, avx2, avx512 };
inline constexpr int targetCount = 4;

std::string_view targetName(Target t);
std::optional<Target> targetNamed(std::string_view name);

// Whether this CPU (and its operating system's saved register state) can run t.
bool supported(Target t);

// The target the lane entry points use now.
Target activeTarget();

// Makes t the active target for the whole process (tests and benchmarks);
// false, and nothing changed, when this CPU cannot run it.
bool forceTarget(Target t);

// The entry of a per-target table for the active target:
// pick(perTarget) with perTarget[targetCount] in Target order.
template <class F>
F pick(const F (&perTarget)[targetCount]) {
    return perTarget[static_cast<int>(activeTarget())];
}

}  // namespace torvane::lanes
