/*
 * Describes the host to plug-ins, hands them suites, and keeps account of the images and log
 * entries that result. Construction fills the descriptor and enters the host in a process-wide set
 * of live hosts, through which bare handles coming back from a plug-in are matched to their host.
 * An image is issued as a record keyed by its property set handle and lives until it is released
 * or reclaimed. Images and logs have a mutex each, while counters and the abort state are atomics,
 * so renders on several threads can share one host.
 */
#include "host/host.h"

#include <thread>

#include "host/host_error.h"
#include "host/render_scope.h"
#include "host/suites.h"
#include "torvane/version.h"

namespace torvane::host {

namespace {

std::atomic<Host*> currentHost{nullptr};
// Guards `liveHosts`. `releaseAnyImage` takes a host's `imagesMutex_` while holding this one, so
// code that holds `imagesMutex_` must not take this lock, or the two could deadlock.
std::mutex liveMutex;
std::set<Host*> liveHosts;

// What this host can do that no option changes: the single-valued int
// properties of its descriptor.
struct Capability {
    const char* name;
    int value;
};
// clang-format off
constexpr Capability kCapabilities[] = {
    {kOfxImageEffectHostPropIsBackground,            1},
    {kOfxImageEffectPropSupportsOverlays,            0},
    {kOfxImageEffectPropSupportsMultiResolution,     1},
    {kOfxImageEffectPropSupportsTiles,               1},
    {kOfxImageEffectPropSupportsMultipleClipDepths,  0},
    {kOfxImageEffectPropSupportsMultipleClipPARs,    0},
    {kOfxImageEffectPropSetableFrameRate,            0},
    {kOfxImageEffectPropSetableFielding,             0},
    {kOfxImageEffectInstancePropSequentialRender,    2},
    {kOfxImageEffectPropRenderQualityDraft,          1},
    {kOfxParamHostPropSupportsCustomInteract,        0},
    {kOfxParamHostPropSupportsCustomAnimation,       0},
    {kOfxParamHostPropSupportsStringAnimation,       0},
    {kOfxParamHostPropSupportsBooleanAnimation,      1},
    {kOfxParamHostPropSupportsChoiceAnimation,       1},
    {kOfxParamHostPropSupportsStrChoice,             0},
    {kOfxParamHostPropSupportsStrChoiceAnimation,    0},
    {kOfxParamHostPropMaxParameters,                -1},
    {kOfxParamHostPropMaxPages,                      0},
};
// clang-format on

const void* fetchSuiteEntry(OfxPropertySetHandle hostHandle, const char* name, int version) {
    // The handle is looked up among the live hosts, so one that belongs to none of them gets a
    // null suite.
    Host* host = Host::fromHandle(hostHandle);
    if (host == nullptr || name == nullptr) return nullptr;
    return host->fetchSuite(name, version);
}

}  // namespace

Host::Host(HostOptions options) : options_(std::move(options)) {
    // `hardware_concurrency` may answer 0 when the count is unknown; the host then reports one
    // CPU.
    const unsigned machine = std::max(1u, std::thread::hardware_concurrency());
    cpus_ = options_.cpus > 0 ? options_.cpus : machine;

    PropertySet& p = props_;
    p.addString(kOfxPropType, {kOfxTypeImageEffectHost}, 1, true);
    p.addString(kOfxPropName, {"org.torvane.render"}, 1, true);
    p.addString(kOfxPropLabel, {"torvane-render"}, 1, true);
    p.addInt(kOfxPropAPIVersion, {1, 4}, 0, true);
    p.addInt(kOfxPropVersion, {version::versionMajor, version::versionMinor, version::versionPatch}, 0, true);
    p.addString(kOfxPropVersionLabel, {version::label}, 1, true);
    for (const Capability& c : kCapabilities) p.addInt(c.name, {c.value}, 1, true);
    p.addInt(kOfxImageEffectPropTemporalClipAccess, {options_.temporalClipAccess ? 1 : 0}, 1, true);
    p.addString(kOfxImageEffectHostPropNativeOrigin, {kOfxHostNativeOriginBottomLeft}, 1, true);
    p.addString(kOfxImageEffectPropSupportedComponents, {kOfxImageComponentRGBA}, 0, true);
    p.addString(kOfxImageEffectPropSupportedContexts, options_.contexts, 0, true);
    p.addString(kOfxImageEffectPropSupportedPixelDepths, {kOfxBitDepthFloat, kOfxBitDepthShort, kOfxBitDepthByte}, 0,
                true);
    p.addInt(kOfxParamHostPropPageRowColumnCount, {0, 0}, 2, true);
    // A host without colour management knows none of its properties.
    if (options_.colourStyle != ColourStyle::None) {
        p.addString(kOfxImageEffectPropColourManagementStyle, {colourStyleName(options_.colourStyle)}, 1, true);
        p.addString(kOfxImageEffectPropColourManagementAvailableConfigs, {kOfxConfigIdentifier}, 0, true);
    }
    trim(p);

    // These tables are members because their functions depend on this host's options. `fetchSuite`
    // hands out their addresses, so a plug-in may use them only while the host lives.
    parameterSuite_ = limitedParameterSuite(options_.keyFunctions, options_.editGroups);
    multiThreadSuite_ = limitedMultiThreadSuite(options_.threadLaunch);

    // The record carries the handle of this host's own property set, which is how
    // `fetchSuiteEntry` finds its way back to the host.
    record_.host = props_.handle();
    record_.fetchSuite = fetchSuiteEntry;
    currentHost = this;
    std::lock_guard lock(liveMutex);
    liveHosts.insert(this);
}

Host::~Host() {
    Host* self = this;
    // Clears the current host only if it is still this one. With A built before B, destroying A
    // leaves B current.
    currentHost.compare_exchange_strong(self, nullptr);
    {
        // Leaving the set comes before the members are destroyed, so a lookup that holds the lock
        // never meets a host whose image map is gone.
        std::lock_guard live(liveMutex);
        liveHosts.erase(this);
    }
}

// Compares handles without following `h`, so a stale or foreign pointer yields null.
Host* Host::fromHandle(OfxPropertySetHandle h) {
    std::lock_guard lock(liveMutex);
    for (Host* host : liveHosts)
        if (host->props_.handle() == h) return host;
    return nullptr;
}

Host* Host::current() {
    // The render's own host goes first, since a host built later would otherwise answer for a
    // render it has no part in.
    if (const RenderScope* scope = currentScope(); scope && scope->host) return scope->host;
    return currentHost.load();
}

// `name` must not be null, as it becomes a string at once; `fetchSuiteEntry` checks that for
// plug-ins. A suite switched off in the options looks the same as an unknown name or version:
// null.
const void* Host::fetchSuite(const char* name, int version) const {
    const std::string n = name;
    if (n == kOfxPropertySuite && version == 1) return propertySuite();
    if (n == kOfxImageEffectSuite && version == 1) return imageEffectSuite();
    if (n == kOfxParameterSuite && version == 1) return &parameterSuite_;
    if (n == kOfxMultiThreadSuite && version == 1 && options_.multiThreadSuite) return &multiThreadSuite_;
    if (n == kOfxMemorySuite && version == 1 && options_.memorySuite) return memorySuite();
    if (n == kOfxMessageSuite && (version == 1 || version == 2) && options_.messageSuite) return messageSuite();
    return nullptr;
}

unsigned Host::cpus() const { return cpus_; }
void Host::setCpus(unsigned n) { cpus_ = std::max(1u, n); }

// A negative countdown means none is set. After `abortAfter(2)` two queries answer false, taking
// the count from 2 to 1 to 0, and the third finds 0 and sets the lasting abort flag.
bool Host::aborted() {
    if (abort_) return true;
    long left = abortCountdown_.load();
    while (left >= 0) {
        if (left == 0) {
            abort_ = true;
            return true;
        }
        // A failed exchange reloads `left` and the loop tries again, so queries from several
        // threads each use up one count.
        if (abortCountdown_.compare_exchange_weak(left, left - 1)) return false;
    }
    return false;
}

void Host::trim(PropertySet& set) const {
    for (const std::string& name : options_.omittedProperties) set.remove(name);
}

// The record shares ownership of the buffer, which keeps the pixels behind `kOfxImagePropData`
// alive until the plug-in lets the image go. `buffer` must not be null.
OfxPropertySetHandle Host::issueImage(Effect& effect, std::shared_ptr<ImageBuffer> buffer, RenderScope* scope) {
    auto record = std::make_unique<ImageRecord>();
    record->buffer = std::move(buffer);
    record->effect = &effect;
    record->scope = scope;
    ImageBuffer& b = *record->buffer;
    PropertySet& p = record->props;
    const OfxRectI r = b.bounds();
    p.addString(kOfxPropType, {kOfxTypeImage}, 1, true);
    p.addPointer(kOfxImagePropData, {b.data()}, 1, true);
    p.addInt(kOfxImagePropBounds, {r.x1, r.y1, r.x2, r.y2}, 4, true);
    p.addInt(kOfxImagePropRegionOfDefinition, {r.x1, r.y1, r.x2, r.y2}, 4, true);
    p.addInt(kOfxImagePropRowBytes, {b.rowBytes()}, 1, true);
    p.addString(kOfxImageEffectPropPixelDepth, {depthName(b.depth())}, 1, true);
    p.addString(kOfxImageEffectPropComponents, {kOfxImageComponentRGBA}, 1, true);
    p.addString(kOfxImageEffectPropPreMultiplication, {premultName(b.premult())}, 1, true);
    p.addDouble(kOfxImagePropPixelAspectRatio, {b.pixelAspect}, 1, true);
    p.addDouble(kOfxImageEffectPropRenderScale, {b.renderScale.x, b.renderScale.y}, 2, true);
    p.addString(kOfxImagePropField, {b.field}, 1, true);
    // Shared by all hosts, so two images never get the same identifier within the process.
    static std::atomic<long> serial{0};
    p.addString(kOfxImagePropUniqueIdentifier, {"image-" + std::to_string(++serial)}, 1, true);
    trim(p);
    // Taken before the record is moved into the map; the move passes on the pointer and leaves the
    // property set where it is.
    OfxPropertySetHandle h = p.handle();
    std::lock_guard lock(imagesMutex_);
    images_.emplace(h, std::move(record));
    ++fetched_;
    if (scope) ++scope->fetched;
    return h;
}

// A second release of the same image finds no entry and answers a bad handle, so nothing is
// counted twice.
OfxStatus Host::releaseImage(OfxPropertySetHandle image) {
    std::lock_guard lock(imagesMutex_);
    auto it = images_.find(image);
    if (it == images_.end()) return kOfxStatErrBadHandle;
    // The scope is reached through the record, so this has to precede the erase.
    if (RenderScope* scope = it->second->scope) ++scope->released;
    images_.erase(it);
    ++released_;
    return kOfxStatOK;
}

OfxStatus Host::releaseAnyImage(OfxPropertySetHandle image) {
    std::lock_guard lock(liveMutex);
    for (Host* host : liveHosts)
        if (host->releaseImage(image) == kOfxStatOK) return kOfxStatOK;
    return kOfxStatErrBadHandle;
}

long Host::imagesOutstanding() const {
    std::lock_guard lock(imagesMutex_);
    return static_cast<long>(images_.size());
}

// Reclaimed images don't count as released: with 3 fetched and 2 released, this answers 1 and
// `imagesReleased` stays at 2.
long Host::reclaimImages(Effect& effect) {
    std::lock_guard lock(imagesMutex_);
    long n = 0;
    for (auto it = images_.begin(); it != images_.end();) {
        if (it->second->effect == &effect) {
            it = images_.erase(it);
            ++n;
        } else {
            ++it;
        }
    }
    return n;
}

// Call this before the scope is destroyed, because a later `releaseImage` would write to the scope
// its record points at.
long Host::reclaimImages(const RenderScope& scope) {
    std::lock_guard lock(imagesMutex_);
    return static_cast<long>(std::erase_if(images_, [&](const auto& entry) { return entry.second->scope == &scope; }));
}

void Host::logAction(const std::string& action, OfxStatus status) {
    if (!options_.keepLog) return;
    std::lock_guard lock(logMutex_);
    actions_.push_back({action, status});
}

// A copy, so the caller can walk it while renders go on logging.
std::vector<ActionRecord> Host::actions() const {
    std::lock_guard lock(logMutex_);
    return actions_;
}

void Host::clearActions() {
    std::lock_guard lock(logMutex_);
    actions_.clear();
}

void Host::addMessage(Message m) {
    if (!options_.keepLog) return;
    std::lock_guard lock(logMutex_);
    messages_.push_back(std::move(m));
}

std::vector<Message> Host::messages() const {
    std::lock_guard lock(logMutex_);
    return messages_;
}

}  // namespace torvane::host
