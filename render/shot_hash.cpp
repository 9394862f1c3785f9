#include "render/shot_hash.h"

#include "model/event.h"
#include "model/settings.h"

namespace torvane {

std::uint32_t shotHash(const Settings& settings, const Event& event) {
    // The seed truncated toward zero and reduced modulo 2^32; outside the
    // 64-bit range (and for NaN) it saturates so the conversion stays defined.
    double seed = settings.seed;
    seed = seed > -9.2e18 ? seed : (seed == seed ? -9.2e18 : 0.0);
    seed = seed < 9.2e18 ? seed : 9.2e18;
    const auto seedBits = static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(seed)));
    return static_cast<std::uint32_t>(settings.model) * 7919u + static_cast<std::uint32_t>(event.index) * 1907u +
           seedBits;
}

}  // namespace torvane
