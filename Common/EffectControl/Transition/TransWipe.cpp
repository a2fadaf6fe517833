// The wipe: a straight soft edge sweeps across the screen at any angle and takes the old screen
// away behind it.
#include <d3dx9.h>

#include <algorithm>
#include <cmath>

#include "Common/DirectGraphics/BlendFunc.h"
#include "Common/DirectGraphics/TransformVertex.h"
#include "Common/EffectControl/Transition/TransitionStart.h"
#include "Common/EffectControl/Transition/Transitions.h"

using namespace transition_detail;

namespace {

// The position is worked out anew from the elapsed time in each call, so rounding never builds up:
// at 250 of 1000 ms with a travel of 900, progress is 225. AdvanceElapsed holds elapsed at the
// duration, so the last value is the full travel.
StepResult WipeMoveStep(CTaskInfo* task) {
    CTWork_Trans_Wipe* w = WorkOf<CTWork_Trans_Wipe>(task);
    if (!w) return kStepError;
    AdvanceElapsed(task, w->elapsed, w->duration, GetEffectFrameElapsed());
    w->progress = static_cast<float>(w->elapsed) * w->travel / static_cast<float>(w->duration);
    return kStepDone;
}

// Draws what is left of the old screen as two joined strips: a soft one whose alpha rises from 0
// to opaque over edgeWidth, and a solid one ahead of it. Nothing is drawn behind the soft strip,
// so the new scene shows there.
StepResult WipeDrawStep(CTaskInfo* task) {
    CTWork_Trans_Wipe* w = WorkOf<CTWork_Trans_Wipe>(task);
    if (!w) return kStepError;
    CTexture* old = w->GetCapturedTexture();
    if (!old) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error"), kStepError;
    if (FAILED(g_Graphics.BeginScene())) return kStepDone;
    g_Graphics.ResetViewport();
    g_Graphics.ApplyDefaultStateBlock();
    const float d = w->progress;
    const float nearD = d + w->edgeWidth;
    // Near the end the soft strip reaches past the travel. With travel 900 and an edge of 100,
    // progress 850 puts nearD at 950; the maximum then shrinks the solid strip to nothing instead
    // of folding it back over the soft one.
    const float farD = std::max(w->travel, nearD);
    const float along[3] = {d, nearD, farD};
    // This one divisor serves both u and v, so the texture has to be square.
    const float edge = static_cast<float>(old->GetWidth());
    CTransformVertex v[6];
    for (int i = 0; i < 6; ++i) {
        // Vertices 0 to 2 lie along one side of the sweep and 3 to 5 along the opposite side, each
        // three in the order of along[].
        const float x = w->startX + along[i % 3] * w->dirX + (i >= 3 ? w->sideX : 0.0f);
        const float y = w->startY + along[i % 3] * w->dirY + (i >= 3 ? w->sideY : 0.0f);
        const D3DCOLOR colour = i % 3 == 0 ? 0x00FFFFFFu : 0xFFFFFFFFu;
        // Direct3D 9 puts pixel centres on whole coordinates but texel centres on halves. Shifting
        // only the position by half a pixel maps texels one to one onto pixels.
        InitTransformedVertex(&v[i], x - 0.5f, y - 0.5f, 0.0f, 1.0f, colour, x / edge, y / edge);
    }
    // The first two triangles form the soft strip, the last two the solid one. Their winding
    // alternates, so culling must stay off.
    static constexpr WORD kIndices[12] = {0, 1, 3, 1, 3, 4, 1, 2, 4, 2, 4, 5};
    IDirect3DDevice9* device = g_Graphics.GetDevice();
    device->SetVertexShader(nullptr);
    device->SetFVF(CTransformVertex::kFVF);
    device->SetTexture(0, old->GetD3DObject());
    GsBlendFunc::Normal::SetRenderStates(device, 1);
    GsBlendFunc::Normal::SetStageStates(device, 0);
    device->SetRenderState(D3DRS_CLIPPING, TRUE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_WRAP0, 0);
    const HRESULT hr =
        device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 6, 4, kIndices, D3DFMT_INDEX16, v, sizeof v[0]);
    if (FAILED(hr)) ReportHResult(TQ_HERE, hr);
    device->SetTexture(0, nullptr);
    g_Graphics.EndScene();
    return kStepDone;
}

}  // namespace

// Turns the screen corners back by the angle to find the half extents of the box the sweep must
// cross, lays out the path there, then turns it forward. For angle 0 and edge 100, hx is 400 and
// hy 300, which gives start (-100, 0), direction (1, 0), side (0, 600) and travel 900.
void SetupTransWipe(CTWork_Trans_Wipe& w, float a, float edgeWidth) {
    D3DXMATRIX back, turn;
    D3DXMatrixRotationZ(&back, -a);
    D3DXMatrixRotationZ(&turn, a);
    const D3DXVECTOR2 corners[2] = {{-400.0f, -300.0f}, {400.0f, -300.0f}};
    D3DXVECTOR4 turned[2];
    D3DXVec2TransformArray(turned, sizeof turned[0], corners, sizeof corners[0], &back, 2);
    // Two corners are enough: the other two are their negatives, and only absolute values count.
    const float hx = std::max(std::fabs(turned[0].x), std::fabs(turned[1].x));
    const float hy = std::max(std::fabs(turned[0].y), std::fabs(turned[1].y));
    const D3DXVECTOR2 in[3] = {{-hx - edgeWidth, -hy}, {1.0f, 0.0f}, {0.0f, 2.0f * hy}};
    D3DXVECTOR4 out[3];
    D3DXVec2TransformArray(out, sizeof out[0], in, sizeof in[0], &turn, 3);
    w.startX = out[0].x + 400.0f;
    w.startY = out[0].y + 300.0f;
    // Direction and side are offsets, not points, so the screen centre is not added to them.
    w.dirX = out[1].x;
    w.dirY = out[1].y;
    w.sideX = out[2].x;
    w.sideY = out[2].y;
    w.progress = 0;
    w.travel = 2.0f * hx + edgeWidth;
    w.bandLength = 2.0f * hy;
    w.edgeWidth = edgeWidth;
    w.angle = a;
}

HRESULT StartTransWipe(CTaskInfo** handle, CTaskInfo* parent, DWORD durationMs, float angleRadians, DWORD edgeWidth,
                       DWORD drawPriority) {
    CTWork_Trans_Wipe* w = nullptr;
    const HRESULT hr = BeginStart(handle, "Wipe", WipeMoveStep, WipeDrawStep, drawPriority, &w);
    if (FAILED(hr)) return hr;
    // The lower limit of 1 keeps the division by the duration in the move step valid.
    w->duration = ClampDuration(durationMs, 1, 30000);
    w->elapsed = 0;
    SetupTransWipe(*w, angleRadians, static_cast<float>(std::min<DWORD>(edgeWidth, 1000)));
    return FinishStart(parent, handle);
}
