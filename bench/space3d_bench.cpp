#include "model/settings.h"
#include "render/camera.h"
#include "render/space3d.h"

#include <benchmark/benchmark.h>

namespace torvane {
namespace {

// One camera ray and one flame-box slab test per pixel of a sweeping row.
void BM_IntersectBox(benchmark::State& state) {
    Settings s;
    s.rotationZ = 20;
    s.rotationY = 30;
    const Camera camera(s);
    const Pose3D pose(s);
    const Vec3 scale{240.0, 156.0, 156.0};
    const Box3D box{{-0.1, -1.0, -1.0}, {1.2, 1.0, 1.0}};
    double x = 0.0;
    for (auto _ : state) {
        const Ray3D ray = camera.ray(800.0 + x, 560.0);
        benchmark::DoNotOptimize(intersectBox(ray, pose, scale, box));
        x = x < 400.0 ? x + 0.5 : 0.0;
    }
}
BENCHMARK(BM_IntersectBox);

}  // namespace
}  // namespace torvane
