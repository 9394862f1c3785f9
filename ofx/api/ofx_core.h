/*
 * Defines the binary vocabulary shared by host and plug-in. A host obtains OfxPlugin records from
 * the bundle, hands each an OfxHost through setHost, and then drives it by calling mainEntry with
 * an action name, a handle and two property sets. The plug-in reaches back through fetchSuite for
 * its function tables. Outcomes return as OfxStatus numbers, and nearly everything else travels as
 * properties named by the strings below.
 */
#pragma once
// Core of our OpenFX C interface: handles, geometry records, the host and
// plug-in records, status codes, actions and the general property names.
// Layout and spellings follow the published standard so that bundles and
// hosts built elsewhere interoperate with ours.

#include <limits.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int OfxStatus;
typedef double OfxTime;

// Points to a struct with no definition here: only the host can look inside, yet the compiler
// still rejects mixing up two handle types.
typedef struct OfxPropertySetStruct* OfxPropertySetHandle;
typedef struct OfxParamSetStruct* OfxParamSetHandle;

// clang-format off
typedef struct OfxPointI { int x, y; } OfxPointI;
typedef struct OfxPointD { double x, y; } OfxPointD;
typedef struct OfxRangeI { int min, max; } OfxRangeI;
typedef struct OfxRangeD { double min, max; } OfxRangeD;
// x2 and y2 lie just outside, so the width is x2 - x1: {0, 0, 1920, 1080} is 1920 wide.
typedef struct OfxRectI { int x1, y1, x2, y2; } OfxRectI;
typedef struct OfxRectD { double x1, y1, x2, y2; } OfxRectD;

// The colour records overlay pixel memory directly, so member order and type are fixed: an RGBA
// pixel takes 4, 8 or 16 bytes as B, S or F.
typedef struct OfxRGBAColourB { unsigned char r, g, b, a; } OfxRGBAColourB;
typedef struct OfxRGBAColourS { unsigned short r, g, b, a; } OfxRGBAColourS;
typedef struct OfxRGBAColourF { float r, g, b, a; } OfxRGBAColourF;
typedef struct OfxRGBAColourD { double r, g, b, a; } OfxRGBAColourD;
typedef struct OfxRGBColourB { unsigned char r, g, b; } OfxRGBColourB;
typedef struct OfxRGBColourS { unsigned short r, g, b; } OfxRGBColourS;
typedef struct OfxRGBColourF { float r, g, b; } OfxRGBColourF;
typedef struct OfxRGBColourD { double r, g, b; } OfxRGBColourD;
// clang-format on

typedef struct OfxBytes {
    // The length alone marks the end; the data may contain zero bytes.
    const unsigned char* data;
    size_t length;
} OfxBytes;

// Infinite rectangles carry these in both corners (also as doubles).
#define kOfxFlagInfiniteMin INT_MIN
// Test for these before taking a width: INT_MAX - INT_MIN overflows an int.
#define kOfxFlagInfiniteMax INT_MAX

typedef struct OfxHost {
    // Passed back as the first argument of fetchSuite; it also holds the properties describing the
    // host.
    OfxPropertySetHandle host;
    // Returns null if the host lacks that suite or version. The result must be cast to the struct
    // matching both name and version.
    const void* (*fetchSuite)(OfxPropertySetHandle host, const char* suiteName, int suiteVersion);
} OfxHost;

// A function type, as the standard has it: records hold a pointer to it.
typedef OfxStatus(OfxPluginEntryPoint)(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                                       OfxPropertySetHandle outArgs);

// Read by separately built hosts, so members cannot be reordered, inserted or retyped.
typedef struct OfxPlugin {
    const char* pluginApi;
    // The version of the API named above, not of the plug-in.
    int apiVersion;
    const char* pluginIdentifier;
    unsigned int pluginVersionMajor;
    unsigned int pluginVersionMinor;
    // Called before the first action, since even loading needs the host record.
    void (*setHost)(OfxHost* host);
    OfxPluginEntryPoint* mainEntry;
} OfxPlugin;

// Entry points a bundle exports; OfxSetHost is optional and looked up at run time.
typedef int (*OfxGetNumberOfPluginsFunc)(void);
// nth counts from 0 up to one less than the number of plug-ins.
typedef OfxPlugin* (*OfxGetPluginFunc)(int nth);
typedef OfxStatus (*OfxSetHostFunc)(const OfxHost* host);

