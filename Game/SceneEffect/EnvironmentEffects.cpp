/*
 * Writes the cherry, candle and anime rows of the shared hook table, each with its kind number and
 * command functions.
 */
#include "Game/SceneEffect/EnvironmentEffects.h"

#include "Common/EffectControl/SceneEffect/EnvironmentTable.h"
#include "Game/SceneEffect/ImageAnime.h"
#include "Game/SceneEffect/LeafEffects.h"

void InstallEnvironmentEffects() {
    SEnvironmentEffectHooks& rows = EnvironmentEffectHooks();
    rows.cherry = {3, StartEffectCherry, BeginAnimationEffect, nullptr, StartAnimationFadeOut, IsAnimationFadedOut,
                   nullptr, nullptr};
    rows.candle = {5, StartEffectCandle, BeginEffect, nullptr, StartAnimationFadeOut, IsAnimationFadedOut, nullptr,
                   nullptr};
    // This row has no start or fade functions; it carries restore, save and load instead.
    rows.anime = {10, nullptr, BeginAnimeEffect, RestoreEffectAnime, nullptr, nullptr, SaveEffectAnimeParams,
                  LoadEffectAnimeParams};
}
