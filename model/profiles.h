#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace torvane {

// One gun look: its option label and the factors it scales the flash by.
struct GunProfile {
    std::string_view label;
    double lengthScale;      // shot length, of the flame and of the spark generator
    double widthScale;       // plume width
    double jetScale;         // radial muzzle jets
    double brightnessScale;  // flame emission
    double smokeScale;       // smoke amount
};

// Indexed by the `model` choice; users clamp the index to 0..7.
inline constexpr std::array<GunProfile, 8> profiles{{
    {"9mm pistol", 0.7, 0.8, 0.35, 0.9, 0.8},
    {"1911-style pistol", 0.85, 0.95, 0.4, 1.0, 1.0},
    {"Magnum revolver", 1.1, 1.15, 0.8, 1.4, 1.2},
    {"M4-style carbine", 1.0, 0.65, 0.65, 1.2, 0.8},
    {"AK-style rifle", 1.2, 0.85, 0.8, 1.3, 1.1},
    {"MP5-style SMG", 0.65, 0.7, 0.3, 0.8, 0.7},
    {"12-gauge shotgun", 0.85, 1.5, 0.55, 1.2, 1.5},
    {"Suppressed", 0.25, 0.45, 0.1, 0.35, 0.6},
}};

// The row for a `model` value, clamped to the table so no index reads past it.
const GunProfile& profileFor(std::int32_t model);

}  // namespace torvane
