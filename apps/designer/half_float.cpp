#include "apps/designer/half_float.h"

#include <cstring>

namespace torvane::designer {

std::uint16_t halfFromFloat(float value) {
    std::uint32_t f;
    std::memcpy(&f, &value, sizeof f);
    const std::uint32_t sign = f & 0x80000000u;
    f ^= sign;
    std::uint16_t h;
    if (f >= (127u + 16u) << 23) {
        h = f > 255u << 23 ? 0x7e00 : 0x7c00;  // NaN, or too large: infinity
    } else if (f < 113u << 23) {
        // Below the smallest normal half: adding a float whose last mantissa
        // bit is worth the smallest half subnormal lets the float addition
        // round to nearest even, and leaves the half's bits at the bottom.
        const std::uint32_t magicBits = ((127u - 15u) + (23u - 10u) + 1u) << 23;
        float magic, sum;
        std::memcpy(&magic, &magicBits, sizeof magic);
        std::memcpy(&sum, &f, sizeof sum);
        sum += magic;
        std::uint32_t bits;
        std::memcpy(&bits, &sum, sizeof bits);
        h = static_cast<std::uint16_t>(bits - magicBits);
    } else {
        // Rebias the exponent, then round the 13 dropped bits to nearest even.
        const std::uint32_t odd = (f >> 13) & 1u;
        f += (static_cast<std::uint32_t>(15 - 127) << 23) + 0xfffu + odd;
        h = static_cast<std::uint16_t>(f >> 13);
    }
    return static_cast<std::uint16_t>(h | (sign >> 16));
}

}  // namespace torvane::designer
