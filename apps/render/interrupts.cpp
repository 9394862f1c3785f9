#include "apps/render/interrupts.h"

#include <signal.h>

#include <atomic>

namespace torvane::render {

namespace {

// Lock-free, so storing it is safe inside a signal handler.
std::atomic<int> caught{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void record(int signal) {
    int none = 0;
    caught.compare_exchange_strong(none, signal);
}

}  // namespace

void catchInterrupts() {
    struct sigaction action {};
    action.sa_handler = record;
    sigemptyset(&action.sa_mask);
    // Reads and writes in progress carry on: a file being written is finished.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int interruption() { return caught.load(); }

}  // namespace torvane::render
