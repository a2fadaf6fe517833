/*
 * Finds, for an environment kind from 1 to 10, the row of functions that run that effect. Kinds 3,
 * 5 and 10 are answered from a writable record and the others from a constant table, so what a
 * lookup gives for those three depends on what has been stored in the record.
 */
#include "Common/EffectControl/SceneEffect/EnvironmentTable.h"

#include "Common/EffectControl/SceneEffect/BgDistortion.h"
#include "Common/EffectControl/SceneEffect/SparkLamp.h"
#include "Common/EffectControl/SceneEffect/Weather.h"

namespace {

// Rows are found by position, kind - 1, so kind 8 reads kTable[7]. The empty rows must stay to
// keep the later ones in place.
constexpr SEnvironmentEffect kTable[kEnvironmentKinds] = {
    {1, StartEffectRain, BeginRainEffect, nullptr, StartEffectFadeOut, IsEffectFadeOutDone, nullptr, nullptr},
    {2, StartEffectSnow, BeginSnowEffect, nullptr, StartEffectFadeOut, IsEffectFadeOutDone, nullptr, nullptr},
    {3, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},  // EnvironmentEffectHooks().cherry
    {4, StartEffectSpark, BeginSparkEffect, nullptr, StartEffectFadeOut, IsEffectFadeOutDone, nullptr, nullptr},
    {5, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},  // EnvironmentEffectHooks().candle
    {6, StartEffectLamps1, BeginLampEffect, nullptr, StartEffectFadeOut, IsEffectFadeOutDone, nullptr, nullptr},
    {7, StartEffectLamps2, BeginLampEffect, nullptr, StartEffectFadeOut, IsEffectFadeOutDone, nullptr, nullptr},
    {8, nullptr, BeginEffect, RestoreWaveEffect, nullptr, nullptr, SaveWaveEffectParams, LoadWaveEffectParams},
    {9, StartEffectRaster, BeginEffect, nullptr, nullptr, nullptr, nullptr, nullptr},
    {10, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},  // EnvironmentEffectHooks().anime
};

}  // namespace

SEnvironmentEffectHooks& EnvironmentEffectHooks() {
    // Built on the first call, so it is ready even for code that runs during static
    // initialisation.
    static SEnvironmentEffectHooks hooks;
    return hooks;
}

const SEnvironmentEffect* FindEnvironmentEffect(DWORD kind) {
    switch (kind) {
    case 3: return &EnvironmentEffectHooks().cherry;
    case 5: return &EnvironmentEffectHooks().candle;
    case 10: return &EnvironmentEffectHooks().anime;
    // Kind 0 and kinds above 10 give null. A row that is found may still hold null functions, so
    // callers must test each one before the call.
    default: return kind >= 1 && kind <= kEnvironmentKinds ? &kTable[kind - 1] : nullptr;
    }
}
