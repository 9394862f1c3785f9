#pragma once
// The object behind an OfxImageEffectHandle: an effect descriptor (global
// or per context) or an effect instance, with its properties, clips and
// parameters.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/clip.h"
#include "host/handle.h"
#include "host/host_log.h"
#include "host/param.h"
#include "host/property_set.h"
#include "ofx/api/ofx_image_effect.h"

namespace torvane::host {

class Host;
class Plugin;

enum class EffectKind { Descriptor, ContextDescriptor, Instance };

class Effect {
public:
    static constexpr std::uint32_t kMagic = 0x45464354;  // "EFCT"

    Effect(Host& host, Plugin* plugin, EffectKind kind, std::string context);
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;

    static Effect* from(OfxImageEffectHandle h) { return fromHandle<Effect>(h); }
    static Effect* from(const void* h) { return from(static_cast<OfxImageEffectHandle>(const_cast<void*>(h))); }
    OfxImageEffectHandle handle() { return reinterpret_cast<OfxImageEffectHandle>(this); }

    Host& host() { return *host_; }
    Plugin* plugin() { return plugin_; }
    EffectKind kind() const { return kind_; }
    bool isInstance() const { return kind_ == EffectKind::Instance; }
    const std::string& context() const { return context_; }

    PropertySet props;
    ParamSet params{*this, props};
    std::vector<std::unique_ptr<Clip>> clips;
    Clip* findClip(std::string_view name);

    // Instance state the suites consult. Renders keep their own time, scale
    // and output in a RenderScope; these hold for the other actions.
    OfxPointD projectSize{1920.0, 1080.0};
    OfxPointD projectOffset{0.0, 0.0};
    double currentTime = 0.0;
    OfxPointD currentScale{1.0, 1.0};

    // The message the effect set with setPersistentMessage and has not
    // cleared since; renders on several threads set and clear it in turn.
    std::optional<Message> persistentMessage() const;
    void setPersistentMessage(std::optional<Message> message);

private:
    template <typename O, typename Handle>
    friend O* fromHandle(Handle h);
    std::uint32_t magic_ = kMagic;
    Host* host_;
    Plugin* plugin_;
    EffectKind kind_;
    std::string context_;
    mutable std::mutex persistentMutex_;
    std::optional<Message> persistent_;
};

// The time an action of this effect runs at: its render's, else the time of
// the last user edit.
double actionTime(const Effect& effect);

}  // namespace torvane::host
