/*
 * Runs one text window by a small state machine. Request stores a motion or sets the open flag
 * directly, and leaves state 3 or 4 behind; MoveStep turns either into 5, advances the motion
 * there and settles in 1. Frame and text are shared with the motion, which changes their opacity,
 * and with DrawStep, which draws them. The static callbacks get the window back through their user
 * pointer and take the text settings from its skin.
 */
#include "Common/WindowControl/QuizWindow/QuizWindow.h"

#include "Common/DirectGraphics/Graphics.h"
#include "Common/EffectControl/EffectFrame.h"
#include "Common/ScenarioControl/LocalSceneParam.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/TextControl/AdvTextInfoPack.h"
#include "Common/UserInterface/Toolkit/UIControl.h"
#include "Common/WindowControl/AdvWindow/SkinInfo.h"
#include "Common/WindowControl/QuizWindowMotion/QuizWindowMotion.h"
#include "Lib/app/TraceLog.h"

namespace {

// Hands hr back unchanged, so a call can be logged and returned in one expression.
HRESULT Logged(const CSrcPos* pos, HRESULT hr) {
    if (FAILED(hr)) ReportHResult(pos, hr);
    return hr;
}

CQuizWindowWork* WorkOf(void* user) { return static_cast<CQuizWindowWork*>(user); }

}  // namespace

CQuizWindowWork::CQuizWindowWork() = default;

CQuizWindowWork::~CQuizWindowWork() { Release(); }

HRESULT CQuizWindowWork::SetState(DWORD state) {
    if (state > 5) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    state_ = state;
    return S_OK;
}

// The motion is stored only after Start succeeded, so a failed request leaves the old motion, the
// flags and the state alone. The open flag flips at the start of the fade, not at its end.
HRESULT CQuizWindowWork::OpenOrClose(bool open, const DWORD* timeMs) {
    if (!timeMs) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    auto motion = std::make_unique<CQuizWindowMotion_Scroll>();
    const HRESULT hr = motion->Start(open ? 1 : 0, *timeMs, &frame, &text);
    if (FAILED(hr)) return Logged(TQ_HERE, hr);
    motion_ = std::move(motion);
    flags = open ? (flags | kQuizWindowOpen) : (flags & ~kQuizWindowOpen);
    state_ = 3;
    return S_OK;
}

HRESULT CQuizWindowWork::Request(DWORD request, const DWORD* timeMs) {
    switch (request) {
    case 0:
        return OpenOrClose(true, timeMs);
    case 1:
        // Opening at once takes effect: it answers success.
        flags |= kQuizWindowOpen;
        state_ = 3;
        return S_OK;
    case 2:
        return OpenOrClose(false, timeMs);
    case 3:
        flags &= ~kQuizWindowOpen;
        state_ = 4;
        return S_OK;
    default:
        return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    }
}

// A failing Finish keeps the motion, so the call can be repeated; otherwise the pointer is
// cleared. The state is not touched: the next MoveStep in state 5 finds no motion and goes to 1.
HRESULT CQuizWindowWork::ReleaseMotion() {
    if (!motion_) return 1;
    HRESULT hr = S_OK;
    if (!motion_->IsFinished() && FAILED(hr = motion_->Finish())) return hr;
    motion_.reset();
    return hr;
}

// The step that leaves state 3 or 4 gives the motion no time. With a 200 ms opening and steps of
// 100 ms, the first step only sets state 5, the second reaches half opacity, and the third ends
// the motion and sets state 1.
HRESULT CQuizWindowWork::MoveStep(DWORD elapsedMs) {
    HRESULT hr = S_OK;
    if (state_ == 3 || state_ == 4) {
        state_ = 5;
    } else if (state_ == 5) {
        if (!motion_) {
            state_ = 1;
        } else if (FAILED(hr = motion_->Update(elapsedMs))) {
            // The state stays 5 after a failed update, and the failure also skips the text's
            // handler below.
            Trace(TQ_HERE, kLogError, "error");
        } else if (motion_->IsFinished()) {
            state_ = 1;
            motion_.reset();
        }
    }
    if (SUCCEEDED(hr) && text.IsCreated()) hr = text.CallModeHandler(elapsedMs);
    return Logged(TQ_HERE, hr);
}

