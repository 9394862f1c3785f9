// The memory and message suites.

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "host/effect.h"
#include "host/host.h"
#include "host/render_scope.h"

namespace torvane::host {

namespace {

std::mutex blocksMutex;
std::set<void*> blocks;

OfxStatus memoryAlloc(void*, size_t bytes, void** data) {
    if (data == nullptr) return kOfxStatErrValue;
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

// Logged with the host, and with the render that posted it, so a batch
// host can tell which frame said what while frames render at once.
OfxStatus post(void* handle, bool persistent, const char* type, const char* id, const char* format, va_list ap) {
    if (format == nullptr) return kOfxStatErrValue;
    va_list copy;
    va_copy(copy, ap);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, ap);
    const std::string kind = type ? type : "";
    Message m{kind, id ? id : "", text, persistent};
    Effect* effect = Effect::from(handle);
    RenderScope* scope = effect ? scopeOf(*effect) : currentScope();
    if (scope) {
        m.inRender = true;
        m.time = scope->time;
        std::lock_guard lock(scope->messagesMutex);
        scope->messages.push_back(m);
    }
    if (persistent && effect) effect->setPersistentMessage(m);
    if (Host* host = Host::current()) host->addMessage(std::move(m));
    // A batch host has nobody to ask.
    return kind == kOfxMessageQuestion ? kOfxStatReplyNo : kOfxStatOK;
}

OfxStatus message(void* handle, const char* type, const char* id, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    const OfxStatus s = post(handle, false, type, id, format, ap);
    va_end(ap);
    return s;
}

OfxStatus setPersistentMessage(void* handle, const char* type, const char* id, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    const OfxStatus s = post(handle, true, type, id, format, ap);
    va_end(ap);
    return s;
}

OfxStatus clearPersistentMessage(void* handle) {
    Effect* effect = Effect::from(handle);
    if (effect == nullptr) return kOfxStatErrBadHandle;
    effect->setPersistentMessage(std::nullopt);
    return kOfxStatOK;
}

const OfxMemorySuiteV1 memory = {memoryAlloc, memoryFree};
// A persistent message stays on its instance (Effect::persistentMessage)
// until cleared, as a viewer would show it, and is logged as any other.
const OfxMessageSuiteV2 messages = {message, setPersistentMessage, clearPersistentMessage};

}  // namespace

const OfxMemorySuiteV1* memorySuite() { return &memory; }
const OfxMessageSuiteV2* messageSuite() { return &messages; }

}  // namespace torvane::host
