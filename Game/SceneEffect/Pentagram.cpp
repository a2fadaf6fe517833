/*
 * Runs the star effect as one task whose two callbacks share a work object. The step callback
 * polls the skip input and calls Run, which moves a state number from 0 to 8; the draw callback
 * reads that number to choose what to paint. States 0 to 2 load the pictures, 3 to 5 show the star
 * strip, 6 and 7 the star picture, and 8 ends the task. Run writes the shared opacities, hue and
 * counters, which the drawing code turns into vertex colours and texture factors. The strip's
 * geometry must be built before the task is registered, since the steps and draws change nothing
 * but its colours.
 */
#include "Game/SceneEffect/Pentagram.h"

#include "Game/SceneEffect/EffectAnimation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/MrvRenderState.h"
#include "Common/DirectGraphics/NativeFade/NativeFade.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/DirectGraphics/TransformVertex.h"
#include "Common/MainWindow/MainWindow.h"
#include "Common/ScenarioControl/SkipState.h"
#include "Common/SoundControl/StaticSe.h"
#include "Common/SystemOption/GameSystemInf.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/AppGlobals.h"
#include "Lib/app/InputPlus.h"
#include "Lib/app/TraceLog.h"
#include "Lib/dx/Vertex2D.h"

namespace {

constexpr const char* kPictureArchive = "tq5829.bin";
constexpr const char* kPictureName = "Pentagram.png";
// Length of state 3 and also the time of one full hue turn. State 4 divides by it too, so the
// colours keep their speed although that phase is shorter.
constexpr DWORD kStarMs = 2304;

StepResult Fail(HRESULT hr) {
    Trace(TQ_HERE, kLogError, "error : hr=0x%08x", static_cast<unsigned>(hr));
    return kStepError;
}

// The skip flag is sticky: once set, it stays set for the rest of the effect. It is updated before
// Run so that a click already shortens the phase in this same tick.
StepResult PentagramStep(CTaskInfo* task) {
    auto* w = StepWork<TWork_CEffectPentagram>(task);
    if (!w) return kStepError;
    if (MainInput().IsTrigger(0x1) || IsSkipKeyDown() || IsSkipMode()) w->skip = 1;
    return w->Run(task, EffectNow());
}

// The star picture's texels (1, 1)-(571, 582) centred on the screen, grown by `grow` on every side.
void DrawPictureQuad(IDirect3DDevice9* d, float grow) {
    // The texture coordinates are texels divided by a 1024 page, for example 571 / 1024 =
    // 0.5576171875. Growing moves the corners but not the coordinates, so the same texels are
    // stretched around the centre (400, 300).
    const float l = 114.5f - grow, r = 685.5f + grow, t = 9 - grow, b = 591 + grow;
    const float u0 = 0.0009765625f, u1 = 0.5576171875f, v0 = 0.0009765625f, v1 = 0.568359375f;
    const STexVertex q[4] = {{l, b, 0, 1, 0xFFFFFFFF, u0, v1},
                             {l, t, 0, 1, 0xFFFFFFFF, u0, v0},
                             {r, b, 0, 1, 0xFFFFFFFF, u1, v1},
                             {r, t, 0, 1, 0xFFFFFFFF, u1, v0}};
    d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(STexVertex));
}

// Draws a sprite with one opacity for the whole quad. Alpha must lie in 0 to 1, because it is
// scaled to 255 and shifted into the top byte of the diffuse colour.
HRESULT DrawTextureAlpha(CVTexture* texture, const SQuadSource& rect, float x, float y, float z, float pivotX,
                         float pivotY, float scaleX, float scaleY, float angle, float alpha) {
    IDirect3DDevice9* d = g_Graphics.GetDevice();
    // The width serves as both page dimensions, so the texture has to be square for the
    // coordinates to fit.
    const int edge = static_cast<int>(texture->GetWidth());
    CTransformVertex v[4];
    BuildSpriteQuad(edge, edge, v, x, y, z, pivotX, pivotY, scaleX, scaleY, angle, rect);
    const DWORD a = static_cast<DWORD>(alpha * 255) << 24;
    for (auto& vertex : v) vertex.diffuse = (vertex.diffuse & 0xFFFFFF) | a;
    d->SetFVF(kFvfTex);
    MrvSetDefaultRenderState(d, 0, nullptr);
    d->SetTexture(0, texture->GetD3DObject());
    const HRESULT hr = d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(CTransformVertex));
    d->SetTexture(0, nullptr);
    return hr;
}

