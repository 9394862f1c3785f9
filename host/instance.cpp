/*
 * Builds an effect instance from a plug-in's context descriptor, applies user edits to its clips
 * and parameters, and negotiates the clip preferences. Edits store their new state first and then
 * go through changed(), which tells the plug-in and follows up on the values it sets in return.
 * Connections, output depth and edits of certain parameters mark the preferences dirty; render()
 * then calls clipPreferences() before its next frame, which writes the agreed depths and
 * premultiplication into the clips. The plug-in is called only between a successful create action
 * and destroy().
 */
#include "host/instance.h"

#include <algorithm>
#include <cmath>

#include "host/host_error.h"
#include "host/render_scope.h"

namespace torvane::host {

// Works in a fixed order: properties, then clips, then parameters, then the create action, which
// needs all of them in place. If anything throws, the destructor does not run, so no destroy
// action is sent for an instance that was never created.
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
    // Set before the parameters are built further down, because their constructor takes both
    // values to work out defaults.
    e.projectSize = size;
    e.projectOffset = project.offset;

    PropertySet& p = e.props;
    // The descriptor's properties are copied whole first; the adds that follow then put this
    // instance's own values on top. The other way round, the copy would wipe them out.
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
    // Both end frames count: frames 1 to 100 last 100 - 1 + 1 = 100.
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
        // std::min compares the enumerators, so the order in which ColourStyle declares them is
        // what ranks the styles.
        colourStyle_ = std::min(declared, h.options().colourStyle);
        p.addString(kOfxImageEffectPropColourManagementStyle, {colourStyleName(colourStyle_)}, 1, true);
        if (colourStyle_ != ColourStyle::None)
            p.addString(kOfxImageEffectPropColourManagementConfig, {kOfxConfigIdentifier}, 1, true);
    }
    // Comes after the last add, so that trimming sees the complete set.
    h.trim(p);

    const OfxRectD projectRect{0.0, 0.0, extent.x, extent.y};
    for (auto& c : descriptor->clips) {
        // Each clip is a copy made for this instance, so connecting it or changing its properties
        // leaves the descriptor and other instances alone.
        auto clip = std::make_unique<Clip>(e, *c);
        PropertySet& cp = clip->props;
        cp.addDouble(kOfxImagePropPixelAspectRatio, {project.pixelAspect}, 1, true);
        cp.addDouble(kOfxImageEffectPropFrameRate, {project.fps}, 1, true);
        cp.addDouble(kOfxImageEffectPropUnmappedFrameRate, {project.fps}, 1, true);
        cp.addDouble(kOfxImageEffectPropFrameRange, {project.frames.min, project.frames.max}, 2, true);
        cp.addDouble(kOfxImageEffectPropUnmappedFrameRange, {project.frames.min, project.frames.max}, 2, true);
        // Until connect() gives a region of its own, a clip is taken to cover the full project
        // extent.
        clip->regionOfDefinition = projectRect;
        // colourspace is the space the host's frames are in, delivered the one the effect sees.
        // While the two are equal, no conversion takes place.
        clip->colourspace = clip->delivered = project.colourspace;
        if (colourStyle_ != ColourStyle::None) {
            cp.addString(kOfxImageClipPropColourspace, {""}, 1, true);
            if (!clip->isOutput()) cp.addString(kOfxImageClipPropPreferredColourspaces, {}, 0, true);
        }
        h.trim(cp);
        // The host option can hide frame rates altogether, so later code can't count on these two
        // properties being present.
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
    // Set only once the plug-in has accepted the instance; from here on destroy() owes it a
    // destroy action.
    alive_ = true;
    plugin.attach(this);
}

Instance::~Instance() { destroy(); }

// Runs its body once: the flag is cleared before the plug-in is called, so a later call, such as
// the destructor's, returns at once. Images the effect still holds are reclaimed after the destroy
// action, which gives the plug-in its chance to release them.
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

