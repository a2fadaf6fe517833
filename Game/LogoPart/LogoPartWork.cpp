/*
 * Plays the logo pictures through a table of state handlers, one handler call per move step, with
 * the elapsed time kept in the work. Handlers change state through SetState, and the new handler
 * first runs on the following step. The draw step only reads imageIndex and opacity, so all timing
 * lives in the handlers. Creation loads both pictures before entering state 1; state 0 is idle and
 * serves both before loading succeeds and after the last fade.
 */
#include "Game/LogoPart/LogoPartWork.h"

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/GsSprite.h"
#include "Common/DirectGraphics/NativeFade/NativeFade.h"
#include "Common/EffectControl/EffectFrame.h"
#include "Common/MainWindow/MainWindow.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/Utilitys/PngImageHelpers.h"
#include "Lib/app/ArchiveContent.h"
#include "Lib/app/FileObject.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/TraceLog.h"

#include <algorithm>

namespace {

// Left or right button, decide or cancel newly pressed; or the skip key held.
constexpr DWORD kSkipTriggers = 0x1 | 0x2 | 0x80 | 0x100;
constexpr DWORD kSkipHeld = 0x1000;

using StateHandler = HRESULT (*)(CTWrok_Logo& w, DWORD dt);

HRESULT StateEnd(CTWrok_Logo&, DWORD) { return S_OK; }

HRESULT StateStart(CTWrok_Logo& w, DWORD) {
    w.opacity = 0;
    w.elapsed = 0;
    HideTask(w.task);
    return w.SetState(2);
}

HRESULT StateShow(CTWrok_Logo& w, DWORD) {
    w.skippable = 1;
    ShowTask(w.task);
    return w.SetState(3);
}

HRESULT StateFadeIn(CTWrok_Logo& w, DWORD dt) {
    w.elapsed += dt;
    HRESULT hr = S_OK;
    // Clamping before the division keeps opacity within 255: 500 ms gives 500 * 255 / 1000 = 127,
    // and an overlong frame still ends at exactly 255.
    if (w.elapsed >= 1000) {
        w.elapsed = 1000;
        hr = w.SetState(4);
    }
    w.opacity = w.elapsed * 255 / 1000;
    return hr;
}

HRESULT StateShown(CTWrok_Logo& w, DWORD) {
    w.elapsed = 0;
    w.opacity = 255;
    return w.SetState(5);
}

HRESULT StateHold(CTWrok_Logo& w, DWORD dt) {
    w.elapsed += dt;
    if (w.elapsed < 3000) return S_OK;
    w.elapsed = 3000;
    return w.SetState(6);
}

HRESULT StateHoldEnd(CTWrok_Logo& w, DWORD) {
    w.elapsed = 0;
    return w.SetState(7);
}

HRESULT StateFadeOut(CTWrok_Logo& w, DWORD dt) {
    w.elapsed = std::min<DWORD>(w.elapsed + dt, 1000);
    w.opacity = 255 - w.elapsed * 255 / 1000;
    if (w.elapsed < 1000) return S_OK;
    w.elapsed = 0;
    // The index moves on while opacity is 0, so the next picture is already selected but invisible
    // during the black interval. At 2 the task is deactivated and state 0 leaves nothing more to
    // run.
    if (++w.imageIndex >= 2) {
        DeactivateTask(w.task);
        return w.SetState(0);
    }
    return w.SetState(8);
}

HRESULT StatePause(CTWrok_Logo& w, DWORD) {
    w.elapsed = 0;
    return w.SetState(9);
}

HRESULT StateBlack(CTWrok_Logo& w, DWORD dt) {
    w.elapsed += dt;
    if (w.elapsed < 1000) return S_OK;
    w.elapsed = 0;
    // Returns to the fade-in and not to StateShow, because the task is already visible and
    // skippable.
    return w.SetState(3);
}

// Indexed by state number, so the order has to match the numbers the handlers pass to SetState.
constexpr StateHandler kStates[CTWrok_Logo::kStateCount] = {StateEnd,   StateStart,   StateShow,    StateFadeIn,
                                                            StateShown, StateHold,    StateHoldEnd, StateFadeOut,
                                                            StatePause, StateBlack};

CTWrok_Logo* WorkOf(CTaskInfo* task) {
    CTWrok_Logo* work = nullptr;
    const HRESULT hr = GetTaskWork<CTWrok_Logo>(task, &work);
    if (FAILED(hr)) ReportFatalHResult(TQ_HERE, hr);
    return SUCCEEDED(hr) ? work : nullptr;
}

}  // namespace

CTWrok_Logo::~CTWrok_Logo() { FreeVideoTextures(); }

