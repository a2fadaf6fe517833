/*
 * Provides the fade, check-box, text and frame helpers of the dialogs, and the carrier that runs a
 * dialog as a task interrupt. The helpers keep no state; the caller holds the elapsed time, the
 * button and the alphas. The carrier's Begin registers a capture texture and requests the
 * interrupt; its move procedure then calls Step, which shows the capture, opens the dialog through
 * the derived class, waits for its end and finishes the task.
 */
#include "Common/UserInterface/DialogParts.h"

#include <algorithm>
#include <cmath>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/GsSprite.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/MainWindow/MainWindow.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskController.h"
#include "Common/Tasks/InterruptBg.h"
#include "Common/TextControl/TextFieldCharTexture.h"
#include "Common/UserInterface/Toolkit/UIControl.h"
#include "Common/WindowControl/AdvWindow/PolyWindow.h"
#include "Lib/app/HResult.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/TextUtil.h"
#include "Lib/app/TraceLog.h"

namespace {
constexpr DWORD kKeyFastForward = 0x1000;
}

// The square root makes the zoom fast at first while alpha rises evenly: t = 50 of d = 200 gives
// alpha 63 and scale 0.95. The test for an ended fade also keeps a zero duration out of the
// divisions.
void Dialog_FadeInCurve(DWORD t, DWORD d, int* alpha, float* scale) {
    if (d == 0 || t >= d) {
        *alpha = 255;
        *scale = 1.0f;
        return;
    }
    *alpha = static_cast<int>(t * 255 / d);
    *scale = 0.9f + 0.1f * std::sqrt(static_cast<float>(t) / static_cast<float>(d));
}

// With t = 150 of d = 200 alpha is 255 - 191 = 64 and the scale 0.9 + 0.1 x sqrt(0.25) = 0.95.
void Dialog_FadeOutCurve(DWORD t, DWORD d, int* alpha, float* scale) {
    if (d == 0 || t >= d) {
        *alpha = 0;
        *scale = 0.9f;
        return;
    }
    *alpha = 255 - static_cast<int>(t * 255 / d);
    *scale = 0.9f + 0.1f * std::sqrt(1.0f - static_cast<float>(t) / static_cast<float>(d));
}

bool Dialog_IsFadeSkipped() {
    return !g_GameSystemInf.IsUiAnimationOn() || MainInput().IsPress(kKeyFastForward) != 0;
}

bool Dialog_FadeStep(DWORD* elapsed, DWORD ms, DWORD duration, bool in, int* alpha, float* scale) {
    *elapsed += ms;
    const bool done = *elapsed >= duration || Dialog_IsFadeSkipped();
    // Clamping makes the curve return its exact end values, for a skipped fade too: 190 + 16 of
    // 200 becomes 200, which is alpha 255 on a fade-in.
    if (done) *elapsed = duration;
    (in ? Dialog_FadeInCurve : Dialog_FadeOutCurve)(*elapsed, duration, alpha, scale);
    return done;
}

// The texture is null while the pictures are not loaded; Dialog_CheckCheckBox then reports S_FALSE
// and Dialog_DrawCheckBox draws nothing.
SDialogCheckBox Dialog_DefaultCheckBox(const SDialogLook& look) {
    SDialogCheckBox box;
    box.texture = Dialog_GetImage(1);
    box.width = 223;
    box.height = 15;
    for (int i = 0; i < 8; ++i) box.states[i] = look.checkStates[i];
    return box;
}

// S_FALSE passes SUCCEEDED, so a caller that needs to know whether there is a check box has to
// compare the result with S_OK.
HRESULT Dialog_CheckCheckBox(const SDialogCheckBox& box) {
    if (!box.texture) return S_FALSE;
    // The width serves as the limit for both directions, which relies on a square texture.
    const auto edge = static_cast<LONG>(box.texture->GetWidth());
    if (box.width < 1 || box.height < 1 || edge < box.width || edge < box.height)
        return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    return S_OK;
}

