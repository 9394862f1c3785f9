#pragma once
// Where the host tests find their bundles, and a fresh instance of the
// test effect on a small project.

#include <memory>
#include <string>

#include "host/instance.h"

namespace torvane::host::testing {

inline std::string bundlePath(const std::string& name) {
    return std::string(TORVANE_TEST_BUNDLES) + "/" + name + ".ofx.bundle";
}

struct TestEffect {
    explicit TestEffect(HostOptions options = {}, const std::string& context = kOfxImageEffectContextGeneral,
                        Project project = smallProject())
        : host(std::move(options)),
          bundle(host, bundlePath("TestEffect")),
          instance(bundle.plugin(), context, project) {}

    static Project smallProject() {
        Project p;
        p.width = 16;
        p.height = 8;
        p.frames = {0.0, 10.0};
        return p;
    }

    Host host;
    Bundle bundle;
    Instance instance;
};

}  // namespace torvane::host::testing
