#include "ofx/pass_images.h"

#include <cstring>
#include <optional>
#include <utility>

#include "model/choices.h"
#include "ofx/host_suites.h"
#include "ofx/status.h"

namespace torvane {

namespace {

std::optional<Pass> passNamed(const char* name) {
    if (!name) return std::nullopt;
    static constexpr std::pair<const char*, Pass> kNames[] = {
        {kTorvanePassFlame, Pass::Flame}, {kTorvanePassGlow, Pass::Glow},   {kTorvanePassSparks, Pass::Sparks},
        {kTorvanePassSmoke, Pass::Smoke}, {kTorvanePassSpill, Pass::Spill}, {kTorvanePassAlpha, Pass::Alpha},
        {kTorvanePassDepth, Pass::Depth}};
    for (const auto& [text, pass] : kNames)
        if (std::strcmp(text, name) == 0) return pass;
    return std::nullopt;
}

}  // namespace

PassImages passImages(OfxPropertySetHandle inArgs) {
    PassImages out;
    int names = 0;
    int images = 0;
    // A host without the extension has neither property.
    if (props->propGetDimension(inArgs, kTorvanePropPassImages, &images) != kOfxStatOK || images <= 0) return out;
    OfxStatus failure = kOfxStatOK;
    if (props->propGetDimension(inArgs, kTorvanePropPassNames, &names) != kOfxStatOK || names != images)
        failure = kOfxStatErrValue;
    // Every image is taken, so each is released even when one is refused.
    for (int i = 0; i < images; ++i) {
        void* handle = nullptr;
        if (props->propGetPointer(inArgs, kTorvanePropPassImages, i, &handle) != kOfxStatOK || !handle) {
            failure = kOfxStatErrValue;
            continue;
        }
        try {
            out.images.push_back(std::make_unique<Image>(static_cast<OfxPropertySetHandle>(handle)));
        } catch (const Status& s) {
            failure = s.code;
            continue;
        }
        char* name = nullptr;
        std::optional<Pass> pass;
        if (failure == kOfxStatOK && props->propGetString(inArgs, kTorvanePropPassNames, i, &name) == kOfxStatOK)
            pass = passNamed(name);
        if (!pass) {
            if (failure == kOfxStatOK) failure = kOfxStatErrValue;
            continue;
        }
        if (out.images.back()->bytesPerComponent != 4) {
            failure = kOfxStatErrFormat;
            continue;
        }
        out.targets.push_back({*pass, out.images.back().get()});
    }
    require(failure);
    return out;
}

}  // namespace torvane
