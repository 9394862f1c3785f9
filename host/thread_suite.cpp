// The multithread suite on real threads, and host mutexes.

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "host/host.h"
#include "host/render_scope.h"

namespace torvane::host {

namespace {

thread_local bool spawned = false;
thread_local unsigned spawnedIndex = 0;

// A render's own share of the CPUs, else the host's count.
unsigned reportedCpus() {
    if (const RenderScope* scope = currentScope(); scope && scope->cpus > 0) return scope->cpus;
    const Host* host = Host::current();
    return std::max(1u, host ? host->cpus() : 1u);
}

OfxStatus multiThread(OfxThreadFunctionV1* func, unsigned int nThreads, void* customArg) {
    if (func == nullptr) return kOfxStatErrValue;
    if (spawned) return kOfxStatErrExists;
    if (nThreads == 0) return kOfxStatOK;
    unsigned count = std::min(nThreads, reportedCpus());
    std::vector<std::thread> threads;
    threads.reserve(count);
    // The spawned threads work for the caller's render: its abort question,
    // output image and CPU share are theirs too.
    RenderScope* scope = currentScope();
    auto body = [func, customArg, scope](unsigned index, unsigned max) {
        BoundScope bind(scope);
        spawned = true;
        spawnedIndex = index;
        try {
            func(index, max, customArg);
        } catch (...) {
            // A plug-in exception must not end the process from a host thread.
        }
        spawned = false;
        spawnedIndex = 0;
    };
    // Threads wait at a gate until all are launched, so each learns the
    // number actually running as its thread count.
    std::mutex gate;
    std::condition_variable opened;
    bool go = false;
    unsigned max = 0;
    for (unsigned i = 0; i < count; ++i) {
        try {
            threads.emplace_back([&, i] {
                {
                    std::unique_lock lock(gate);
                    opened.wait(lock, [&] { return go; });
                }
                if (i < max) body(i, max);
            });
        } catch (const std::system_error&) {
            break;
        }
    }
    {
        std::lock_guard lock(gate);
        max = static_cast<unsigned>(threads.size());
        go = true;
    }
    opened.notify_all();
    for (auto& t : threads) t.join();
    return max == 0 ? kOfxStatFailed : kOfxStatOK;
}

OfxStatus multiThreadNumCPUs(unsigned int* n) {
    if (n == nullptr) return kOfxStatErrValue;
    *n = reportedCpus();
    return kOfxStatOK;
}

OfxStatus multiThreadIndex(unsigned int* index) {
    if (index == nullptr) return kOfxStatErrValue;
    *index = spawned ? spawnedIndex : 0;
    return kOfxStatOK;
}

int multiThreadIsSpawnedThread() { return spawned ? 1 : 0; }

// A recursive lock whose count may start above zero (then the creating
// thread holds it).
struct HostMutex {
    std::mutex m;
    std::condition_variable cv;
    std::thread::id owner;
    int count = 0;
};

std::mutex registryMutex;
std::set<HostMutex*> registry;

HostMutex* find(OfxMutexHandle h) {
    std::lock_guard lock(registryMutex);
    auto* m = reinterpret_cast<HostMutex*>(h);
    return registry.count(m) ? m : nullptr;
}

OfxStatus mutexCreate(OfxMutexHandle* mutex, int lockCount) {
    if (mutex == nullptr) return kOfxStatErrValue;
    auto* m = new HostMutex;
    if (lockCount > 0) {
        m->count = lockCount;
        m->owner = std::this_thread::get_id();
    }
    std::lock_guard lock(registryMutex);
    registry.insert(m);
    *mutex = reinterpret_cast<OfxMutexHandle>(m);
    return kOfxStatOK;
}

OfxStatus mutexDestroy(const OfxMutexHandle mutex) {
    std::lock_guard lock(registryMutex);
    auto* m = reinterpret_cast<HostMutex*>(mutex);
    if (!registry.count(m)) return kOfxStatErrBadHandle;
    registry.erase(m);
    delete m;
    return kOfxStatOK;
}

OfxStatus mutexLock(const OfxMutexHandle mutex) {
    HostMutex* m = find(mutex);
    if (m == nullptr) return kOfxStatErrBadHandle;
    std::unique_lock lock(m->m);
    const auto self = std::this_thread::get_id();
    if (m->count > 0 && m->owner == self) {
        ++m->count;
        return kOfxStatOK;
    }
    m->cv.wait(lock, [m] { return m->count <= 0; });
    m->owner = self;
    m->count = 1;
    return kOfxStatOK;
}

OfxStatus mutexUnLock(const OfxMutexHandle mutex) {
    HostMutex* m = find(mutex);
    if (m == nullptr) return kOfxStatErrBadHandle;
    std::unique_lock lock(m->m);
    if (m->count <= 0 || m->owner != std::this_thread::get_id()) return kOfxStatFailed;
    if (--m->count == 0) {
        m->owner = {};
        m->cv.notify_one();
    }
    return kOfxStatOK;
}

OfxStatus mutexTryLock(const OfxMutexHandle mutex) {
    HostMutex* m = find(mutex);
    if (m == nullptr) return kOfxStatErrBadHandle;
    std::unique_lock lock(m->m);
    const auto self = std::this_thread::get_id();
    if (m->count > 0 && m->owner != self) return kOfxStatFailed;
    if (m->count > 0) {
        ++m->count;
    } else {
        m->owner = self;
        m->count = 1;
    }
    return kOfxStatOK;
}

const OfxMultiThreadSuiteV1 suite = {
    multiThread, multiThreadNumCPUs, multiThreadIndex, multiThreadIsSpawnedThread, mutexCreate, mutexDestroy,
    mutexLock,   mutexUnLock,        mutexTryLock,
};

}  // namespace

const OfxMultiThreadSuiteV1* multiThreadSuite() { return &suite; }

OfxMultiThreadSuiteV1 limitedMultiThreadSuite(Offered launch) {
    OfxMultiThreadSuiteV1 s = suite;
    if (launch == Offered::Null) s.multiThread = nullptr;
    if (launch == Offered::MissingFeature)
        s.multiThread = [](OfxThreadFunctionV1*, unsigned int, void*) -> OfxStatus {
            return kOfxStatErrMissingHostFeature;
        };
    return s;
}

}  // namespace torvane::host
