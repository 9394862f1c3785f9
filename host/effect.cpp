/*
 * Builds the property set that a plug-in sees behind an effect handle, for descriptors and
 * instances alike, and answers what the suites ask of an effect afterwards. The constructor fills
 * `props` according to the kind of effect and the host's options, then lets the host take out what
 * it omits. The persistent message has its own lock; the clip list and the current time are read
 * without one.
 */
#include "host/effect.h"

#include "host/host.h"
#include "host/render_scope.h"

namespace torvane::host {

Effect::Effect(Host& host, Plugin* plugin, EffectKind kind, std::string context)
    : host_(&host), plugin_(plugin), kind_(kind), context_(std::move(context)) {
    PropertySet& p = props;
    const bool instance = kind == EffectKind::Instance;
    p.addString(kOfxPropType, {instance ? kOfxTypeImageEffectInstance : kOfxTypeImageEffect}, 1, true);
    p.addString(kOfxPropLabel, {""});
    p.addString(kOfxPropShortLabel, {""});
    p.addString(kOfxPropLongLabel, {""});
    p.addInt(kOfxPropVersion, {}, 0);
    p.addString(kOfxPropVersionLabel, {""});
    p.addString(kOfxPropPluginDescription, {""});
    p.addString(kOfxImageEffectPropSupportedContexts, {}, 0);
    p.addString(kOfxImageEffectPluginPropGrouping, {""});
    p.addInt(kOfxImageEffectPluginPropSingleInstance, {0});
    p.addString(kOfxImageEffectPluginRenderThreadSafety, {kOfxImageEffectRenderInstanceSafe});
    p.addInt(kOfxImageEffectPluginPropHostFrameThreading, {1});
    p.addPointer(kOfxImageEffectPluginPropOverlayInteractV1, {nullptr});
    p.addPointer(kOfxImageEffectPluginPropOverlayInteractV2, {nullptr});
    p.addInt(kOfxImageEffectPropSupportsMultiResolution, {1});
    p.addInt(kOfxImageEffectPropSupportsTiles, {1});
    p.addInt(kOfxImageEffectPropTemporalClipAccess, {0});
    p.addString(kOfxImageEffectPropSupportedPixelDepths, {}, 0);
    p.addInt(kOfxImageEffectPluginPropFieldRenderTwiceAlways, {1});
    p.addInt(kOfxImageEffectPropSupportsMultipleClipDepths, {0});
    p.addInt(kOfxImageEffectPropSupportsMultipleClipPARs, {0});
    p.addString(kOfxImageEffectPropClipPreferencesSlaveParam, {}, 0);
    p.addInt(kOfxImageEffectInstancePropSequentialRender, {0});
    p.addString(kOfxPluginPropFilePath, {""}, 1, true);
    p.addString(kOfxImageEffectPropNoSpatialAwareness, {"false"});
    p.addInt(kOfxImageEffectPluginPropObsolete, {0});
    p.addString(kOfxPluginPropParamPageOrder, {}, 0);
    p.addInt(kOfxPropParamSetNeedsSyncing, {0});
    p.addString(kOfxPropIcon, {"", ""}, 2);
    // The global descriptor belongs to no context, so it lacks this property altogether. The value
    // comes from `context_` because the `context` argument was moved from in the initialiser list.
    if (kind != EffectKind::Descriptor) p.addString(kOfxImageEffectPropContext, {context_}, 1, true);
    if (host.options().colourStyle != ColourStyle::None) {
        p.addString(kOfxImageEffectPropColourManagementStyle, {kOfxImageEffectColourManagementNone});
        p.addString(kOfxImageEffectPropColourManagementAvailableConfigs, {}, 0);
    }
    // Must stay last: a property added after this would remain visible on a host that omits it.
    host.trim(p);
}

// Answers a copy made under the lock, so the caller can keep it while a render thread replaces the
// original.
std::optional<Message> Effect::persistentMessage() const {
    std::lock_guard lock(persistentMutex_);
    return persistent_;
}

// An empty optional clears the message.
void Effect::setPersistentMessage(std::optional<Message> message) {
    std::lock_guard lock(persistentMutex_);
    persistent_ = std::move(message);
}

// The vector owns the clip and the caller only borrows it. Growing the vector doesn't move the
// clips themselves, but erasing one ends its pointer. A name that matches nothing gives null.
Clip* Effect::findClip(std::string_view name) {
    for (auto& c : clips)
        if (c->name() == name) return c.get();
    return nullptr;
}

// With a render scope at time 12 and `currentTime` at 3, the answer is 12; without a scope it is
// 3.
double actionTime(const Effect& effect) {
    const RenderScope* scope = scopeOf(effect);
    return scope ? scope->time : effect.currentTime;
}

}  // namespace torvane::host
