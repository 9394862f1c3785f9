#pragma once

#include <cstdint>

#include "model/settings.h"

namespace torvane {

// The choice parameters as types. Settings stores each choice as its 0-based
// option index, so every enumerator equals the index of its option in the
// parameter table; the option order is a saved-project format and never
// changes. A stored value outside the options converts unchanged and matches
// no enumerator, so each reader keeps deciding what such a value means.

enum class Output : std::int32_t { Composite = 0, Element = 1, Matte = 2 };
enum class Timing : std::int32_t { Preview = 0, SingleShot = 1, RepeatedShots = 2 };
enum class Quality : std::int32_t { Draft = 0, Fine = 1, High = 2, Hero = 3 };
enum class TrackingMode : std::int32_t { Manual = 0, Position = 1, PositionRotationScale = 2 };
enum class Diagnostics : std::int32_t { Off = 0, ShowAnchors = 1 };
enum class Timebase : std::int32_t { LegacyFrames = 0, Milliseconds = 1 };
enum class RateMode : std::int32_t { HostRate = 0, Manual = 1 };
enum class Playback : std::int32_t { Normal = 0, ConformedCapture = 1, CustomSpeed = 2 };
// Whether the shutter changes brightness: compensated (off) or relative to 24 fps at 180 degrees.
enum class ShutterExposure : std::int32_t { Compensated = 0, FollowsShutter = 1 };
enum class TemporalQuality : std::int32_t { Draft = 0, Fine = 1, High = 2 };
enum class EdgeQuality : std::int32_t { OneSample = 0, FourSamples = 1, NineSamples = 2 };
// Named after its control, "Spatial mode"; the camera's `Projection` is where a point lands.
enum class SpatialMode : std::int32_t { Legacy = 0, Orthographic = 1, Perspective = 2 };
enum class RenderStyle : std::int32_t { Classic = 0, Detailed = 1 };
// The primaries of a project's linear working space, for a host that does not name its space.
enum class WorkingPrimaries : std::int32_t { Rec709 = 0, AcesCg = 1, Aces2065 = 2, P3D65 = 3, Rec2020 = 4 };
// What the output image carries: the output chosen above, or one pass of the element.
enum class Pass : std::int32_t {
    Output = 0,
    Flame = 1,
    Glow = 2,
    Sparks = 3,
    Smoke = 4,
    Spill = 5,
    Alpha = 6,
    Depth = 7,
};

constexpr Output outputOf(const Settings& s) { return Output{s.output}; }
constexpr Timing timingOf(const Settings& s) { return Timing{s.timing}; }
constexpr Quality qualityOf(const Settings& s) { return Quality{s.quality}; }
constexpr TrackingMode trackingOf(const Settings& s) { return TrackingMode{s.tracking}; }
constexpr Diagnostics diagnosticsOf(const Settings& s) { return Diagnostics{s.diagnostics}; }
constexpr Timebase timebaseOf(const Settings& s) { return Timebase{s.timebase}; }
constexpr RateMode rateModeOf(const Settings& s) { return RateMode{s.rateMode}; }
constexpr Playback playbackOf(const Settings& s) { return Playback{s.playback}; }
constexpr ShutterExposure shutterExposureOf(const Settings& s) { return ShutterExposure{s.shutterExposure}; }
constexpr TemporalQuality temporalQualityOf(const Settings& s) { return TemporalQuality{s.temporalQuality}; }
constexpr EdgeQuality edgeQualityOf(const Settings& s) { return EdgeQuality{s.edgeQuality}; }
constexpr SpatialMode spatialModeOf(const Settings& s) { return SpatialMode{s.projection}; }
constexpr RenderStyle renderStyleOf(const Settings& s) { return RenderStyle{s.renderStyle}; }
constexpr WorkingPrimaries workingPrimariesOf(const Settings& s) { return WorkingPrimaries{s.workingPrimaries}; }
constexpr Pass passOf(const Settings& s) { return Pass{s.pass}; }

// "Keyframed placement blur" is an Off|On choice; only On (1) re-reads.
constexpr bool placementBlurOn(const Settings& s) { return s.placementBlur == 1; }

}  // namespace torvane
