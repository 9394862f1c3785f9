#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

#include "render/flame_sample.h"
#include "render/query_batch.h"

namespace torvane {

// What a flame field's batch query carries between its stages: the points
// past its cheap exact tests, compacted, and their answers. Owned by the
// caller, one per thread; its contents are never read back.
struct FlameStages {
    std::array<int, kQueryBatch> index;
    PointBatch points;
    alignas(64) std::array<double, kQueryBatch> density;
    alignas(64) std::array<double, kQueryBatch> core;
    alignas(64) std::array<double, kQueryBatch> heatOrBase;
};

// The field of each point (x[i], y[i], z[i]) into out[i], kQueryBatch points
// at a time: empty where keep(x, y, z) is false; the kept points compacted
// into `stages` and answered there by lanes(count, stages).
template <class Keep, class Lanes>
void flameBatches(std::span<const double> x, std::span<const double> y, std::span<const double> z,
                  std::span<FlameSample> out, FlameStages& stages, Keep keep, Lanes lanes) {
    FlameStages& s = stages;
    for (std::size_t first = 0; first < out.size(); first += kQueryBatch) {
        const std::size_t count = std::min<std::size_t>(kQueryBatch, out.size() - first);
        int kept = 0;
        for (std::size_t i = first; i < first + count; ++i) {
            out[i] = {};
            if (!keep(x[i], y[i], z[i])) continue;
            const auto k = static_cast<std::size_t>(kept++);
            s.index[k] = static_cast<int>(i);
            s.points.x[k] = x[i];
            s.points.y[k] = y[i];
            s.points.z[k] = z[i];
        }
        if (kept == 0) continue;
        lanes(kept, s);
        for (int j = 0; j < kept; ++j) {
            const auto k = static_cast<std::size_t>(j);
            out[static_cast<std::size_t>(s.index[k])] = {s.density[k], s.core[k], s.heatOrBase[k]};
        }
    }
}

}  // namespace torvane