// Draws the star picture for states 6 and 7. Opacity comes from the texture factor multiplied by
// the texture's own alpha, so a fade needs no change to the vertices, whose diffuse colour stays
// white.
void DrawPictureStates(IDirect3DDevice9* d, TWork_CEffectPentagram* w, CVTexture* picture) {
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d->SetRenderState(D3DRS_TEXTUREFACTOR, static_cast<DWORD>(w->alphaA) << 24 | 0xFFFFFF);
    d->SetTexture(0, picture->GetD3DObject());
    d->SetFVF(kFvfTex);
    DrawPictureQuad(d, 0);
    if (w->state == 6) {
        // With a destination factor of one, the further copies add light to the picture already
        // drawn. The first of them fades with alpha B.
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        d->SetRenderState(D3DRS_TEXTUREFACTOR, static_cast<DWORD>(w->alphaB) << 24 | 0xFFFFFF);
        DrawPictureQuad(d, 0);
        for (LONG i = 0; i < 3; ++i) {
            // Three growing copies start 10 glow units apart. At glow 25 the values are 25, 15 and
            // 5, so the copies are 100, 60 and 20 pixels larger on each side.
            const LONG v = w->glow - 10 * i;
            if (v < 0 || v >= 32) continue;
            // Subtracting v times 2^25 lowers the alpha byte by 2v and leaves the white untouched:
            // 64 at v = 0, 2 at v = 31. The range check above keeps the byte from passing below
            // zero.
            d->SetRenderState(D3DRS_TEXTUREFACTOR, 0x40FFFFFFu - static_cast<DWORD>(v) * (1u << 25));
            DrawPictureQuad(d, static_cast<float>(4 * v));
        }
    }
    // The stage is switched off and the factor put back to white so that a later draw does not
    // inherit this fade.
    d->SetFVF(0);
    d->SetTexture(0, nullptr);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    d->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
}

// Paints the strip from its vertex colours alone, added to the screen. Pairs not yet lit still
// have colour 0, thus alpha 0, and add nothing, so the whole strip can be submitted while the star
// is growing.
void DrawStar(IDirect3DDevice9* d, TWork_CEffectPentagram* w) {
    d->SetTexture(0, nullptr);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    d->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    d->SetRenderState(D3DRS_ANTIALIASEDLINEENABLE, TRUE);
    d->SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, TRUE);
    d->SetRenderState(D3DRS_MULTISAMPLEMASK, 0x7FFFFFFF);
    d->SetFVF(kFvfColor);
    // 120 triangles use 122 vertices, which are the 61 pairs filled by BuildPentagramStrip.
    d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 120, w->strip, sizeof(SColorVertex));
}

// If the render states cannot be set, this frame is dropped but the effect goes on. The flash is
// optional, so its texture is tested before use.
StepResult PentagramDraw(CTaskInfo* task) {
    auto* w = StepWork<TWork_CEffectPentagram>(task);
    if (!w) return kStepError;
    CSceneGuard guard(&g_Graphics);
    if (FAILED(SetSpriteRenderStates(guard))) return kStepDone;
    IDirect3DDevice9* d = g_Graphics.GetDevice();
    CVTexture* picture = LoadedVideo(w->picture);
    CVTexture* flash = LoadedVideo(w->flash);
    if ((w->state == 6 || w->state == 7) && picture) {
        DrawPictureStates(d, w, picture);
        if (w->state == 6 && flash)
            DrawTextureAlpha(flash, {0, 0, 800, 600}, 0, 0, 0, 0, 0, 1, 1, 0, static_cast<float>(w->alphaB) / 255);
    }
    // State 5 is left out on purpose: the star keeps the whitened colours that were last written
    // in state 4.
    if (w->state == 3 || w->state == 4) w->ColourStrip();
    if (w->state >= 3 && w->state <= 5) DrawStar(d, w);
    if (w->state == 5 && flash) DrawSurfaceQuad(flash, {0, 0, 800, 600}, 0, 0, 0, 0, 0, 1, 1, 0);
    return kStepDone;
}

}  // namespace

