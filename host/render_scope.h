#pragma once
// One render action in progress, as the suites see it: its time and render
// scale, its output image, the images it fetched, the actions it sent, its own
// abort question and the CPUs it may use. The thread that sends the action binds the scope, and
// threads spawned through the multithread suite inherit it, so renders of one
// instance on several threads at once never read or count each other's state.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "host/host_log.h"
#include "host/image_buffer.h"

namespace torvane::host {

class Effect;
class Host;
class SpareCpus;

struct RenderScope {
    Host* host = nullptr;
    Effect* effect = nullptr;
    double time = 0.0;
    OfxPointD scale{1.0, 1.0};
    std::shared_ptr<ImageBuffer> output;
    unsigned cpus = 0;            // reported by the multithread suite; 0 = the host's
    SpareCpus* spare = nullptr;   // CPUs a frame of a sequence may borrow for more row workers; may be null
    std::function<bool()> abort;  // asked beside the host's own answer; may be empty
    std::atomic<long> fetched{0};
    std::atomic<long> released{0};
    // The actions sent to the effect in this render, in order; only the
    // thread that renders sends them (worker threads call suites, not actions).
    std::vector<ActionRecord> actions;
    // Messages the effect posted during this render, on any of its threads.
    std::mutex messagesMutex;
    std::vector<Message> messages;
};

// Binds a scope to the calling thread for as long as it lives.
class BoundScope {
public:
    explicit BoundScope(RenderScope* scope);
    ~BoundScope();
    BoundScope(const BoundScope&) = delete;
    BoundScope& operator=(const BoundScope&) = delete;

private:
    RenderScope* previous_;
};

// The scope bound to this thread, or null outside a render.
RenderScope* currentScope();
// The bound scope when it belongs to this effect: a render of another
// instance on this thread is none of the effect's business.
RenderScope* scopeOf(const Effect& effect);

}  // namespace torvane::host