// Gives an input clip its frame source and format. All properties are written before the change is
// announced, so the plug-in reads the new state during the action.
void Instance::connect(const std::string& name, FrameSource source, const InputFormat& format) {
    Clip& c = clip(name);
    // The output's image comes from the render scope and not from a frame source, so there is
    // nothing to connect.
    if (c.isOutput()) throw HostError("the output clip cannot be connected", kOfxStatErrValue);
    c.source = std::move(source);
    PropertySet& p = c.props;
    p.setInt(kOfxImageClipPropConnected, 1);
    p.setString(kOfxImageEffectPropPixelDepth, depthName(format.depth));
    p.setString(kOfxImageClipPropUnmappedPixelDepth, depthName(format.depth));
    p.setString(kOfxImageEffectPropPreMultiplication, premultName(format.premult));
    // Tells clipGetImage whether to enforce the frame range. Without a range in the format,
    // whatever range the properties hold does not limit fetches.
    c.boundedRange = format.frames.has_value();
    if (format.frames) {
        // Either range property may be absent from the clip, so each is set only where it exists.
        if (p.has(kOfxImageEffectPropFrameRange))
            p.setDoubles(kOfxImageEffectPropFrameRange, {format.frames->min, format.frames->max});
        if (p.has(kOfxImageEffectPropUnmappedFrameRange))
            p.setDoubles(kOfxImageEffectPropUnmappedFrameRange, {format.frames->min, format.frames->max});
    }
    if (format.region) c.regionOfDefinition = *format.region;
    // Both spaces start out equal again, which drops what an earlier negotiation settled; the
    // dirty flag below brings on a new one.
    c.colourspace = c.delivered = format.colourspace.value_or(project_.colourspace);
    preferencesDirty_ = true;
    // After destroy() the edit is still recorded, but there is no longer a plug-in instance to
    // tell.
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

// Sets the depth that clipPreferences() proposes for the output and for every connected input. It
// takes effect when the preferences are next asked for.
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

// Rejects a value that doesn't fit the parameter before anything is stored, so a failed edit
// leaves the old value in place. Kinds without numbers are turned away first, then the component
// count is checked, and only then are the components read.
void checkValue(Param& p, const std::vector<double>& value) {
    if (p.kind() == ValueKind::None || p.kind() == ValueKind::String)
        throw HostError("parameter " + p.name() + " holds no numeric value", kOfxStatErrValue);
    if (static_cast<int>(value.size()) != p.dimension())
        throw HostError("parameter " + p.name() + " takes " + std::to_string(p.dimension()) + " value(s)",
                        kOfxStatErrValue);
    if (p.type() == kOfxParamTypeChoice) {
        const int options = p.props.dimension(kOfxParamPropChoiceOption);
        // A choice is an index from zero: with 3 options 0, 1 and 2 pass, while 3, -1 and 1.5 are
        // refused.
        if (value[0] != std::floor(value[0]) || value[0] < 0 || value[0] >= options)
            throw HostError("parameter " + p.name() + " has no option " + std::to_string(value[0]), kOfxStatErrValue);
    }
    // Fractions are refused, not rounded: 2.5 throws.
    if (p.kind() == ValueKind::Int)
        for (double v : value)
            if (v != std::floor(v)) throw HostError("parameter " + p.name() + " takes whole numbers", kOfxStatErrValue);
}

}  // namespace

// Stores the value, then announces it. If the effect answers with a failure this throws, but the
// new value stays stored.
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

// Unlike setValue, this makes a key even when the parameter has none yet, so it must first check
// that the parameter can animate. As there, the key remains if the effect's answer makes it throw.
void Instance::setKey(const std::string& name, double time, const std::vector<double>& value) {
    Param& p = param(name);
    checkValue(p, value);
    if (!p.animates()) throw HostError("parameter " + name + " does not animate", kOfxStatErrValue);
    if (!std::isfinite(time)) throw HostError("key time must be finite", kOfxStatErrValue);
    p.setKey(time, value);
    const OfxStatus s = changed(kOfxTypeParameter, name, kOfxChangeUserEdited, time);
    if (!succeeded(s)) throw HostError("the effect answered the change of " + name + " with " + statusName(s), s);
}

// A button holds no value, so nothing is stored; the announcement alone is the press.
void Instance::press(const std::string& name, double time) {
    Param& p = param(name);
    if (p.type() != kOfxParamTypePushButton)
        throw HostError("parameter " + name + " is not a button", kOfxStatErrValue);
    const OfxStatus s = changed(kOfxTypeParameter, name, kOfxChangeUserEdited, time);
    if (!succeeded(s)) throw HostError("the effect answered the press of " + name + " with " + statusName(s), s);
}