// Clears the strip, then lays five strokes of 12 segments along the star's path. Stroke k starts
// at pair 12k and shares its last pair with the start of the next stroke, so the strip runs on
// unbroken; the fifth ends at vertices 120 and 121.
void BuildPentagramStrip(SColorVertex (&strip)[130]) {
    for (auto& v : strip) v = {0, 0, 0, 1.0f, 0};
    static constexpr float kPoints[5][2] = {{616, 226}, {182, 226}, {538, 488}, {399, 65}, {259, 488}};
    // Direction in degrees, at right angles to the stroke, in which its 12 pixel thickness is
    // laid. With y pointing down, 90 for the horizontal first stroke means downwards; the five
    // directions point towards the middle of the star.
    static constexpr int kAngles[5] = {90, -54, 162, 18, 234};
    for (int k = 0; k < 5; ++k) {
        const float* p = kPoints[k];
        const float* q = kPoints[(k + 1) % 5];
        const double a = kAngles[k] * std::numbers::pi / 180;
        const float ox = static_cast<float>(12 * std::cos(a)), oy = static_cast<float>(12 * std::sin(a));
        for (int r = 0; r <= 12; ++r) {
            SColorVertex& inner = strip[24 * k + 2 * r];
            SColorVertex& outer = strip[24 * k + 2 * r + 1];
            // Both vertices of an end pair meet in the star's point, so strokes taper to a tip and
            // neighbouring strokes write the same position into the pair they share.
            if (r == 0 || r == 12) {
                const float* end = r == 0 ? p : q;
                inner.x = outer.x = end[0];
                inner.y = outer.y = end[1];
                continue;
            }
            inner.x = p[0] + (q[0] - p[0]) * r / 12;
            inner.y = p[1] + (q[1] - p[1]) * r / 12;
            outer.x = inner.x + ox;
            outer.y = inner.y + oy;
        }
        // Vertex 71 is the offset one of the last pair before the top point. Its computed x is
        // about 399.17; this puts it exactly on the point's 399.
        if (k == 2) strip[24 * 2 + 23].x = kPoints[3][0];
    }
}

DWORD PentagramPairColour(LONG j, LONG hue) {
    // The rainbow has 30 steps, six ramps of five in units of 51. Pair 7 at hue 254 gives h = 7,
    // so ramp 1 with s = 102 and the colour 0xE099FF00. A rising hue lowers h, which makes the
    // colours travel towards higher pairs. A hue far above 254 would make h negative.
    const LONG h = j + (254 - hue) * 30 / 255;
    const DWORD s = static_cast<DWORD>(51 * (h % 5));
    DWORD r = 0, g = 0, b = 0;
    switch ((h / 5) % 6) {
        case 0: r = 255, g = s; break;
        case 1: r = 255 - s, g = 255; break;
        case 2: g = 255, b = s; break;
        case 3: g = 255 - s, b = 255; break;
        case 4: r = s, b = 255; break;
        default: r = 255, b = 255 - s; break;
    }
    return 0xE0000000u | r << 16 | g << 8 | b;
}

// State 4 adds the start hue to its own, so the sum can pass 254 and is wrapped here. Run computes
// hue afresh from the clock, so wrapping it in place loses nothing.
void TWork_CEffectPentagram::ColourStrip() {
    hue %= 255;
    // The second bound keeps the writes inside the 65 pairs of the array whatever the lit count
    // is.
    for (LONG j = 0; j < lit && j <= 64; ++j) {
        DWORD c = PentagramPairColour(j, hue);
        if (state == 4) {
            DWORD out = c & 0xFF000000u;
            for (int shift : {16, 8, 0}) {
                // Whitening adds alpha A to the channel and stops at full: a channel of 51 with
                // alpha A 102 becomes 153. The pair's own alpha is left as it was.
                const float v = std::min(1.0f, ((c >> shift) & 0xFF) / 255.0f + alphaA / 255.0f);
                out |= static_cast<DWORD>(std::lround(v * 255)) << shift;
            }
            c = out;
        }
        strip[2 * j].colour = strip[2 * j + 1].colour = c;
    }
}

// Stops a sound that is still active and waits without a time limit before the player member is
// destroyed, so ending the effect also cuts its sound.
TWork_CEffectPentagram::~TWork_CEffectPentagram() {
    if (sound.IsActive()) {
        sound.Stop();
        sound.Wait(INFINITE);
    }
}

