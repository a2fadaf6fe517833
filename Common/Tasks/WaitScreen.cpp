/*
 * Animates the waiting screen as a small state machine driven by frame milliseconds. Start shows
 * the task and sets state 1; from then on each move step runs the function of the current state
 * and afterwards shifts the parts, while the draw step only reads the resulting positions and
 * fade. The owner ends the wait through the done flag, and the fade-out then hides the task and
 * returns to the idle state.
 */
#include "Common/Tasks/WaitScreen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/GsSprite.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/ScenarioControl/SkipState.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/TraceLog.h"

namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr float kTurnPerSecond = 2.0943952f;  // a third of a turn
constexpr float kScreenWidth = 800.0f;
constexpr float kBackgroundSpeed = 5.0f, kStripSpeed = 15.0f, kSpriteSpeed = 20.0f;  // pixels per second
// Each run is the screen width plus the part's own width in SWaitScreenParts. Draw subtracts that
// width, so a part starts just outside the left edge and wraps once it is wholly past the right
// one; a changed rectangle needs a changed run.
constexpr float kStripRun = kScreenWidth + 402.0f, kSpriteRun = kScreenWidth + 285.0f;

// Scales the speed to the frame time and keeps the remainder when wrapping, so the motion does not
// lose distance: a strip at 1200 moves 3 pixels in 200 ms, reaches 1203 and wraps at 1202 to 1.
float Advance(float value, float perSecond, DWORD ms, float wrap, bool* wrapped = nullptr) {
    value += perSecond * static_cast<float>(ms) / 1000.0f;
    const bool over = value >= wrap;
    if (over) value = std::fmod(value, wrap);
    if (wrapped) *wrapped = over;
    return value;
}

// A new height within 60 pixels of the screen's middle.
float MiddleHeight() { return 270.0f + static_cast<float>(std::rand() % 61); }

LONG Width(const RECT& r) { return r.right - r.left; }

}  // namespace

// Indexed by state, so the order here gives the numbers assigned in the functions below their
// meaning; moving an entry means changing those too.
const CTaskWork_WaitScreen::StateProc CTaskWork_WaitScreen::kStates[kStateCount] = {
    &CTaskWork_WaitScreen::Idle,     &CTaskWork_WaitScreen::BeginFadeIn,  &CTaskWork_WaitScreen::FadeIn,
    &CTaskWork_WaitScreen::Progress, &CTaskWork_WaitScreen::BeginFadeOut, &CTaskWork_WaitScreen::FadeOut,
};

void CTaskWork_WaitScreen::Start(CTaskInfo* task) {
    ShowTask(task);
    state = 1;
}

void CTaskWork_WaitScreen::BeginFadeIn(CTaskWork_WaitScreen& w, CTaskInfo*, DWORD) {
    w.fade = 0.0f;
    w.state = 2;
}

// A full fade takes half a second: a frame of 16 ms adds 0.032, so 32 such frames reach 1.
void CTaskWork_WaitScreen::FadeIn(CTaskWork_WaitScreen& w, CTaskInfo*, DWORD ms) {
    w.fade += static_cast<float>(ms) * 0.001f / 0.5f;
    if (w.fade >= 1.0f) {
        w.fade = 1.0f;
        w.state = 3;
    }
}

// Counts milliseconds up to 1000 and holds there. Work that is done early still leaves the screen
// up for a full second, and work that takes longer keeps it in this state until SetDone(true).
void CTaskWork_WaitScreen::Progress(CTaskWork_WaitScreen& w, CTaskInfo*, DWORD ms) {
    w.progress = std::min<DWORD>(w.progress + ms, kProgressFull);
    if (w.progress == kProgressFull && w.done) w.state = 4;
}

void CTaskWork_WaitScreen::BeginFadeOut(CTaskWork_WaitScreen& w, CTaskInfo*, DWORD) { w.state = 5; }

void CTaskWork_WaitScreen::FadeOut(CTaskWork_WaitScreen& w, CTaskInfo* task, DWORD ms) {
    w.fade -= static_cast<float>(ms) * 0.001f / 0.5f;
    if (w.fade <= 0.0f) {
        w.fade = 0.0f;
        HideTask(task);
        w.state = 0;
    }
}

void CTaskWork_WaitScreen::Move(DWORD ms) {
    backgroundX = Advance(backgroundX, kBackgroundSpeed, ms, kScreenWidth);
    angle = Advance(angle, kTurnPerSecond, ms, kTwoPi);
    stripX = Advance(stripX, kStripSpeed, ms, kStripRun);
    for (int i = 0; i < 3; ++i) {
        bool wrapped = false;
        spriteX[i] = Advance(spriteX[i], kSpriteSpeed, ms, kSpriteRun, &wrapped);
        // The new height is chosen at the wrap, when the sprite is back outside the left edge, so
        // the jump is not seen.
        if (wrapped) spriteY[i] = MiddleHeight();
    }
}

