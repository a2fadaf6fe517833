// The language of the 3D scene's parameter animations ("anim\<name>.def" in text form, ".dta" in
// the binary "DTFA" form of definition files, both in "o3d.arc"): key-frame blocks of parameter
// statements. Shared by the engine's reader and the tool that checks and compiles the files.
//
//     # a comment to the end of the line
//     KeyFrame 0    { CamPosition 0 120 -500 linear; CamFov 4500 none; }
//     KeyFrame 3000 { CamPosition 300 200 -400 spline; }
#pragma once

#include <windows.h>

namespace AdvPart {

inline constexpr char kObject3DArchive[] = "o3d.arc";
inline constexpr char kObject3DSceneExtension[] = ".wed";
inline constexpr char kObject3DAnimFolder[] = "anim\\";
inline constexpr char kObject3DAnimCompiled[] = ".dta";
inline constexpr char kObject3DAnimText[] = ".def";

// Content names are at most this many characters.
inline constexpr DWORD kObject3DMaxContentName = 260;

inline constexpr char kObject3DKeyFrameKeyword[] = "KeyFrame";
inline constexpr char kObject3DKeyFrameFormat[] = "n";  // the key's time in ms

enum EObject3DParam : DWORD {
    kObject3DBgColor = 0,
    kObject3DCamPosition,
    kObject3DCamLookAt,
    kObject3DCamFov,
    kObject3DCamRange,
    kObject3DFogColor,
    kObject3DFogRange,
    kObject3DBloomBlur,
    kObject3DBloomPower,
    kObject3DBloomShade,
    kObject3DFadeColor,
    kObject3DParamCount
};

// How a statement's numbers are checked.
enum EObject3DValueRule : DWORD {
    kObject3DRuleNone = 0,
    kObject3DRuleColour,     // every value 0..255
    kObject3DRulePair,       // the second value not below the first
};

struct SObject3DParamRow {
    const char* keyword;
    const char* format;  // the numbers, then the interpolation word
    DWORD numbers;       // numbers in the statement
    DWORD values;        // values a key holds (FogColor adds its fixed alpha)
    EObject3DValueRule rule;
};

inline constexpr SObject3DParamRow kObject3DParams[kObject3DParamCount] = {
    {"BgColor", "nnnni", 4, 4, kObject3DRuleColour},
    {"CamPosition", "nnni", 3, 3, kObject3DRuleNone},
    {"CamLookAt", "nnni", 3, 3, kObject3DRuleNone},
    {"CamFov", "ni", 1, 1, kObject3DRuleNone},  // hundredths of a degree
    {"CamRange", "nni", 2, 2, kObject3DRulePair},
    {"FogColor", "nnni", 3, 4, kObject3DRuleColour},
    {"FogRange", "nni", 2, 2, kObject3DRulePair},
    {"BloomBlur", "ni", 1, 1, kObject3DRuleNone},
    {"BloomPower", "ni", 1, 1, kObject3DRuleNone},
    {"BloomShade", "ni", 1, 1, kObject3DRuleNone},
    {"FadeColor", "nnnni", 4, 4, kObject3DRuleColour},
};

// Interpolation words, compared with case; the index is the stored interpolation.
inline constexpr const char* kObject3DInterpolations[] = {"none", "linear", "spline"};
inline constexpr DWORD kObject3DInterpolationCount = 3;

}  // namespace AdvPart
