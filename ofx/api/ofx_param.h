/*
 * Declares the strings and the function table through which a plug-in and its host talk about
 * parameters. A type name goes to paramDefine, which hands back a property set; the property names
 * below are then set on that set to give the parameter its default, limits, parent and look. Host
 * and plug-in match these macros by their text, so a changed string compiles but is no longer
 * recognised by the other side. After definition, a parameter is reached through its handle, and
 * its values are read or written through the suite. Declarations have C linkage, because the two
 * sides may be built by different compilers.
 */
#pragma once
// The parameter API: parameter types, their properties and the parameter suite.

#include "ofx/api/ofx_core.h"

#ifdef __cplusplus
extern "C" {
#endif

// An opaque pointer: the struct is only named here, so plug-in code can pass the handle around but
// not look inside it.
typedef struct OfxParamStruct* OfxParamHandle;

// The name under which the suite is fetched from the host, together with a version number; version
// 1 is the OfxParameterSuiteV1 table below.
#define kOfxParameterSuite "OfxParameterSuite"

// Parameter types
#define kOfxParamTypeInteger "OfxParamTypeInteger"
#define kOfxParamTypeDouble "OfxParamTypeDouble"
#define kOfxParamTypeBoolean "OfxParamTypeBoolean"
#define kOfxParamTypeChoice "OfxParamTypeChoice"
// Unlike a plain choice, whose value is the option's index, this type stores a string, so options
// can be reordered or inserted without changing what a saved project means.
#define kOfxParamTypeStrChoice "OfxParamTypeStrChoice"
#define kOfxParamTypeRGBA "OfxParamTypeRGBA"
#define kOfxParamTypeRGB "OfxParamTypeRGB"
#define kOfxParamTypeDouble2D "OfxParamTypeDouble2D"
#define kOfxParamTypeInteger2D "OfxParamTypeInteger2D"
#define kOfxParamTypeDouble3D "OfxParamTypeDouble3D"
#define kOfxParamTypeInteger3D "OfxParamTypeInteger3D"
#define kOfxParamTypeString "OfxParamTypeString"
#define kOfxParamTypeCustom "OfxParamTypeCustom"
#define kOfxParamTypeBytes "OfxParamTypeBytes"
#define kOfxParamTypeGroup "OfxParamTypeGroup"
#define kOfxParamTypePage "OfxParamTypePage"
#define kOfxParamTypePushButton "OfxParamTypePushButton"
#define kOfxParamTypeParametric "OfxParamTypeParametric"

// Double types
#define kOfxParamDoubleTypePlain "OfxParamDoubleTypePlain"
#define kOfxParamDoubleTypeScale "OfxParamDoubleTypeScale"
#define kOfxParamDoubleTypeAngle "OfxParamDoubleTypeAngle"
#define kOfxParamDoubleTypeTime "OfxParamDoubleTypeTime"
#define kOfxParamDoubleTypeAbsoluteTime "OfxParamDoubleTypeAbsoluteTime"
#define kOfxParamDoubleTypeX "OfxParamDoubleTypeX"
#define kOfxParamDoubleTypeXAbsolute "OfxParamDoubleTypeXAbsolute"
#define kOfxParamDoubleTypeY "OfxParamDoubleTypeY"
#define kOfxParamDoubleTypeYAbsolute "OfxParamDoubleTypeYAbsolute"
#define kOfxParamDoubleTypeXY "OfxParamDoubleTypeXY"
// The absolute variants denote a position, while those without the suffix denote a size or
// distance. The difference matters when the project origin is not at zero: a position shifts with
// the origin, a distance does not.
#define kOfxParamDoubleTypeXYAbsolute "OfxParamDoubleTypeXYAbsolute"
#define kOfxParamDoubleTypeNormalisedX "OfxParamDoubleTypeNormalisedX"
#define kOfxParamDoubleTypeNormalisedY "OfxParamDoubleTypeNormalisedY"
#define kOfxParamDoubleTypeNormalisedXAbsolute "OfxParamDoubleTypeNormalisedXAbsolute"
#define kOfxParamDoubleTypeNormalisedYAbsolute "OfxParamDoubleTypeNormalisedYAbsolute"
#define kOfxParamDoubleTypeNormalisedXY "OfxParamDoubleTypeNormalisedXY"
#define kOfxParamDoubleTypeNormalisedXYAbsolute "OfxParamDoubleTypeNormalisedXYAbsolute"

// Default coordinate systems of spatial doubles
#define kOfxParamCoordinatesCanonical "OfxParamCoordinatesCanonical"
// Defaults given this way are fractions of the project size, while the parameter's values remain
// canonical. On a 1920 by 1080 project with its origin at zero, a default of 0.5, 0.5 becomes 960,
// 540.
#define kOfxParamCoordinatesNormalised "OfxParamCoordinatesNormalised"

// String modes
#define kOfxParamStringIsSingleLine "OfxParamStringIsSingleLine"
#define kOfxParamStringIsMultiLine "OfxParamStringIsMultiLine"
#define kOfxParamStringIsFilePath "OfxParamStringIsFilePath"
#define kOfxParamStringIsDirectoryPath "OfxParamStringIsDirectoryPath"
#define kOfxParamStringIsLabel "OfxParamStringIsLabel"
#define kOfxParamStringIsRichTextFormat "OfxParamStringIsRichTextFormat"

// Cache invalidation
#define kOfxParamInvalidateValueChange "OfxParamInvalidateValueChange"
// For parameters whose value at one time affects later frames, as in a simulation: a change then
// discards cached frames from that time to the end, not just those where the value differs.
#define kOfxParamInvalidateValueChangeToEnd "OfxParamInvalidateValueChangeToEnd"
#define kOfxParamInvalidateAll "OfxParamInvalidateAll"

// Interpolation
#define kOfxParamInterpTypeConstantStep "OfxParamInterpTypeConstantStep"
#define kOfxParamInterpTypeLinear "OfxParamInterpTypeLinear"
#define kOfxParamInterpTypeSmooth "OfxParamInterpTypeSmooth"

// Page layout
#define kOfxParamPageSkipRow "OfxParamPageSkipRow"
// Used as an entry in a page's child list in place of a parameter name, so it takes up a slot in
// the layout and must not serve as a parameter's own name.
#define kOfxParamPageSkipColumn "OfxParamPageSkipColumn"

// Parameter properties
#define kOfxParamPropType "OfxParamPropType"
// The type and number of values follow the parameter: an integer for a boolean or choice, one
// double for a double, two doubles at indices 0 and 1 for a 2D double.
#define kOfxParamPropDefault "OfxParamPropDefault"
#define kOfxParamPropAnimates "OfxParamPropAnimates"
#define kOfxParamPropIsAnimating "OfxParamPropIsAnimating"
#define kOfxParamPropIsAutoKeying "OfxParamPropIsAutoKeying"
#define kOfxParamPropPersistant "OfxParamPropPersistant"
#define kOfxParamPropEvaluateOnChange "OfxParamPropEvaluateOnChange"
#define kOfxParamPropCanUndo "OfxParamPropCanUndo"
#define kOfxParamPropPluginMayWrite "OfxParamPropPluginMayWrite"
#define kOfxParamPropSecret "OfxParamPropSecret"
#define kOfxParamPropEnabled "OfxParamPropEnabled"
#define kOfxParamPropHint "OfxParamPropHint"
#define kOfxParamPropScriptName "OfxParamPropScriptName"
// Holds the name of a group parameter, not a handle, so renaming a group means changing each child
// that refers to it.
#define kOfxParamPropParent "OfxParamPropParent"
#define kOfxParamPropGroupOpen "OfxParamPropGroupOpen"
#define kOfxParamPropPageChild "OfxParamPropPageChild"
#define kOfxPluginPropParamPageOrder "OfxPluginPropParamPageOrder"
#define kOfxParamPropDataPtr "OfxParamPropDataPtr"
#define kOfxParamPropCacheInvalidation "OfxParamPropCacheInvalidation"
// Minimum and maximum bound the value itself, while the display pair only sets the range a slider
// covers. With a maximum of 100 and a display maximum of 10, a user can still type 50.
#define kOfxParamPropMin "OfxParamPropMin"
#define kOfxParamPropMax "OfxParamPropMax"
#define kOfxParamPropDisplayMin "OfxParamPropDisplayMin"
#define kOfxParamPropDisplayMax "OfxParamPropDisplayMax"
#define kOfxParamPropIncrement "OfxParamPropIncrement"
#define kOfxParamPropDigits "OfxParamPropDigits"
#define kOfxParamPropDoubleType "OfxParamPropDoubleType"
#define kOfxParamPropDefaultCoordinateSystem "OfxParamPropDefaultCoordinateSystem"
#define kOfxParamPropShowTimeMarker "OfxParamPropShowTimeMarker"
#define kOfxParamPropDimensionLabel "OfxParamPropDimensionLabel"
#define kOfxParamInterpType "OfxParamInterpType"
// One label per index, starting at 0. For a plain choice that index is also the stored value, so
// inserting a label in the middle changes the meaning of values already saved.
#define kOfxParamPropChoiceOption "OfxParamPropChoiceOption"
// Sorts the options for display only; the stored values keep following the option indices.
#define kOfxParamPropChoiceOrder "OfxParamPropChoiceOrder"
// The strings stored by a string choice, one for each option label at the same index.
#define kOfxParamPropChoiceEnum "OfxParamPropChoiceEnum"
#define kOfxParamPropStringMode "OfxParamPropStringMode"
#define kOfxParamPropStringFilePathExists "OfxParamPropStringFilePathExists"
// The text lacks the "Interp" of the macro's name. Hosts compare the text, so it must stay as it
// is.
#define kOfxParamPropCustomInterpCallbackV1 "OfxParamPropCustomCallbackV1"
#define kOfxParamPropCustomValue "OfxParamPropCustomValue"
#define kOfxParamPropInterpolationTime "OfxParamPropInterpolationTime"
#define kOfxParamPropInterpolationAmount "OfxParamPropInterpolationAmount"
#define kOfxParamPropInteractV1 "OfxParamPropInteractV1"
#define kOfxParamPropInteractSize "OfxParamPropInteractSize"
#define kOfxParamPropInteractSizeAspect "OfxParamPropInteractSizeAspect"
#define kOfxParamPropInteractMinimumSize "OfxParamPropInteractMinimumSize"
#define kOfxParamPropInteractPreferedSize "OfxParamPropInteractPreferedSize"
#define kOfxParamPropHasHostOverlayHandle "OfxParamPropHasHostOverlayHandle"
// Here the leading "k" belongs to the string itself, unlike its neighbours; dropping it would name
// a property that hosts do not know.
#define kOfxParamPropUseHostOverlayHandle "kOfxParamPropUseHostOverlayHandle"

// Host capabilities for parameters (on the host descriptor)
#define kOfxParamHostPropSupportsCustomAnimation "OfxParamHostPropSupportsCustomAnimation"
#define kOfxParamHostPropSupportsStringAnimation "OfxParamHostPropSupportsStringAnimation"
#define kOfxParamHostPropSupportsBooleanAnimation "OfxParamHostPropSupportsBooleanAnimation"
#define kOfxParamHostPropSupportsChoiceAnimation "OfxParamHostPropSupportsChoiceAnimation"
#define kOfxParamHostPropSupportsStrChoice "OfxParamHostPropSupportsStrChoice"
#define kOfxParamHostPropSupportsStrChoiceAnimation "OfxParamHostPropSupportsStrChoiceAnimation"
#define kOfxParamHostPropSupportsCustomInteract "OfxParamHostPropSupportsCustomInteract"
#define kOfxParamHostPropMaxParameters "OfxParamHostPropMaxParameters"
#define kOfxParamHostPropMaxPages "OfxParamHostPropMaxPages"
#define kOfxParamHostPropPageRowColumnCount "OfxParamHostPropPageRowColumnCount"

// Value functions take the parameter handle and, after it, one variadic
// argument per dimension: pointers for the getters, values for the setters.
typedef struct OfxParameterSuiteV1 {
    // Returns the new parameter's property set through the last argument; the parameter's handle
    // comes later, from paramGetHandle on an instance. Names must be unique within a set.
    OfxStatus (*paramDefine)(OfxParamSetHandle paramSet, const char* paramType, const char* name,
                             OfxPropertySetHandle* propertySet);
    OfxStatus (*paramGetHandle)(OfxParamSetHandle paramSet, const char* name, OfxParamHandle* param,
                                OfxPropertySetHandle* propertySet);
    OfxStatus (*paramSetGetPropertySet)(OfxParamSetHandle paramSet, OfxPropertySetHandle* propHandle);
    OfxStatus (*paramGetPropertySet)(OfxParamHandle param, OfxPropertySetHandle* propHandle);
    // The compiler cannot check variadic arguments. A getter needs pointers of the exact type, int
    // for booleans and choices and double for doubles; a bool or float pointer would make the host
    // write past the variable.
    OfxStatus (*paramGetValue)(OfxParamHandle paramHandle, ...);
    // Takes the time explicitly, which suits rendering, where the frame being computed need not be
    // the one the user is looking at.
    OfxStatus (*paramGetValueAtTime)(OfxParamHandle paramHandle, OfxTime time, ...);
    OfxStatus (*paramGetDerivative)(OfxParamHandle paramHandle, OfxTime time, ...);
    OfxStatus (*paramGetIntegral)(OfxParamHandle paramHandle, OfxTime time1, OfxTime time2, ...);
    // Pass values of the parameter's own type: a literal 1 given to a double parameter travels as
    // an int and is misread, so write 1.0.
    OfxStatus (*paramSetValue)(OfxParamHandle paramHandle, ...);
    OfxStatus (*paramSetValueAtTime)(OfxParamHandle paramHandle, OfxTime time, ...);
    OfxStatus (*paramGetNumKeys)(OfxParamHandle paramHandle, unsigned int* numberOfKeys);
    // Keys are counted from 0, so valid indices run up to one less than the count from
    // paramGetNumKeys.
    OfxStatus (*paramGetKeyTime)(OfxParamHandle paramHandle, unsigned int nthKey, OfxTime* time);
    // A negative direction searches backwards from the time, a positive one forwards, and zero
    // looks for a key at the time itself.
    OfxStatus (*paramGetKeyIndex)(OfxParamHandle paramHandle, OfxTime time, int direction, int* index);
    OfxStatus (*paramDeleteKey)(OfxParamHandle paramHandle, OfxTime time);
    OfxStatus (*paramDeleteAllKeys)(OfxParamHandle paramHandle);
    // The destination comes first. The offset moves copied keys in time, and a null frame range
    // copies all of them.
    OfxStatus (*paramCopy)(OfxParamHandle paramTo, OfxParamHandle paramFrom, OfxTime dstOffset,
                           const OfxRangeD* frameRange);
    // Groups the changes made until paramEditEnd into one undo step labelled with the name, so
    // each begin needs its end, also on error paths.
    OfxStatus (*paramEditBegin)(OfxParamSetHandle paramSet, const char* name);
    OfxStatus (*paramEditEnd)(OfxParamSetHandle paramSet);
} OfxParameterSuiteV1;

#ifdef __cplusplus
}
#endif
