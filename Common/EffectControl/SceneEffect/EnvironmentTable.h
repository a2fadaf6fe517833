// The environment effects the adventure keeps in its one environment slot (weather, light,
// distortion), by kind 1-10: how each is started, begun, rebuilt after a load, faded out, and
// which kinds save a record.
#pragma once

#include "Common/EffectControl/SceneEffect/EffectBase.h"

using EffectStartFn = HRESULT (*)(CTaskInfo** slot, CTaskInfo* task);
using EffectBeginFn = void (*)(CTaskInfo* task);
using EffectFadeStartFn = void (*)(CTaskInfo* task, DWORD ms);
using EffectFadeDoneFn = bool (*)(CTaskInfo* task);
using EffectSaveFn = HRESULT (*)(HANDLE file, CTaskInfo* task);
using EffectLoadFn = HRESULT (*)(HANDLE file);

struct SEnvironmentEffect {
    DWORD kind;
    EffectStartFn start;      // null: started only by its own command (or not built)
    EffectBeginFn begin;
    EffectStartFn restore;    // null: rebuilt with start
    EffectFadeStartFn fadeOut;  // kinds 1-7
    EffectFadeDoneFn isFadedOut;
    EffectSaveFn save;        // kinds with a saved record
    EffectLoadFn load;
};

inline constexpr DWORD kEnvironmentKinds = 10;
// The row of kind 1-10, or null.
const SEnvironmentEffect* FindEnvironmentEffect(DWORD kind);

// The rows of the picture effects (kinds 3 cherry petals, 5 candles, 10 image animation), whose
// code lives above this library: the program fills them at start-up; until then they start nothing.
struct SEnvironmentEffectHooks {
    SEnvironmentEffect cherry{3, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    SEnvironmentEffect candle{5, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    SEnvironmentEffect anime{10, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
};
SEnvironmentEffectHooks& EnvironmentEffectHooks();
