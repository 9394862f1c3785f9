#include "host/spare_cpus.h"

#include <algorithm>

namespace torvane::host {

SpareCpus::SpareCpus(unsigned cpus) : cpus_(std::max(1u, cpus)), free_(cpus_) {}

void SpareCpus::take(unsigned n) {
    // A share larger than the CPUs (more jobs asked for than CPUs) waits for all of them.
    n = std::min(n, cpus_);
    std::unique_lock lock(m_);
    ++waiting_;
    changed_.wait(lock, [&] { return free_ >= n; });
    --waiting_;
    free_ -= n;
}

void SpareCpus::give(unsigned n) {
    {
        std::lock_guard lock(m_);
        free_ += std::min(n, cpus_);
    }
    changed_.notify_all();
}

void SpareCpus::lastFrameStarted() {
    {
        std::lock_guard lock(m_);
        lending_ = true;
    }
    changed_.notify_all();
}

bool SpareCpus::borrow(const std::atomic<bool>& over) {
    std::unique_lock lock(m_);
    changed_.wait(lock, [&] { return over.load() || (lending_ && waiting_ == 0 && free_ > 0); });
    if (over.load()) return false;
    --free_;
    return true;
}

void SpareCpus::wake() {
    // Taking the lock orders the caller's `over` before any waiter's next look at it.
    { std::lock_guard lock(m_); }
    changed_.notify_all();
}

}  // namespace torvane::host
