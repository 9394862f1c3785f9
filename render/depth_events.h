#pragma once

#include <cstddef>
#include <vector>

#include "render/radiance.h"

namespace torvane {

// What one march step or sprite adds to a pixel, between two camera depths:
// its colour and opacity as they reach the camera (already dimmed by what
// lies in front of it along the ray).
struct DepthEvent {
    double front;
    double back;
    double r;
    double g;
    double b;
    double a;
};

// One shot's ray as deep data: the events of the march, front to back, and
// the glow laid over them, which dims them by 1 - glowAlpha and sits at the
// glow's own depth. Sized once for the longest ray; a row worker keeps one.
class DeepRay {
public:
    // As many events as the depth trail has points (render/pixel_parts.h).
    static constexpr std::size_t kCapacity = 70 * 385 + 2 * 64;

    DeepRay() : events_(kCapacity) {}

    void start() {
        count_ = 0;
        glow = {};
        glowAlpha = 0.0;
        glowDepth = 0.0;
    }
    void add(const DepthEvent& e) {
        if (count_ < kCapacity) events_[count_++] = e;
    }
    const DepthEvent* begin() const { return events_.data(); }
    const DepthEvent* end() const { return events_.data() + count_; }

    Radiance glow;
    double glowAlpha = 0.0;
    double glowDepth = 0.0;

private:
    std::vector<DepthEvent> events_;
    std::size_t count_ = 0;
};

// The camera depths between which a shot can give anything.
struct DepthRange {
    double front = 0.0;
    double back = 0.0;
    bool empty = true;

    void widen(double z) {
        if (empty) {
            front = back = z;
            empty = false;
        } else {
            front = z < front ? z : front;
            back = z > back ? z : back;
        }
    }
    void widen(const DepthRange& other) {
        if (other.empty) return;
        widen(other.front);
        widen(other.back);
    }
};

}  // namespace torvane