// Each video texture is detached from its system texture before it is deleted. In the destructor
// this happens while the system textures still exist, since members are destroyed after the
// destructor's body. Nulling the slots lets LoadImages call this too.
void CTWrok_Logo::FreeVideoTextures() {
    for (CVTexture*& v : video) {
        if (!v) continue;
        v->DetachSurface();
        g_Graphics.DeleteVTexture(v);
        v = nullptr;
    }
}

HRESULT CTWrok_Logo::SetState(DWORD s) {
    if (s >= kStateCount) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    state = s;
    return S_OK;
}

HRESULT CTWrok_Logo::RunState(DWORD dt) {
    // state is a public member, so it is checked again before it indexes the table.
    if (state >= kStateCount) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    return kStates[state](*this, dt);
}

HRESULT CTWrok_Logo::LoadImages(CTaskInfo* logoTask) {
    task = logoTask;
    SetTaskProc(logoTask, LogoTask_Move, nullptr);
    SetTaskDrawProc(logoTask, LogoTask_Draw, nullptr);
    FreeVideoTextures();
    // Each stage runs only if the one before it succeeded, but the reader is closed either way. A
    // failure returns before SetState(1), so a new task stays in the idle state 0.
    for (DWORD i = 0; i < 2; ++i) {
        CArchiveReader reader;
        HRESULT hr = OpenArchiveContent(&reader, "gd.arc", kFiles[i]);
        SIZE size{};
        if (SUCCEEDED(hr))
            hr = LoadPngToTexture(&system[i], &size, reader.Handle(), static_cast<D3DFORMAT>(0), true, nullptr, nullptr);
        reader.Close();
        if (SUCCEEDED(hr))
            hr = g_Graphics.CreateVTexture(&video[i], system[i].GetWidth(), 1, system[i].GetFormat(), false, kFiles[i]);
        if (SUCCEEDED(hr)) hr = video[i]->AttachSurface(&system[i]);
        if (SUCCEEDED(hr)) hr = video[i]->UpdateFromSurface(true);
        if (FAILED(hr)) {
            Trace(TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)", static_cast<unsigned>(i), static_cast<int>(i));
            return hr;
        }
    }
    opacity = 0;
    skippable = 0;
    return SetState(1);
}

HRESULT CreateLogoTask(CTaskInfo** ownerSlot, CTaskInfo* parent, DWORD movePriority, DWORD drawPriority) {
    CTaskInfo* task = CreateTask(TQ_HERE, ownerSlot, "");
    auto* work = task ? dynamic_cast<CTWrok_Logo*>(AttachTaskWork(task, ReleaseWorkCallback, CTaskWorkAlloc<CTWrok_Logo>()))
                      : nullptr;
    if (!work) {
        Trace(TQ_HERE, kLogError, "error");
        if (task) DeleteTask(task, __FILE__, __LINE__);
        return E_FAIL;
    }
    SetTaskProc(task, EmptyTaskStep, nullptr);
    SetTaskDrawProc(task, EmptyTaskStep, nullptr);
    SetTaskMovePriority(task, movePriority);
    SetTaskDrawPriority(task, drawPriority);
    RegisterTask(parent, task);
    const HRESULT hr = work->LoadImages(task);
    // The task is already registered under its parent by now, so it is deactivated, not deleted as
    // in the branch above.
    if (FAILED(hr)) {
        ReportHResult(TQ_HERE, hr);
        DeactivateTask(task);
    }
    return hr;
}

StepResult LogoTask_Move(CTaskInfo* task) {
    CTWrok_Logo* w = WorkOf(task);
    if (!w) return kStepError;
    const HRESULT hr = w->RunState(GetEffectFrameElapsed());
    if (FAILED(hr)) {
        ReportHResult(TQ_HERE, hr);
        ReportFatalHResult(TQ_HERE, hr);
        return kStepError;
    }
    const CInputPlus& input = MainInput();
    // StateShow sets skippable, so input before the first picture is shown has no effect.
    if (w->skippable && (input.IsTrigger(kSkipTriggers) || input.IsPress(kSkipHeld))) DeactivateTask(task);
    return kStepDone;
}

StepResult LogoTask_Draw(CTaskInfo* task) {
    CTWrok_Logo* w = WorkOf(task);
    if (!w) return kStepError;
    CSceneGuard guard(&g_Graphics);
    if (FAILED(SetSpriteRenderStates(guard))) return kStepDone;
    g_Graphics.ResetViewport();
    // After the last fade imageIndex is 2, one past the end of video, so it is tested before the
    // array is read.
    if (w->imageIndex >= 2 || !w->video[w->imageIndex]) return kStepDone;
    const RECT source{0, 0, 800, 600};
    DrawTexture(&g_Graphics, nullptr, 0, 0, w->video[w->imageIndex], &source, 0, 0, 1, 1, 0, 0xFFFFFF,
                static_cast<WORD>(w->opacity), 0);
    return kStepDone;
}
