/*
 * Drives the bar beside the selected menu item, combining a looping frame animation with an
 * opacity fade. The menu calls TitleCursor_SetTarget or TitleCursor_HideAtOnce, which just record
 * a position and a request in the cursor's work. The task's own step turns the request into a fade
 * state, shows or hides the task accordingly and advances the animation. The draw proc then uses
 * the current frame, position and opacity.
 */
#include "Game/TitlePart/Title5829.h"

#include <algorithm>
#include <array>
#include <utility>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/GsSprite.h"
#include "Common/DirectGraphics/NativeFade/NativeFade.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/EffectControl/EffectFrame.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/TraceLog.h"

namespace {

constexpr DWORD kCursorMovePriority = 105, kCursorDrawPriority = 0x800000D;

// Ten bars of 246 x 22 below each other at x 622.
constexpr std::array<SSpriteFrame, 10> MakeFrames() {
    // Rows are 24 apart and 22 high, so frame 9 starts at y 603 + 216 = 819.
    std::array<SSpriteFrame, 10> f{};
    for (int i = 0; i < 10; ++i)
        f[i] = SSpriteFrame{622, static_cast<std::int16_t>(603 + 24 * i), 246, 22, 0, 0, 0, 0, 1.0f, 1.0f};
    return f;
}
constexpr std::array<SSpriteFrame, 10> kCursorFrames = MakeFrames();

// Frames 0..9 four times: 2 ticks each in the first pass, 3 in the others.
constexpr std::array<SPRANM_T, 40> MakeTable() {
    std::array<SPRANM_T, 40> t{};
    // The first pass takes 10 * 2 = 20 ticks, the later ones 30 each. Entry 30, where the loop
    // restarts, is frame 0 again, so it follows the frame 9 of entry 39 without a jump.
    for (int i = 0; i < 40; ++i) t[i] = SPRANM_T{i % 10, i < 10 ? 2 : 3, 255};
    return t;
}
constexpr std::array<SPRANM_T, 40> kCursorTable = MakeTable();

DWORD Now() { return GetEffectClock(); }

TWork_CTitle5829Cursor* CursorOf(CTaskInfo* task) {
    TWork_CTitle5829Cursor* work = nullptr;
    const HRESULT hr = GetTaskWork<TWork_CTitle5829Cursor>(task, &work);
    if (FAILED(hr)) ReportFatalHResult(TQ_HERE, hr);
    return SUCCEEDED(hr) ? work : nullptr;
}

StepResult CursorUpdate(CTaskInfo* task) {
    TWork_CTitle5829Cursor* w = CursorOf(task);
    if (!w) return kStepError;
    const DWORD now = Now();
    const int shown = w->UpdateFade(now);
    // A result of 0 leaves the visibility as it is.
    if (shown == 1) ShowTask(task);
    if (shown == 2) HideTask(task);
    w->Restart(now, w->Advance(now));
    return kStepDone;
}

StepResult CursorFirst(CTaskInfo* task) {
    TWork_CTitle5829Cursor* w = CursorOf(task);
    if (!w) return kStepError;
    w->sprite.Step();
    // Ticks count from the first step, so time between creation and that step is not made up for.
    w->tickStart = Now();
    SetTaskProc(task, CursorUpdate, nullptr);
    return kStepDone;
}

StepResult CursorDraw(CTaskInfo* task) {
    TWork_CTitle5829Cursor* w = CursorOf(task);
    if (!w) return kStepError;
    const SSpriteFrame* f = w->sprite.CurrentFrame();
    if (!w->texture || !f) return kStepDone;
    CSceneGuard guard(&g_Graphics);
    if (FAILED(SetSpriteRenderStates(guard))) {
        Trace(TQ_HERE, kLogError, "error");
        return kStepDone;
    }
    const RECT source{f->x, f->y, f->x + f->w, f->y + f->h};
    DrawTextureEx(&g_Graphics, nullptr, static_cast<float>(w->x), static_cast<float>(w->y), w->texture, &source,
                  f->pivotX, f->pivotY, f->scaleX, f->scaleY, static_cast<float>(f->rotation), 0xFFFFFF, w->current, 0);
    return kStepDone;
}

}  // namespace

CTitleCursor::CTitleCursor() {
    // Both tables have static storage, so the pointers handed over stay valid for as long as the
    // sprite exists.
    SetFrameTable(kCursorTable.data(), static_cast<std::int32_t>(kCursorTable.size()), kCursorFrames.data());
    Loop();
}

