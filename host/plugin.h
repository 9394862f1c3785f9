#pragma once
// Loading a bundle and the plug-ins it holds: dlopen, the entry points,
// the API check, and the load and describe actions.

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/effect.h"
#include "host/host.h"

namespace torvane::host {

class Bundle;

// What a live instance of a plug-in promises it: to go, when asked, before
// the plug-in is unloaded (host/instance.h).
class Attached {
public:
    virtual void destroy() = 0;

protected:
    ~Attached() = default;
};

class Plugin {
public:
    Plugin(Bundle& bundle, OfxPlugin* record);
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    Host& host();
    Bundle& bundle() { return *bundle_; }
    OfxPlugin* record() { return record_; }
    std::string identifier() const;

    // Load, describe and describe in every context both sides support.
    // Throws HostError when the plug-in refuses to load or describe.
    void load();
    void unload();
    bool loaded() const { return loaded_; }

    Effect& descriptor() { return *descriptor_; }
    // Contexts described successfully, in the host's order of preference.
    std::vector<std::string> contexts() const;
    Effect* contextDescriptor(const std::string& context);
    // Why a context is missing: the status its description answered, or
    // kOfxStatErrUnsupported when it was never offered.
    OfxStatus contextStatus(const std::string& context) const;

    // Sends one action to the plug-in and logs it with the status answered.
    OfxStatus call(const char* action, const void* handle, PropertySet* inArgs, PropertySet* outArgs);

    void attach(Attached* instance) { instances_.insert(instance); }
    void detach(Attached* instance) { instances_.erase(instance); }

private:
    Bundle* bundle_;
    OfxPlugin* record_;
    bool loaded_ = false;
    std::unique_ptr<Effect> descriptor_;
    std::vector<std::string> contextOrder_;
    std::map<std::string, std::unique_ptr<Effect>> contexts_;
    std::map<std::string, OfxStatus> statuses_;
    std::set<Attached*> instances_;
};

class Bundle {
public:
    // Opens DIR (NAME.ofx.bundle), checks its entry points and plug-in
    // records, hands each plug-in the host and loads and describes it.
    // Throws HostError with a message naming the cause.
    Bundle(Host& host, std::filesystem::path directory);
    ~Bundle();
    Bundle(const Bundle&) = delete;
    Bundle& operator=(const Bundle&) = delete;

    // NAME.ofx.bundle/Contents/Linux-x86-64/NAME.ofx
    static std::filesystem::path binaryPath(const std::filesystem::path& directory);

    Host& host() { return *host_; }
    const std::filesystem::path& directory() const { return directory_; }
    std::size_t size() const { return plugins_.size(); }
    Plugin& plugin(std::size_t index = 0) { return *plugins_.at(index); }
    Plugin* find(const std::string& identifier);

private:
    Host* host_;
    std::filesystem::path directory_;
    void* library_ = nullptr;
    std::vector<std::unique_ptr<Plugin>> plugins_;
};

}  // namespace torvane::host