void CQuizWindowWork::DrawStep() {
    // Leaving here is right only because no scene was begun; past this line the code runs through
    // to EndScene.
    if (FAILED(g_Graphics.BeginScene())) return;
    g_Graphics.ResetViewport();
    g_Graphics.ApplyDefaultStateBlock();
    HRESULT hr = S_OK;
    // The frame goes first so that the text lies over it; if the frame fails, the text is skipped
    // too.
    if (flags & kQuizWindowFrame) hr = Logged(TQ_HERE, frame.Draw(&g_Graphics, nullptr));
    if (SUCCEEDED(hr) && (flags & kQuizWindowText)) Logged(TQ_HERE, text.DrawRevealed());
    g_Graphics.EndScene();
}

// Also run by the destructor, so it must bear a second call: the pointers are nulled. The motion
// goes first because it holds plain pointers to frame and text.
void CQuizWindowWork::Release() {
    motion_.reset();
    text.Release();
    if (control && item) control->RemoveItem(item);
    control = nullptr;
    item = nullptr;
    frame.Clear();
    skinTextures.Release();
    skin = nullptr;
}

// Either output may be null. The layout gets the skin's plain text size, while the style's size
// follows the font scale: 24 at a scale of 150 gives 36.
HRESULT CQuizWindowWork::GetTextDefaults(void* user, SAdvTextLayout* layout, SAdvTextStyle* style) {
    CQuizWindowWork* w = WorkOf(user);
    if (!w || !w->pack || !w->skin) {
        Trace(TQ_HERE, kLogError, "error");
        return E_FAIL;
    }
    const SkinTextSettings& s = w->skin->TextSettings();
    if (layout) *layout = SAdvTextLayout{static_cast<std::uint32_t>(s.face), static_cast<std::uint16_t>(s.textSize),
                                         0xFFFFFF, 0};
    if (style) {
        // An override of -1 means that the skin's own face is used.
        const std::int32_t face = w->pack->FaceOverride();
        SAdvTextStyle t;
        t.faceId = static_cast<std::uint32_t>(face == -1 ? s.face : face);
        t.fontHeight = static_cast<std::uint16_t>(s.textSize * static_cast<int>(LocalSceneParam_GetFontScale()) / 100);
        t.rubyFontHeight = static_cast<std::uint16_t>(s.rubySize);
        t.fontWeight = static_cast<std::uint16_t>(s.textWeight);
        t.charSpacing = s.charSpace;
        t.lineSpacing = s.lineSpace;
        t.flags = static_cast<std::uint32_t>(s.charAline);
        t.textColor = 0xFFFFFF;
        t.shadowColor = 0;
        t.glyphQuality = g_GameSystemInf.GetGlyphFormat();
        *style = t;
    }
    return S_OK;
}

HRESULT CQuizWindowWork::BuildTextDesc(void* user, SGlyphStyle* out) {
    if (!user || !out) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    SAdvTextStyle style;
    if (HRESULT hr = GetTextDefaults(user, nullptr, &style); FAILED(hr)) return hr;
    *out = AdvTextWindowGlyphStyle(style, g_GameSystemInf.IsTextDecorationOn());
    return S_OK;
}

// Answers -1, meaning no colour of its own, when character colours are switched off or the number
// is negative.
std::int32_t CQuizWindowWork::GetCharColor(std::int32_t character, void*) {
    if (!g_GameSystemInf.IsCharacterColorEnabled() || character < 0) return -1;
    return static_cast<std::int32_t>(g_GameSystemInf.GetCharacterColor(static_cast<DWORD>(character), false));
}

StepResult QuizWindowMoveStep(CTaskInfo* task) {
    return AdvanceTaskWork(task, &CQuizWindowWork::MoveStep, GetEffectFrameElapsed(), TQ_HERE);
}

// A missing task or one with another kind of work draws nothing, and the step still counts as
// done.
StepResult QuizWindowDrawStep(CTaskInfo* task) {
    if (auto* w = task ? dynamic_cast<CQuizWindowWork*>(task->GetWork()) : nullptr) w->DrawStep();
    return kStepDone;
}
