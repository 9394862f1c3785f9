// The frames of an instance: which source frames a time needs, and one
// frame rendered through the region, frames needed, sequence and render
// actions, in strips where the host tiles.

#include <algorithm>
#include <chrono>

#include "host/host_error.h"
#include "host/instance.h"
#include "host/render_scope.h"

namespace torvane::host {

namespace {

// The smallest rectangle holding both: {0, 0, 10, 10} and {5, -5, 20, 8} give {0, -5, 20, 10}.
OfxRectD unite(const OfxRectD& a, const OfxRectD& b) {
    return {std::min(a.x1, b.x1), std::min(a.y1, b.y1), std::max(a.x2, b.x2), std::max(a.y2, b.y2)};
}

// The render window cut into `count` horizontal strips, bottom first; fewer
// when the window has fewer rows.
std::vector<OfxRectI> strips(const OfxRectI& window, int count) {
    // An inverted window counts as having no rows.
    const long rows = std::max(0L, static_cast<long>(window.y2) - window.y1);
    // At least one strip comes out, even for an empty window, so the render action is still sent
    // once.
    const long n = std::clamp<long>(count, 1, std::max(1L, rows));
    std::vector<OfxRectI> out;
    // Each strip ends on the row where the next begins, so there are no gaps or overlaps.
    // Multiplying before dividing spreads the remainder: 10 rows in 3 strips are cut at 0, 3, 6
    // and 10.
    for (long i = 0; i < n; ++i)
        out.push_back({window.x1, static_cast<int>(window.y1 + rows * i / n), window.x2,
                       static_cast<int>(window.y1 + rows * (i + 1) / n)});
    return out;
}

}  // namespace

// Both sides must agree: the host option is on, and the effect has the property with a non-zero
// value.
bool Instance::temporal() {
    const Effect& e = *effect_;
    return host().options().temporalClipAccess && e.props.has(kOfxImageEffectPropTemporalClipAccess) &&
           e.props.getInt(kOfxImageEffectPropTemporalClipAccess) != 0;
}

// Each input starts with the range {time, time}, so an effect that leaves a clip's entry alone is
// taken to need just the current frame.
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
        // Creates the entry even if no range follows, so every input clip appears in the result.
        std::vector<OfxRangeD>& ranges = needed[c->name()];
        const std::vector<double> v =
            asked ? out.getDoubles(kOfxImageClipPropFrameRange_ + c->name()) : std::vector<double>{time, time};
        // Values are read as pairs of first and last frame; an odd one at the end is dropped, so
        // 1, 3, 7 gives only 1 to 3. Writing i + 1 < size also keeps an empty list out of the
        // loop.
        for (std::size_t i = 0; i + 1 < v.size(); i += 2) ranges.push_back({v[i], v[i + 1]});
    }
    return needed;
}

