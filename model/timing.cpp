/*
 * Turns a host frame time into the shots alive at that moment, each with its flash, smoke and
 * spark levels. events() scales the frame offset by secondsPerFrame(), works out which shot
 * indices have been fired, and passes each one's age to envelopes(), which divides it by the three
 * lifetimes. event() is the last entry of that list. Nothing is kept between calls, so a result
 * depends only on the settings and the time.
 */
#include "model/timing.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "base/det_math.h"
#include "base/scalar.h"
#include "model/choices.h"

namespace torvane {

namespace {

// 1 up to 80 % of a lifetime, falling smoothly to 0 at its end.
double fadeOut(double p) { return 1.0 - smoothstep((p - 0.8) / 0.2); }

// The three envelopes and two progresses of one shot of age a >= 0.
Event envelopes(const Settings& s, double a, std::int32_t index) {
    Event e;
    e.age = a;
    e.index = index;

    // The floor keeps a zero lifetime from dividing by zero; such a flash is simply over almost at
    // once.
    const double p = a / atLeast(flashLifetime(s), 0.0001);
    e.flashProgress = p;
    if (p < 1.0) {
        if (timebaseOf(s) == Timebase::LegacyFrames) {
            // This flash is at full brightness at age 0 and is cut from about 0.06 to 0 when p
            // reaches 1.
            e.flash = math::exp(-2.8 * p);
        } else {
            // Rises until p reaches attack, then decays. With attack 0.1 and decay 5, p = 0.5
            // gives exp(-0.4 * 5), about 0.14.
            e.flash = fadeOut(p) * math::exp(-atLeast(p - s.attack, 0.0) * s.decay) *
                      smoothstep(p / atLeast(s.attack, 0.001));
        }
    }

    const double q = a / atLeast(smokeLifetime(s), 0.001);
    e.smokeProgress = q;
    if (q < 1.0) {
        // The detailed 3D flame lets its smoke build faster.
        const bool fastRise = spatialModeOf(s) != SpatialMode::Legacy && renderStyleOf(s) == RenderStyle::Detailed;
        const double rise = fastRise ? 0.006 : 0.025;
        // The rise is measured in seconds, not in progress, so a longer smoke life does not slow
        // the onset.
        e.smoke = fadeOut(q) * math::exp(-2.0 * q) * smoothstep(a / rise);
    }

    const double u = a / atLeast(sparkLifetime(s), 0.001);
    if (u < 1.0) e.sparks = fadeOut(u) * math::exp(-2.5 * u) * smoothstep(a / 0.001);
    return e;
}

}  // namespace

double timelineFps(const Settings& s) {
    if (rateModeOf(s) == RateMode::HostRate && std::isfinite(s.hostFrameRate) && s.hostFrameRate >= 1.0)
        return s.hostFrameRate;
    return atLeast(s.fpsOverride, 1.0);
}

double secondsPerFrame(const Settings& s) {
    switch (playbackOf(s)) {
        case Playback::ConformedCapture:  // conformed capture: one capture frame per host frame
            return 1.0 / atLeast(s.captureFps, 1.0);
        case Playback::CustomSpeed:  // custom constant speed
            // A speed of 25 at 24 fps gives 0.25 / 24, about 0.0104 s per frame. The floor of 1 %
            // keeps time moving forward.
            return atLeast(s.speed / 100.0, 0.01) / timelineFps(s);
        default: return 1.0 / timelineFps(s);
    }
}

double flashLifetime(const Settings& s) {
    return timebaseOf(s) == Timebase::LegacyFrames ? s.duration / timelineFps(s) : s.flashMs * 0.001;
}

double shotInterval(const Settings& s) {
    return timebaseOf(s) == Timebase::LegacyFrames ? s.interval / timelineFps(s) : s.intervalMs * 0.001;
}

double smokeLifetime(const Settings& s) {
    return timebaseOf(s) == Timebase::LegacyFrames ? s.smokeLife / timelineFps(s) : s.smokeSeconds;
}

// Seconds in both timebases, unlike the other lifetimes.
double sparkLifetime(const Settings& s) { return s.sparkSeconds; }

std::vector<Event> events(const Settings& s, double time) {
    if (timingOf(s) == Timing::Preview) {
        Event e;
        e.flash = 1.0;
        e.smoke = 0.35;
        e.age = 0.18 * flashLifetime(s);
        e.flashProgress = 0.18;
        e.smokeProgress = 0.18;
        e.sparks = 0.65;
        return {e};
    }

    // Simulated time since the first shot; also rejects a NaN time.
    const double x = (time - s.start) * secondsPerFrame(s);
    if (!(x >= 0.0)) return {};

    const double interval = shotInterval(s);
    std::int64_t newest = 0;
    if (timingOf(s) == Timing::RepeatedShots) {
        // Index of the final shot: 3.7 shots count as 3, so the last index is 2.
        const double lastShot = atLeast(std::floor(s.shots) - 1.0, 0.0);
        const double reached = std::floor(x / atLeast(interval, 0.0001));
        newest = truncatedIn(reached < lastShot ? reached : lastShot, 0, std::numeric_limits<std::int32_t>::max());
    }

    // Older shots than the history limit are dropped at once, even while
    // their smoke or sparks would still be alive.
    const std::int64_t history = truncatedIn(std::clamp(s.historyLayers, 1.0, 12.0), 1, 12);
    // With newest 20 and a history of 4, the window is shots 17 to 20.
    const std::int64_t oldest = std::max<std::int64_t>(newest - history + 1, 0);

    std::vector<Event> live;
    live.reserve(static_cast<std::size_t>(newest - oldest + 1));
    for (std::int64_t i = oldest; i <= newest; ++i) {
        const double a = x - static_cast<double>(i) * interval;
        // Rounding in the division above can reach a shot a hair before it fires.
        if (a < 0.0) continue;
        const Event e = envelopes(s, a, static_cast<std::int32_t>(i));
        // Outside the legacy timebase a shot of age exactly 0 still has every envelope at 0 and is
        // left out.
        if (e.flash > 0.0 || e.smoke > 0.0 || e.sparks > 0.0) live.push_back(e);
    }
    return live;
}

Event event(const Settings& s, double time) {
    const std::vector<Event> live = events(s, time);
    return live.empty() ? Event{} : live.back();
}

}  // namespace torvane