HRESULT Dialog_DrawCheckBox(const SDialogCheckBox& box, const SDialogButton& button, bool checked, int alpha) {
    if (!box.texture || !button.item) return S_OK;
    // The mask keeps the index within the eight states: focused (1) and checked gives 1 + 4 = 5.
    const int n = (button.display & 3) + (checked ? 4 : 0);
    const LONG sx = box.x + box.states[n].x, sy = box.y + box.states[n].y;
    const RECT source{sx, sy, sx + box.width, sy + box.height};
    return DrawTexture(&g_Graphics, nullptr, button.item->GetAbsX(), button.item->GetAbsY(), box.texture, &source, 0,
                       0, 1, 1, 0, 0xFFFFFF, static_cast<WORD>(alpha), 0);
}

STextParam Dialog_TextParam(const SDialogLayout& layout, const char* text, COLORREF color, std::uint32_t align) {
    STextParam p;
    p.text = text;
    p.faceId = layout.faceId;
    p.fontHeight = layout.fontHeight;
    p.fontWeight = 0;
    p.style.color = color;
    // Decoration and glyph quality are read from the settings on each call, so a change shows in
    // the next parameters built.
    p.style.flags = g_GameSystemInf.IsTextDecorationOn() ? kGlyphShadow : 0;
    p.style.quality = g_GameSystemInf.GetGlyphFormat();
    p.style.shadowX = layout.shadowX;
    p.style.shadowY = layout.shadowY;
    p.style.shadowColor = 0;
    p.style.shadowAlpha = 255;
    p.alignFlags = align;
    return p;
}

HRESULT Dialog_DrawFrames(CPolyWindow* frames[2], const int alphas[2], LONG left, LONG top, LONG width, LONG height,
                          float scale) {
    g_Graphics.SetMinMagFilter(0);
    HRESULT hr = S_OK;
    for (int i = 0; i < 2 && SUCCEEDED(hr); ++i) {
        CPolyWindow* f = frames[i];
        f->SetSize(width, height);
        f->SetAlpha(static_cast<BYTE>(alphas[i]));
        f->SetScale(scale, scale);
        // Pivot and position use the same integer half, so an odd size causes no shift: a width of
        // 301 gives 150 in both.
        f->SetPivot(static_cast<float>(width / 2), static_cast<float>(height / 2));
        f->SetPosition(left + width / 2, top + height / 2);
        hr = f->Draw(&g_Graphics, nullptr);
    }
    // Also reached after a failed draw, so the filter set above does not stay on for later
    // drawing.
    g_Graphics.SetPointFilter(0);
    return hr;
}

// The division truncates towards zero, so a centred width of 301 gives -150; an align value other
// than 1 or 2 counts as the left edge.
LONG Dialog_AlignOffset(DWORD align, LONG width) {
    return align == 1 ? -width / 2 : align == 2 ? -width : 0;
}

namespace {

StepResult DrawNothing(CTaskInfo*) { return kStepDone; }

StepResult InterCarrierMoveProc(CTaskInfo* task) {
    CDialogInterCarrier* work = nullptr;
    HRESULT hr = GetTaskWork(task, &work);
    if (SUCCEEDED(hr)) hr = work->Step(task);
    if (FAILED(hr)) {
        ReportFatalHResult(TQ_HERE, hr);
        return kStepError;
    }
    return kStepDone;
}

}  // namespace

// The video copy is detached before it is deleted, and the capture is taken off the target list
// while its texture still exists, as the member is destroyed only after this body.
CDialogInterCarrier::~CDialogInterCarrier() {
    if (captureVideo) {
        captureVideo->DetachSurface();
        g_Graphics.DeleteVTexture(captureVideo);
        captureVideo = nullptr;
    }
    if (capture && g_TaskController) RemoveCaptureTarget(capture.get());
}

