/*
 * Opens a plug-in bundle's shared library, checks the records it exports and brings each accepted
 * plug-in to the point where instances can be made. Bundle's constructor does this in a fixed
 * order: entry points, host hand-over, record checks, then load and describe through Plugin::load.
 * Requests to a plug-in's main entry pass through Plugin::call, which also logs the answer.
 * Teardown runs backwards: instances, then the unload action, then dlclose, because plug-in code
 * must still be mapped while it is being called.
 */
#include "host/plugin.h"

#include <dlfcn.h>

#include <cstring>

#include "host/host_error.h"
#include "host/render_scope.h"

namespace torvane::host {

Plugin::Plugin(Bundle& bundle, OfxPlugin* record) : bundle_(&bundle), record_(record) {}

Plugin::~Plugin() { unload(); }

Host& Plugin::host() { return bundle_->host(); }

std::string Plugin::identifier() const { return record_->pluginIdentifier ? record_->pluginIdentifier : ""; }

// Null argument sets are passed on as null handles. The answered status is returned as it is;
// judging it is left to the caller.
OfxStatus Plugin::call(const char* action, const void* handle, PropertySet* inArgs, PropertySet* outArgs) {
    const OfxStatus s =
        record_->mainEntry(action, handle, inArgs ? inArgs->handle() : nullptr, outArgs ? outArgs->handle() : nullptr);
    host().logAction(action, s);
    // An action of a render in progress on this thread is that render's too.
    if (RenderScope* scope = currentScope(); scope && scope->effect && scope->effect->handle() == handle)
        scope->actions.push_back({action, s});
    return s;
}

// Runs load, describe and then one describe per shared context. Calling it again once loaded does
// nothing. A context that fails is noted and skipped; an exception follows only if load or
// describe fails or no context succeeds.
void Plugin::load() {
    if (loaded_) return;
    if (record_->mainEntry == nullptr) throw HostError("plug-in " + identifier() + " has no main entry");
    OfxStatus s = call(kOfxActionLoad, nullptr, nullptr, nullptr);
    if (!succeeded(s)) throw HostError("plug-in " + identifier() + " failed to load: " + statusName(s), s);
    // Set before describing, so that if a later step throws, the destructor still sends the unload
    // action that balances the successful load.
    loaded_ = true;

    descriptor_ = std::make_unique<Effect>(host(), this, EffectKind::Descriptor, "");
    descriptor_->props.setString(kOfxPluginPropFilePath, bundle_->directory().string());
    s = call(kOfxActionDescribe, descriptor_->handle(), nullptr, nullptr);
    // Stricter than for load: describe must answer exactly kOfxStatOK, and any other status ends
    // loading.
    if (s != kOfxStatOK) throw HostError("plug-in " + identifier() + " failed to describe itself: " + statusName(s), s);

    const std::vector<std::string> offered = descriptor_->props.getStrings(kOfxImageEffectPropSupportedContexts);
    const std::vector<std::string> ours = host().props().getStrings(kOfxImageEffectPropSupportedContexts);
    // Walking the host's list rather than the plug-in's gives contextOrder_ the host's order: if
    // the host lists filter then general, filter comes first however the plug-in listed them.
    for (const std::string& context : ours) {
        if (std::find(offered.begin(), offered.end(), context) == offered.end()) continue;
        auto described = std::make_unique<Effect>(host(), this, EffectKind::ContextDescriptor, context);
        // Each context starts from what the plug-in set in its general description. The assignment
        // replaces the whole property set, so the context property has to be added after it.
        described->props = descriptor_->props;
        described->props.addString(kOfxImageEffectPropContext, {context}, 1, true);
        PropertySet in;
        in.addString(kOfxImageEffectPropContext, {context}, 1, true);
        s = call(kOfxImageEffectActionDescribeInContext, described->handle(), &in, nullptr);
        // The status is kept for failures too, so contextStatus() can tell a context that was
        // refused from one that was never tried.
        statuses_[context] = s;
        if (s == kOfxStatOK) {
            contexts_[context] = std::move(described);
            contextOrder_.push_back(context);
        }
    }
    if (contextOrder_.empty())
        throw HostError("plug-in " + identifier() + " describes no context this host supports", kOfxStatErrUnsupported);
}

// Does nothing unless the plug-in loaded, so an explicit unload followed by the destructor sends
// the action once.
void Plugin::unload() {
    if (!loaded_) return;
    // Instances go before the plug-in does.
    while (!instances_.empty()) (*instances_.begin())->destroy();
    call(kOfxActionUnload, nullptr, nullptr, nullptr);
    loaded_ = false;
}

std::vector<std::string> Plugin::contexts() const { return contextOrder_; }

Effect* Plugin::contextDescriptor(const std::string& context) {
    auto it = contexts_.find(context);
    return it == contexts_.end() ? nullptr : it->second.get();
}

OfxStatus Plugin::contextStatus(const std::string& context) const {
    auto it = statuses_.find(context);
    return it == statuses_.end() ? kOfxStatErrUnsupported : it->second;
}

std::filesystem::path Bundle::binaryPath(const std::filesystem::path& directory) {
    std::string name = directory.filename().string();
    // A path with a trailing slash has an empty last component, so the name is taken from its
    // parent: both "Blur.ofx.bundle" and "Blur.ofx.bundle/" give "Blur.ofx".
    if (name.empty()) name = directory.parent_path().filename().string();
    const std::string suffix = ".ofx.bundle";
    // The name must be longer than the suffix, so a directory called just ".ofx.bundle" keeps its
    // name instead of ending up empty. A name without the suffix is used whole.
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        name.resize(name.size() - suffix.size());
    return directory / "Contents" / "Linux-x86-64" / (name + ".ofx");
}

Bundle::Bundle(Host& host, std::filesystem::path directory) : host_(&host), directory_(std::move(directory)) {
    std::error_code ec;
    // The error_code overload turns a filesystem error into false, so an unreadable path is
    // reported as a HostError too.
    if (!std::filesystem::is_directory(directory_, ec))
        throw HostError("bundle " + directory_.string() + " is not a directory");
    const std::filesystem::path binary = binaryPath(directory_);
    if (!std::filesystem::is_regular_file(binary, ec))
        throw HostError("bundle " + directory_.string() + " has no plug-in binary " + binary.string());

    // RTLD_NOW makes unresolved symbols fail here instead of in the middle of an action.
    // RTLD_LOCAL keeps the library's symbols out of the lookup for others, as bundles export the
    // same entry point names.
    library_ = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) {
        const char* why = dlerror();
        throw HostError("cannot load " + binary.string() + ": " + (why ? why : "unknown error"));
    }
    try {
        auto count = reinterpret_cast<OfxGetNumberOfPluginsFunc>(dlsym(library_, "OfxGetNumberOfPlugins"));
        auto get = reinterpret_cast<OfxGetPluginFunc>(dlsym(library_, "OfxGetPlugin"));
        if (count == nullptr || get == nullptr)
            throw HostError(binary.string() + " does not export " +
                            (count == nullptr ? "OfxGetNumberOfPlugins" : "OfxGetPlugin"));
        // Optional: a bundle built against older headers does not export it.
        if (auto setHost = reinterpret_cast<OfxSetHostFunc>(dlsym(library_, "OfxSetHost"))) {
            // Only kOfxStatFailed counts as a refusal; loading goes on after any other answer.
            if (setHost(host.record()) == kOfxStatFailed)
                throw HostError("bundle " + directory_.string() + " declines this host");
        }
        const int n = count();
        std::string rejected;
        for (int i = 0; i < n; ++i) {
            OfxPlugin* record = get(i);
            if (record == nullptr) continue;
            const bool api = record->pluginApi && std::strcmp(record->pluginApi, kOfxImageEffectPluginApi) == 0;
            if (!api || record->apiVersion != kOfxImageEffectPluginApiVersion) {
                // Keeps the reason for the latest rejected record. It is reported only if no
                // plug-in is left, so one unsuitable record does not spoil a bundle with usable
                // ones.
                rejected = std::string("plug-in ") + std::to_string(i) + " has API \"" +
                           (record->pluginApi ? record->pluginApi : "") + "\" version " +
                           std::to_string(record->apiVersion) + ", this host loads " + kOfxImageEffectPluginApi +
                           " version 1";
                continue;
            }
            plugins_.push_back(std::make_unique<Plugin>(*this, record));
            if (record->setHost) record->setHost(host.record());
        }
        if (plugins_.empty())
            throw HostError("bundle " + directory_.string() + ": " +
                            (rejected.empty() ? "holds no image-effect plug-in" : rejected));
        // Loading waits until the accepted records have been given the host. One plug-in that
        // throws here fails the whole bundle.
        for (auto& p : plugins_) p->load();
    } catch (...) {
        // The destructor does not run for an object whose constructor threw, so the library is
        // closed here. The plug-ins go first, since destroying a loaded one calls into the
        // library.
        plugins_.clear();
        dlclose(library_);
        library_ = nullptr;
        throw;
    }
}

Bundle::~Bundle() {
    plugins_.clear();
    if (library_) dlclose(library_);
}

Plugin* Bundle::find(const std::string& identifier) {
    for (auto& p : plugins_)
        if (p->identifier() == identifier) return p.get();
    return nullptr;
}

}  // namespace torvane::host
