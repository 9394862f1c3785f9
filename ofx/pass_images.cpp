/*
 * Turns the host's parallel lists of pass names and image handles into owned images plus the
 * target lists the row workers fill. passImages walks the lists once, sorts each image by name
 * through passNamed or deepSlot, then checks the deep set as a whole. A problem is noted in a
 * status and raised only after the loop, which must first take ownership of the remaining handles.
 */
#include "ofx/pass_images.h"

#include <algorithm>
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

// The slot of a deep image's name ("deep.3" -> 3), or -1.
int deepSlot(const char* name, const char* prefix) {
    const std::size_t length = std::strlen(prefix);
    if (!name || std::strncmp(name, prefix, length) != 0) return -1;
    const char* digits = name + length;
    int slot = 0;
    for (const char* c = digits; *c; ++c) {
        // The bound is tested before the multiplication, so a long run of digits ends in -1
        // instead of overflowing slot.
        if (*c < '0' || *c > '9' || slot >= kTorvaneMaxDeepSamples) return -1;
        slot = slot * 10 + (*c - '0');
    }
    // A bare prefix leaves slot at 0, so the test of *digits keeps it from passing as slot 0.
    return *digits && slot < kTorvaneMaxDeepSamples ? slot : -1;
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
        // After a failure the name is not read, since the lists may differ in length. A null name
        // matches nothing, so the image stays owned by out but becomes no target.
        char* name = nullptr;
        if (failure != kOfxStatOK || props->propGetString(inArgs, kTorvanePropPassNames, i, &name) != kOfxStatOK)
            name = nullptr;
        const std::optional<Pass> pass = passNamed(name);
        const int colourSlot = deepSlot(name, kTorvanePassDeepColour);
        const int depthSlot = deepSlot(name, kTorvanePassDeepDepth);
        if (!pass && colourSlot < 0 && depthSlot < 0) {
            if (failure == kOfxStatOK) failure = kOfxStatErrValue;
            continue;
        }
        if (out.images.back()->bytesPerComponent != 4) {
            failure = kOfxStatErrFormat;
            continue;
        }
        if (pass) {
            // The pointer survives growth of the vector and a move of out, because the Image
            // itself lives on the heap.
            out.targets.push_back({*pass, out.images.back().get()});
        } else {
            const int slot = std::max(colourSlot, depthSlot);
            out.deep.push_back({slot, depthSlot >= 0, out.images.back().get()});
            out.deepSlots = std::max(out.deepSlots, slot + 1);
        }
    }
    // Deep data stands alone, with a colour and a depth image for every slot.
    if (failure == kOfxStatOK && !out.deep.empty() &&
        (!out.targets.empty() || out.deep.size() != 2 * static_cast<std::size_t>(out.deepSlots)))
        failure = kOfxStatErrValue;
    // The size test alone would let a duplicate hide a gap: with two slots, colour 0, colour 0,
    // colour 1 and depth 1 make four entries but land on 0, 0, 2 and 3.
    if (failure == kOfxStatOK) {
        std::vector<int> seen(static_cast<std::size_t>(2 * out.deepSlots), 0);
        for (const DeepTarget& t : out.deep)
            if (seen[static_cast<std::size_t>(2 * t.slot + (t.depths ? 1 : 0))]++) failure = kOfxStatErrValue;
    }
    require(failure);
    return out;
}

}  // namespace torvane
