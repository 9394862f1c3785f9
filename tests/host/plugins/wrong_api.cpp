// A bundle whose only plug-in speaks another API: a host must refuse it.

#include "ofx/api/ofx.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

OfxStatus entry(const char*, const void*, OfxPropertySetHandle, OfxPropertySetHandle) { return kOfxStatOK; }
void setHost(OfxHost*) {}
OfxPlugin plugin = {"OfxParticleSystemAPI", 2, "org.torvane.test.wrongapi", 1, 0, setHost, entry};

}  // namespace

EXPORT int OfxGetNumberOfPlugins(void) { return 1; }
EXPORT OfxPlugin* OfxGetPlugin(int nth) { return nth == 0 ? &plugin : nullptr; }
