// The multithread suite on real threads, and host mutexes.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "host/host.h"
#include "host/render_scope.h"
#include "host/spare_cpus.h"
#include "host/suites.h"

namespace torvane::host {

namespace {

thread_local bool spawned = false;
thread_local unsigned spawnedIndex = 0;

// A render's own share of the CPUs, else the host's count; a frame that may
// borrow the CPUs other frames give back reports all of them.
unsigned reportedCpus() {
    if (const RenderScope* scope = currentScope()) {
        if (scope->spare) return scope->spare->cpus();
        if (scope->cpus > 0) return scope->cpus;
    }
    const Host* host = Host::current();
    return std::max(1u, host ? host->cpus() : 1u);
}

OfxStatus multiThread(OfxThreadFunctionV1* func, unsigned int nThreads, void* customArg) {
    if (func == nullptr) return kOfxStatErrValue;
    if (spawned) return kOfxStatErrExists;
    if (nThreads == 0) return kOfxStatOK;
    // The spawned threads work for the caller's render: its abort question,
    // output image and CPU share are theirs too.
    RenderScope* scope = currentScope();
    SpareCpus* spare = scope ? scope->spare : nullptr;
    const unsigned count = std::min(nThreads, reportedCpus());
    // The render's own share starts at once; the other threads wait for a
    // CPU lent by the sequence, and give up once every index is taken.
    const unsigned own = spare ? std::clamp(scope->cpus, 1u, count) : count;
    std::atomic<unsigned> next{0};
    std::atomic<bool> allTaken{false};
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
    // Every thread runs indices until none is left, so each index runs once
    // however many threads start, and no faster than the CPUs allow.
    auto work = [&] {
        for (unsigned i; (i = next.fetch_add(1)) < count;) body(i, count);
        if (!allTaken.exchange(true) && spare) spare->wake();
    };
    auto lent = [&] {
        if (!spare->borrow(allTaken)) return;
        work();
        spare->give(1);
    };
    std::vector<std::thread> threads;
    threads.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        try {
            if (i < own)
                threads.emplace_back(work);
            else
                threads.emplace_back(lent);
        } catch (const std::system_error&) {
            break;
        }
    }
    // The first thread is always one of the render's own, so the indices of
    // threads that could not start are run by the others.
    if (threads.empty()) return kOfxStatFailed;
    for (auto& t : threads) t.join();
    return kOfxStatOK;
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
