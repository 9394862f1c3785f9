#pragma once
// Work started on many threads at the same moment, so that it overlaps as
// much as the machine allows.

#include <atomic>
#include <thread>
#include <vector>

namespace torvane::test {

// Runs body(i) for i in [0, n) on n threads released together.
template <typename Body>
void together(int n, Body body) {
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i)
        threads.emplace_back([&, i] {
            while (!go) std::this_thread::yield();
            body(i);
        });
    go = true;
    for (std::thread& t : threads) t.join();
}

}  // namespace torvane::test
