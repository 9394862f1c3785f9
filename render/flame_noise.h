#pragma once

namespace torvane {

// Frequencies of the flame's finest noise octaves, per flame-scale unit along
// the barrel (axial) and across it. The ray march steps by them too, so that
// it does not step over the detail it samples.

// Rounded-tongue flame: its fine breakup noise.
inline constexpr double kClassicFineAxialFrequency = 47.0;
inline constexpr double kClassicFineCrossFrequency = 71.0;

// Detailed flame: the medium and fine octaves of the reaction texture, before
// the ribbon's stretch.
inline constexpr double kMediumAxialFrequency = 83.0;
inline constexpr double kMediumCrossFrequency = 109.0;
inline constexpr double kFineAxialFrequency = 167.0;
inline constexpr double kFineCrossFrequency = 197.0;

}  // namespace torvane
