#pragma once

#include <vector>

#include "base/pixel.h"
#include "render/depth_events.h"

namespace torvane {

// One sample of a deep pixel: premultiplied colour and alpha between two
// camera depths, to be composited front to back over the samples behind it.
struct DeepSample {
    float front;
    float back;
    float r;
    float g;
    float b;
    float a;
};

// A pixel's light and opacity as they reach the camera, summed into fixed
// bins of camera depth over the frame's depth range. Additions are linear,
// so any mix of rays (shots stacked, shutter samples, sub-pixel samples)
// sums to the mix of their pixels; samples() then turns the bins into deep
// samples that composite back to that sum. Sized once, reused per pixel.
class DepthBins {
public:
    static constexpr int kBins = 256;

    DepthBins() : bins_(kBins) {}

    // The depth range the bins divide; clears them.
    void reset(const DepthRange& range);
    void clear();
    // An event between `front` and `back`, spread over the bins it crosses in
    // proportion to its depth there; a point event goes to one bin.
    void add(double front, double back, double r, double g, double b, double a) {
        const int first = binOf(front);
        const int last = back > front ? binOf(back) : first;
        if (first == last) {
            addToBin(first, front, back, r, g, b, a);
        } else {
            addAcross(first, last, front, back, r, g, b, a);
        }
        low_ = first < low_ ? first : low_;
        high_ = last > high_ ? last : high_;
    }
    // At most `most` samples, front to back, each gathering neighbouring
    // bins of about equal shares of the opacity and of the light, whose
    // front-to-back composite gives the bins' sum. Returns their count.
    int samples(DeepSample* out, int most) const;

private:
    struct Bin {
        double r, g, b, a;
        double front, back;
        bool used;
    };
    int binOf(double z) const {
        if (!(perDepth_ > 0.0)) return 0;
        const double k = (z - front_) * perDepth_;
        // NaN and everything outside the range land on the end bins.
        return k >= 0.0 ? (k < kBins ? static_cast<int>(k) : kBins - 1) : 0;
    }
    void addToBin(int k, double front, double back, double r, double g, double b, double a) {
        Bin& bin = bins_[static_cast<std::size_t>(k)];
        if (!bin.used) {
            bin.used = true;
            bin.front = front;
            bin.back = back;
        } else {
            bin.front = front < bin.front ? front : bin.front;
            bin.back = back > bin.back ? back : bin.back;
        }
        bin.r += r;
        bin.g += g;
        bin.b += b;
        bin.a += a;
    }
    void addAcross(int first, int last, double front, double back, double r, double g, double b, double a);

    std::vector<Bin> bins_;
    double front_ = 0.0;
    double width_ = 0.0;     // of one bin; 0 puts everything in the first
    double perDepth_ = 0.0;  // 1 / width_, or 0
    int low_ = kBins;        // the bins touched since the last clear: [low_, high_]
    int high_ = -1;
};

// A row worker's working memory for deep pixels, made once beside its march scratch.
struct DeepScratch {
    DeepRay ray;
    DepthBins pixel;
    DepthRange range;            // the frame's (Renderer::depthRange)
    std::vector<Pixel> stacked;  // one layer's shot pixels, oldest first

    // For a frame's depth range and the most shots any of its layers holds.
    void reset(const DepthRange& frame, std::size_t shots) {
        range = frame;
        pixel.reset(frame);
        stacked.resize(shots);
    }
};

}  // namespace torvane
