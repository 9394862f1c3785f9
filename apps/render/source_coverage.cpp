#include "apps/render/source_coverage.h"

#include <cmath>
#include <map>

#include "apps/render/frame_list.h"
#include "apps/render/frame_pattern.h"
#include "host/library.h"

namespace torvane::render {

namespace {

std::string inSource(const SourceFiles& source) {
    return "the source sequence " + source.pattern() + " (it has " + source.framesText() + ")";
}

// "frame 5 is" or "frames 990-992 are".
std::string framesAre(const std::vector<double>& times) {
    return (times.size() == 1 ? "frame " : "frames ") + framesText(times) + (times.size() == 1 ? " is" : " are");
}

// The frames a range of the frames-needed answer spans: both ends and the
// whole frames between them.
std::vector<double> spanned(const OfxRangeD& r) {
    std::vector<double> frames{r.min};
    for (double f = std::ceil(r.min); f < r.max && frames.size() < 100000; ++f)
        if (f > r.min) frames.push_back(f);
    if (r.max > r.min) frames.push_back(r.max);
    return frames;
}

// An effect that cannot answer for a frame fails that frame's render, where
// --continue-on-error can go on past it.
std::map<std::string, std::vector<OfxRangeD>> framesNeeded(host::Instance& instance, double time) {
    try {
        return instance.framesNeeded(time);
    } catch (const host::HostError&) {
        return {};
    }
}

// Torvane clamps a tracking reference frame outside the clip into it, which
// is worth a word though it renders.
void noteClampedReference(host::Instance& instance, const SourceFiles& source, const std::vector<double>& times,
                          SourceCoverage& coverage) {
    host::Param* tracking = instance.effect().params.find("tracking");
    host::Param* reference = instance.effect().params.find("referenceFrame");
    const std::optional<OfxRangeD> range = source.frames();
    if (!tracking || !reference || !range || times.empty()) return;
    for (double t : times) {
        if (tracking->valueAt(t).at(0) == 0.0) continue;
        const double r = reference->valueAt(t).at(0);
        if (r >= range->min && r <= range->max) continue;
        coverage.notes.push_back("the tracking reference frame " + framePath("#", r) + " is not in " +
                                 inSource(source) + "; the effect tracks from frame " +
                                 framePath("#", r < range->min ? range->min : range->max) + ", the nearest it has");
        return;
    }
}

}  // namespace

SourceCoverage sourceCoverage(host::Instance& instance, const SourceFiles& source, const std::vector<double>& times) {
    SourceCoverage coverage;
    std::vector<double> absent;                     // frames the source does not have
    std::map<double, std::vector<double>> needers;  // another missing source frame, and the frames that need it
    for (double t : times) {
        bool whole = source.holds(t);
        if (!whole) absent.push_back(t);
        for (const auto& [clip, ranges] : framesNeeded(instance, t)) {
            if (clip != kOfxImageEffectSimpleSourceClipName) continue;
            for (const OfxRangeD& r : ranges)
                for (double f : spanned(r))
                    if (f != t && !source.holds(f)) {
                        if (whole) needers[f].push_back(t);
                        whole = false;
                    }
        }
        if (whole)
            coverage.held.push_back(t);
        else
            ++coverage.left;
    }
    if (!absent.empty()) coverage.missing.push_back(framesAre(absent) + " not in " + inSource(source));
    for (const auto& [frame, frames] : needers)
        coverage.missing.push_back((frames.size() == 1 ? "frame " : "frames ") + framesText(frames) +
                                   " also need source frame " + framePath("#", frame) +
                                   ", the tracking reference frame, which is not in " + inSource(source));
    noteClampedReference(instance, source, times, coverage);
    return coverage;
}

}  // namespace torvane::render
