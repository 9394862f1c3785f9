#pragma once
// The CPUs of a sequence shared by its frame jobs. Each job holds its share
// while its frame renders. Once the last frame has started, a CPU that a job
// gives back is lent to an extra row worker of a frame still rendering, so a
// sequence does not end on a few long frames while the other CPUs idle; the
// lent CPU comes back when that worker runs out of work.

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace torvane::host {

class SpareCpus {
public:
    explicit SpareCpus(unsigned cpus);

    unsigned cpus() const { return cpus_; }

    // Waits until `n` CPUs are free and holds them; a frame waiting here goes
    // before any loan.
    void take(unsigned n);
    void give(unsigned n);

    // From now on free CPUs are lent.
    void lastFrameStarted();

    // Waits for a CPU to lend, or until `over` is set (then gives none and
    // returns false). Whoever sets `over` calls wake() after it.
    bool borrow(const std::atomic<bool>& over);
    void wake();

private:
    const unsigned cpus_;
    std::mutex m_;
    std::condition_variable changed_;
    unsigned free_;
    unsigned waiting_ = 0;  // frames waiting in take()
    bool lending_ = false;
};

}  // namespace torvane::host
