// The start sequence and drawing helpers the kinds share (internal to the transitions).
#pragma once

#include <algorithm>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/GsSprite.h"
#include "Common/EffectControl/EffectFrame.h"
#include "Common/EffectControl/EffectTask.h"
#include "Common/EffectControl/Transition/TransitionBase.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskInfo.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/TraceLog.h"

namespace transition_detail {

using effect_detail::WorkOf;

inline constexpr RECT kScreenRect{0, 0, 800, 600};

inline DWORD ClampDuration(DWORD ms, DWORD low, DWORD high) { return ms < low ? low : (ms > high ? high : ms); }

// Steps 1-5 of every start: the task in the handle (reused), its work, the capture steps in front
// of the kind's own, shown at the draw priority. The caller fills the kind's fields, then Finish.
template <class W>
HRESULT BeginStart(CTaskInfo** handle, const char* kindName, TaskProc move, TaskProc draw, DWORD drawPriority,
                   W** out) {
    if (!handle) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    HRESULT hr = ReleaseFinishedTransition(handle);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    W* work = effect_detail::CreateEffectTask<W>(handle);
    if (!work) return E_FAIL;
    CTaskInfo* task = *handle;
    if (FAILED(hr = RegisterTransitionTask(task, kindName, move, draw))) {
        ReportHResult(TQ_HERE, hr);
        DeleteTask(task, __FILE__, __LINE__);
        return hr;
    }
    ShowTask(task);
    SetTaskDrawPriority(task, drawPriority);
    *out = work;
    return S_OK;
}

inline HRESULT FinishStart(CTaskInfo* parent, CTaskInfo** handle) {
    RegisterTask(parent, *handle, 1);
    return S_OK;
}

// Adds the frame's time; at the duration the time is held there and the task is deactivated.
inline void AdvanceElapsed(CTaskInfo* task, DWORD& elapsed, DWORD duration, DWORD ms) {
    elapsed += ms;
    if (elapsed >= duration) {
        elapsed = duration;
        DeactivateTask(task);
    }
}

// The whole 800 x 600 picture with its top-left at (x, y), unscaled.
inline HRESULT DrawPicture(CTexture* picture, int x, int y, WORD alpha = 255, DWORD blend = GsBlendFunc::kNormal) {
    return DrawTexture(&g_Graphics, nullptr, x, y, picture, &kScreenRect, 0, 0, 1, 1, 0, 0xFFFFFF, alpha, blend);
}

// The new scene as drawn so far in this frame, in the shared screen copy (only `area` of it where
// given: all the draw step reads); null (logged) on failure.
inline CTexture* CopyNewScene(const RECT* area = nullptr) {
    const HRESULT hr = g_Graphics.CopyScreenToTexture(GetScreenCopyTexture(), area);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr), nullptr;
    return GetScreenCopyTexture();
}

// The new scene for a DrawPicture at (x, y): only the part of it that lands on the screen is copied
// (and a texel around it); none when nothing of it does.
inline CTexture* CopyNewSceneShownAt(int x, int y) {
    const RECT area{std::max<LONG>(-x - 1, 0), std::max<LONG>(-y - 1, 0), std::min<LONG>(kScreenRect.right - x + 1, kScreenRect.right),
                    std::min<LONG>(kScreenRect.bottom - y + 1, kScreenRect.bottom)};
    if (area.left >= area.right || area.top >= area.bottom) return GetScreenCopyTexture();
    return CopyNewScene(&area);
}

}  // namespace transition_detail
