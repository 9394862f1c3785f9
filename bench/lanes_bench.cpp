// The lane kernels per target, one thread, over arguments recorded from real
// renders: BM_Lanes/<kernel>/<target>; ns_per_value is the time of one
// value (the scalar target runs the scalar functions).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/lanes/arrays.h"
#include "base/lanes/target.h"
#include "tests/support/recorded_lane_arguments.h"

namespace {

namespace lanes = torvane::lanes;
namespace r = torvane::recorded;

// Arguments of one kernel held as one array per parameter, the form the lane functions take.
// Whichever of a, b and c a kernel reads must have equal lengths, because a.size() is passed as
// the count for them all. Integer arguments go in n instead and leave a empty.
struct Columns {
    std::vector<double> a, b, c;
    std::vector<std::uint32_t> n;
    std::uint32_t seed = 0;
};

template <std::size_t N>
Columns values(const double (&v)[N]) {
    return {{std::begin(v), std::end(v)}, {}, {}, {}, 0};
}

template <std::size_t N>
Columns points(const r::NoiseArguments (&v)[N]) {
    Columns c;
    for (const auto& p : v) {
        c.a.push_back(p.x);
        c.b.push_back(p.y);
        c.c.push_back(p.z);
    }
    // The lane call takes one seed for the whole batch, so the first record's seed is applied to
    // every point and the later ones are not read.
    c.seed = v[0].seed;
    return c;
}

Columns powPairs() {
    Columns c;
    for (const auto& p : r::powArguments) {
        c.a.push_back(p.x);
        c.b.push_back(p.y);
    }
    return c;
}

struct Kernel {
    const char* name;
    Columns in;
    std::function<void(const Columns&, double*)> run;
    // A non-empty n decides the count, otherwise a does. run() sizes the output buffer by it, so
    // it must match the count the kernel's lambda passes on.
    std::size_t size() const { return in.n.empty() ? in.a.size() : in.n.size(); }
};

std::vector<Kernel> kernels() {
    // Captures nothing and is copied into the lambdas below, so they stay valid after this
    // function returns.
    const auto n = [](const Columns& c) { return c.a.size(); };
    return {
        {"sin", values(r::sinArguments), [n](const Columns& c, double* o) { lanes::sin(c.a.data(), o, n(c)); }},
        {"cos", values(r::cosArguments), [n](const Columns& c, double* o) { lanes::cos(c.a.data(), o, n(c)); }},
        {"exp", values(r::expArguments), [n](const Columns& c, double* o) { lanes::exp(c.a.data(), o, n(c)); }},
        {"pow", powPairs(), [n](const Columns& c, double* o) { lanes::pow(c.a.data(), c.b.data(), o, n(c)); }},
        {"noise", points(r::noiseArguments),
         [n](const Columns& c, double* o) { lanes::noise(c.a.data(), c.b.data(), c.c.data(), c.seed, o, n(c)); }},
        {"fbm", points(r::fbmArguments),
         [n](const Columns& c, double* o) { lanes::fbm(c.a.data(), c.b.data(), c.c.data(), c.seed, o, n(c)); }},
        {"unitHash", {{}, {}, {}, {std::begin(r::unitHashArguments), std::end(r::unitHashArguments)}, 0},
         [](const Columns& c, double* o) { lanes::unitHash(c.n.data(), o, c.n.size()); }},
    };
}

void run(benchmark::State& state, const Kernel& k, lanes::Target t) {
    // Kept so that the forced target does not carry over into the benchmarks that run afterwards.
    const lanes::Target before = lanes::activeTarget();
    if (!lanes::forceTarget(t)) {
        state.SkipWithError("this CPU cannot run the target");
        return;
    }
    // Allocated before the loop so that only the kernel call is timed.
    std::vector<double> out(k.size());
    for (auto _ : state) {
        k.run(k.in, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    lanes::forceTarget(before);
    // The rate flag multiplies by the iterations and divides by the elapsed time, and the
    // inversion turns that into time per value. For 1000 values in 2 microseconds, 1e-6 / 2e-6 =
    // 0.5 inverts to 2 ns.
    state.counters["ns_per_value"] = benchmark::Counter(static_cast<double>(k.size()) * 1e-9,
                                                        benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}

// Initialising this constant registers the 7 x 4 benchmarks as a side effect. Each callback copies
// its kernel, since the vector from kernels() is gone once the loop ends.
const bool registered = [] {
    for (const Kernel& k : kernels())
        for (lanes::Target t : {lanes::Target::scalar, lanes::Target::sse4, lanes::Target::avx2, lanes::Target::avx512})
            benchmark::RegisterBenchmark(("BM_Lanes/" + std::string(k.name) + "/" + std::string(lanes::targetName(t))).c_str(),
                                         [k, t](benchmark::State& s) { run(s, k, t); });
    return true;
}();

}  // namespace
