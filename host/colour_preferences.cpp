// The colour side of an instance's clip preferences: which space each clip
// is delivered in, and what the effect names for its output.

#include "host/host.h"
#include "host/instance.h"
#include "ofx/api/ofx_colour.h"

namespace torvane::host {

std::string Instance::deliverable(const Clip& clip, const std::vector<std::string>& wishes) const {
    const ColourConfig* config = plugin_->host().options().colourConfig.get();
    for (const std::string& wish : wishes) {
        if (wish == clip.colourspace) return wish;
        // A basic wish for scene-linear light is met by the config's scene-linear role.
        const std::string name = wish == kOfxColourspaceBasicSceneLinear ? "scene_linear" : wish;
        if (config && config->has(name)) return config->resolve(name);
    }
    return clip.colourspace;  // no wish this host can meet: the frames as they are
}

void Instance::settleColourspaces(const PropertySet& preferences) {
    Effect& e = *effect_;
    const ColourConfig* config = host().options().colourConfig.get();
    const bool core = colourStyle_ == ColourStyle::Core;
    // Under Core a clip names its real space; under Basic only its family,
    // and the frames go through as they are.
    auto label = [&](const std::string& space) { return core ? space : basicColourspace(config, space); };
    std::string first;
    for (auto& c : e.clips) {
        if (c->isOutput() || !c->connected()) continue;
        const std::vector<std::string> wishes =
            preferences.getStrings(kOfxImageClipPropPreferredColourspaces_ + c->name());
        c->delivered = core ? deliverable(*c, wishes) : c->colourspace;
        if (c->props.has(kOfxImageClipPropPreferredColourspaces))
            c->props.setStrings(kOfxImageClipPropPreferredColourspaces, wishes);
        if (c->props.has(kOfxImageClipPropColourspace))
            c->props.setString(kOfxImageClipPropColourspace, label(c->delivered));
        if (first.empty()) first = c->delivered;
    }

    Clip& output = clip(kOfxImageEffectOutputClipName);
    PropertySet in, out;
    in.addString(kOfxImageClipPropPreferredColourspaces, {label(project_.colourspace)}, 0, true);
    out.addString(kOfxImageClipPropColourspace, {""});
    host().trim(in);
    host().trim(out);
    const OfxStatus s = plugin_->call(kOfxImageEffectActionGetOutputColourspace, e.handle(), &in, &out);
    const Property* named = out.find(kOfxImageClipPropColourspace);
    const std::string answer = s == kOfxStatOK && named && !named->strings.empty() ? named->strings[0] : "";
    // The default answer is the first input's space; an effect without inputs
    // renders in the project's.
    const std::string fallback = first.empty() ? project_.colourspace : first;
    output.colourspace = project_.colourspace;
    // Under Basic nothing is converted; under Core a name this host cannot
    // convert from counts as no answer.
    output.delivered = core ? fallback : project_.colourspace;
    if (core && config && config->has(answer))
        output.delivered = config->resolve(answer);
    else if (core && answer == project_.colourspace)
        output.delivered = answer;
    if (output.props.has(kOfxImageClipPropColourspace))
        output.props.setString(kOfxImageClipPropColourspace, core             ? output.delivered
                                                             : answer.empty() ? label(fallback)
                                                                              : answer);
}

}  // namespace torvane::host
