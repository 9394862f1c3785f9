// The memory suite: 16-byte aligned blocks, and only blocks it handed out
// are freed.

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <set>

#include "host/suites.h"

namespace torvane::host {

namespace {

// Hands out heap blocks and records each address in a mutex-guarded set; a free must find and
// remove the address there before the memory is released, so a second free of the same block
// reports a bad handle.
std::mutex blocksMutex;
std::set<void*> blocks;

OfxStatus memoryAlloc(void*, size_t bytes, void** data) {
    if (data == nullptr) return kOfxStatErrValue;
    // aligned_alloc wants a multiple of the alignment, so 0 bytes become 16 and 17 become 32.
    const std::size_t rounded = (std::max<std::size_t>(bytes, 1) + 15) / 16 * 16;
    void* p = std::aligned_alloc(16, rounded);
    if (p == nullptr) return kOfxStatErrMemory;
    std::lock_guard lock(blocksMutex);
    blocks.insert(p);
    *data = p;
    return kOfxStatOK;
}

OfxStatus memoryFree(void* data) {
    std::lock_guard lock(blocksMutex);
    if (data == nullptr || blocks.erase(data) == 0) return kOfxStatErrBadHandle;
    std::free(data);
    return kOfxStatOK;
}

const OfxMemorySuiteV1 memory = {memoryAlloc, memoryFree};

}  // namespace

const OfxMemorySuiteV1* memorySuite() { return &memory; }

}  // namespace torvane::host
