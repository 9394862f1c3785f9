// Our OpenFX declarations must lay out every record exactly as the standard's
// headers do: these are the sizes and member offsets measured with them on x86-64.

#include <cstddef>

#include <gtest/gtest.h>

#include "ofx/api/ofx.h"

namespace torvane {
namespace {

// Fixes the binary interface between plugin and host: record layouts at compile time, status codes
// and property strings at run time. Both sides are built separately and pass these records by
// pointer, so a moved member would make one side read the wrong bytes. The size checks notice a
// member added or lost at the end, and the offset checks notice members that swap places. A failed
// static_assert stops this file from compiling, while the tests below report mismatches when run.
static_assert(sizeof(OfxStatus) == 4 && sizeof(OfxTime) == 8);
// Handles are pointers, so these figures and the suite sizes below hold for 64-bit targets.
static_assert(sizeof(OfxPropertySetHandle) == 8 && sizeof(OfxImageEffectHandle) == 8);
// Pointer 8, int 4 with 4 bytes of padding, pointer 8, two ints 8, two function pointers 16: 48 in
// all.
static_assert(sizeof(OfxPlugin) == 48);
static_assert(sizeof(OfxHost) == 16);
// A suite is a plain table of function pointers, so its size is 8 times the number of entries: 18
// * 8 = 144 here, 13 * 8 = 104 for the image effect suite.
static_assert(sizeof(OfxPropertySuiteV1) == 144);
static_assert(sizeof(OfxImageEffectSuiteV1) == 104);
static_assert(sizeof(OfxParameterSuiteV1) == 144);
static_assert(sizeof(OfxMultiThreadSuiteV1) == 72);
static_assert(sizeof(OfxMemorySuiteV1) == 16);
static_assert(sizeof(OfxMessageSuiteV1) == 8);
static_assert(sizeof(OfxMessageSuiteV2) == 24);
static_assert(sizeof(OfxRectI) == 16);
static_assert(sizeof(OfxRectD) == 32);
static_assert(sizeof(OfxPointI) == 8);
static_assert(sizeof(OfxPointD) == 16);
static_assert(sizeof(OfxRangeI) == 8);
static_assert(sizeof(OfxRangeD) == 16);
static_assert(sizeof(OfxRGBAColourF) == 16);
static_assert(sizeof(OfxBytes) == 16);
static_assert(sizeof(OfxRGBAColourB) == 4);
static_assert(sizeof(OfxRGBAColourS) == 8);
static_assert(sizeof(OfxRGBAColourD) == 32);
// Three-channel colours need no padding, because a struct is aligned to its widest member, here a
// single channel: 3 * 1, 3 * 2, 3 * 4 and 3 * 8 bytes.
static_assert(sizeof(OfxRGBColourB) == 3);
static_assert(sizeof(OfxRGBColourS) == 6);
static_assert(sizeof(OfxRGBColourF) == 12);
static_assert(sizeof(OfxRGBColourD) == 24);
static_assert(offsetof(OfxPlugin, pluginApi) == 0);
static_assert(offsetof(OfxPlugin, apiVersion) == 8);
// apiVersion ends at byte 12, and the pointer after it must start on a multiple of 8, hence 16.
static_assert(offsetof(OfxPlugin, pluginIdentifier) == 16);
static_assert(offsetof(OfxPlugin, pluginVersionMajor) == 24);
static_assert(offsetof(OfxPlugin, pluginVersionMinor) == 28);
// The two version ints fill bytes 24 to 31 exactly, so this pointer follows without a gap.
static_assert(offsetof(OfxPlugin, setHost) == 32);
static_assert(offsetof(OfxPlugin, mainEntry) == 40);
static_assert(offsetof(OfxHost, host) == 0);
static_assert(offsetof(OfxHost, fetchSuite) == 8);
// A caller reaches a suite function by its slot, entry n at byte 8 * n. Swapping two entries keeps
// the size at 144 but sends calls to the wrong function, which is why each slot is pinned. The
// offset fixes the position, not the signature.
static_assert(offsetof(OfxPropertySuiteV1, propSetPointer) == 0);
static_assert(offsetof(OfxPropertySuiteV1, propSetString) == 8);
static_assert(offsetof(OfxPropertySuiteV1, propSetDouble) == 16);
static_assert(offsetof(OfxPropertySuiteV1, propSetInt) == 24);
static_assert(offsetof(OfxPropertySuiteV1, propSetPointerN) == 32);
static_assert(offsetof(OfxPropertySuiteV1, propSetStringN) == 40);
static_assert(offsetof(OfxPropertySuiteV1, propSetDoubleN) == 48);
static_assert(offsetof(OfxPropertySuiteV1, propSetIntN) == 56);
static_assert(offsetof(OfxPropertySuiteV1, propGetPointer) == 64);
static_assert(offsetof(OfxPropertySuiteV1, propGetString) == 72);
static_assert(offsetof(OfxPropertySuiteV1, propGetDouble) == 80);
static_assert(offsetof(OfxPropertySuiteV1, propGetInt) == 88);
static_assert(offsetof(OfxPropertySuiteV1, propGetPointerN) == 96);
static_assert(offsetof(OfxPropertySuiteV1, propGetStringN) == 104);
static_assert(offsetof(OfxPropertySuiteV1, propGetDoubleN) == 112);
static_assert(offsetof(OfxPropertySuiteV1, propGetIntN) == 120);
// Set and get, single and N, for four value types make 16 entries before this one: 16 * 8 = 128.
static_assert(offsetof(OfxPropertySuiteV1, propReset) == 128);
static_assert(offsetof(OfxPropertySuiteV1, propGetDimension) == 136);
static_assert(offsetof(OfxImageEffectSuiteV1, getPropertySet) == 0);
static_assert(offsetof(OfxImageEffectSuiteV1, getParamSet) == 8);
static_assert(offsetof(OfxImageEffectSuiteV1, clipDefine) == 16);
static_assert(offsetof(OfxImageEffectSuiteV1, clipGetHandle) == 24);
static_assert(offsetof(OfxImageEffectSuiteV1, clipGetPropertySet) == 32);
static_assert(offsetof(OfxImageEffectSuiteV1, clipGetImage) == 40);
static_assert(offsetof(OfxImageEffectSuiteV1, clipReleaseImage) == 48);
static_assert(offsetof(OfxImageEffectSuiteV1, clipGetRegionOfDefinition) == 56);
static_assert(offsetof(OfxImageEffectSuiteV1, abort) == 64);
static_assert(offsetof(OfxImageEffectSuiteV1, imageMemoryAlloc) == 72);
static_assert(offsetof(OfxImageEffectSuiteV1, imageMemoryFree) == 80);
static_assert(offsetof(OfxImageEffectSuiteV1, imageMemoryLock) == 88);
static_assert(offsetof(OfxImageEffectSuiteV1, imageMemoryUnlock) == 96);
static_assert(offsetof(OfxParameterSuiteV1, paramDefine) == 0);
static_assert(offsetof(OfxParameterSuiteV1, paramGetHandle) == 8);
static_assert(offsetof(OfxParameterSuiteV1, paramSetGetPropertySet) == 16);
static_assert(offsetof(OfxParameterSuiteV1, paramGetPropertySet) == 24);
static_assert(offsetof(OfxParameterSuiteV1, paramGetValue) == 32);
static_assert(offsetof(OfxParameterSuiteV1, paramGetValueAtTime) == 40);
static_assert(offsetof(OfxParameterSuiteV1, paramGetDerivative) == 48);
static_assert(offsetof(OfxParameterSuiteV1, paramGetIntegral) == 56);
static_assert(offsetof(OfxParameterSuiteV1, paramSetValue) == 64);
static_assert(offsetof(OfxParameterSuiteV1, paramSetValueAtTime) == 72);
static_assert(offsetof(OfxParameterSuiteV1, paramGetNumKeys) == 80);
static_assert(offsetof(OfxParameterSuiteV1, paramGetKeyTime) == 88);
static_assert(offsetof(OfxParameterSuiteV1, paramGetKeyIndex) == 96);
static_assert(offsetof(OfxParameterSuiteV1, paramDeleteKey) == 104);
static_assert(offsetof(OfxParameterSuiteV1, paramDeleteAllKeys) == 112);
static_assert(offsetof(OfxParameterSuiteV1, paramCopy) == 120);
static_assert(offsetof(OfxParameterSuiteV1, paramEditBegin) == 128);
static_assert(offsetof(OfxParameterSuiteV1, paramEditEnd) == 136);
static_assert(offsetof(OfxMultiThreadSuiteV1, multiThread) == 0);
static_assert(offsetof(OfxMultiThreadSuiteV1, multiThreadNumCPUs) == 8);
static_assert(offsetof(OfxMultiThreadSuiteV1, multiThreadIndex) == 16);
static_assert(offsetof(OfxMultiThreadSuiteV1, multiThreadIsSpawnedThread) == 24);
static_assert(offsetof(OfxMultiThreadSuiteV1, mutexCreate) == 32);
static_assert(offsetof(OfxMultiThreadSuiteV1, mutexDestroy) == 40);
static_assert(offsetof(OfxMultiThreadSuiteV1, mutexLock) == 48);
static_assert(offsetof(OfxMultiThreadSuiteV1, mutexUnLock) == 56);
static_assert(offsetof(OfxMultiThreadSuiteV1, mutexTryLock) == 64);
static_assert(offsetof(OfxMemorySuiteV1, memoryAlloc) == 0);
static_assert(offsetof(OfxMemorySuiteV1, memoryFree) == 8);
static_assert(offsetof(OfxMessageSuiteV1, message) == 0);
// The second version keeps message in slot 0, as in the first, and adds its two functions behind
// it.
static_assert(offsetof(OfxMessageSuiteV2, message) == 0);
static_assert(offsetof(OfxMessageSuiteV2, setPersistentMessage) == 8);
static_assert(offsetof(OfxMessageSuiteV2, clearPersistentMessage) == 16);
// Member order matters to source code too: a braced rectangle such as {0, 0, 7, 5} fills x1, y1,
// x2, y2 in this order.
static_assert(offsetof(OfxRectI, x1) == 0);
static_assert(offsetof(OfxRectI, y1) == 4);
static_assert(offsetof(OfxRectI, x2) == 8);
static_assert(offsetof(OfxRectI, y2) == 12);
static_assert(offsetof(OfxRectD, x1) == 0);
static_assert(offsetof(OfxRectD, y1) == 8);
static_assert(offsetof(OfxRectD, x2) == 16);
static_assert(offsetof(OfxRectD, y2) == 24);
static_assert(offsetof(OfxPointI, x) == 0);
static_assert(offsetof(OfxPointI, y) == 4);
static_assert(offsetof(OfxPointD, x) == 0);
static_assert(offsetof(OfxPointD, y) == 8);
static_assert(offsetof(OfxRangeI, min) == 0);
static_assert(offsetof(OfxRangeI, max) == 4);
static_assert(offsetof(OfxRangeD, min) == 0);
static_assert(offsetof(OfxRangeD, max) == 8);
static_assert(offsetof(OfxRGBAColourF, r) == 0);
static_assert(offsetof(OfxRGBAColourF, g) == 4);
static_assert(offsetof(OfxRGBAColourF, b) == 8);
static_assert(offsetof(OfxRGBAColourF, a) == 12);
static_assert(offsetof(OfxBytes, data) == 0);
static_assert(offsetof(OfxBytes, length) == 8);

// Status codes cross between plugin and host as bare integers, so both sides must agree on the
// numbers and not just on the names.
TEST(OfxAbi, StatusCodesHaveTheStandardValues) {
    // The position in this list is the expected value: kOfxStatFailed at index 1 must be 1,
    // kOfxStatReplyYes at index 12 must be 12. Reordering the entries changes what is tested.
    const int codes[] = {kOfxStatOK,
                         kOfxStatFailed,
                         kOfxStatErrFatal,
                         kOfxStatErrUnknown,
                         kOfxStatErrMissingHostFeature,
                         kOfxStatErrUnsupported,
                         kOfxStatErrExists,
                         kOfxStatErrFormat,
                         kOfxStatErrMemory,
                         kOfxStatErrBadHandle,
                         kOfxStatErrBadIndex,
                         kOfxStatErrValue,
                         kOfxStatReplyYes,
                         kOfxStatReplyNo,
                         kOfxStatReplyDefault,
                         kOfxStatUnlicensed};
    // The bound is written by hand and must grow with the list, or an added code goes uncompared.
    // EXPECT_EQ carries on after a mismatch, so one run shows every wrong code.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(codes[i], i);
    // This code lies outside the consecutive run from 0 to 15, so it can't join the list.
    EXPECT_EQ(kOfxStatErrImageFormat, 1000);
}

// Plugin and host match properties by the text of the string, so a spelling guessed from the
// macro's name would compile and then fail to match. The cases here are ones where name and text
// part ways, in capitals, in missing or added words, or in a prefix.
TEST(OfxAbi, StringsWhoseMacroNamesDiffer) {
    EXPECT_STREQ(kOfxImageEffectPluginApi, "OfxImageEffectPluginAPI");
    EXPECT_STREQ(kOfxImagePreMultiplied, "OfxImageAlphaPremultiplied");
    EXPECT_STREQ(kOfxImageUnPreMultiplied, "OfxImageAlphaUnPremultiplied");
    EXPECT_STREQ(kOfxImageEffectPropSupportsMultipleClipDepths, "OfxImageEffectPropMultipleClipDepths");
    EXPECT_STREQ(kOfxImageEffectPropProjectPixelAspectRatio, "OfxImageEffectPropPixelAspectRatio");
    EXPECT_STREQ(kOfxParamPropCustomInterpCallbackV1, "OfxParamPropCustomCallbackV1");
    // Here the text itself keeps the leading k, which the other strings in this test drop.
    EXPECT_STREQ(kOfxParamPropUseHostOverlayHandle, "kOfxParamPropUseHostOverlayHandle");
    EXPECT_STREQ(kOfxImageFieldNone, "OfxFieldNone");
    // The macro is a prefix ending in an underscore, to be completed with a clip name. The
    // compiler joins adjacent string literals, so this line also requires the macro to stay a
    // literal and not become a constant or variable.
    EXPECT_STREQ(kOfxImageClipPropRoI_ "Source", "OfxImageClipPropRoI_Source");
}

}  // namespace
}  // namespace torvane
