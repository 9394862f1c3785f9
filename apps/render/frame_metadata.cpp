/*
 * Collects what describes one rendered frame as a list of attributes. frameMetadata starts with
 * the effect's identity and the frame time, adds the draft mark and chromaticities where they
 * apply, then walks the instance's parameters and evaluates the numeric ones at that time.
 */
#include "apps/render/frame_metadata.h"

#include "apps/render/param_values.h"

namespace torvane::render {

namespace {

// The version the plug-in describes, else the one in its plug-in record.
std::string effectVersion(host::Plugin& plugin) {
    const host::PropertySet& props = plugin.descriptor().props;
    std::string version;
    // Joins the numbers with dots: 1, 2, 0 becomes "1.2.0". A missing or empty property leaves the
    // string empty, which selects the record's major.minor below.
    if (const host::Property* v = props.find(kOfxPropVersion); v && !v->ints.empty())
        for (std::size_t i = 0; i < v->ints.size(); ++i)
            version.append(i ? "." : "").append(std::to_string(v->ints[i]));
    if (version.empty())
        version = std::to_string(plugin.record()->pluginVersionMajor) + "." +
                  std::to_string(plugin.record()->pluginVersionMinor);
    if (const host::Property* label = props.find(kOfxPropVersionLabel);
        label && !label->strings.empty() && !label->strings[0].empty())
        version += " (" + label->strings[0] + ")";
    return version;
}

}  // namespace

std::vector<Attribute> frameMetadata(host::Instance& instance, double time, bool draft) {
    std::vector<Attribute> out;
    out.push_back({"torvane:effect", instance.plugin().identifier()});
    out.push_back({"torvane:effectVersion", effectVersion(instance.plugin())});
    out.push_back({"torvane:frame", "", time, true});
    if (draft) out.push_back({"torvane:draftRender", "", 1.0, true});
    // Rec.709 primaries with a D65 white are what OpenEXR assumes of a file
    // without chromaticities; every other space says its own.
    const std::string& space = instance.project().colourspace;
    // Compares the values, not the names, so a space sharing the default's chromaticities adds
    // nothing, nor does one for which none are found.
    if (const auto xy = host::chromaticities(space); xy && xy != host::chromaticities(host::kDefaultColourspace))
        out.push_back({"chromaticities", "", 0.0, false, std::vector<float>(xy->begin(), xy->end())});
    for (host::Param* p : instance.params()) {
        if (p->kind() != host::ValueKind::Int && p->kind() != host::ValueKind::Double) continue;
        const std::vector<double> value = p->valueAt(time);
        // Keyed parameters are recorded even where their value at this frame equals the default.
        if (p->keys.empty() && value == p->defaultValue()) continue;
        out.push_back({"torvane:param:" + p->name(), valueText(*p, value) + (p->keys.empty() ? "" : " (keyed)")});
    }
    return out;
}

}  // namespace torvane::render