// Sends begin, instance-changed and end, then calls itself for each parameter the plug-in set
// meanwhile. It returns the first failure it met, yet carries on after one, except that a failed
// begin returns at once.
OfxStatus Instance::changed(const std::string& type, const std::string& name, const std::string& reason, double time) {
    Effect& e = *effect_;
    e.currentTime = time;
    // Starts the list afresh, so that only edits made inside this bracket are announced at the
    // end.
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
    // Sent even if the action itself failed, so that each begin that succeeded gets its end.
    const OfxStatus end = plugin_->call(kOfxActionEndInstanceChanged, e.handle(), &bracket, nullptr);
    if (succeeded(s) && !succeeded(end)) s = end;
    // A negative index means no group is open.
    if (e.params.openGroup >= 0) {
        // An edit group left open by the action is closed on the plug-in's behalf.
        e.params.editGroups[e.params.openGroup].open = false;
        e.params.openGroup = -1;
    }

    // The effect names the parameters its clip preferences depend on; a change to one of them
    // makes the next render ask again.
    const std::vector<std::string> slaves = e.props.getStrings(kOfxImageEffectPropClipPreferencesSlaveParam);
    if (std::find(slaves.begin(), slaves.end(), name) != slaves.end()) preferencesDirty_ = true;

    // Values the plug-in set are announced back to it, as a host does; the
    // depth limit stops two plug-in parameters from feeding each other forever.
    std::vector<std::string> edited;
    // Taken out into a local list because the nested calls below clear the shared one.
    edited.swap(e.params.pluginEdited);
    // The user's edit runs at depth 0 and its follow-ups at depths 1 to 4. Edits the plug-in makes
    // at depth 4 keep their values but are not announced.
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

// Fills a property set with the host's proposals, lets the effect alter it, then writes the result
// into the clips. It takes no lock itself: render() calls it with preferencesMutex_ held, and
// locking that mutex again would hang.
OfxStatus Instance::clipPreferences() {
    Effect& e = *effect_;
    PropertySet out;
    Clip& output = clip(kOfxImageEffectOutputClipName);
    std::string premult = kOfxImagePreMultiplied;
    for (auto& c : e.clips) {
        // Unconnected inputs have no format to agree on, so they are left out here and again when
        // the answers are read.
        if (!c->isOutput() && !c->connected()) continue;
        const std::string n = c->name();
        out.addString(kOfxImageClipPropComponents_ + n, {kOfxImageComponentRGBA});
        // Every clip is offered the output's depth. An effect that leaves this alone gets its
        // inputs in that depth too, as clipGetImage converts them.
        out.addString(kOfxImageClipPropDepth_ + n, {output.props.getString(kOfxImageEffectPropPixelDepth)});
        out.addDouble(kOfxImageClipPropPAR_ + n, {project_.pixelAspect});
        // The output is proposed as premultiplied unless the source clip is connected, in which
        // case it follows that clip.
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
            // This set is not passed through trim, so the host's omitted properties are honoured
            // by hand.
            const std::string wishes = kOfxImageClipPropPreferredColourspaces_ + c->name();
            if (!c->isOutput() && c->connected() && !host().options().omittedProperties.count(wishes))
                out.addString(wishes, {}, 0);
        }
    const OfxStatus s = plugin_->call(kOfxImageEffectActionGetClipPreferences, e.handle(), nullptr, &out);
    if (!succeeded(s)) return s;
    // Cleared only after success, so a refused request is repeated by the next render.
    preferencesDirty_ = false;
    if (managed) settleColourspaces(out);

    for (auto& c : e.clips) {
        if (!c->isOutput() && !c->connected()) continue;
        Depth depth;
        const Property* wanted = out.find(kOfxImageClipPropDepth_ + c->name());
        // An answer that names no known depth is ignored and the clip keeps the depth it had.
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

// Rounds to the nearest pixel, halves away from zero: a width of 1921 at scale 0.5 is 960.5 and
// gives 961.
OfxRectI Instance::outputBounds(OfxPointD scale) const {
    return {0, 0, static_cast<int>(std::lround(project_.width * scale.x)),
            static_cast<int>(std::lround(project_.height * scale.y))};
}

}  // namespace torvane::host
