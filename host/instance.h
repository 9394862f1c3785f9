#pragma once
// One effect instance driven the way a compositing application drives it:
// created in a context on a project, its clips connected, its parameters
// edited by the user, and frames rendered through the region, frames
// needed, sequence and render actions.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/colour.h"
#include "host/effect.h"
#include "host/image_buffer.h"
#include "host/plugin.h"
#include "host/project.h"
#include "host/render_options.h"

namespace torvane::host {

class Instance : public Attached {
public:
    // Builds clips and parameters from the context's descriptor (defaults
    // in canonical coordinates) and sends the create-instance action.
    // Throws HostError when the context is unavailable or creation fails.
    Instance(Plugin& plugin, const std::string& context, const Project& project = {});
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    Effect& effect() { return *effect_; }
    Plugin& plugin() { return *plugin_; }
    const Project& project() const { return project_; }
    Host& host() { return plugin_->host(); }

    // Clips
    Clip& clip(const std::string& name);
    void connect(const std::string& clip, FrameSource source, const InputFormat& format = {});
    void disconnect(const std::string& clip);
    void setOutputDepth(Depth depth);

    // Parameters, in definition order.
    std::vector<Param*> params();
    Param& param(const std::string& name);  // throws HostError for an unknown name
    // User edits: each sets the value, then sends the instance-changed
    // bracket with reason OfxChangeUserEdited at that time.
    void setValue(const std::string& name, const std::vector<double>& value, double time = 0.0);
    void setKey(const std::string& name, double time, const std::vector<double>& value);
    void press(const std::string& name, double time = 0.0);
    // The begin / instance-changed / end bracket; plug-in edits made inside
    // it are answered with their own brackets, reason OfxChangePluginEdited.
    OfxStatus changed(const std::string& type, const std::string& name, const std::string& reason, double time);

    // The clip preferences; under colour management the host then settles
    // each clip's space and asks the effect for its output's.
    OfxStatus clipPreferences();
    // The frames of each input clip the effect needs to render `time`, as
    // its frames-needed action answers (every range given, in order): just
    // `time` for each clip when either side has no temporal clip access.
    // Throws HostError when the action fails.
    std::map<std::string, std::vector<OfxRangeD>> framesNeeded(double time);
    ColourStyle colourStyle() const { return colourStyle_; }
    // Renders one frame. Renders may run on several threads at once, as a
    // production host runs them; edits (values, keys, connections) must not
    // overlap them.
    RenderResult render(double time, const RenderOptions& options = {});
    // The output image's pixel bounds at a render scale.
    OfxRectI outputBounds(OfxPointD scale) const;

    void destroy() override;

private:
    bool temporal();
    OfxStatus askFramesNeeded(double time, PropertySet& out);

    Plugin* plugin_;
    Project project_;
    std::unique_ptr<Effect> effect_;
    bool alive_ = false;
    std::mutex preferencesMutex_;  // the first render after an edit asks for them, the others wait
    // Set by edits, which never overlap renders; renders read and clear it
    // under preferencesMutex_, so it needs no atomic of its own.
    bool preferencesDirty_ = true;
    int changeDepth_ = 0;
    ColourStyle colourStyle_ = ColourStyle::None;  // agreed with the effect at creation

    void settleColourspaces(const PropertySet& preferences);
    std::string deliverable(const Clip& clip, const std::vector<std::string>& wishes) const;
};

}  // namespace torvane::host
