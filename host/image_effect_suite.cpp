// The image-effect suite: effect and clip property sets, clip images with
// their accounting, the abort query and image memory.

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <set>

#include "host/effect.h"
#include "host/hand_out.h"
#include "host/host.h"
#include "host/host_error.h"
#include "host/render_scope.h"
#include "host/suites.h"

namespace torvane::host {

namespace {

OfxStatus getPropertySet(OfxImageEffectHandle h, OfxPropertySetHandle* props) {
    return handOut(Effect::from(h), props, [](Effect& e) { return e.props.handle(); });
}

OfxStatus getParamSet(OfxImageEffectHandle h, OfxParamSetHandle* params) {
    return handOut(Effect::from(h), params, [](Effect& e) { return e.params.handle(); });
}

// Adds a clip to a descriptor while the plug-in describes a context. Instances don't gain clips
// here: their constructor copies the descriptor's, so another kind of effect is answered with
// unsupported. A second clip of the same name is refused, since findClip looks clips up by name
// alone.
OfxStatus clipDefine(OfxImageEffectHandle h, const char* name, OfxPropertySetHandle* props) {
    Effect* e = Effect::from(h);
    if (e == nullptr) return kOfxStatErrBadHandle;
    if (name == nullptr) return kOfxStatErrValue;
    if (e->kind() != EffectKind::ContextDescriptor) return kOfxStatErrUnsupported;
    if (e->findClip(name) != nullptr) return kOfxStatErrExists;
    // The list owns each clip through its own pointer, so the property handle given out below
    // stays good when later definitions make the list grow.
    e->clips.push_back(std::make_unique<Clip>(*e, name));
    e->host().trim(e->clips.back()->props);
    if (props) *props = e->clips.back()->props.handle();
    return kOfxStatOK;
}

// Looks a clip up on an instance; a descriptor's handle counts as a bad one here. The clip pointer
// is required, while props is passed on without a check of its own.
OfxStatus clipGetHandle(OfxImageEffectHandle h, const char* name, OfxImageClipHandle* clip,
                        OfxPropertySetHandle* props) {
    Effect* e = Effect::from(h);
    if (e == nullptr || !e->isInstance()) return kOfxStatErrBadHandle;
    if (name == nullptr || clip == nullptr) return kOfxStatErrValue;
    return handOutFound(e->findClip(name), clip, props);
}

OfxStatus clipGetPropertySet(OfxImageClipHandle clip, OfxPropertySetHandle* props) {
    return handOut(Clip::from(clip), props, [](Clip& c) { return c.props.handle(); });
}

// Fetches one frame of a clip. The output clip yields the image the current render is filling; an
// input clip calls its frame source, then converts colour and depth as the clip preferences
// decided. The region argument is ignored, so the effect gets the whole buffer. The result is
// cleared early, so every failure after that leaves a null image.
OfxStatus clipGetImage(OfxImageClipHandle clip, OfxTime time, const OfxRectD*, OfxPropertySetHandle* image) {
    Clip* c = Clip::from(clip);
    if (c == nullptr || !c->owner().isInstance()) return kOfxStatErrBadHandle;
    if (image == nullptr) return kOfxStatErrValue;
    *image = nullptr;
    Effect& effect = c->owner();
    Host& host = effect.host();
    // Only the render on this thread (or one that spawned it) decides what
    // this call sees; other renders of the instance may be running meanwhile.
    RenderScope* scope = scopeOf(effect);
    std::shared_ptr<ImageBuffer> buffer;
    if (c->isOutput()) {
        // render() sets scope->output only around its render actions, so the output can be fetched
        // there and at the frame's own time, and nowhere else.
        if (scope == nullptr || !scope->output || time != scope->time) return kOfxStatFailed;
        buffer = scope->output;
    } else {
        // A non-finite time is stopped here because the range test below would let NaN through:
        // both of its comparisons are false for NaN.
        if (!c->connected() || !c->source || !std::isfinite(time)) return kOfxStatFailed;
        // A host without temporal access serves just the frame of the action in progress.
        if (!host.options().temporalClipAccess && time != actionTime(effect)) return kOfxStatFailed;
        // Both ends of the range count: with 10 to 20, time 20 is served and 20.5 fails. The range
        // binds only if connect() was given one; otherwise it merely repeats the project's frames.
        const std::vector<double> range = c->props.getDoubles(kOfxImageEffectPropFrameRange);
        if (c->boundedRange && range.size() == 2 && (time < range[0] || time > range[1])) return kOfxStatFailed;
        try {
            // Inside a render the scale comes from that render's scope, as several renders at
            // different scales may share the effect.
            buffer = c->source(time, scope ? scope->scale : effect.currentScale);
        } catch (const std::bad_alloc&) {
            return kOfxStatErrMemory;
        } catch (...) {
            // Suite functions are called through a C interface, so exceptions from the frame
            // source are turned into a status here.
            return kOfxStatFailed;
        }
        if (!buffer) return kOfxStatFailed;
        // Under colour management the frames arrive in the space the clip
        // preferences settled on, converted in float before any depth change.
        const ColourConfig* config = host.options().colourConfig.get();
        if (config && c->delivered != c->colourspace) {
            try {
                buffer = convertColour(*buffer, *config, c->colourspace, c->delivered);
            } catch (const std::bad_alloc&) {
                return kOfxStatErrMemory;
            } catch (...) {
                return kOfxStatFailed;
            }
        }
        // Inputs arrive in the depth the clip preferences settled on.
        Depth wanted = buffer->depth();
        const Property* depth = c->props.find(kOfxImageEffectPropPixelDepth);
        // parseDepth has to succeed before the depths are compared; a missing or unknown depth
        // name leaves the frame in the depth it came in.
        if (depth && !depth->strings.empty() && parseDepth(depth->strings[0], wanted) && wanted != buffer->depth()) {
            try {
                buffer = convertDepth(*buffer, wanted);
            } catch (const std::bad_alloc&) {
                return kOfxStatErrMemory;
            }
        }
    }
    // The scope goes along so that the image is counted for its render; it is null when the fetch
    // happens outside one.
    try {
        *image = host.issueImage(effect, std::move(buffer), scope);
    } catch (const std::bad_alloc&) {
        return kOfxStatErrMemory;
    }
    return kOfxStatOK;
}

OfxStatus clipReleaseImage(OfxPropertySetHandle image) {
    if (image == nullptr) return kOfxStatErrBadHandle;
    // The image's owner is found through the registries, never by reading the handle.
    return Host::releaseAnyImage(image);
}

// The region is a single rectangle per clip, set at creation or by connect(), so the time plays no
// part in the answer.
OfxStatus clipGetRegionOfDefinition(OfxImageClipHandle clip, OfxTime, OfxRectD* bounds) {
    Clip* c = Clip::from(clip);
    if (c == nullptr || !c->owner().isInstance()) return kOfxStatErrBadHandle;
    if (bounds == nullptr) return kOfxStatErrValue;
    if (!c->connected()) return kOfxStatFailed;
    *bounds = c->regionOfDefinition;
    return kOfxStatOK;
}

// The host-wide abort is asked first, then the callback of the render this thread works for. A bad
// handle reads as "not aborted", because the return value has no room for an error.
int abortQuery(OfxImageEffectHandle h) {
    Effect* e = Effect::from(h);
    if (e == nullptr) return 0;
    if (e->host().aborted()) return 1;
    const RenderScope* scope = scopeOf(*e);
    return scope && scope->abort && scope->abort() ? 1 : 0;
}

struct ImageMemory {
    void* data = nullptr;
    std::size_t bytes = 0;
    int locks = 0;
};

// Guards both the set below and the lock counts inside its entries.
std::mutex memoryMutex;
std::set<ImageMemory*> memories;

// Call with memoryMutex held. The handle is only compared with the known addresses and not read
// through, so an unknown or null one yields null.
ImageMemory* findMemory(OfxImageMemoryHandle h) {
    auto* m = reinterpret_cast<ImageMemory*>(h);
    return memories.count(m) ? m : nullptr;
}

OfxStatus imageMemoryAlloc(OfxImageEffectHandle, size_t bytes, OfxImageMemoryHandle* handle) {
    if (handle == nullptr) return kOfxStatErrValue;
    // aligned_alloc wants a size that is a multiple of the alignment: 17 bytes become 32. A
    // request for 0 is raised to 1 and so becomes 16, which gives even an empty request a real
    // block.
    const std::size_t rounded = (std::max<std::size_t>(bytes, 1) + 15) / 16 * 16;
    void* data = std::aligned_alloc(16, rounded);
    if (data == nullptr) return kOfxStatErrMemory;
    auto* m = new ImageMemory{data, bytes, 0};
    std::lock_guard lock(memoryMutex);
    memories.insert(m);
    *handle = reinterpret_cast<OfxImageMemoryHandle>(m);
    return kOfxStatOK;
}

OfxStatus imageMemoryFree(OfxImageMemoryHandle handle) {
    std::lock_guard lock(memoryMutex);
    ImageMemory* m = findMemory(handle);
    if (m == nullptr) return kOfxStatErrBadHandle;
    memories.erase(m);
    std::free(m->data);
    delete m;
    return kOfxStatOK;
}

OfxStatus imageMemoryLock(OfxImageMemoryHandle handle, void** data) {
    std::lock_guard lock(memoryMutex);
    ImageMemory* m = findMemory(handle);
    if (m == nullptr) return kOfxStatErrBadHandle;
    if (data == nullptr) return kOfxStatErrValue;
    ++m->locks;
    *data = m->data;
    return kOfxStatOK;
}

OfxStatus imageMemoryUnlock(OfxImageMemoryHandle handle) {
    std::lock_guard lock(memoryMutex);
    ImageMemory* m = findMemory(handle);
    if (m == nullptr) return kOfxStatErrBadHandle;
    // The count stops at zero, so a surplus unlock is accepted and does not go negative.
    if (m->locks > 0) --m->locks;
    return kOfxStatOK;
}

// The entries are matched by position and must follow the order of the struct's fields. The
// compiler won't catch every swap: imageMemoryFree and imageMemoryUnlock have the same signature.
const OfxImageEffectSuiteV1 suite = {
    getPropertySet,     getParamSet,      clipDefine,       clipGetHandle,
    clipGetPropertySet, clipGetImage,     clipReleaseImage, clipGetRegionOfDefinition,
    abortQuery,         imageMemoryAlloc, imageMemoryFree,  imageMemoryLock,
    imageMemoryUnlock,
};

}  // namespace

const OfxImageEffectSuiteV1* imageEffectSuite() { return &suite; }

}  // namespace torvane::host