// Makes at most one state change a call. With skip set, Elapsed reports the phase as finished, so
// states 3 to 6 pass in one call each and their sounds are left out. State 7 does its own timing
// to keep a short fade.
StepResult TWork_CEffectPentagram::Run(CTaskInfo* task, DWORD now) {
    switch (state) {
        case 0: {
            pictureLoader.Clear();
            HRESULT hr = pictureLoader.AddRequest(kPictureArchive, kPictureName, true);
            if (SUCCEEDED(hr)) hr = pictureLoader.Execute();
            if (FAILED(hr)) return Fail(hr);
            imageLoader.Clear();
            imageLoader.Reset();
            // A flash image that cannot be had is left out; the star picture is what the effect needs.
            hr = imageLoader.AddRequest(flashFile, 1, true);
            if (SUCCEEDED(hr)) hr = imageLoader.Execute();
            if (FAILED(hr)) {
                Trace(TQ_HERE, kLogError, "error : %s (1) hr=0x%08x", flashFile, static_cast<unsigned>(hr));
                imageLoader.Clear();
            }
            state = 1;
            return kStepDone;
        }
        case 1:
            if (pictureLoader.Poll() && imageLoader.Finish()) state = 2;
            return kStepDone;
        case 2:
            picture = pictureLoader.Find(kPictureArchive, kPictureName);
            if (!LoadedVideo(picture)) return Fail(E_INVALIDARG);
            flash = imageLoader.Find(flashFile, 1);
            if (!LoadedVideo(flash)) flash = nullptr;
            ShowTask(task);
            Phase(now, kStarMs);
            alphaA = 255;
            if (!skip) PlayEffectSound(this, 18);
            state = 3;
            return kStepDone;
        case 3: {
            const DWORD t = Elapsed(now);
            if (t < phaseDuration) {
                // Since t is below the duration, the result reaches 64 at most. The star is
                // complete at 61 lit pairs, after about 2163 of the 2304 ms; hueBase keeps the
                // last hue for state 4 to continue from.
                lit = static_cast<LONG>(t * 65 / phaseDuration);
                hue = hueBase = static_cast<LONG>(t * 255 / kStarMs);
            } else {
                Phase(now, 1152);
                alphaA = 0;
                state = 4;
            }
            return kStepDone;
        }
        case 4: {
            const DWORD t = Elapsed(now);
            if (t < phaseDuration) {
                alphaA = static_cast<LONG>(t * 255 / phaseDuration);
                hue = static_cast<LONG>(t * 255 / kStarMs) + hueBase;
            } else {
                Phase(now, 180);
                alphaA = 255;
                if (!skip) PlayEffectSound(this, 14);
                state = 5;
            }
            return kStepDone;
        }
        case 5:
            if (Elapsed(now) >= phaseDuration) {
                Phase(now, 1152);
                alphaA = alphaB = 255;
                state = 6;
            }
            return kStepDone;
        case 6: {
            const DWORD t = Elapsed(now);
            if (t < phaseDuration) {
                // Glow rises by one every 18 ms. At 576 ms it is 32 and alpha B is 128, halfway
                // through the flash's fade.
                glow = static_cast<LONG>(t * 64 / phaseDuration);
                alphaB = static_cast<LONG>(255 - t * 255 / phaseDuration);
            } else {
                Phase(now, 864);
                state = 7;
            }
            return kStepDone;
        }
        case 7: {
            // A skip shortens the fade rather than removing it. The start time stays, so a click
            // 100 ms into the fade drops alpha A from 226 to 128, and a click after 200 ms ends it
            // at once.
            const DWORD duration = skip ? 200 : phaseDuration;
            const DWORD t = std::min(now - phaseStart, duration);
            alphaA = static_cast<LONG>(255 - t * 255 / duration);
            if (t >= duration) state = 8;
            return kStepDone;
        }
        case 8:
            KillTask(task);
            return kStepDone;
        default:
            return kStepError;
    }
}

// Sounds are numbered from 1, with 256 to an archive: 18 is entry 17 of K0000.bin and 300 is entry
// 43 of K0001.bin. Number 0 would wrap around and name a nonexistent range. The work has one
// player, shared by both sounds.
void PlayEffectSound(TWork_CEffectPentagram* work, DWORD n) {
    char file[MAX_PATH + 32];
    std::snprintf(file, sizeof file, "%sK%04u.bin", g_DataFolder, static_cast<unsigned>((n - 1) / 256));
    PlayPreviewSound(&work->sound, file, (n - 1) % 256, g_GameSystemInf.GetVolume(1), false);
}

HRESULT StartEffectPentagram(CTaskInfo** slot, CTaskInfo* task) {
    auto* w = CreateSceneEffect<TWork_CEffectPentagram>(slot);
    if (!w) return E_FAIL;
    std::snprintf(w->flashFile, sizeof w->flashFile, "%sbg%04d.4ag", "", 0);
    BuildPentagramStrip(w->strip);
    RegisterSceneEffect(*slot, task, 12, PentagramStep, kEffectDrawPriority, PentagramDraw);
    return S_OK;
}
