/*
 * Sorts the statuses that actions answer into success and failure, and turns them into text for
 * messages.
 */
#include "host/host_error.h"

#include "ofx/api/ofx_image_effect.h"

namespace torvane::host {

// `kOfxStatReplyYes` and `kOfxStatReplyNo` don't count as success here, so a caller whose action
// may answer with them has to test for them separately.
bool succeeded(OfxStatus status) { return status == kOfxStatOK || status == kOfxStatReplyDefault; }

std::string statusName(OfxStatus status) {
    switch (status) {
        case kOfxStatOK: return "kOfxStatOK";
        case kOfxStatFailed: return "kOfxStatFailed";
        case kOfxStatErrFatal: return "kOfxStatErrFatal";
        case kOfxStatErrUnknown: return "kOfxStatErrUnknown";
        case kOfxStatErrMissingHostFeature: return "kOfxStatErrMissingHostFeature";
        case kOfxStatErrUnsupported: return "kOfxStatErrUnsupported";
        case kOfxStatErrExists: return "kOfxStatErrExists";
        case kOfxStatErrFormat: return "kOfxStatErrFormat";
        case kOfxStatErrMemory: return "kOfxStatErrMemory";
        case kOfxStatErrBadHandle: return "kOfxStatErrBadHandle";
        case kOfxStatErrBadIndex: return "kOfxStatErrBadIndex";
        case kOfxStatErrValue: return "kOfxStatErrValue";
        case kOfxStatReplyYes: return "kOfxStatReplyYes";
        case kOfxStatReplyNo: return "kOfxStatReplyNo";
        case kOfxStatReplyDefault: return "kOfxStatReplyDefault";
        case kOfxStatUnlicensed: return "kOfxStatUnlicensed";
        case kOfxStatErrImageFormat: return "kOfxStatErrImageFormat";
        // A plug-in can answer any integer, so a code without a case still gets readable text: 77
        // becomes "status 77".
        default: return "status " + std::to_string(status);
    }
}

}  // namespace torvane::host
