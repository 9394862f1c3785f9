#include "model/shutter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/scalar.h"
#include "model/choices.h"
#include "model/timing.h"

namespace torvane {

namespace {

// Adds the instants at which the shots overlapping [open, close] change
// character, strictly inside the exposure.
void addShotBreakpoints(const Settings& s, double open, double close, std::vector<double>& points) {
    const double spf = secondsPerFrame(s);
    const double interval = atLeast(shotInterval(s), 0.0001);
    const double flash = flashLifetime(s);
    const double smoke = smokeLifetime(s);
    const double spark = sparkLifetime(s);
    const double longest = std::max({spark, smoke, flash});

    std::int64_t first = 0;
    std::int64_t last = 0;
    if (timingOf(s) == Timing::RepeatedShots) {
        const std::int64_t newest = truncatedIn(atLeast(std::floor(s.shots) - 1.0, 0.0), 0, INT32_MAX);
        // Kept in double until clamped, so far-off times cannot overflow.
        const double f = std::floor(((open - s.start) * spf - longest) / interval);
        const double l = std::floor((close - s.start) * spf / interval);
        if (std::isnan(f) || std::isnan(l)) return;
        first = f < 0.0 ? 0 : truncatedIn(f, 0, newest + 1);
        last = l < -1.0 ? -1 : truncatedIn(l, -1, newest);
    }

    const double offsets[] = {
        0.0,                     // fire
        s.attack * flash / spf,  // peak
        0.8 * flash / spf,       // start of the fade
        flash / spf,             // end of the flash
        smoke / spf,             // end of the smoke
        spark / spf,             // end of the sparks
    };
    for (std::int64_t n = first; n <= last; ++n) {
        const double fire = s.start + static_cast<double>(n) * interval / spf;
        for (const double offset : offsets) {
            const double t = fire + offset;
            if (t > open && t < close) points.push_back(t);
        }
    }
}

}  // namespace

std::vector<TimeSample> exposureSamples(const Settings& s, double time) {
    // Exposure length in host frames; a NaN angle counts as a closed shutter.
    const double fraction = std::clamp(s.shutterAngle, 0.0, 360.0) / 360.0;
    if (!(fraction > 0.000000001)) return {{time, 1.0}};

    const double open = time + s.shutterPhase * fraction;
    const double close = open + fraction;
    if (!std::isfinite(open) || !std::isfinite(close)) return {{time, 1.0}};

    std::vector<double> points{open, close};
    if (timingOf(s) != Timing::Preview) addShotBreakpoints(s, open, close, points);
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    if (points.size() < 2) return {};

    const TemporalQuality quality = temporalQualityOf(s);
    const bool draft = quality == TemporalQuality::Draft;
    const bool high = quality == TemporalQuality::High;
    const std::int32_t budget = std::max(draft ? 2 : high ? 12 : 6, s.minShutterSamples);
    const std::int64_t perPiece = draft ? 1 : high ? 6 : 3;

    // Each piece takes at most its share of the budget rounded up, or the minimum.
    std::vector<TimeSample> samples;
    const std::size_t pieces = points.size() - 1;
    samples.reserve(static_cast<std::size_t>(budget) + pieces * static_cast<std::size_t>(perPiece + 1));
    for (std::size_t k = 1; k < points.size(); ++k) {
        const double a = points[k - 1];
        const double length = points[k] - a;
        const std::int64_t n = std::max(truncatedIn(std::ceil(length * budget / fraction), 0, INT32_MAX), perPiece);
        const double weight = length / static_cast<double>(n) / fraction;
        for (std::int64_t j = 0; j < n; ++j)
            samples.push_back({a + (static_cast<double>(j) + 0.5) * length / static_cast<double>(n), weight});
    }
    return samples;
}

}  // namespace torvane