// Status codes
#define kOfxStatOK ((int)0)
#define kOfxStatFailed ((int)1)
#define kOfxStatErrFatal ((int)2)
#define kOfxStatErrUnknown ((int)3)
#define kOfxStatErrMissingHostFeature ((int)4)
#define kOfxStatErrUnsupported ((int)5)
#define kOfxStatErrExists ((int)6)
#define kOfxStatErrFormat ((int)7)
#define kOfxStatErrMemory ((int)8)
#define kOfxStatErrBadHandle ((int)9)
#define kOfxStatErrBadIndex ((int)10)
#define kOfxStatErrValue ((int)11)
#define kOfxStatReplyYes ((int)12)
#define kOfxStatReplyNo ((int)13)
// Not an error although it is nonzero: the action leaves the decision to the host, as
// framesNeeded() does without a source clip.
#define kOfxStatReplyDefault ((int)14)
#define kOfxStatUnlicensed ((int)15)

// Generic actions
#define kOfxActionLoad "OfxActionLoad"
#define kOfxActionUnload "OfxActionUnload"
#define kOfxActionDescribe "OfxActionDescribe"
#define kOfxActionCreateInstance "OfxActionCreateInstance"
#define kOfxActionDestroyInstance "OfxActionDestroyInstance"
// The begin and end actions bracket one or more change calls.
#define kOfxActionBeginInstanceChanged "OfxActionBeginInstanceChanged"
#define kOfxActionInstanceChanged "OfxActionInstanceChanged"
#define kOfxActionEndInstanceChanged "OfxActionEndInstanceChanged"
#define kOfxActionBeginInstanceEdit "OfxActionBeginInstanceEdit"
#define kOfxActionEndInstanceEdit "OfxActionEndInstanceEdit"
#define kOfxActionPurgeCaches "OfxActionPurgeCaches"
#define kOfxActionSyncPrivateData "OfxActionSyncPrivateData"

// Object types (values of OfxPropType)
#define kOfxTypeImageEffectHost "OfxTypeImageEffectHost"
#define kOfxTypeImageEffect "OfxTypeImageEffect"
#define kOfxTypeImageEffectInstance "OfxTypeImageEffectInstance"
#define kOfxTypeClip "OfxTypeClip"
#define kOfxTypeImage "OfxTypeImage"
#define kOfxTypeParameter "OfxTypeParameter"
#define kOfxTypeParameterInstance "OfxTypeParameterInstance"

// General properties
#define kOfxPropAPIVersion "OfxPropAPIVersion"
#define kOfxPropType "OfxPropType"
#define kOfxPropName "OfxPropName"
#define kOfxPropLabel "OfxPropLabel"
#define kOfxPropShortLabel "OfxPropShortLabel"
#define kOfxPropLongLabel "OfxPropLongLabel"
// Holds several integers, most significant first.
#define kOfxPropVersion "OfxPropVersion"
#define kOfxPropVersionLabel "OfxPropVersionLabel"
#define kOfxPropPluginDescription "OfxPropPluginDescription"
#define kOfxPropIcon "OfxPropIcon"
#define kOfxPropTime "OfxPropTime"
#define kOfxPropIsInteractive "OfxPropIsInteractive"
// A raw pointer the host stores without owning; the plug-in sets it on creation and must free it
// itself.
#define kOfxPropInstanceData "OfxPropInstanceData"
#define kOfxPropChangeReason "OfxPropChangeReason"
#define kOfxPropEffectInstance "OfxPropEffectInstance"
#define kOfxPropHostOSHandle "OfxPropHostOSHandle"
#define kOfxPluginPropFilePath "OfxPluginPropFilePath"
#define kOfxPropParamSetNeedsSyncing "OfxPropParamSetNeedsSyncing"

// Change reasons
#define kOfxChangeUserEdited "OfxChangeUserEdited"
// Lets an effect recognise changes caused by its own writes and avoid reacting to them in a loop.
#define kOfxChangePluginEdited "OfxChangePluginEdited"
#define kOfxChangeTime "OfxChangeTime"

#ifdef __cplusplus
}
#endif
