// The script transition command's effect numbers onto the eight kinds.
#include <algorithm>
#include <numbers>

#include "Common/EffectControl/Transition/Transitions.h"
#include "Lib/app/TraceLog.h"

HRESULT StartScriptTransition(CTaskInfo** handle, CTaskInfo* parent, DWORD effect, DWORD durationMs, DWORD edgeWidth,
                              DWORD drawPriority) {
    const DWORD ms = std::min<DWORD>(durationMs, 30000);
    // The tests run in ascending order, so each upper bound relies on the ones before it, and the
    // subtraction yields a mode counted from zero: effect 4 is roll-flip mode 2.
    if (effect == 0) return StartTransCrossFade(handle, parent, ms, drawPriority);
    if (effect == 1) return StartTransDissolve(handle, parent, ms, drawPriority);
    if (effect <= 5) return StartTransRollFlip(handle, parent, ms, effect - 2, drawPriority);
    if (effect <= 8) return StartTransZoom(handle, parent, ms, (effect - 6) | 0x1000, 50.0f, drawPriority);
    if (effect == 9) return StartTransZoom(handle, parent, ms, 0x1003, 2.2f, drawPriority);
    if (effect <= 17) {
        // Effect 10 gives -90 degrees, 12 gives 0 and 17 gives 225. The cast to INT matters
        // because 10 and 11 go below zero, which unsigned arithmetic would wrap.
        const float degrees = static_cast<float>(static_cast<INT>(effect) * 45 - 540);
        return StartTransWipe(handle, parent, ms, degrees * std::numbers::pi_v<float> / 180.0f, edgeWidth,
                              drawPriority);
    }
    if (effect <= 25) return StartTransSlideIn(handle, parent, ms, effect - 18, drawPriority);
    if (effect <= 33) return StartTransSlideOut(handle, parent, ms, effect - 26, drawPriority);
    // The huge distance is cut to the full screen width or height by StartTransScroll.
    if (effect <= 37) return StartTransScroll(handle, parent, ms, effect - 34, 0xFFFFFFFFu, drawPriority);
    if (effect == 38) return StartTransMosaic(handle, parent, ms, drawPriority);
    return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
}
