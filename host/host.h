#pragma once
// The host: its descriptor, the suites it hands out, and what it saw of
// the plug-in (actions and their statuses, images fetched and released,
// messages). One Host serves any number of bundles and instances.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "host/colour.h"
#include "host/image_buffer.h"
#include "host/property_set.h"
#include "ofx/api/ofx.h"

namespace torvane::host {

class Effect;
struct RenderScope;

// How a host offers a group of optional suite functions.
enum class Offered {
    Yes,             // present and working
    Null,            // null pointers in the suite
    MissingFeature,  // present, answering kOfxStatErrMissingHostFeature
};

struct HostOptions {
    bool multiThreadSuite = true;
    bool memorySuite = true;
    bool messageSuite = true;
    bool temporalClipAccess = true;
    unsigned cpus = 0;  // CPUs reported by the multithread suite; 0 = this machine's
    // Key queries and edits of the parameter suite: number of keys, key time
    // and index, delete key(s) and set-value-at-time.
    Offered keyFunctions = Offered::Yes;
    Offered editGroups = Offered::Yes;    // paramEditBegin and paramEditEnd
    Offered threadLaunch = Offered::Yes;  // multiThread of the multithread suite
    bool clipFrameRate = true;            // clips report OfxImageEffectPropFrameRate
    // The contexts the host offers, in the order it describes them.
    std::vector<std::string> contexts = allContexts();
    // More than 1: every render is sent as this many render calls, one for each
    // horizontal strip of the render window, the way tiling hosts split a frame.
    int tiles = 1;
    // Properties the host leaves out of every set it makes (host descriptor,
    // effect, clip and parameter descriptors, instances, clips, images, action
    // arguments): setting or reading one answers kOfxStatErrUnknown.
    std::set<std::string> omittedProperties;
    // Colour management (OpenFX 1.5): the style offered, and the config whose
    // spaces the host converts between. Without a config the host meets only
    // the wishes for the spaces its frames are already in.
    ColourStyle colourStyle = ColourStyle::None;
    std::shared_ptr<const ColourConfig> colourConfig;
    // The log of every action and message (actions(), messages()); a host
    // that serves for hours, rendering all the while, keeps none.
    bool keepLog = true;

    // A named profile: "full" (everything above) or one of the limited hosts
    // that host/README.md lists. Throws HostError for an unknown name.
    static HostOptions profile(const std::string& name);
    static std::vector<std::string> allContexts();  // filter, general, generator
    static std::vector<std::string> profileNames();
};

// The properties OpenFX added after 1.0 that this host knows; a 1.0 host
// answers kOfxStatErrUnknown to each.
const std::set<std::string>& newerProperties();

struct ActionRecord {
    std::string action;
    OfxStatus status;
};

struct Message {
    std::string type;
    std::string id;
    std::string text;
    bool persistent = false;  // set with setPersistentMessage: it stays on the instance until cleared
    bool inRender = false;    // posted by a render action, whose `time` it is
    double time = 0.0;
};

// One image handed to a plug-in by clipGetImage.
struct ImageRecord {
    PropertySet props;
    std::shared_ptr<ImageBuffer> buffer;
    Effect* effect = nullptr;
    RenderScope* scope = nullptr;  // the render that fetched it, if any
};

class Host {
public:
    explicit Host(HostOptions options = {});
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    const HostOptions& options() const { return options_; }
    OfxHost* record() { return &record_; }
    PropertySet& props() { return props_; }
    const void* fetchSuite(const char* name, int version) const;
    static Host* fromHandle(OfxPropertySetHandle h);
    // The host of the render on this thread, else the most recently built one.
    static Host* current();

    unsigned cpus() const;
    void setCpus(unsigned n);
    void setAbort(bool abort) { abort_ = abort; }
    // Answers "stop" once the abort query has been asked n more times.
    void abortAfter(long queries) { abortCountdown_ = queries; }
    bool aborted();

    // Removes the properties this host leaves out.
    void trim(PropertySet& set) const;

    // Image accounting.
    OfxPropertySetHandle issueImage(Effect& effect, std::shared_ptr<ImageBuffer> buffer, RenderScope* scope = nullptr);
    OfxStatus releaseImage(OfxPropertySetHandle image);
    // Releases an image of whichever live host issued it.
    static OfxStatus releaseAnyImage(OfxPropertySetHandle image);
    long imagesFetched() const { return fetched_; }
    long imagesReleased() const { return released_; }
    long imagesOutstanding() const;
    // Frees the images an effect still holds; answers how many there were.
    long reclaimImages(Effect& effect);
    // Frees the images one render still holds; answers how many there were.
    long reclaimImages(const RenderScope& scope);

    // Log of actions sent and the statuses answered.
    void logAction(const std::string& action, OfxStatus status);
    std::vector<ActionRecord> actions() const;
    void clearActions();

    void addMessage(Message m);
    std::vector<Message> messages() const;

private:
    HostOptions options_;
    PropertySet props_;
    OfxHost record_{};
    std::atomic<unsigned> cpus_{1};
    std::atomic<bool> abort_{false};
    std::atomic<long> abortCountdown_{-1};

    mutable std::mutex imagesMutex_;
    std::map<OfxPropertySetHandle, std::unique_ptr<ImageRecord>> images_;
    std::atomic<long> fetched_{0};
    std::atomic<long> released_{0};

    OfxParameterSuiteV1 parameterSuite_{};      // the library's, with the functions this host lacks
    OfxMultiThreadSuiteV1 multiThreadSuite_{};  // likewise

    mutable std::mutex logMutex_;
    std::vector<ActionRecord> actions_;
    std::vector<Message> messages_;
};

const OfxImageEffectSuiteV1* imageEffectSuite();
const OfxMultiThreadSuiteV1* multiThreadSuite();
// The multithread suite with multiThread itself as `launch` offers it.
OfxMultiThreadSuiteV1 limitedMultiThreadSuite(Offered launch);
const OfxMemorySuiteV1* memorySuite();
const OfxMessageSuiteV2* messageSuite();

}  // namespace torvane::host
