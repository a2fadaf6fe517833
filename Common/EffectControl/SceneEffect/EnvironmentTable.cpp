#include "Common/EffectControl/SceneEffect/EnvironmentTable.h"

#include "Common/EffectControl/SceneEffect/BgDistortion.h"
#include "Common/EffectControl/SceneEffect/SparkLamp.h"
#include "Common/EffectControl/SceneEffect/Weather.h"

namespace {

// Kinds 3 (cherry petals), 5 (candles) and 10 (image animation) are the picture effects, which
// are not built yet: their rows start nothing.
constexpr SEnvironmentEffect kTable[kEnvironmentKinds] = {
    {1, StartEffectRain, BeginRainEffect, nullptr, StartEffectFadeOut, IsEffectFadeOutDone, nullptr, nullptr},
    {2, StartEffectSnow, BeginSnowEffect, nullptr, StartEffectFadeOut, IsEffectFadeOutDone, nullptr, nullptr},
    {3, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {4, StartEffectSpark, BeginSparkEffect, nullptr, StartEffectFadeOut, IsEffectFadeOutDone, nullptr, nullptr},
    {5, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {6, StartEffectLamps1, BeginLampEffect, nullptr, StartEffectFadeOut, IsEffectFadeOutDone, nullptr, nullptr},
    {7, StartEffectLamps2, BeginLampEffect, nullptr, StartEffectFadeOut, IsEffectFadeOutDone, nullptr, nullptr},
    {8, nullptr, BeginEffect, RestoreWaveEffect, nullptr, nullptr, SaveWaveEffectParams, LoadWaveEffectParams},
    {9, StartEffectRaster, BeginEffect, nullptr, nullptr, nullptr, nullptr, nullptr},
    {10, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

const SEnvironmentEffect* FindEnvironmentEffect(DWORD kind) {
    return kind >= 1 && kind <= kEnvironmentKinds ? &kTable[kind - 1] : nullptr;
}
