#pragma once
// The host: its descriptor, the suites it hands out (host/suites.h), and
// what it saw of the plug-in (actions and their statuses, images fetched and
// released, messages). One Host serves any number of bundles and instances.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "host/host_log.h"
#include "host/host_options.h"
#include "host/image_buffer.h"
#include "host/property_set.h"
#include "ofx/api/ofx.h"

namespace torvane::host {

class Effect;
struct RenderScope;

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

}  // namespace torvane::host