// Settles dirty preferences, asks for the regions and frames, then renders the strips between a
// begin and an end of sequence. A failed action ends the frame early through finish(), and the
// result names that action; no exception is thrown for it.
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
    // From here on the suite functions find this scope through scopeOf(), which is how a fetch or
    // an abort query knows its render.
    BoundScope bind(&scope);
    auto call = [&](const char* action, PropertySet* in, PropertySet* out) {
        return plugin_->call(action, e.handle(), in, out);
    };
    // Every return goes through here, so that images are reclaimed and counts filled in on
    // failures too. It moves the action and message lists out of the scope, so it may run only
    // once per render.
    auto finish = [&](OfxStatus status, const char* action) -> RenderResult& {
        r.status = status;
        if (status != kOfxStatOK && action) r.failedAction = action;
        // Whatever the effect has not released by now is taken back and counted as leaked.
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
        // Of several renders starting after an edit, the first settles the preferences and clears
        // the flag; the others wait here and then find nothing to do.
        std::lock_guard lock(preferencesMutex_);
        if (preferencesDirty_) {
            const OfxStatus s = clipPreferences();
            if (!succeeded(s)) return finish(s, kOfxImageEffectActionGetClipPreferences);
        }
    }
    const OfxRectI bounds = outputBounds(options.scale);
    const OfxRectI window = options.window.value_or(bounds);
    const double par = project_.pixelAspect;
    // Turns pixels into canonical coordinates: the scale is divided out of both axes, and x is
    // also multiplied by the pixel aspect. With aspect 2 and scale 0.5, pixel x 100 becomes 400
    // and y 100 becomes 200.
    const OfxRectD canonicalWindow{window.x1 * par / options.scale.x, window.y1 / options.scale.y,
                                   window.x2 * par / options.scale.x, window.y2 / options.scale.y};
    std::vector<Clip*> inputs;
    for (auto& c : e.clips)
        if (!c->isOutput()) inputs.push_back(c.get());

    // Region of definition, defaulting the way the context prescribes.
    const OfxPointD extent = project_.extent();
    // The project extent stands for generators, and for other contexts when no input that counts
    // is connected.
    OfxRectD rod{0.0, 0.0, extent.x, extent.y};
    if (e.context() != kOfxImageEffectContextGenerator) {
        bool first = true;
        for (Clip* c : inputs) {
            if (!c->connected()) continue;
            // A filter's default region is that of its source clip alone; other inputs don't widen
            // it.
            if (e.context() == kOfxImageEffectContextFilter && c->name() != kOfxImageEffectSimpleSourceClipName)
                continue;
            // The first region replaces the project extent instead of joining it, or the result
            // could never be smaller than the project.
            rod = first ? c->regionOfDefinition : unite(rod, c->regionOfDefinition);
            first = false;
        }
    }
    {
        PropertySet in, out;
        in.addDouble(kOfxPropTime, {time}, 1, true);
        in.addDouble(kOfxImageEffectPropRenderScale, {options.scale.x, options.scale.y}, 2, true);
        // The default is filled in beforehand, so it stands if the effect changes nothing. The
        // answer is reported in the result; the image's size comes from outputBounds() and not
        // from here.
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
        // Every input is proposed the render window itself as its region of interest.
        for (Clip* c : inputs)
            out.addDouble(kOfxImageClipPropRoI_ + c->name(),
                          {canonicalWindow.x1, canonicalWindow.y1, canonicalWindow.x2, canonicalWindow.y2}, 4);
        h.trim(in);
        const OfxStatus s = call(kOfxImageEffectActionGetRegionsOfInterest, &in, &out);
        if (!succeeded(s)) return finish(s, kOfxImageEffectActionGetRegionsOfInterest);
    }
    // Only the status matters at this point; framesNeeded() is the method that returns the ranges.
    if (temporal()) {
        PropertySet out;
        const OfxStatus s = askFramesNeeded(time, out);
        if (!succeeded(s)) return finish(s, kOfxImageEffectActionGetFramesNeeded);
    }

    // One frame is sent as a sequence of its own, and the same set serves both the begin and the
    // end action.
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
    // These two values stay in force if the output clip's properties hold no known name.
    Depth depth = Depth::Float;
    Premult premult = Premult::PreMultiplied;
    parseDepth(output.props.getString(kOfxImageEffectPropPixelDepth), depth);
    parsePremult(output.props.getString(kOfxImageEffectPropPreMultiplication), premult);
    auto image = std::make_shared<ImageBuffer>(bounds, depth, premult, options.layout);
    image->pixelAspect = par;
    image->renderScale = options.scale;
    // Opens the output clip to clipGetImage. It is set after the begin action and reset before the
    // end action, so only the render calls can fetch the output.
    scope.output = image;
    // Passes are float and premultiplied whatever the output's format, and share its bounds and
    // row layout.
    for (const std::string& name : options.passes) {
        auto pass = std::make_shared<ImageBuffer>(bounds, Depth::Float, Premult::PreMultiplied, options.layout);
        pass->pixelAspect = par;
        pass->renderScale = options.scale;
        r.passes.push_back({name, std::move(pass)});
    }
    // A positive tile count in the options overrides the host's setting.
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
        // Leaves the remaining strips undone after a failure. The end action is still sent below,
        // so the sequence that was begun gets closed.
        if (s != kOfxStatOK) break;
        if (options.rowsRendered) options.rowsRendered(tile.y2 - tile.y1);
    }
    scope.output.reset();
    const OfxStatus end = call(kOfxImageEffectActionEndSequenceRender, &sequence, nullptr);
    // Handed back even when a strip failed, with whatever was rendered until then.
    r.image = image;
    // The host takes the output back into its own space.
    const ColourConfig* config = h.options().colourConfig.get();
    // Skipped after a failed render, and when the effect already worked in the host's own space.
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
    // Checked after the render status, so if both failed it is the render action that gets
    // reported.
    if (!succeeded(end)) return finish(end, kOfxImageEffectActionEndSequenceRender);
    return finish(kOfxStatOK, nullptr);
}

}  // namespace torvane::host
