#pragma once

#include <vector>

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
    // Everything so far times k (a shot laid over it hides the rest).
    void scale(double k);
    // An event between `front` and `back`, spread over the bins it crosses in
    // proportion to its depth there; a point event goes to one bin.
    void add(double front, double back, double r, double g, double b, double a);
    // Adds `other`, colour times `colour` and alpha times `coverage`.
    void accumulate(const DepthBins& other, double colour, double coverage);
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
    int binOf(double z) const;
    void touch(int k);

    std::vector<Bin> bins_;
    double front_ = 0.0;
    double width_ = 0.0;  // of one bin; 0 puts everything in the first
    int low_ = kBins;     // the bins touched since the last clear: [low_, high_]
    int high_ = -1;
};

// A row worker's working memory for deep pixels, made once beside its march scratch.
struct DeepScratch {
    DeepRay ray;
    DepthBins layer;
    DepthBins pixel;
    DepthRange range;  // the frame's (Renderer::depthRange)

    void reset(const DepthRange& frame) {
        range = frame;
        layer.reset(frame);
        pixel.reset(frame);
    }
};

}  // namespace torvane
