#include "compositor/depth_bins.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace torvane {

void DepthBins::reset(const DepthRange& range) {
    front_ = range.empty ? 0.0 : range.front;
    const double span = range.empty ? 0.0 : range.back - range.front;
    width_ = std::isfinite(span) && span > 0.0 ? span / kBins : 0.0;
    low_ = 0;
    high_ = kBins - 1;
    clear();
}

void DepthBins::clear() {
    for (int k = low_; k <= high_; ++k) bins_[static_cast<std::size_t>(k)] = {};
    low_ = kBins;
    high_ = -1;
}

void DepthBins::scale(double k) {
    for (int i = low_; i <= high_; ++i) {
        Bin& bin = bins_[static_cast<std::size_t>(i)];
        bin.r *= k;
        bin.g *= k;
        bin.b *= k;
        bin.a *= k;
    }
}

int DepthBins::binOf(double z) const {
    if (!(width_ > 0.0)) return 0;
    const double k = std::floor((z - front_) / width_);
    // NaN and everything outside the range land on the end bins.
    return k >= 0.0 ? (k < kBins ? static_cast<int>(k) : kBins - 1) : 0;
}

void DepthBins::touch(int k) {
    low_ = std::min(low_, k);
    high_ = std::max(high_, k);
}

void DepthBins::add(double front, double back, double r, double g, double b, double a) {
    const int first = binOf(front);
    const int last = back > front ? binOf(back) : first;
    const double length = back - front;
    const double infinity = std::numeric_limits<double>::infinity();
    for (int k = first; k <= last; ++k) {
        // The end bins reach to either end of the depths.
        const double low = k == 0 ? -infinity : front_ + k * width_;
        const double high = k == kBins - 1 ? infinity : front_ + (k + 1) * width_;
        const double from = std::max(front, low);
        const double to = std::min(back, high);
        const double share = first == last ? 1.0 : (to - from) / length;
        Bin& bin = bins_[static_cast<std::size_t>(k)];
        if (!bin.used) {
            bin.used = true;
            bin.front = from;
            bin.back = to;
        } else {
            bin.front = std::min(bin.front, from);
            bin.back = std::max(bin.back, to);
        }
        bin.r += share * r;
        bin.g += share * g;
        bin.b += share * b;
        bin.a += share * a;
        touch(k);
    }
}

void DepthBins::accumulate(const DepthBins& other, double colour, double coverage) {
    for (int k = other.low_; k <= other.high_; ++k) {
        const Bin& from = other.bins_[static_cast<std::size_t>(k)];
        if (!from.used) continue;
        Bin& to = bins_[static_cast<std::size_t>(k)];
        if (!to.used) {
            to.used = true;
            to.front = from.front;
            to.back = from.back;
        } else {
            to.front = std::min(to.front, from.front);
            to.back = std::max(to.back, from.back);
        }
        to.r += colour * from.r;
        to.g += colour * from.g;
        to.b += colour * from.b;
        to.a += coverage * from.a;
        touch(k);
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
