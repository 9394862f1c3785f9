#include "host/instance.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "host/host_error.h"
#include "host/render_scope.h"

namespace torvane::host {

namespace {

bool succeeded(OfxStatus s) { return s == kOfxStatOK || s == kOfxStatReplyDefault; }

OfxRectD unite(const OfxRectD& a, const OfxRectD& b) {
    return {std::min(a.x1, b.x1), std::min(a.y1, b.y1), std::max(a.x2, b.x2), std::max(a.y2, b.y2)};
}

}  // namespace

Instance::Instance(Plugin& plugin, const std::string& context, const Project& project)
    : plugin_(&plugin), project_(project) {
    Effect* descriptor = plugin.contextDescriptor(context);
    if (descriptor == nullptr)
        throw HostError("plug-in " + plugin.identifier() + " has no " + context + " context (" +
                            statusName(plugin.contextStatus(context)) + ")",
                        plugin.contextStatus(context));
    Host& h = plugin.host();
    effect_ = std::make_unique<Effect>(h, &plugin, EffectKind::Instance, context);
    Effect& e = *effect_;
    const OfxPointD extent = project.extent();
    const OfxPointD size = project.pictureSize();
    e.projectSize = size;
    e.projectOffset = project.offset;

    PropertySet& p = e.props;
    p = descriptor->props;
    p.addString(kOfxPropType, {kOfxTypeImageEffectInstance}, 1, true);
    p.addString(kOfxImageEffectPropContext, {context}, 1, true);
    p.addPointer(kOfxImageEffectPropPluginHandle, {plugin.descriptor().handle()}, 1, true);
    // As the standard defines them: the extent is the whole frame, the size
    // and offset the part of it that holds the picture.
    p.addDouble(kOfxImageEffectPropProjectSize, {size.x, size.y}, 2, true);
    p.addDouble(kOfxImageEffectPropProjectOffset, {project.offset.x, project.offset.y}, 2, true);
    p.addDouble(kOfxImageEffectPropProjectExtent, {extent.x, extent.y}, 2, true);
    p.addDouble(kOfxImageEffectPropProjectPixelAspectRatio, {project.pixelAspect}, 1, true);
    p.addDouble(kOfxImageEffectInstancePropEffectDuration, {project.frames.max - project.frames.min + 1.0}, 1, true);
    p.addDouble(kOfxImageEffectPropFrameRate, {project.fps}, 1, true);
    p.addDouble(kOfxImageEffectPropFrameRange, {project.frames.min, project.frames.max}, 2, true);
    p.addInt(kOfxPropIsInteractive, {0}, 1, true);
    p.addPointer(kOfxPropInstanceData, {nullptr});
    // The best style both sides support: none unless the effect declared one.
    if (h.options().colourStyle != ColourStyle::None) {
        const ColourStyle declared = colourStyleNamed(p.has(kOfxImageEffectPropColourManagementStyle)
                                                          ? p.getString(kOfxImageEffectPropColourManagementStyle)
                                                          : "");
        colourStyle_ = std::min(declared, h.options().colourStyle);
        p.addString(kOfxImageEffectPropColourManagementStyle, {colourStyleName(colourStyle_)}, 1, true);
        if (colourStyle_ != ColourStyle::None)
            p.addString(kOfxImageEffectPropColourManagementConfig, {kOfxConfigIdentifier}, 1, true);
    }
    h.trim(p);

    const OfxRectD projectRect{0.0, 0.0, extent.x, extent.y};
    for (auto& c : descriptor->clips) {
        auto clip = std::make_unique<Clip>(e, *c);
        PropertySet& cp = clip->props;
        cp.addDouble(kOfxImagePropPixelAspectRatio, {project.pixelAspect}, 1, true);
        cp.addDouble(kOfxImageEffectPropFrameRate, {project.fps}, 1, true);
        cp.addDouble(kOfxImageEffectPropUnmappedFrameRate, {project.fps}, 1, true);
        cp.addDouble(kOfxImageEffectPropFrameRange, {project.frames.min, project.frames.max}, 2, true);
        cp.addDouble(kOfxImageEffectPropUnmappedFrameRange, {project.frames.min, project.frames.max}, 2, true);
        clip->regionOfDefinition = projectRect;
        clip->colourspace = clip->delivered = project.colourspace;
        if (colourStyle_ != ColourStyle::None) {
            cp.addString(kOfxImageClipPropColourspace, {""}, 1, true);
            if (!clip->isOutput()) cp.addString(kOfxImageClipPropPreferredColourspaces, {}, 0, true);
        }
        h.trim(cp);
        if (!h.options().clipFrameRate) {
            cp.remove(kOfxImageEffectPropFrameRate);
            cp.remove(kOfxImageEffectPropUnmappedFrameRate);
        }
        e.clips.push_back(std::move(clip));
    }
    for (auto& param : descriptor->params.params())
        e.params.add(std::make_unique<Param>(e.params, *param, e.projectSize, e.projectOffset));

    const OfxStatus s = plugin.call(kOfxActionCreateInstance, e.handle(), nullptr, nullptr);
    if (!succeeded(s))
        throw HostError("plug-in " + plugin.identifier() + " failed to create an instance: " + statusName(s), s);
    alive_ = true;
    plugin.attach(this);
}

Instance::~Instance() { destroy(); }

void Instance::destroy() {
    if (!alive_) return;
    alive_ = false;
    plugin_->call(kOfxActionDestroyInstance, effect_->handle(), nullptr, nullptr);
    host().reclaimImages(*effect_);
    plugin_->detach(this);
}

Clip& Instance::clip(const std::string& name) {
    Clip* c = effect_->findClip(name);
    if (c == nullptr) throw HostError("the effect has no clip " + name, kOfxStatErrUnknown);
    return *c;
}

void Instance::connect(const std::string& name, FrameSource source, const InputFormat& format) {
    Clip& c = clip(name);
    if (c.isOutput()) throw HostError("the output clip cannot be connected", kOfxStatErrValue);
    c.source = std::move(source);
    PropertySet& p = c.props;
    p.setInt(kOfxImageClipPropConnected, 1);
    p.setString(kOfxImageEffectPropPixelDepth, depthName(format.depth));
    p.setString(kOfxImageClipPropUnmappedPixelDepth, depthName(format.depth));
    p.setString(kOfxImageEffectPropPreMultiplication, premultName(format.premult));
    c.boundedRange = format.frames.has_value();
    if (format.frames) {
        if (p.has(kOfxImageEffectPropFrameRange))
            p.setDoubles(kOfxImageEffectPropFrameRange, {format.frames->min, format.frames->max});
        if (p.has(kOfxImageEffectPropUnmappedFrameRange))
            p.setDoubles(kOfxImageEffectPropUnmappedFrameRange, {format.frames->min, format.frames->max});
    }
    if (format.region) c.regionOfDefinition = *format.region;
    c.colourspace = c.delivered = format.colourspace.value_or(project_.colourspace);
    preferencesDirty_ = true;
    if (alive_) changed(kOfxTypeClip, name, kOfxChangeUserEdited, effect_->currentTime);
}

void Instance::disconnect(const std::string& name) {
    Clip& c = clip(name);
    if (c.isOutput()) throw HostError("the output clip cannot be disconnected", kOfxStatErrValue);
    c.source = nullptr;
    c.props.setInt(kOfxImageClipPropConnected, 0);
    preferencesDirty_ = true;
    if (alive_) changed(kOfxTypeClip, name, kOfxChangeUserEdited, effect_->currentTime);
}

void Instance::setOutputDepth(Depth depth) {
    Clip& out = clip(kOfxImageEffectOutputClipName);
    out.props.setString(kOfxImageEffectPropPixelDepth, depthName(depth));
    out.props.setString(kOfxImageClipPropUnmappedPixelDepth, depthName(depth));
    preferencesDirty_ = true;
}

std::vector<Param*> Instance::params() {
    std::vector<Param*> all;
    for (auto& p : effect_->params.params()) all.push_back(p.get());
    return all;
}

Param& Instance::param(const std::string& name) {
    Param* p = effect_->params.find(name);
    if (p == nullptr) throw HostError("unknown parameter " + name, kOfxStatErrUnknown);
    return *p;
}

namespace {

void checkValue(Param& p, const std::vector<double>& value) {
    if (p.kind() == ValueKind::None || p.kind() == ValueKind::String)
        throw HostError("parameter " + p.name() + " holds no numeric value", kOfxStatErrValue);
    if (static_cast<int>(value.size()) != p.dimension())
        throw HostError("parameter " + p.name() + " takes " + std::to_string(p.dimension()) + " value(s)",
                        kOfxStatErrValue);
    if (p.type() == kOfxParamTypeChoice) {
        const int options = p.props.dimension(kOfxParamPropChoiceOption);
        if (value[0] != std::floor(value[0]) || value[0] < 0 || value[0] >= options)
            throw HostError("parameter " + p.name() + " has no option " + std::to_string(value[0]), kOfxStatErrValue);
    }
    if (p.kind() == ValueKind::Int)
        for (double v : value)
            if (v != std::floor(v)) throw HostError("parameter " + p.name() + " takes whole numbers", kOfxStatErrValue);
}

}  // namespace

void Instance::setValue(const std::string& name, const std::vector<double>& value, double time) {
    Param& p = param(name);
    checkValue(p, value);
    // Editing an animated control at a time sets its key there.
    if (!p.keys.empty())
        p.setKey(time, value);
    else
        p.value = value;
    const OfxStatus s = changed(kOfxTypeParameter, name, kOfxChangeUserEdited, time);
    if (!succeeded(s)) throw HostError("the effect answered the change of " + name + " with " + statusName(s), s);
}

void Instance::setKey(const std::string& name, double time, const std::vector<double>& value) {
    Param& p = param(name);
    checkValue(p, value);
    if (!p.animates()) throw HostError("parameter " + name + " does not animate", kOfxStatErrValue);
    if (!std::isfinite(time)) throw HostError("key time must be finite", kOfxStatErrValue);
    p.setKey(time, value);
    const OfxStatus s = changed(kOfxTypeParameter, name, kOfxChangeUserEdited, time);
    if (!succeeded(s)) throw HostError("the effect answered the change of " + name + " with " + statusName(s), s);
}

void Instance::press(const std::string& name, double time) {
    Param& p = param(name);
    if (p.type() != kOfxParamTypePushButton)
        throw HostError("parameter " + name + " is not a button", kOfxStatErrValue);
    const OfxStatus s = changed(kOfxTypeParameter, name, kOfxChangeUserEdited, time);
    if (!succeeded(s)) throw HostError("the effect answered the press of " + name + " with " + statusName(s), s);
}

OfxStatus Instance::changed(const std::string& type, const std::string& name, const std::string& reason, double time) {
    Effect& e = *effect_;
    e.currentTime = time;
    e.params.pluginEdited.clear();
    PropertySet bracket;
    bracket.addString(kOfxPropChangeReason, {reason}, 1, true);
    host().trim(bracket);
    OfxStatus s = plugin_->call(kOfxActionBeginInstanceChanged, e.handle(), &bracket, nullptr);
    if (!succeeded(s)) return s;
    PropertySet in;
    in.addString(kOfxPropType, {type}, 1, true);
    in.addString(kOfxPropName, {name}, 1, true);
    in.addString(kOfxPropChangeReason, {reason}, 1, true);
    in.addDouble(kOfxPropTime, {time}, 1, true);
    in.addDouble(kOfxImageEffectPropRenderScale, {1.0, 1.0}, 2, true);
    host().trim(in);
    s = plugin_->call(kOfxActionInstanceChanged, e.handle(), &in, nullptr);
    const OfxStatus end = plugin_->call(kOfxActionEndInstanceChanged, e.handle(), &bracket, nullptr);
    if (succeeded(s) && !succeeded(end)) s = end;
    if (e.params.openGroup >= 0) {
        // An edit group left open by the action is closed on the plug-in's behalf.
        e.params.editGroups[e.params.openGroup].open = false;
        e.params.openGroup = -1;
    }

    const std::vector<std::string> slaves = e.props.getStrings(kOfxImageEffectPropClipPreferencesSlaveParam);
    if (std::find(slaves.begin(), slaves.end(), name) != slaves.end()) preferencesDirty_ = true;

    // Values the plug-in set are announced back to it, as a host does; the
    // depth limit stops two plug-in parameters from feeding each other forever.
    std::vector<std::string> edited;
    edited.swap(e.params.pluginEdited);
    if (changeDepth_ < 4) {
        ++changeDepth_;
        for (const std::string& param : edited) {
            const OfxStatus follow = changed(kOfxTypeParameter, param, kOfxChangePluginEdited, time);
            if (succeeded(s) && !succeeded(follow)) s = follow;
        }
        --changeDepth_;
    }
    return s;
}

OfxStatus Instance::clipPreferences() {
    Effect& e = *effect_;
    PropertySet out;
    Clip& output = clip(kOfxImageEffectOutputClipName);
    std::string premult = kOfxImagePreMultiplied;
    for (auto& c : e.clips) {
        if (!c->isOutput() && !c->connected()) continue;
        const std::string n = c->name();
        out.addString(kOfxImageClipPropComponents_ + n, {kOfxImageComponentRGBA});
        out.addString(kOfxImageClipPropDepth_ + n, {output.props.getString(kOfxImageEffectPropPixelDepth)});
        out.addDouble(kOfxImageClipPropPAR_ + n, {project_.pixelAspect});
        if (!c->isOutput() && n == kOfxImageEffectSimpleSourceClipName)
            premult = c->props.getString(kOfxImageEffectPropPreMultiplication);
    }
    out.addDouble(kOfxImageEffectPropFrameRate, {project_.fps});
    out.addString(kOfxImageClipPropFieldOrder, {kOfxImageFieldNone});
    out.addString(kOfxImageEffectPropPreMultiplication, {premult});
    out.addInt(kOfxImageClipPropContinuousSamples, {0});
    out.addInt(kOfxImageEffectFrameVarying, {0});
    const bool managed = colourStyle_ != ColourStyle::None;
    if (managed)
        for (auto& c : e.clips) {
            const std::string wishes = kOfxImageClipPropPreferredColourspaces_ + c->name();
            if (!c->isOutput() && c->connected() && !host().options().omittedProperties.count(wishes))
                out.addString(wishes, {}, 0);
        }
    const OfxStatus s = plugin_->call(kOfxImageEffectActionGetClipPreferences, e.handle(), nullptr, &out);
    if (!succeeded(s)) return s;
    preferencesDirty_ = false;
    if (managed) settleColourspaces(out);

    for (auto& c : e.clips) {
        if (!c->isOutput() && !c->connected()) continue;
        Depth depth;
        const Property* wanted = out.find(kOfxImageClipPropDepth_ + c->name());
        if (wanted && !wanted->strings.empty() && parseDepth(wanted->strings[0], depth))
            c->props.setString(kOfxImageEffectPropPixelDepth, depthName(depth));
    }
    Premult chosen;
    if (parsePremult(out.getString(kOfxImageEffectPropPreMultiplication), chosen))
        output.props.setString(kOfxImageEffectPropPreMultiplication, premultName(chosen));
    if (output.props.has(kOfxImageClipPropContinuousSamples))
        output.props.setInt(kOfxImageClipPropContinuousSamples, out.getInt(kOfxImageClipPropContinuousSamples));
    return s;
}

OfxRectI Instance::outputBounds(OfxPointD scale) const {
    return {0, 0, static_cast<int>(std::lround(project_.width * scale.x)),
            static_cast<int>(std::lround(project_.height * scale.y))};
}

namespace {

// The render window cut into `count` horizontal strips, bottom first; fewer
// when the window has fewer rows.
std::vector<OfxRectI> strips(const OfxRectI& window, int count) {
    const long rows = std::max(0L, static_cast<long>(window.y2) - window.y1);
    const long n = std::clamp<long>(count, 1, std::max(1L, rows));
    std::vector<OfxRectI> out;
    for (long i = 0; i < n; ++i)
        out.push_back({window.x1, static_cast<int>(window.y1 + rows * i / n), window.x2,
                       static_cast<int>(window.y1 + rows * (i + 1) / n)});
    return out;
}

}  // namespace

bool Instance::temporal() {
    const Effect& e = *effect_;
    return host().options().temporalClipAccess && e.props.has(kOfxImageEffectPropTemporalClipAccess) &&
           e.props.getInt(kOfxImageEffectPropTemporalClipAccess) != 0;
}

OfxStatus Instance::askFramesNeeded(double time, PropertySet& out) {
    PropertySet in;
    in.addDouble(kOfxPropTime, {time}, 1, true);
    for (auto& c : effect_->clips)
        if (!c->isOutput()) out.addDouble(kOfxImageClipPropFrameRange_ + c->name(), {time, time}, 0);
    host().trim(in);
    return plugin_->call(kOfxImageEffectActionGetFramesNeeded, effect_->handle(), &in, &out);
}

std::map<std::string, std::vector<OfxRangeD>> Instance::framesNeeded(double time) {
    std::map<std::string, std::vector<OfxRangeD>> needed;
    PropertySet out;
    const bool asked = temporal();
    if (asked) {
        const OfxStatus s = askFramesNeeded(time, out);
        if (!succeeded(s))
            throw HostError("the effect answered " + statusName(s) + " to " + kOfxImageEffectActionGetFramesNeeded, s);
    }
    for (auto& c : effect_->clips) {
        if (c->isOutput()) continue;
        std::vector<OfxRangeD>& ranges = needed[c->name()];
        const std::vector<double> v =
            asked ? out.getDoubles(kOfxImageClipPropFrameRange_ + c->name()) : std::vector<double>{time, time};
        for (std::size_t i = 0; i + 1 < v.size(); i += 2) ranges.push_back({v[i], v[i + 1]});
    }
    return needed;
}

RenderResult Instance::render(double time, const RenderOptions& options) {
    const auto start = std::chrono::steady_clock::now();
    RenderResult r;
    Effect& e = *effect_;
    Host& h = host();
    // Everything this render's actions see and count lives here, bound to
    // this thread, so other renders of the instance can run meanwhile.
    RenderScope scope;
    scope.host = &h;
    scope.effect = &e;
    scope.time = time;
    scope.scale = options.scale;
    scope.cpus = options.cpus;
    scope.spare = options.spare;
    scope.abort = options.abort;
    BoundScope bind(&scope);
    auto call = [&](const char* action, PropertySet* in, PropertySet* out) {
        return plugin_->call(action, e.handle(), in, out);
    };
    auto finish = [&](OfxStatus status, const char* action) -> RenderResult& {
        r.status = status;
        if (status != kOfxStatOK && action) r.failedAction = action;
        r.imagesLeaked = h.reclaimImages(scope);
        r.imagesFetched = scope.fetched;
        r.imagesReleased = scope.released;
        r.actions = std::move(scope.actions);
        {
            std::lock_guard lock(scope.messagesMutex);
            r.messages = std::move(scope.messages);
        }
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return r;
    };
    {
        std::lock_guard lock(preferencesMutex_);
        if (preferencesDirty_) {
            const OfxStatus s = clipPreferences();
            if (!succeeded(s)) return finish(s, kOfxImageEffectActionGetClipPreferences);
        }
    }
    const OfxRectI bounds = outputBounds(options.scale);
    const OfxRectI window = options.window.value_or(bounds);
    const double par = project_.pixelAspect;
    const OfxRectD canonicalWindow{window.x1 * par / options.scale.x, window.y1 / options.scale.y,
                                   window.x2 * par / options.scale.x, window.y2 / options.scale.y};
    std::vector<Clip*> inputs;
    for (auto& c : e.clips)
        if (!c->isOutput()) inputs.push_back(c.get());

    // Region of definition, defaulting the way the context prescribes.
    const OfxPointD extent = project_.extent();
    OfxRectD rod{0.0, 0.0, extent.x, extent.y};
    if (e.context() != kOfxImageEffectContextGenerator) {
        bool first = true;
        for (Clip* c : inputs) {
            if (!c->connected()) continue;
            if (e.context() == kOfxImageEffectContextFilter && c->name() != kOfxImageEffectSimpleSourceClipName)
                continue;
            rod = first ? c->regionOfDefinition : unite(rod, c->regionOfDefinition);
            first = false;
        }
    }
    {
        PropertySet in, out;
        in.addDouble(kOfxPropTime, {time}, 1, true);
        in.addDouble(kOfxImageEffectPropRenderScale, {options.scale.x, options.scale.y}, 2, true);
        out.addDouble(kOfxImageEffectPropRegionOfDefinition, {rod.x1, rod.y1, rod.x2, rod.y2}, 4);
        h.trim(in);
        const OfxStatus s = call(kOfxImageEffectActionGetRegionOfDefinition, &in, &out);
        if (!succeeded(s)) return finish(s, kOfxImageEffectActionGetRegionOfDefinition);
        const std::vector<double> v = out.getDoubles(kOfxImageEffectPropRegionOfDefinition);
        r.regionOfDefinition = {v[0], v[1], v[2], v[3]};
    }
    {
        PropertySet in, out;
        in.addDouble(kOfxPropTime, {time}, 1, true);
        in.addDouble(kOfxImageEffectPropRenderScale, {options.scale.x, options.scale.y}, 2, true);
        in.addDouble(kOfxImageEffectPropRegionOfInterest,
                     {canonicalWindow.x1, canonicalWindow.y1, canonicalWindow.x2, canonicalWindow.y2}, 4, true);
        for (Clip* c : inputs)
            out.addDouble(kOfxImageClipPropRoI_ + c->name(),
                          {canonicalWindow.x1, canonicalWindow.y1, canonicalWindow.x2, canonicalWindow.y2}, 4);
        h.trim(in);
        const OfxStatus s = call(kOfxImageEffectActionGetRegionsOfInterest, &in, &out);
        if (!succeeded(s)) return finish(s, kOfxImageEffectActionGetRegionsOfInterest);
    }
    if (temporal()) {
        PropertySet out;
        const OfxStatus s = askFramesNeeded(time, out);
        if (!succeeded(s)) return finish(s, kOfxImageEffectActionGetFramesNeeded);
    }

    PropertySet sequence;
    sequence.addDouble(kOfxImageEffectPropFrameRange, {time, time}, 2, true);
    sequence.addDouble(kOfxImageEffectPropFrameStep, {1.0}, 1, true);
    sequence.addInt(kOfxPropIsInteractive, {0}, 1, true);
    sequence.addDouble(kOfxImageEffectPropRenderScale, {options.scale.x, options.scale.y}, 2, true);
    sequence.addInt(kOfxImageEffectPropSequentialRenderStatus, {0}, 1, true);
    sequence.addInt(kOfxImageEffectPropInteractiveRenderStatus, {0}, 1, true);
    h.trim(sequence);
    OfxStatus s = call(kOfxImageEffectActionBeginSequenceRender, &sequence, nullptr);
    if (!succeeded(s)) return finish(s, kOfxImageEffectActionBeginSequenceRender);

    Clip& output = clip(kOfxImageEffectOutputClipName);
    Depth depth = Depth::Float;
    Premult premult = Premult::PreMultiplied;
    parseDepth(output.props.getString(kOfxImageEffectPropPixelDepth), depth);
    parsePremult(output.props.getString(kOfxImageEffectPropPreMultiplication), premult);
    auto image = std::make_shared<ImageBuffer>(bounds, depth, premult, options.layout);
    image->pixelAspect = par;
    image->renderScale = options.scale;
    scope.output = image;
    for (const std::string& name : options.passes) {
        auto pass = std::make_shared<ImageBuffer>(bounds, Depth::Float, Premult::PreMultiplied, options.layout);
        pass->pixelAspect = par;
        pass->renderScale = options.scale;
        r.passes.push_back({name, std::move(pass)});
    }
    for (const OfxRectI& tile : strips(window, options.tiles > 0 ? options.tiles : h.options().tiles)) {
        PropertySet in;
        if (!r.passes.empty()) {
            // Each render call takes its own handles and releases them, as it does its fetched images.
            std::vector<std::string> names;
            std::vector<void*> handles;
            for (const PassImage& pass : r.passes) {
                names.push_back(pass.name);
                handles.push_back(h.issueImage(e, pass.image, &scope));
            }
            const int count = static_cast<int>(names.size());
            in.addString(kTorvanePropPassNames, std::move(names), count, true);
            in.addPointer(kTorvanePropPassImages, std::move(handles), count, true);
        }
        in.addDouble(kOfxPropTime, {time}, 1, true);
        in.addString(kOfxImageEffectPropFieldToRender, {kOfxImageFieldNone}, 1, true);
        in.addInt(kOfxImageEffectPropRenderWindow, {tile.x1, tile.y1, tile.x2, tile.y2}, 4, true);
        in.addDouble(kOfxImageEffectPropRenderScale, {options.scale.x, options.scale.y}, 2, true);
        in.addInt(kOfxImageEffectPropSequentialRenderStatus, {0}, 1, true);
        in.addInt(kOfxImageEffectPropInteractiveRenderStatus, {0}, 1, true);
        in.addInt(kOfxImageEffectPropRenderQualityDraft, {options.draft ? 1 : 0}, 1, true);
        h.trim(in);
        s = call(kOfxImageEffectActionRender, &in, nullptr);
        if (s != kOfxStatOK) break;
        if (options.rowsRendered) options.rowsRendered(tile.y2 - tile.y1);
    }
    scope.output.reset();
    const OfxStatus end = call(kOfxImageEffectActionEndSequenceRender, &sequence, nullptr);
    r.image = image;
    // The host takes the output back into its own space.
    const ColourConfig* config = h.options().colourConfig.get();
    if (s == kOfxStatOK && config && output.delivered != output.colourspace) {
        try {
            r.image = convertColour(*image, *config, output.delivered, output.colourspace);
            // The passes of light come back the way the output does; alpha and depth
            // (the Z pass, and the depths of deep samples) are no colour.
            for (PassImage& pass : r.passes)
                if (pass.name != kTorvanePassAlpha && pass.name != kTorvanePassDepth &&
                    pass.name.rfind(kTorvanePassDeepDepth, 0) != 0)
                    pass.image = convertColour(*pass.image, *config, output.delivered, output.colourspace);
        } catch (const std::exception&) {
            return finish(kOfxStatFailed, kOfxImageEffectActionRender);
        }
    }
    // Render must be trapped: "default" is no answer to it.
    if (s != kOfxStatOK) return finish(s, kOfxImageEffectActionRender);
    if (!succeeded(end)) return finish(end, kOfxImageEffectActionEndSequenceRender);
    return finish(kOfxStatOK, nullptr);
}

}  // namespace torvane::host
