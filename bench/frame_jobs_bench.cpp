// Sequence throughput of torvane-render: the 48-frame "Repeated shots" burst
// of the 1920 x 1080 project, rendered with --jobs automatic (frames in
// flight, the CPUs split between them) against --jobs 1 with one row
// worker, as frames per minute, with the peak memory of the process. The
// full-size sequence takes most of an hour on one worker, so the same
// project is also measured at render scales 0.25 and 0.1.
//   torvane_bench --benchmark_filter=FrameJobs
// Arguments: render scale in percent, jobs (0 = automatic, 1 = one job on
// one row worker). One iteration is one whole sequence in a fresh process.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace torvane {
namespace {

namespace fs = std::filesystem;

struct Run {
    bool ok = false;
    double seconds = 0.0;
    double cpuSeconds = 0.0;  // user and system time of the process: the work itself, whatever the load
    double peakMiB = 0.0;
};

// Renders frames 0..last of the burst in a child process and measures it.
Run renderSequence(int percent, int jobs, int last) {
    const fs::path dir = fs::temp_directory_path() / ("torvane-bench-jobs-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::vector<std::string> args{TORVANE_RENDER_BINARY,
                                  "--bundle",
                                  TORVANE_BUNDLE_DIR,
                                  "--plate",
                                  "--width",
                                  "1920",
                                  "--height",
                                  "1080",
                                  "--render-scale",
                                  std::to_string(percent / 100.0),
                                  "--frames",
                                  "0-" + std::to_string(last),
                                  "--set",
                                  "timing=Repeated shots",
                                  "--jobs",
                                  std::to_string(jobs),
                                  "--output",
                                  (dir / "f.####.exr").string()};
    if (jobs == 1) args.insert(args.end(), {"--set", "cpuWorkers=1"});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    Run run;
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], &files, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage usage{};
        if (wait4(child, &status, 0, &usage) == child) {
            run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            run.peakMiB = usage.ru_maxrss / 1024.0;  // kilobytes on Linux
            run.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec +
                             usage.ru_stime.tv_usec * 1e-6;
        }
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&files);
    fs::remove_all(dir);
    return run;
}

void BM_FrameJobs(benchmark::State& state) {
    const int percent = static_cast<int>(state.range(0)), jobs = static_cast<int>(state.range(1));
    Run run;
    for (auto _ : state) {
        run = renderSequence(percent, jobs, 47);
        if (!run.ok) state.SkipWithError("torvane-render failed");
        state.SetIterationTime(run.seconds);
    }
    state.counters["frames_per_minute"] = 48.0 * 60.0 / run.seconds;
    state.counters["peak_MiB"] = run.peakMiB;
    state.counters["cpu_s"] = run.cpuSeconds;
    state.counters["cpus"] = std::thread::hardware_concurrency();
}
BENCHMARK(BM_FrameJobs)
    ->ArgNames({"scale_percent", "jobs"})
    ->Args({10, 1})
    ->Args({10, 0})
    ->Args({25, 1})
    ->Args({25, 0})
    ->Args({100, 1})
    ->Args({100, 0})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// The peak memory of one frame alone: N frames in flight must stay under N times it.
void BM_SingleFramePeak(benchmark::State& state) {
    Run run;
    for (auto _ : state) {
        run = renderSequence(static_cast<int>(state.range(0)), 1, 0);
        if (!run.ok) state.SkipWithError("torvane-render failed");
        state.SetIterationTime(run.seconds);
    }
    state.counters["peak_MiB"] = run.peakMiB;
}
BENCHMARK(BM_SingleFramePeak)
    ->ArgName("scale_percent")
    ->Arg(10)
    ->Arg(25)
    ->Arg(100)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace torvane
