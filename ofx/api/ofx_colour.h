#pragma once
// Colour management of OpenFX 1.5: the styles a host and an effect agree on,
// the colourspace properties of clips and the output-colourspace action.

// Styles, in rising order of what they allow.
#define kOfxImageEffectColourManagementNone "OfxImageEffectColourManagementNone"
#define kOfxImageEffectColourManagementBasic "OfxImageEffectColourManagementBasic"
#define kOfxImageEffectColourManagementCore "OfxImageEffectColourManagementCore"
#define kOfxImageEffectColourManagementFull "OfxImageEffectColourManagementFull"
#define kOfxImageEffectColourManagementOCIO "OfxImageEffectColourManagementOCIO"

// Host descriptor, effect descriptor and instance.
#define kOfxImageEffectPropColourManagementStyle "OfxImageEffectPropColourManagementStyle"
#define kOfxImageEffectPropColourManagementAvailableConfigs "OfxImageEffectPropColourManagementAvailableConfigs"
#define kOfxImageEffectPropColourManagementConfig "OfxImageEffectPropColourManagementConfig"
#define kOfxImageEffectPropOCIOConfig "OfxImageEffectPropOCIOConfig"
#define kOfxImageEffectPropDisplayColourspace "OfxImageEffectPropDisplayColourspace"

// The native config the names below belong to.
#define kOfxConfigIdentifier "ofx-native-v1.5_aces-v1.3_ocio-v2.3"

// Clips: the space of the images delivered, and the ordered wishes.
#define kOfxImageClipPropColourspace "OfxImageClipPropColourspace"
#define kOfxImageClipPropPreferredColourspaces "OfxImageClipPropPreferredColourspaces"

// Asked after the clip preferences; the effect names its output's space.
#define kOfxImageEffectActionGetOutputColourspace "OfxImageEffectActionGetOutputColourspace"

// Native names used here: the basic scene-linear family and the core spaces.
#define kOfxColourspaceBasicSceneLinear "ofx_scene_linear"
#define kOfxColourspaceLinRec709Srgb "lin_rec709_srgb"
#define kOfxColourspaceACEScg "ACEScg"
#define kOfxColourspaceACES2065_1 "ACES2065-1"
#define kOfxColourspaceRaw "Raw"