// The parts move in every state, idle included; a state outside the table is ignored.
void CTaskWork_WaitScreen::Step(CTaskInfo* task, DWORD ms) {
    if (state >= 0 && state < kStateCount) kStates[state](*this, task, ms);
    Move(ms);
}

HRESULT CTaskWork_WaitScreen::Draw() const {
    if (!texture) return TraceHr(kHrNoWorkOrBusy, TQ_HERE, kLogError, "error");
    const auto alpha = static_cast<WORD>(std::lround(fade * 255.0f));
    // Rounding down keeps the steps even across zero: -0.4 becomes -1, where a bare cast would
    // give 0 and hold the part there longer.
    auto blit = [&](float x, float y, const RECT& source, WORD a) {
        return DrawTexture(&g_Graphics, nullptr, static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)),
                           texture, &source, 0, 0, 1, 1, 0, 0xFFFFFF, a, 0);
    };
    // The background scrolls left; its second copy fills the gap behind it.
    HRESULT hr = blit(-backgroundX, 0, parts.background, alpha);
    // With backgroundX at 100 the copies start at -100 and 700, which together cover the 800
    // pixels.
    if (SUCCEEDED(hr)) hr = blit(Width(parts.background) - backgroundX, 0, parts.background, alpha);
    if (SUCCEEDED(hr)) hr = blit(stripX - Width(parts.strip), static_cast<float>(parts.stripY), parts.strip, alpha);
    for (int i = 0; i < 3 && SUCCEEDED(hr); ++i)
        hr = blit(spriteX[i] - Width(parts.sprite), spriteY[i], parts.sprite, alpha);
    // Maps the sine to 0..1, one pulse in three seconds. Multiplying by the fade lets the label
    // appear and vanish with the rest: at the peak with fade 0.5 its alpha is 128.
    const float pulse = 0.5f + 0.5f * std::sin(angle);
    if (SUCCEEDED(hr))
        hr = blit(static_cast<float>(parts.labelX), static_cast<float>(parts.labelY), parts.label,
                  static_cast<WORD>(std::lround(pulse * fade * 255.0f)));
    return hr;
}

StepResult WaitScreenMove(CTaskInfo* task) {
    CTaskWork_WaitScreen* work = nullptr;
    if (HRESULT hr = GetTaskWork(task, &work); FAILED(hr)) {
        ReportFatalHResult(TQ_HERE, hr);
        return kStepError;
    }
    work->Step(task, GetScenarioFrameElapsed());
    return kStepDone;
}

StepResult WaitScreenDraw(CTaskInfo* task) {
    CTaskWork_WaitScreen* work = nullptr;
    if (FAILED(GetTaskWork(task, &work))) return kStepError;
    g_Graphics.ApplyDefaultStateBlock();
    g_Graphics.ResetViewport();
    if (FAILED(g_Graphics.BeginScene())) return kStepDone;
    const HRESULT hr = work->Draw();
    // Ends the scene before looking at the result, so a failed draw does not leave it open.
    g_Graphics.EndScene();
    if (FAILED(hr)) {
        ReportFatalHResult(TQ_HERE, hr);
        return kStepError;
    }
    return kStepDone;
}

HRESULT CreateWaitScreenTask(CTaskInfo** ownerSlot, CTaskInfo* parent, CTexture* picture, DWORD drawPriority) {
    if (!picture) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    CTaskInfo* task = CreateTask(TQ_HERE, ownerSlot, "CTaskWork_WaitScreen");
    auto* work = task ? dynamic_cast<CTaskWork_WaitScreen*>(
                            AttachTaskWork(task, ReleaseWorkCallback, CTaskWorkAlloc<CTaskWork_WaitScreen>()))
                      : nullptr;
    if (!work) {
        Trace(TQ_HERE, kLogError, "error");
        DeleteTask(task, __FILE__, __LINE__);
        return E_FAIL;
    }
    // Draw fails without a texture and the draw step treats that as fatal, so the picture is set
    // before the task is registered.
    work->texture = picture;
    SetTaskDrawPriority(task, drawPriority);
    SetTaskProc(task, WaitScreenMove, nullptr);
    SetTaskDrawProc(task, WaitScreenDraw, nullptr);
    RegisterTask(parent, task);
    return S_OK;
}
