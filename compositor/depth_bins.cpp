#include "compositor/depth_bins.h"

#include <algorithm>
#include <cmath>

namespace torvane {

void DepthBins::reset(const DepthRange& range) {
    front_ = range.empty ? 0.0 : range.front;
    const double span = range.empty ? 0.0 : range.back - range.front;
    width_ = std::isfinite(span) && span > 0.0 ? span / kBins : 0.0;
    perDepth_ = width_ > 0.0 ? 1.0 / width_ : 0.0;
    low_ = 0;
    high_ = kBins - 1;
    clear();
}

void DepthBins::clear() {
    for (int k = low_; k <= high_; ++k) bins_[static_cast<std::size_t>(k)] = {};
    low_ = kBins;
    high_ = -1;
}

void DepthBins::addAcross(int first, int last, double front, double back, double r, double g, double b, double a) {
    const double perLength = 1.0 / (back - front);
    double from = front;
    for (int k = first; k <= last; ++k) {
        // Up to the bin's far edge, the last bin up to the event's back.
        const double to = k == last ? back : front_ + (k + 1) * width_;
        const double share = (to - from) * perLength;
        addToBin(k, from, to, share * r, share * g, share * b, share * a);
        from = to;
    }
}

int DepthBins::samples(DeepSample* out, int most) const {
    if (most <= 0) return 0;
    const auto light = [](const Bin& bin) { return std::fabs(bin.r) + std::fabs(bin.g) + std::fabs(bin.b); };
    const auto gives = [&](const Bin& bin) { return bin.used && (bin.a != 0.0 || light(bin) != 0.0); };
    double opacity = 0.0, lightSum = 0.0;
    for (int k = low_; k <= high_; ++k) {
        const Bin& bin = bins_[static_cast<std::size_t>(k)];
        if (!gives(bin)) continue;
        opacity += std::fabs(bin.a);
        lightSum += light(bin);
    }
    const auto share = [&](const Bin& bin) {
        return (opacity > 0.0 ? std::fabs(bin.a) / opacity : 0.0) + (lightSum > 0.0 ? light(bin) / lightSum : 0.0);
    };
    double whole = 0.0;
    for (int k = low_; k <= high_; ++k)
        if (gives(bins_[static_cast<std::size_t>(k)])) whole += share(bins_[static_cast<std::size_t>(k)]);

    int count = 0;
    double covered = 0.0;  // the opacity of the samples written so far, composited
    double gathered = 0.0;
    Bin group{};
    const auto emit = [&] {
        const double open = 1.0 - covered;
        // Behind a fully opaque front nothing more can show.
        if (!(open > 1e-12)) return;
        out[count++] = {static_cast<float>(group.front),    static_cast<float>(group.back),
                        static_cast<float>(group.r / open), static_cast<float>(group.g / open),
                        static_cast<float>(group.b / open), static_cast<float>(std::clamp(group.a / open, 0.0, 1.0))};
        covered += group.a;
    };
    // A bin of a negligible share adds its light but does not stretch its
    // sample's depths: a holdout splits a sample as if it were even between them.
    const double negligible = 1e-4 * whole / most;
    bool placed = false;  // the group's depths come from a bin of more than a negligible share
    for (int k = low_; k <= high_ && count < most; ++k) {
        const Bin& bin = bins_[static_cast<std::size_t>(k)];
        if (!gives(bin)) continue;
        const bool counts = share(bin) > negligible;
        if (!group.used || (counts && !placed)) {
            const Bin sums = group;
            group = bin;
            group.r += sums.r;
            group.g += sums.g;
            group.b += sums.b;
            group.a += sums.a;
            placed = counts;
        } else {
            group.r += bin.r;
            group.g += bin.g;
            group.b += bin.b;
            group.a += bin.a;
            if (counts) {
                group.back = std::max(group.back, bin.back);
                group.front = std::min(group.front, bin.front);
            }
        }
        gathered += share(bin);
        // A sample closes at its share of the whole; the last takes what is left.
        if (count < most - 1 && gathered >= whole * (count + 1) / most) {
            emit();
            group = {};
            placed = false;
        }
    }
    if (group.used && count < most) emit();
    return count;
}

}  // namespace torvane
