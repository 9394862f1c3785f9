#include "tracking/tracker.h"

#include "base/cancelled.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <span>
#include <vector>

namespace torvane {

namespace {

constexpr double kNoScore = -2.0;
// The densest lattice side: 2 r + 1 = 19 at r = 9; from r = 10 the step
// grows with r and keeps the side between 11 and 15.
constexpr int kMaxSide = 19;
constexpr int kMaxSamples = kMaxSide * kMaxSide;

// The template of one call: its lattice offsets and zero-mean samples.
struct Patch {
    int32_t radius = 0;
    std::array<int32_t, kMaxSide> offsets{};
    int side = 0;
    std::array<double, kMaxSamples> values{};
    int count = 0;
    double energy = 0.0;
};

void buildLattice(Patch& patch, int32_t radius) {
    const int32_t step = std::max(1, radius / 5);
    patch.radius = radius;
    patch.side = 0;
    for (int32_t d = -radius; d <= radius; d += step) patch.offsets[patch.side++] = d;
    patch.count = patch.side * patch.side;
}

// Samples the template and removes its mean; rows (dy) outer, columns (dx) inner.
void sampleTemplate(Patch& patch, const GrayImage& image, Point at) {
    image.sampleLattice(at.x, at.y, std::span(patch.offsets.data(), static_cast<size_t>(patch.side)),
                        std::span(patch.values.data(), static_cast<size_t>(patch.count)));
    double sum = 0.0;
    for (int k = 0; k < patch.count; ++k) sum += patch.values[k];
    const double mean = sum / patch.count;
    double energy = 0.0;
    for (int k = 0; k < patch.count; ++k) {
        patch.values[k] -= mean;
        energy += patch.values[k] * patch.values[k];
    }
    patch.energy = energy;
}

// Zero-mean normalised cross-correlation of the template with the current
// image around `centre`; kNoScore when the lattice leaves the image or the
// candidate is flat. Written as negated inside-tests so a centre that is not
// a number is unscorable too.
double zncc(const Patch& patch, const GrayImage& current, Point centre) {
    const double r = patch.radius;
    if (!(centre.x >= r && centre.y >= r && centre.x + r < current.width() && centre.y + r < current.height()))
        return kNoScore;
    std::array<double, kMaxSamples> s;
    current.sampleLattice(centre.x, centre.y, std::span(patch.offsets.data(), static_cast<size_t>(patch.side)),
                          std::span(s.data(), static_cast<size_t>(patch.count)));
    double sum = 0.0, sumSquares = 0.0, cross = 0.0;
    for (int i = 0; i < patch.count; ++i) {
        sum += s[i];
        sumSquares += s[i] * s[i];
        cross += s[i] * patch.values[i];
    }
    const double variance = sumSquares - sum * sum / patch.count;
    if (variance > 1e-8) return cross / std::sqrt(variance * patch.energy);
    return kNoScore;
}

// Parabola vertex through three scores, as an offset from the middle one;
// 0 unless the scores curve downward.
double parabolaOffset(double left, double middle, double right) {
    const double d = left - 2.0 * middle + right;
    if (d < -1e-6) return std::clamp((left - right) * 0.5 / d, -0.5, 0.5);
    return 0.0;
}

}  // namespace

TrackResult track(const GrayImage& reference, const GrayImage& current, Point referencePoint, Point startPoint,
                  int32_t patchRadius, int32_t searchRadius, double minimumConfidence,
                  const std::function<bool()>& abort) {
    TrackResult result{startPoint, 0.0, false};
    const int32_t r = std::clamp(patchRadius, 3, 40);
    const int32_t s = std::clamp(searchRadius, 1, 256);

    if (!(referencePoint.x >= r && referencePoint.y >= r && referencePoint.x + r < reference.width() &&
          referencePoint.y + r < reference.height()))
        return result;

    Patch patch;
    buildLattice(patch, r);
    sampleTemplate(patch, reference, referencePoint);
    if (!(patch.energy >= 1e-8)) return result;  // no texture to match

    auto score = [&](int32_t u, int32_t v) { return zncc(patch, current, Point{startPoint.x + u, startPoint.y + v}); };

    const int32_t side = 2 * s + 1;
    std::vector<double> table(static_cast<size_t>(side) * static_cast<size_t>(side));
    double best = kNoScore;
    int32_t bx = 0, by = 0;
    for (int32_t v = -s; v <= s; ++v) {
        if (abort && abort()) throw Cancelled{};
        double* row = &table[static_cast<size_t>(v + s) * static_cast<size_t>(side)];
        for (int32_t u = -s; u <= s; ++u) {
            const double c = score(u, v);
            row[u + s] = c;
            if (c > best) {  // strict, so the first of equal peaks wins and NaN never does
                best = c;
                bx = u;
                by = v;
            }
        }
    }

    // The best score outside the 5 x 5 block around the peak measures ambiguity.
    double second = kNoScore;
    for (int32_t v = -s; v <= s; ++v) {
        for (int32_t u = -s; u <= s; ++u) {
            if (std::max(std::abs(u - bx), std::abs(v - by)) < 3) continue;
            const double c = table[static_cast<size_t>(v + s) * static_cast<size_t>(side) + static_cast<size_t>(u + s)];
            if (c > second) second = c;
        }
    }

    const double ox = parabolaOffset(score(bx - 1, by), best, score(bx + 1, by));
    const double oy = parabolaOffset(score(bx, by - 1), best, score(bx, by + 1));

    result.position = Point{startPoint.x + (bx + ox), startPoint.y + (by + oy)};
    result.confidence = best;
    result.accepted = best >= minimumConfidence && best - second > 0.025 && std::abs(bx) < s && std::abs(by) < s;
    return result;
}

}  // namespace torvane