void TWork_CTitle5829Cursor::StartFadeTo(DWORD now, BYTE fromOpacity, BYTE toOpacity) {
    fadeStart = now;
    from = fromOpacity;
    to = toOpacity;
}

void TWork_CTitle5829Cursor::ReverseFade(DWORD now) {
    DWORD d = now - fadeStart;
    if (d >= fadeDuration) d = 0;
    // Moves the start back so that the opacity continues from its present value. After 100 of 300
    // ms of fading in it is 85; the reversed fade starts as if 200 ms old, and 255 - 200 * 255 /
    // 300 is 85 again.
    fadeStart = now - (fadeDuration - d);
    std::swap(from, to);
}

bool TWork_CTitle5829Cursor::StepFade(DWORD now) {
    const DWORD d = now - fadeStart;
    // Signed, because the span is -255 when fading out. At 150 of 300 ms that gives -127 + 255 =
    // 128. The divisor fadeDuration must not be zero.
    const LONG span = static_cast<LONG>(to) - static_cast<LONG>(from);
    current = static_cast<BYTE>(static_cast<LONG>(std::min(d, fadeDuration)) * span / static_cast<LONG>(fadeDuration) +
                                from);
    return d >= fadeDuration;
}

// The request stays set between steps, so states that already satisfy it have no branch and a
// running fade is not restarted. The switch comes after the request, so a new fade takes its first
// step in the same call.
int TWork_CTitle5829Cursor::UpdateFade(DWORD now) {
    if (requested == kShow) {
        if (state == kHidden) {
            StartFadeTo(now, 0, 255);
            state = kFadingIn;
        } else if (state == kFadingOut) {
            ReverseFade(now);
            state = kFadingIn;
        }
    } else if (requested == kHide) {
        if (state == kFadingIn) {
            ReverseFade(now);
            state = kFadingOut;
        } else if (state == kShown) {
            StartFadeTo(now, 255, 0);
            state = kFadingOut;
        }
    } else if (requested == kHideAtOnce) {
        state = kImmediateHide;
    }
    switch (state) {
    case kFadingIn:
        if (StepFade(now)) state = kShown;
        // The task is shown from the first step of the fade, not at its end.
        return 1;
    case kFadingOut:
        if (!StepFade(now)) return 0;
        state = kHidden;
        return 2;
    case kImmediateHide:
        current = 0;
        state = kHidden;
        return 2;
    case kHidden: return 2;
    default: return 0;
    }
}

HRESULT CreateTitleCursorTask(CTaskInfo** ownerSlot, CTaskInfo* parent, CLoadRequest* spriteImage) {
    CTaskInfo* task = CreateTask(TQ_HERE, ownerSlot, "");
    if (!task) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    auto* w = dynamic_cast<TWork_CTitle5829Cursor*>(
        AttachTaskWork(task, ReleaseWorkAndKill, CTaskWorkAlloc<TWork_CTitle5829Cursor>()));
    if (!w) {
        DeleteTask(task, __FILE__, __LINE__);
        return E_FAIL;
    }
    w->texture = spriteImage && spriteImage->loaded ? spriteImage->pair.video : nullptr;
    SetTaskMovePriority(task, kCursorMovePriority);
    SetTaskDrawPriority(task, kCursorDrawPriority);
    SetTaskProc(task, CursorFirst, nullptr);
    SetTaskDrawProc(task, CursorDraw, nullptr);
    RegisterTask(parent, task);
    return S_OK;
}

void TitleCursor_SetTarget(CTaskInfo* cursorTask, DWORD item, POINT position) {
    auto* w = cursorTask ? dynamic_cast<TWork_CTitle5829Cursor*>(cursorTask->GetWork()) : nullptr;
    if (!w) return;
    w->item = item;
    // Item 0 keeps the old position, so the bar fades out where it was. For item 1 at 330, 370 the
    // bar goes to 285, 378.
    if (item > 0) {
        w->x = position.x - 45;
        w->y = position.y + 8;
    }
    w->requested = item > 0 ? TWork_CTitle5829Cursor::kShow : TWork_CTitle5829Cursor::kHide;
}

void TitleCursor_HideAtOnce(CTaskInfo* cursorTask) {
    auto* w = cursorTask ? dynamic_cast<TWork_CTitle5829Cursor*>(cursorTask->GetWork()) : nullptr;
    // Takes effect in the cursor's next step, and holds until TitleCursor_SetTarget files another
    // request.
    if (w) w->requested = TWork_CTitle5829Cursor::kHideAtOnce;
}
