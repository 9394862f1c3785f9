// The fixed costs around the pixels of a "Draft preview" frame (a 1920 x 1080
// project at render scale 0.5, Draft volume and shutter quality), through the
// real bundle and our host: loading the bundle and creating an instance, and
// one render call whose window holds no pixel (reading the parameters, the
// frame's Renderer, the output image, the dispatch), against the whole frame.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <thread>

#include "host/host.h"
#include "host/instance.h"
#include "host/plugin.h"

namespace torvane {
namespace {

void draftPreview(host::Instance& instance) {
    instance.setValue("quality", {0.0});
    instance.setValue("temporalQuality", {0.0});
    instance.setValue("cpuWorkers", {static_cast<double>(std::min(16u, std::thread::hardware_concurrency()))});
}

host::HostOptions allCpus() {
    host::HostOptions options;
    options.cpus = std::thread::hardware_concurrency();
    return options;
}

void BM_LoadBundleAndCreateInstance(benchmark::State& state) {
    host::Host h(allCpus());
    for (auto _ : state) {
        host::Bundle bundle(h, TORVANE_BUNDLE_DIR);
        host::Instance instance(bundle.plugin(0), "OfxImageEffectContextGeneral");
        benchmark::DoNotOptimize(&instance);
    }
}
BENCHMARK(BM_LoadBundleAndCreateInstance)->Unit(benchmark::kMillisecond)->UseRealTime();

// range(0) = 1: an empty render window (everything but the pixels); 0: the whole frame.
void BM_DraftPreviewFrame(benchmark::State& state) {
    host::Host h(allCpus());
    host::Bundle bundle(h, TORVANE_BUNDLE_DIR);
    host::Instance instance(bundle.plugin(0), "OfxImageEffectContextGeneral");
    draftPreview(instance);
    host::RenderOptions options;
    options.scale = {0.5, 0.5};
    if (state.range(0) == 1) options.window = OfxRectI{0, 0, 0, 0};
    double time = 0.0;
    for (auto _ : state) {
        host::RenderResult r = instance.render(time, options);
        if (r.status != kOfxStatOK) state.SkipWithError("the render failed");
        benchmark::DoNotOptimize(r.image);
        time = time < 11.0 ? time + 1.0 : 0.0;  // the preview's 12 frames in turn
    }
}
BENCHMARK(BM_DraftPreviewFrame)->ArgName("emptyWindow")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace torvane