HRESULT CDialogInterCarrier::Begin(CTaskInfo* task) {
    SetTaskMovePriority(task, 0);
    SetTaskDrawPriority(task, 0);
    SetTaskProc(task, InterCarrierMoveProc, nullptr);
    SetTaskDrawProc(task, DrawNothing, nullptr);
    // The capture is asked for before the interrupt, so that a failure leaves nothing behind.
    auto texture = std::make_unique<CSTexture>();
    // The larger side decides: 800 is rounded up to 1024.
    HRESULT hr = texture->Create(&g_Graphics, NextPowerOfTwo(std::max(800, 600)), D3DFMT_UNKNOWN);
    if (SUCCEEDED(hr)) hr = AddCaptureTarget(texture.get());
    // The texture is still a local here, so after a failure `capture` stays null and the
    // destructor has no target to remove.
    if (FAILED(hr)) {
        TraceHr(hr, TQ_HERE, kLogError, "error");
        DeleteTask(task, __FILE__, __LINE__);
        return hr;
    }
    capture = std::move(texture);
    RequestTaskInterrupt(task);
    return S_OK;
}

// Does at most one step per call. A failure leaves `step` where it is, and the move procedure
// reports it as fatal and returns kStepError.
HRESULT CDialogInterCarrier::Step(CTaskInfo* task) {
    HRESULT hr = S_OK;
    switch (step) {
    case 0:
        // The target is withdrawn first, so that no later frame can replace the picture uploaded
        // below.
        RemoveCaptureTarget(capture.get());
        hr = g_Graphics.CreateVTexture(&captureVideo, capture->GetWidth(), 1, D3DFMT_UNKNOWN, false, "dialog capture");
        if (SUCCEEDED(hr)) hr = captureVideo->AttachSurface(capture.get());
        if (SUCCEEDED(hr)) hr = captureVideo->UpdateFromSurface(true);
        if (SUCCEEDED(hr)) hr = CreateInterruptBgTask(&background, task, captureVideo);
        break;
    case 1:
        hr = OpenDialog(task);
        break;
    case 2:
        // Returning here skips the increment, so this step repeats until the dialog has ended; a
        // null slot counts as ended.
        if (dialog && IsTaskAlive(dialog)) return S_OK;
        ClearConfirmIfAsked(type, checkState != 0);
        OnDialogGone();
        DeactivateTaskIfAny(background);
        break;
    case 3:
        DeactivateTask(task);
        break;
    default:
        return S_OK;
    }
    if (SUCCEEDED(hr)) ++step;
    return hr;
}

// Meant to be called repeatedly: it does nothing while the dialog lives. Unlike the interrupt
// carrier, it ends the carrier in the same call that handles the confirmation.
void Dialog_EndCarrierWhenGone(CTaskInfo* carrier, CTaskInfo* dialog, DWORD type, int checkState) {
    if (dialog && IsTaskAlive(dialog)) return;
    ClearConfirmIfAsked(type, checkState != 0);
    DeactivateTask(carrier);
}

// `fields` must have room for n entries. The loop stops at the first failure and leaves the cache
// and the fields made so far with the caller.
HRESULT Dialog_CreateTextFields(std::unique_ptr<CTextFieldCharTextureBuffer>* cache, std::unique_ptr<CTextField>* fields,
                                int n, std::int32_t edge, GsUIF::CControl* control, WORD itemId) {
    *cache = std::make_unique<CTextFieldCharTextureBuffer>();
    const std::int32_t sizes[] = {edge};
    HRESULT hr = (*cache)->Create(&g_Graphics, 1, sizes);
    for (int i = 0; i < n && SUCCEEDED(hr); ++i) {
        fields[i] = std::make_unique<CTextField>();
        hr = fields[i]->Create(&g_Graphics, control, nullptr, itemId, 0);
        if (SUCCEEDED(hr)) hr = (*cache)->AttachField(fields[i].get());
    }
    return FAILED(hr) ? TraceHr(hr, TQ_HERE, kLogError, "error") : S_OK;
}

bool Dialog_InterruptRefused() { return !g_TaskController || g_TaskController->GetPendingInterrupt() != nullptr; }
