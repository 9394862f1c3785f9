#include <gtest/gtest.h>

#include "ofx/api/ofx.h"
#include "ofx/best_effort.h"
#include "ofx/status.h"

namespace torvane::test {
namespace {

// A host that does not know a hint, or will not take its value, is ignored;
// any other refusal, and any refusal of what the effect needs, raises.
TEST(BestEffort, OnlyUnknownOrRefusedHintsAreIgnored) {
    const struct {
        OfxStatus status;
        const char* property;
        bool raises;
    } cases[] = {
        {kOfxStatOK, kOfxParamPropMin, false},
        {kOfxStatErrUnknown, kOfxParamPropUseHostOverlayHandle, false},
        {kOfxStatErrValue, kOfxParamPropDisplayMax, false},
        {kOfxStatErrUnknown, kOfxParamPropHint, false},
        {kOfxStatErrBadHandle, kOfxParamPropHint, true},
        {kOfxStatErrMemory, kOfxParamPropDigits, true},
        {kOfxStatErrUnknown, kOfxParamPropMin, true},
        {kOfxStatErrValue, kOfxParamPropDefault, true},
        {kOfxStatErrUnknown, kOfxImageEffectPropSupportedComponents, true},
        {kOfxStatErrUnknown, kOfxImageEffectPropSupportsTiles, true},
        {kOfxStatErrUnknown, kOfxImageEffectPluginRenderThreadSafety, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.property);
        if (c.raises) {
            EXPECT_THROW(requireSet(c.status, c.property), Status);
        } else {
            EXPECT_NO_THROW(requireSet(c.status, c.property));
        }
    }
}

}  // namespace
}  // namespace torvane::test
