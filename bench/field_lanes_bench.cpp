// The fields the march asks a batch at a time, per lane target, one thread:
// BM_FieldBatch/<field>/<target>, 64 steps at a time along lines through the
// field as a ray takes them; ns_per_query is the time of one point (the
// scalar target runs the scalar stages).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/lanes/target.h"
#include "model/settings.h"
#include "render/classic_flame.h"
#include "render/detailed_flame.h"
#include "render/instant_renderer.h"
#include "render/query_batch.h"
#include "render/smoke_field.h"
#include "tests/render/shots.h"

namespace torvane {
namespace {

// Points of `lines` lines across a box, kQueryBatch steps each.
struct Lines {
    // Separate coordinate arrays, so that a batch can be passed as three contiguous spans.
    std::vector<double> x, y, z;
};

// The points of one line are contiguous and each line fills exactly one batch, so a batch never
// mixes two lines. With 49 lines, i % 7 and i / 7 % 7 form a 7 by 7 grid.
Lines linesThrough(const Box3D& box, int lines) {
    Lines l;
    for (int i = 0; i < lines; ++i) {
        const double a = (i % 7) / 6.0, b = (i / 7 % 7) / 6.0;
        for (int j = 0; j < kQueryBatch; ++j) {
            const double t = (j + 0.5) / kQueryBatch;
            l.x.push_back(box.min.x + t * (box.max.x - box.min.x));
            // a runs from 0 to 1, which places the lines between 20% and 80% of the box's height
            // and away from its faces.
            l.y.push_back(box.min.y + (0.2 + 0.6 * a) * (box.max.y - box.min.y));
            // The last term makes the line climb by up to a tenth of the depth, so z changes along
            // the ray as well; at most it stays below 90%.
            l.z.push_back(box.min.z + (0.2 + 0.6 * b) * (box.max.z - box.min.z) + 0.1 * t * (box.max.z - box.min.z));
        }
    }
    return l;
}

// The billowing smoke and the burst's flame of the speed workloads.
const InstantRenderer& billowingShot() {
    // Built on first use and then shared by all the benchmarks here. The callers fetch it before
    // run(), so its construction is neither timed nor done under the forced target.
    static const InstantRenderer shot = [] {
        Settings s;
        s.timing = 2;
        s.smokeBillow = 0.65;
        return InstantRenderer(s, liveShot(0.4, 0.3, 0.05));
    }();
    return shot;
}

template <class Batch>
void run(benchmark::State& state, lanes::Target target, const Lines& l, Batch batch) {
    // The active target is process-wide, so it is saved here and restored after the loop;
    // otherwise later benchmarks would run on this one's target.
    const lanes::Target before = lanes::activeTarget();
    if (!lanes::forceTarget(target)) {
        state.SkipWithError("this CPU cannot run the target");
        return;
    }
    for (auto _ : state) {
        // One iteration covers all the lines. l.x.size() is a multiple of kQueryBatch, so the last
        // batch is full too.
        for (std::size_t i = 0; i < l.x.size(); i += kQueryBatch) batch(i);
    }
    lanes::forceTarget(before);
    // The rate flag multiplies by the iterations and divides by the time, and the invert flag
    // flips the result. That leaves seconds / (iterations * points * 1e-9), which is nanoseconds
    // per point.
    state.counters["ns_per_query"] =
        benchmark::Counter(static_cast<double>(l.x.size()) * 1e-9,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Initialising this constant registers the benchmarks before main runs. A target the CPU lacks is
// still registered and reports an error when run.
const bool registered = [] {
    for (const lanes::Target t :
         {lanes::Target::scalar, lanes::Target::sse4, lanes::Target::avx2, lanes::Target::avx512}) {
        const std::string name(lanes::targetName(t));
        benchmark::RegisterBenchmark(("BM_FieldBatch/smoke/" + name).c_str(), [t](benchmark::State& s) {
            const SmokeField& field = billowingShot().smoke().field;
            const Lines l = linesThrough(field.bounds(), 49);
            std::vector<double> out(kQueryBatch);
            // Scratch space and output live outside the timed loop and are reused by each batch.
            SmokeField::Scratch scratch;
            run(s, t, l, [&](std::size_t i) {
                field.densities({&l.x[i], kQueryBatch}, {&l.y[i], kQueryBatch}, {&l.z[i], kQueryBatch}, out, scratch);
                benchmark::DoNotOptimize(out.data());
            });
        });
        benchmark::RegisterBenchmark(("BM_FieldBatch/detailedFlame/" + name).c_str(), [t](benchmark::State& s) {
            const DetailedFlame& flame = billowingShot().spatial()->detailedFlame;
            const Lines l = linesThrough(flame.bounds(), 49);
            std::vector<FlameSample> out(kQueryBatch);
            DetailedFlame::Scratch scratch;
            run(s, t, l, [&](std::size_t i) {
                flame.turbulentFlames({&l.x[i], kQueryBatch}, {&l.y[i], kQueryBatch}, {&l.z[i], kQueryBatch}, out,
                                      scratch);
                benchmark::DoNotOptimize(out.data());
            });
        });
        // The lambda copies t because it runs long after this loop has ended.
        benchmark::RegisterBenchmark(("BM_FieldBatch/classicFlame/" + name).c_str(), [t](benchmark::State& s) {
            const ClassicFlame& flame = billowingShot().classicFlame();
            const Lines l = linesThrough(flame.bounds(), 49);
            std::vector<FlameSample> out(kQueryBatch);
            FlameStages stages;
            run(s, t, l, [&](std::size_t i) {
                flame.fields({&l.x[i], kQueryBatch}, {&l.y[i], kQueryBatch}, {&l.z[i], kQueryBatch}, out, stages);
                benchmark::DoNotOptimize(out.data());
            });
        });
    }
    return true;
}();

}  // namespace
}  // namespace torvane
