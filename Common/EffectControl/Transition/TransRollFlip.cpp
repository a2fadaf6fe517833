// The roll-flip: the old screen turns away about the screen's vertical or horizontal centre line in
// perspective, or the new scene turns in over it.
#include <d3dx9.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Common/DirectGraphics/BlendFunc.h"
#include "Common/EffectControl/Transition/TransitionStart.h"
#include "Common/EffectControl/Transition/Transitions.h"

using namespace transition_detail;

namespace {

constexpr float kHalfPi = std::numbers::pi_v<float> / 2;

// The member order has to match kFVF (position, diffuse, one texture coordinate pair), because the
// device reads the vertices straight from this memory.
struct SRollVertex {
    static constexpr DWORD kFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    float x, y, z;
    D3DCOLOR diffuse;
    float u, v;
};
static_assert(sizeof(SRollVertex) == 24);

StepResult RollFlipMoveStep(CTaskInfo* task) {
    CTWork_Trans_RollFlip* w = WorkOf<CTWork_Trans_RollFlip>(task);
    if (!w) return kStepError;
    UpdateTransRollFlip(task, *w, GetEffectFrameElapsed());
    return kStepDone;
}

// Pixels the turned picture surely covers with its own texels (all opaque: the screen copy's format
// has no alpha): the rectangle between the second and third of its corners' x and y, which lies
// inside the trapezoid either turn makes of it, less two pixels on every side; empty when the quad
// reaches out of the depth range or its texels may be translucent.
RECT CoveredRect(const D3DXMATRIX& transform, const float (*corners)[3], CTexture* picture) {
    const RECT none{0, 0, 0, 0};
    D3DSURFACE_DESC desc{};
    // Other formats might carry alpha, so for them no pixel is counted as covered.
    if (!picture || !picture->GetD3DObject() || FAILED(picture->GetD3DObject()->GetLevelDesc(0, &desc)) ||
        desc.Format != D3DFMT_X8R8G8B8)
        return none;
    float xs[4], ys[4];
    for (int i = 0; i < 4; ++i) {
        const D3DXVECTOR3 p(corners[i][0], corners[i][1], corners[i][2]);
        D3DXVECTOR3 q;
        D3DXVec3TransformCoord(&q, &p, &transform);
        // Written as a negated test so that a NaN coordinate is rejected too. The limit of 4 also
        // keeps the pixel values small enough for the conversion to LONG.
        if (!(q.z > 0 && q.z < 1 && std::fabs(q.x) < 4 && std::fabs(q.y) < 4)) return none;
        // Maps -1..1 onto the 800 by 600 screen, with y turned over: 1 is the top row and -1 the
        // bottom.
        xs[i] = (q.x + 1) * 400;
        ys[i] = (1 - q.y) * 300;
    }
    // After sorting, entries 1 and 2 are the inner pair. For a turn about the vertical axis the
    // inner y values belong to the shorter, far edge, so the rectangle between them stays inside
    // the trapezoid.
    std::sort(xs, xs + 4);
    std::sort(ys, ys + 4);
    // Ceil and floor round inwards before the two pixels come off, so rounding cannot make the
    // rectangle larger than the picture.
    RECT r{std::max(static_cast<LONG>(std::ceil(xs[1])) + 2, kScreenRect.left),
           std::max(static_cast<LONG>(std::ceil(ys[1])) + 2, kScreenRect.top),
           std::min(static_cast<LONG>(std::floor(xs[2])) - 2, kScreenRect.right),
           std::min(static_cast<LONG>(std::floor(ys[2])) - 2, kScreenRect.bottom)};
    return r.left < r.right && r.top < r.bottom ? r : none;
}

// The old screen everywhere but `hidden` (in at most four rectangles).
HRESULT DrawPictureAround(CTexture* picture, const RECT& hidden) {
    // An empty rectangle means nothing is hidden, so the whole picture is drawn.
    if (hidden.left >= hidden.right) return DrawPicture(picture, 0, 0);
    // Full-width bands above and below, and the pieces left and right between them, without
    // overlap. On an 800 by 600 screen, hiding {100, 50, 700, 550} leaves two bands of 800 by 50
    // and two pieces of 100 by 500.
    const RECT parts[4] = {
        {kScreenRect.left, kScreenRect.top, kScreenRect.right, hidden.top},
        {kScreenRect.left, hidden.top, hidden.left, hidden.bottom},
        {hidden.right, hidden.top, kScreenRect.right, hidden.bottom},
        {kScreenRect.left, hidden.bottom, kScreenRect.right, kScreenRect.bottom},
    };
    for (const RECT& r : parts) {
        // A hidden area that touches a screen edge leaves an empty band there.
        if (r.left >= r.right || r.top >= r.bottom) continue;
        const HRESULT hr = DrawTexture(&g_Graphics, nullptr, r.left, r.top, picture, &r, 0, 0, 1, 1, 0, 0xFFFFFF, 255,
                                       GsBlendFunc::kNormal);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

StepResult RollFlipDrawStep(CTaskInfo* task) {
    CTWork_Trans_RollFlip* w = WorkOf<CTWork_Trans_RollFlip>(task);
    if (!w) return kStepError;
    if (FAILED(g_Graphics.BeginScene())) return kStepDone;
    g_Graphics.ResetViewport();
    g_Graphics.ApplyDefaultStateBlock();
    g_Graphics.SetMinMagFilter(0);
    // Taken before anything is drawn, since a roll-in paints the old screen over the scene next.
    CTexture* copy = CopyNewScene();
    CTexture* old = w->GetCapturedTexture();
    if (!old) {
        Trace(TQ_HERE, kLogError, "error");
        g_Graphics.EndScene();
        return kStepDone;
    }
    // A roll-in goes from edge-on at 90 degrees to flat at 0; a roll-out goes from 0 to 90.
    const float a = w->rollIn ? kHalfPi - w->angle : w->angle;
    D3DXMATRIX projection, view, world, turn, shift;
    // The eye is 1000 away and the near plane, at 500, measures 400 by 300, so the flat 800 by 600
    // quad fills the screen exactly. Turning moves its edges by at most 400 in depth, to between
    // 600 and 1400, inside the range of 500 to 1500. The negative sizes mirror both axes, so
    // positive x lies on the left and positive y at the bottom.
    D3DXMatrixPerspectiveLH(&projection, -400.0f, -300.0f, 500.0f, 1500.0f);
    const D3DXVECTOR3 eye(0, 0, -1000), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    if (w->verticalAxis)
        D3DXMatrixRotationY(&turn, a);
    else
        D3DXMatrixRotationX(&turn, a);
    // Direct3D 9 pixel centres lie half a pixel off the texel centres. With the mirrored axes this
    // moves the quad half a pixel left and up, which lines them up when it is flat.
    D3DXMatrixTranslation(&shift, 0.5f, -0.5f, 0.0f);
    // The turn comes first, so the quad rotates about its own centre and not about the shifted
    // one.
    D3DXMatrixMultiply(&world, &turn, &shift);
    // The picture fills only the top left 800 by 600 of a 1024 by 1024 texture.
    constexpr float uMax = 800.0f / 1024.0f, vMax = 600.0f / 1024.0f;
    // With the mirrored projection the corner (400, 300) appears at the bottom left, hence its u
    // of 0 and v of vMax.
    const SRollVertex quad[6] = {
        {400, 300, 0, 0xFFFFFFFF, 0, vMax},     {-400, 300, 0, 0xFFFFFFFF, uMax, vMax},
        {400, -300, 0, 0xFFFFFFFF, 0, 0},       {-400, 300, 0, 0xFFFFFFFF, uMax, vMax},
        {-400, -300, 0, 0xFFFFFFFF, uMax, 0},   {400, -300, 0, 0xFFFFFFFF, 0, 0},
    };
    CTexture* picture = w->rollIn ? copy : old;
    if (w->rollIn) {
        // The old screen beneath, but not where the new scene turned in over it hides it.
        constexpr float corners[4][3] = {{400, 300, 0}, {-400, 300, 0}, {400, -300, 0}, {-400, -300, 0}};
        D3DXMATRIX worldView, transform;
        D3DXMatrixMultiply(&worldView, &world, &view);
        // Built from the same three matrices the device gets below, so the covered area matches
        // the quad as drawn.
        D3DXMatrixMultiply(&transform, &worldView, &projection);
        const HRESULT hr = DrawPictureAround(old, CoveredRect(transform, corners, picture));
        if (FAILED(hr)) ReportHResult(TQ_HERE, hr);
    }
    IDirect3DDevice9* device = g_Graphics.GetDevice();
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_WORLD, &world);
    // Without a vertex shader the fixed pipeline is used, which applies the three transforms set
    // above.
    device->SetVertexShader(nullptr);
    device->SetFVF(SRollVertex::kFVF);
    device->SetTexture(0, picture ? picture->GetD3DObject() : nullptr);
    GsBlendFunc::Normal::SetRenderStates(device, 1);
    GsBlendFunc::Normal::SetStageStates(device, 0);
    device->SetRenderState(D3DRS_CLIPPING, TRUE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    // Depth is ignored, so the quad lands on top of what is drawn already, by drawing order alone.
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_WRAP0, 0);
    const HRESULT hr = device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad, sizeof quad[0]);
    if (FAILED(hr)) ReportHResult(TQ_HERE, hr);
    // Unbinds the picture so that the device does not go on holding it after the draw.
    device->SetTexture(0, nullptr);
    g_Graphics.EndScene();
    return kStepDone;
}

}  // namespace

