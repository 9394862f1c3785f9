// How well the ways of sharing a frame among workers keep them busy, free of
// the machine's load: the cost of every 64-pixel row span of the "Burst"
// (960 x 540, "Repeated shots", frame 2.5, sparks and smoke 0.8) is measured
// on one thread, then each scheme is played out on those costs for 8 and 15
// workers. Counters: busy share of the workers (1 = none idles) for rows
// interleaved by thread index, a shared queue of rows, and a shared queue of
// spans (what the render workers do), and the share of the work in the
// costliest tenth of the rows. The frame takes tens of seconds on one
// thread, so the iterations are fixed at one.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <numeric>
#include <queue>
#include <string>
#include <vector>

#include "compositor/renderer.h"

namespace torvane {
namespace {

constexpr int kWidth = 960;
constexpr int kHeight = 540;
constexpr int kSpan = 64;
constexpr int kSpansPerRow = (kWidth + kSpan - 1) / kSpan;

Settings burst() {
    Settings s;
    s.timing = 2;
    s.sparks = 0.8;
    s.smoke = 0.8;
    s.center = {kWidth * 0.5, kHeight * 0.5};  // the parameters' normalised defaults
    s.rear = {kWidth * 0.4, kHeight * 0.5};
    s.projectExtent = {kWidth, kHeight};
    return s;
}

// Seconds of each span, rows bottom up, spans left to right.
std::vector<double> spanCosts(const Renderer& renderer) {
    std::vector<double> costs;
    costs.reserve(static_cast<size_t>(kHeight) * kSpansPerRow);
    for (int row = 0; row < kHeight; ++row)
        for (int first = 0; first < kWidth; first += kSpan) {
            const auto start = std::chrono::steady_clock::now();
            for (int column = first; column < std::min(first + kSpan, kWidth); ++column)
                benchmark::DoNotOptimize(renderer.samplePixel(column + 0.5, row + 0.5, 1.0, 1.0));
            costs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
    return costs;
}

// Finishing time when each item goes, in order, to the worker free first.
double queueMakespan(const std::vector<double>& items, int workers) {
    std::priority_queue<double, std::vector<double>, std::greater<>> free;
    for (int w = 0; w < workers; ++w) free.push(0.0);
    double end = 0.0;
    for (const double cost : items) {
        const double done = free.top() + cost;
        free.pop();
        free.push(done);
        end = std::max(end, done);
    }
    return end;
}

double interleavedMakespan(const std::vector<double>& rows, int workers) {
    double end = 0.0;
    for (int w = 0; w < workers; ++w) {
        double sum = 0.0;
        for (size_t row = w; row < rows.size(); row += workers) sum += rows[row];
        end = std::max(end, sum);
    }
    return end;
}

void BM_RowDispatchOnTheBurst(benchmark::State& state) {
    const Settings settings = burst();
    const Renderer renderer(settings, 2.5);
    std::vector<double> spans;
    for (auto _ : state) spans = spanCosts(renderer);
    std::vector<double> rows(kHeight, 0.0);
    for (size_t i = 0; i < spans.size(); ++i) rows[i / kSpansPerRow] += spans[i];
    const double total = std::accumulate(rows.begin(), rows.end(), 0.0);
    std::vector<double> sorted = rows;
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    state.counters["costliestTenth"] = std::accumulate(sorted.begin(), sorted.begin() + kHeight / 10, 0.0) / total;
    for (const int workers : {8, 15}) {
        const std::string n = std::to_string(workers);
        state.counters["interleaved" + n] = total / (workers * interleavedMakespan(rows, workers));
        state.counters["rowQueue" + n] = total / (workers * queueMakespan(rows, workers));
        state.counters["spanQueue" + n] = total / (workers * queueMakespan(spans, workers));
    }
}
BENCHMARK(BM_RowDispatchOnTheBurst)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace torvane
