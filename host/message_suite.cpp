// The message suite: messages logged with the host and with the render
// that posted them, and the persistent message of an instance.

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "host/effect.h"
#include "host/host.h"
#include "host/render_scope.h"
#include "host/suites.h"

namespace torvane::host {

namespace {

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

// A persistent message stays on its instance (Effect::persistentMessage)
// until cleared, as a viewer would show it, and is logged as any other.
const OfxMessageSuiteV2 messages = {message, setPersistentMessage, clearPersistentMessage};

}  // namespace

const OfxMessageSuiteV2* messageSuite() { return &messages; }

}  // namespace torvane::host
