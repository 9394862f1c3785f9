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
#include "host/spare_cpus.h"

namespace torvane::host {

// The project in full-resolution pixels; its canonical extent, the whole
// frame from the canonical origin, is width x pixelAspect by height. The
// picture may fill only part of it (a letterbox): `size` from `offset`.
struct Project {
    int width = 1920;
    int height = 1080;
    double pixelAspect = 1.0;
    double fps = 24.0;
    OfxPointD offset{0.0, 0.0};     // canonical lower-left corner of the picture area
    std::optional<OfxPointD> size;  // canonical size of the picture area; none = the extent
    OfxRangeD frames{0.0, 0.0};     // inclusive; also the effect's duration
    // The project's working space: of its frames and of what it takes back
    // from an effect, under colour management.
    std::string colourspace = kDefaultColourspace;

    OfxPointD extent() const { return {width * pixelAspect, static_cast<double>(height)}; }
    OfxPointD pictureSize() const { return size.value_or(extent()); }
};

// How an input clip delivers its frames.
struct InputFormat {
    Depth depth = Depth::Float;
    Premult premult = Premult::PreMultiplied;
    std::optional<OfxRangeD> frames;         // frames outside are not delivered; none = every time
    std::optional<OfxRectD> region;          // canonical region of definition; none = the project
    std::optional<std::string> colourspace;  // of the frames; none = the project's
};

struct RenderOptions {
    OfxPointD scale{1.0, 1.0};
    std::optional<OfxRectI> window;  // pixels; none = the whole output image
    RowLayout layout;                // of the output image
    unsigned cpus = 0;               // the multithread suite's CPU count for this render; 0 = the host's
    SpareCpus* spare = nullptr;      // CPUs of the sequence this render may borrow once they are free
    std::function<bool()> abort;     // this render's abort answer, asked beside the host's from any of
                                     // its threads; may be empty
    bool draft = false;
    int tiles = 0;  // render calls the window is cut into, as HostOptions::tiles; 0 = the host's
    // After each render call that succeeded, with the rows of its strip, on
    // the rendering thread: how far the frame has come. May be empty.
    std::function<void(int rows)> rowsRendered;
    // Passes filled by the same render, beside the output image, by their
    // names in ofx/api/torvane_passes.h: float RGBA images of the output's
    // bounds, handed to an effect that knows the extension.
    std::vector<std::string> passes;
};

// One pass of a render, by its name.
struct PassImage {
    std::string name;
    std::shared_ptr<ImageBuffer> image;
};

struct RenderResult {
    OfxStatus status = kOfxStatOK;
    std::string failedAction;  // the action that answered a failure
    std::shared_ptr<ImageBuffer> image;
    std::vector<PassImage> passes;  // as RenderOptions::passes asked, in its order
    OfxRectD regionOfDefinition{0.0, 0.0, 0.0, 0.0};
    long imagesFetched = 0;
    long imagesReleased = 0;
    long imagesLeaked = 0;  // fetched by the effect and never released
    double seconds = 0.0;
    std::vector<ActionRecord> actions;  // this render's actions and their statuses, in order
    std::vector<Message> messages;      // posted by the effect during this render, in order
};

class Instance {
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

    void destroy();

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
