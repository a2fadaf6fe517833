// The mosaic: the picture coarsens into blocks, switches to the new scene at its coarsest and
// sharpens again.
#include <algorithm>

#include "Common/EffectControl/Transition/TransitionStart.h"
#include "Common/EffectControl/Transition/Transitions.h"

using namespace transition_detail;

namespace {

StepResult MosaicMoveStep(CTaskInfo* task) {
    CTWork_Trans_Mosaic* w = WorkOf<CTWork_Trans_Mosaic>(task);
    if (!w) return kStepError;
    UpdateTransMosaic(task, *w, GetEffectFrameElapsed());
    return kStepDone;
}

StepResult MosaicDrawStep(CTaskInfo* task) {
    CTWork_Trans_Mosaic* w = WorkOf<CTWork_Trans_Mosaic>(task);
    if (!w) return kStepError;
    if (FAILED(g_Graphics.BeginScene())) return kStepDone;
    g_Graphics.ApplyDefaultStateBlock();
    g_Graphics.ResetViewport();
    bool drawn = true;
    // Before the half the old screen is painted over the scene and coarsened; after it the new
    // scene in the target is coarsened as it stands.
    if (static_cast<INT>(w->elapsed) < w->half) {
        CTexture* old = w->GetCapturedTexture();
        if (!old) {
            Trace(TQ_HERE, kLogError, "error");
            drawn = false;
        } else {
            DrawPicture(old, 0, 0);
        }
    }
    if (drawn) {
        // Down to one pixel per block, then each of those pixels back up to a block (point sampling
        // of the default states).
        const INT b = w->block;
        const float down = 1.0f / static_cast<float>(b);
        // This copy holds whatever the target shows now, so in the first half it is the old screen
        // just drawn. It goes back shrunk into the top left corner.
        DrawTexture(&g_Graphics, nullptr, 0, 0, CopyNewScene(), &kScreenRect, 0, 0, down, down, 0, 0xFFFFFF, 255,
                    GsBlendFunc::kNormal);
        // The extra column and row cover the remainder of the division: with blocks of 7, 114
        // columns reach only 798 pixels, and the 115th fills the rest.
        const RECT small{0, 0, 800 / b + 1, 600 / b + 1};
        const float up = static_cast<float>(b);
        // A second copy is needed, since the shrunken picture exists only in the target after the
        // draw above.
        DrawTexture(&g_Graphics, nullptr, 0, 0, CopyNewScene(), &small, 0, 0, up, up, 0, 0xFFFFFF, 255,
                    GsBlendFunc::kNormal);
    }
    g_Graphics.EndScene();
    return kStepDone;
}

}  // namespace

void UpdateTransMosaic(CTaskInfo* task, CTWork_Trans_Mosaic& w, DWORD ms) {
    AdvanceElapsed(task, w.elapsed, w.duration, ms);
    const float t = static_cast<float>(w.elapsed) / static_cast<float>(w.duration);
    const float e = static_cast<INT>(w.elapsed) < w.half ? 2.0f * t : 2.0f * (1.0f - t);
    // e climbs from 0 to 1 at the half and falls back; its cube keeps the blocks small for longer.
    // At a quarter of the time e is 0.5, giving 12 pixels, and at the half it gives 100. The
    // minimum of 1 protects the divisions in the draw step.
    w.block = std::max(1, static_cast<INT>(e * e * e * static_cast<float>(w.largestBlock)));
}

HRESULT StartTransMosaic(CTaskInfo** handle, CTaskInfo* parent, DWORD durationMs, DWORD drawPriority) {
    CTWork_Trans_Mosaic* w = nullptr;
    const HRESULT hr = BeginStart(handle, "Mosaic", MosaicMoveStep, MosaicDrawStep, drawPriority, &w);
    if (FAILED(hr)) return hr;
    w->duration = ClampDuration(durationMs, 10, 30000);
    w->elapsed = 0;
    w->half = static_cast<INT>(w->duration / 2);
    w->largestBlock = 100;
    w->block = 1;
    return FinishStart(parent, handle);
}
