// A 1920 x 1080 default frame ("Repeated shots", frame 0, over a grey plate)
// rendered by the real bundle through our host, on 1 and on 8 workers: the
// thread scaling of the row dispatch. Each run is one frame of several
// seconds, so the iterations are fixed at one.

#include <benchmark/benchmark.h>

#include <memory>

#include "host/host.h"
#include "host/instance.h"
#include "host/plugin.h"

namespace torvane {
namespace {

void BM_RenderDefaultFrame(benchmark::State& state) {
    host::HostOptions options;
    options.cpus = 8;
    host::Host h(options);
    host::Bundle bundle(h, TORVANE_BUNDLE_DIR);
    host::Instance instance(bundle.plugin(0), "OfxImageEffectContextFilter");
    const auto plate =
        std::make_shared<host::ImageBuffer>(OfxRectI{0, 0, 1920, 1080}, host::Depth::Float, host::Premult::Opaque);
    plate->fill({0.18f, 0.18f, 0.18f, 1.0f});
    instance.connect("Source", [plate](double, OfxPointD) { return plate; });
    instance.setValue("timing", {2.0});
    instance.setValue("cpuWorkers", {static_cast<double>(state.range(0))});
    for (auto _ : state) {
        host::RenderResult r = instance.render(0.0);
        if (r.status != kOfxStatOK) state.SkipWithError("the render failed");
        benchmark::DoNotOptimize(r.image);
    }
}
BENCHMARK(BM_RenderDefaultFrame)->Arg(1)->Arg(8)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace torvane