void UpdateTransRollFlip(CTaskInfo* task, CTWork_Trans_RollFlip& w, DWORD ms) {
    AdvanceElapsed(task, w.elapsed, w.duration, ms);
    // A quarter turn at constant speed: 250 of 1000 ms gives 22.5 degrees.
    w.angle = static_cast<float>(w.elapsed) / static_cast<float>(w.duration) * kHalfPi;
}

HRESULT StartTransRollFlip(CTaskInfo** handle, CTaskInfo* parent, DWORD durationMs, DWORD mode, DWORD drawPriority) {
    if (mode > 3) mode = 0;
    CTWork_Trans_RollFlip* w = nullptr;
    const HRESULT hr = BeginStart(handle, "RollFlip", RollFlipMoveStep, RollFlipDrawStep, drawPriority, &w);
    if (FAILED(hr)) return hr;
    w->duration = ClampDuration(durationMs, 1, 30000);
    w->elapsed = 0;
    w->angle = 0;
    // Bit 0 picks the axis and the upper two modes roll out: 0 is vertical in, 1 horizontal in, 2
    // vertical out, 3 horizontal out.
    w->verticalAxis = (mode & 1) == 0;
    w->rollIn = mode < 2;
    UpdateTransRollFlip(*handle, *w, 0);
    return FinishStart(parent, handle);
}
