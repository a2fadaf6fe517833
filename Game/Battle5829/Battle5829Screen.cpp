/*
 * Draws the battle screen in three layers of work: the shaken backdrop, the light task with its
 * trail and marks, and the battle task's own pictures. The battle's draw procedures each pass a
 * set of element bits to one routine, which binds the sprite sheet and draws the chosen elements
 * in a fixed order. Elements share the device's state, so each sets its texture stage first and
 * then any factor of its own. The light task does not move by itself: the battle calls it to tick,
 * and reads the marks back through small functions that accept a null task.
 */
#include "Game/Battle5829/Battle5829Screen.h"

#include <cmath>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/NativeFade/NativeFade.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/EffectControl/SceneEffect/EffectBase.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/Battle5829/Battle5829.h"
#include "Lib/app/TraceLog.h"
#include "Lib/dx/Vertex2D.h"

namespace {

constexpr DWORD kBGMovePriority = 25;
constexpr DWORD kBGDrawPriority = 0x06002706;
constexpr DWORD kLightMovePriority = 26;
constexpr DWORD kLightDrawPriority = 0x06002709;

// ---- sprite tables ----

struct SCircleTables {
    SSpriteFrame frames[17];
    SPRANM_T opening[17];
    SPRANM_T closing[17];
    SCircleTables() {
        for (int k = 0; k < 17; ++k) {
            // The eighth value climbs from -16384 at k = 0 to 0 at k = 16. The last one grows in
            // sixteenths and reaches 1 at k = 15; the test keeps k = 16 at 1 instead of 17/16.
            frames[k] = {1, 1, 450, 450, 225, 225, 0, -16384 + 1024 * k, 1.0f, k < 16 ? (k + 1) / 16.0f : 1.0f};
            opening[k] = {k, 1, 64};
            // Closing walks the same frames backwards: entry 0 shows frame 16 and entry 16 shows
            // frame 0.
            closing[k] = {16 - k, 1, 64};
        }
    }
};
const SCircleTables& Circle() {
    // Built on the first call and kept until the program ends, so pointers into these tables stay
    // valid after they are handed out.
    static const SCircleTables t;
    return t;
}

constexpr SSpriteFrame TargetFrame(std::int16_t x, std::int16_t y) { return {x, y, 60, 60, 30, 30, 0, 0, 1.0f, 1.0f}; }
// Two rows of four 60-pixel cells, 62 pixels apart both ways; the pivot of 30, 30 centres each on
// its position.
constexpr SSpriteFrame kTargetFrames[8] = {TargetFrame(753, 533), TargetFrame(815, 533), TargetFrame(877, 533),
                                           TargetFrame(939, 533), TargetFrame(753, 595), TargetFrame(815, 595),
                                           TargetFrame(877, 595), TargetFrame(939, 595)};
// Each entry is frame, hold and alpha. The alpha rises from 36 to 128 over the eight frames, so
// the picture comes in gradually.
constexpr SPRANM_T kTarget[8] = {{0, 4, 36}, {1, 4, 48}, {2, 4, 60},  {3, 4, 72},
                                 {4, 4, 84}, {5, 4, 96}, {6, 4, 116}, {7, 4, 128}};

// The frames of a set cut out the same 40 by 40 picture at x and differ in scale alone.
constexpr SSpriteFrame Scaled(std::int16_t x, float scale) { return {x, 453, 40, 40, 20, 20, 0, 0, scale, scale}; }
constexpr SSpriteFrame kCursorFrames[7] = {Scaled(1, 1.0f), Scaled(1, 1.1f), Scaled(1, 1.2f), Scaled(1, 1.3f),
                                           Scaled(1, 1.4f), Scaled(1, 1.5f), Scaled(1, 1.6f)};
// Grows through frames 0 to 6 and shrinks back to 1, so a repeat from the top does not show frame
// 0 twice. The alpha drops by 5 for each step in size, from 160 to 130.
constexpr SPRANM_T kCursor[12] = {{0, 2, 160}, {1, 2, 155}, {2, 2, 150}, {3, 1, 145}, {4, 1, 140}, {5, 1, 135},
                                  {6, 1, 130}, {5, 1, 135}, {4, 1, 140}, {3, 1, 145}, {2, 2, 150}, {1, 2, 155}};
constexpr SSpriteFrame kMarkFrames[3] = {Scaled(43, 0.5f), Scaled(43, 0.6f), Scaled(43, 0.7f)};
constexpr SPRANM_T kMark[5] = {{0, 1, 128}, {1, 1, 128}, {2, 1, 128}, {1, 1, 128}, {0, 1, 128}};
struct STrailTables {
    SSpriteFrame frames[15];
    SPRANM_T table[15];
    STrailTables() {
        static constexpr LONG kAlphas[15] = {255, 224, 208, 192, 176, 160, 144, 128, 104, 96, 80, 64, 48, 32, 16};
        for (int k = 0; k < 15; ++k) {
            // The scale runs from 0.8 to 2.2 while the alpha falls from 255 to 16. With a hold of
            // 2 for each of the 15 entries, a trail point lives 30 ticks.
            const float s = 0.8f + 0.1f * static_cast<float>(k);
            frames[k] = {85, 453, 40, 40, 20, 20, 0, 0, s, s};
            table[k] = {k, 2, kAlphas[k]};
        }
    }
};
const STrailTables& Trail() {
    static const STrailTables t;
    return t;
}

// Sends separate quads in one call, which a single strip could not do without joining them. The
// caller must pass 1 or 2, since the list has room for twelve vertices.
void DrawQuads(IDirect3DDevice9* d, const CTransformVertex* strips, int quads) {
    // Each strip quad (bottom-left, top-left, bottom-right, top-right) as two list triangles.
    CTransformVertex list[12];
    for (int q = 0; q < quads && q < 2; ++q) {
        const CTransformVertex* v = strips + 4 * q;
        // Both triangles share the edge from v[1] to v[2]; taking v[2] before v[1] in the second
        // keeps the two turning the same way.
        const CTransformVertex tri[6] = {v[0], v[1], v[2], v[2], v[1], v[3]};
        for (int i = 0; i < 6; ++i) list[6 * q + i] = tri[i];
    }
    d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2 * quads, list, sizeof(CTransformVertex));
}

// Leaves pivot and rotation at zero, so the quad is placed by its corner, and scaleX changes its
// width without moving its left edge.
void Quad(CTransformVertex* v, int edge, const RECT& s, float x, float y, float scaleX = 1) {
    BuildSpriteQuad(edge, edge, v, x, y, 0, 0, 0, scaleX, 1, 0,
                    SQuadSource{s.left, s.top, s.right - s.left, s.bottom - s.top});
}

// The bar is 620 pixels wide and starts at x = 85. It is drawn twice, first in full and then cut
// down to the time left, with both pictures wrapped round by gaugeScroll, which must stay within 0
// to 620.
void DrawGauge(IDirect3DDevice9* d, const TWork_CBattle5829& w) {
    SetBattleStage(d, EBattleStage::Plain);
    DrawBattleQuad(d, 1024, RECT{1, 533, 751, 663}, 20, 462);
    const LONG s = w.gaugeScroll;
    // The conversion comes before the division so that the share of time keeps its fraction.
    const float f = static_cast<float>(w.timeLeft) / kBattleFullTime;
    // The last s columns of the picture go in front and the rest follow. With s = 100, columns 521
    // to 621 land at x = 85 and columns 1 to 521 at x = 185.
    if (s > 0) DrawBattleQuad(d, 1024, RECT{621 - s, 666, 621, 684}, 85, 521);
    if (620 - s > 0) DrawBattleQuad(d, 1024, RECT{1, 666, 621 - s, 684}, 85.0f + static_cast<float>(s), 521);
    // With no time left the full-length bar alone remains.
    if (f <= 0) return;
    CTransformVertex v[8];
    int quads = 0;
    // Width of the first part after scaling, which is where the second must start. With s = 100
    // and f = 0.5 the parts are 260 and 50 wide, together 310, half of 620.
    const float left = static_cast<float>(620 - s) * f;
    // This layer starts its source at s + 1 instead of ending it there, so it scrolls the opposite
    // way to the bar beneath it.
    if (620 - s > 0) Quad(v + 4 * quads++, 1024, RECT{s + 1, 688, 621, 706}, 85, 521, f);
    if (s > 0) Quad(v + 4 * quads++, 1024, RECT{1, 688, 1 + s, 706}, 85 + left, 521, f);
    if (quads) DrawQuads(d, v, quads);
}

template <class T>
void DrawSprite(IDirect3DDevice9* d, const CSprite5829T<T>& sprite, float x, float y, int edge, bool rotate) {
    // A sprite with no current frame draws nothing.
    const SSpriteFrame* f = sprite.CurrentFrame();
    if (!f) return;
    CVertex2D quad;
    const D3DCOLOR colour = sprite.DrawFrame(&quad, x, y);
    // The quad filled by DrawFrame is kept for the 1024 sheet with rotation. For another texture
    // size, or with rotation switched off, it is built again from a copy of the frame.
    if (edge != 1024 || !rotate) {
        SSpriteFrame g = *f;
        if (!rotate) g.rotation = 0;
        BuildSpriteQuad(edge, edge, quad.Vertices(), x, y, 0, g.pivotX, g.pivotY, g.scaleX, g.scaleY,
                        static_cast<float>(g.rotation), SQuadSource{g.x, g.y, g.w, g.h});
    }
    // Replaces the factor that SetBattleStage wrote, so the stage has to be set before the sprite
    // is drawn. In the Faded stage the alpha of this colour fades the picture.
    d->SetRenderState(D3DRS_TEXTUREFACTOR, colour);
    d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.Vertices(), sizeof(CTransformVertex));
}

void DrawCircle(IDirect3DDevice9* d, const TWork_CBattle5829& w) {
    SetBattleStage(d, EBattleStage::Faded);
    DrawSprite(d, w.circle, 400, 300, 1024, true);
}
void DrawTarget(IDirect3DDevice9* d, const TWork_CBattle5829& w) {
    SetBattleStage(d, EBattleStage::Faded);
    DrawSprite(d, w.target, static_cast<float>(w.targetX), static_cast<float>(w.targetY), 1024, true);
}
void DrawCursor(IDirect3DDevice9* d, const TWork_CBattle5829& w) {
    SetBattleStage(d, EBattleStage::Faded);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    DrawSprite(d, w.cursor, static_cast<float>(w.cursorX), static_cast<float>(w.cursorY), 1024, true);
}

// Six vertices drawn as a strip of four triangles with pointed ends.
void BuildLineStrip(SColorVertex (&v)[6], float x0, float y0, float x1, float y1, float half, DWORD colour) {
    // Two equal points give an angle of 0, and the strip shrinks to a small diamond around them.
    const double a = std::atan2(y1 - y0, x1 - x0);
    // Directions from the end points: back, one side and the other at the start, then both sides
    // and forward at the end. From (0, 0) to (10, 0) with half 3.5, the tips are at x = -3.5 and
    // 13.5 and the sides at y = 3.5 and -3.5.
    const double dirs[6] = {a + 3.1416, a + 1.5708, a + 4.7124, a + 1.5708, a + 4.7124, a};
    for (int i = 0; i < 6; ++i) {
        const float px = i < 3 ? x0 : x1, py = i < 3 ? y0 : y1;
        v[i] = ColorVertex(px + static_cast<float>(half * std::cos(dirs[i])),
                           py + static_cast<float>(half * std::sin(dirs[i])), colour);
    }
}

void DrawFigureLines(IDirect3DDevice9* d, const TWork_CBattle5829& w) {
    auto* marks = w.marksTask ? dynamic_cast<TWork_CBattle5829Light*>(w.marksTask->GetWork()) : nullptr;
    // Without a first mark there is nothing to join, and returning here leaves the device
    // untouched.
    if (!marks || marks->markCount == 0) return;
    SetBattleStage(d, EBattleStage::Lines);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    d->SetFVF(kFvfColor);
    auto line = [&](float x0, float y0, float x1, float y1) {
        SColorVertex v[6];
        // Two additive passes: a bright core 7 pixels wide and a fainter blue glow 11 pixels wide.
        // Because they are added, their order does not change the result.
        BuildLineStrip(v, x0, y0, x1, y1, 3.5f, 0xC0C0C0FF);
        d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 4, v, sizeof(SColorVertex));
        BuildLineStrip(v, x0, y0, x1, y1, 5.5f, 0x804040FF);
        d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 4, v, sizeof(SColorVertex));
    };
    for (LONG i = 1; i < marks->markCount; ++i)
        line(marks->marks[i - 1].x, marks->marks[i - 1].y, marks->marks[i].x, marks->marks[i].y);
    // Until the sixth mark is set, an open line follows the cursor. One mark gives just that line;
    // six give five fixed lines and none to the cursor.
    if (marks->markCount < 6) {
        const SBattleSpot& last = marks->marks[marks->markCount - 1];
        line(last.x, last.y, static_cast<float>(w.cursorX), static_cast<float>(w.cursorY));
    }
    // The Lines stage unbound the sheet and these vertices used another format. Both are put back
    // for the sprites that follow; the additive blend stays on until the caller resets the base
    // states.
    d->SetFVF(kFvfTex);
    d->SetTexture(0, w.sheet ? w.sheet->GetD3DObject() : nullptr);
}

void DrawSpells(IDirect3DDevice9* d, const TWork_CBattle5829& w) {
    for (LONG i = 0; i < w.spellsLaunched; ++i) {
        const SBattleSpell& s = w.spells[i];
        // Bit 0 of flags decides whether a launched spell is visible.
        if (!(s.flags & 1)) continue;
        // White leaves the colours alone while the top byte scales the alpha: 128 gives
        // 0x80FFFFFF. The mask keeps a larger value from spilling out of its byte.
        SetBattleStage(d, EBattleStage::Tinted, static_cast<DWORD>(s.alpha & 0xFF) << 24 | 0xFFFFFF);
        // The pivot is the middle of the 520 by 530 picture, so s.x and s.y give the spell's
        // centre.
        DrawBattleQuad(d, 1024, RECT{453, 1, 973, 531}, s.x, s.y, 260, 265, s.scale, s.scale, s.rotation);
    }
}

void DrawOverlay(IDirect3DDevice9* d, DWORD colour) {
    // The Flat stage takes both colour and alpha from the factor, so the source rectangle serves
    // just to give the quad the size of the screen.
    SetBattleStage(d, EBattleStage::Flat, colour);
    DrawBattleQuad(d, 1024, RECT{0, 0, 800, 600}, 0, 0);
}
DWORD FlashColour(const TWork_CBattle5829& w) {
    // Alpha 128 with grey 255 gives 0x80FFFFFF. Both values must stay within 0 to 255, or the grey
    // carries into the neighbouring channels.
    return (static_cast<DWORD>(w.overlayAlpha) << 24) + static_cast<DWORD>(w.overlayGrey) * 0x010101u;
}
DWORD EndColour(const TWork_CBattle5829& w) {
    // The unsigned subtraction wraps and leaves 255 - overlayAlpha in the top byte, the reverse of
    // FlashColour. With grey 0, alpha 0 gives 0xFF000000, opaque black, and alpha 255 gives 0,
    // fully clear.
    return static_cast<DWORD>(w.overlayGrey) * 0x010101u - (static_cast<DWORD>(w.overlayAlpha) << 24) - 0x1000000u;
}

void SetSheet(IDirect3DDevice9* d, const TWork_CBattle5829& w) { d->SetTexture(0, w.sheet ? w.sheet->GetD3DObject() : nullptr); }

// Null for a null task, and also when the task's work is of another type, so callers need one
// test.
TWork_CBattle5829BG* BG(CTaskInfo* t) { return t ? dynamic_cast<TWork_CBattle5829BG*>(t->GetWork()) : nullptr; }
TWork_CBattle5829Light* Light(CTaskInfo* t) {
    return t ? dynamic_cast<TWork_CBattle5829Light*>(t->GetWork()) : nullptr;
}

StepResult DrawBattleBG(CTaskInfo* task) {
    return DrawBattleTask<TWork_CBattle5829BG>(task, [](IDirect3DDevice9* d, const TWork_CBattle5829BG& w) {
        if (!w.picture) return;
        // The backdrop is opaque and overwrites what is there, so blending is off; the tint is
        // multiplied into its colours.
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
        d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        d->SetRenderState(D3DRS_TEXTUREFACTOR, w.GetTint());
        d->SetTexture(0, w.picture->GetD3DObject());
        const int edge = static_cast<int>(w.picture->GetWidth());
        // The picture's own place in its texture (an atlas page puts it anywhere).
        const LONG ox = w.rect.left, oy = w.rect.top;
        const LONG sx = w.shakeX, sy = w.shakeY;
        // A shake uncovers a strip at one edge, which is filled from the same edge of the picture.
        // With sx = 8, columns 0 to 8 are drawn at x = 0 and the whole picture at x = 8.
        if (sx > 0) DrawBattleQuad(d, edge, RECT{ox, oy, ox + sx, oy + 600}, 0, 0);
        // For sx = -8 the gap is on the right: columns 792 to 800 stay at x = 792 while the
        // picture moves to -8. The vertical strips work the same way.
        if (sx < 0) DrawBattleQuad(d, edge, RECT{ox + 800 + sx, oy, ox + 800, oy + 600}, static_cast<float>(800 + sx), 0);
        if (sy > 0) DrawBattleQuad(d, edge, RECT{ox, oy, ox + 800, oy + sy}, 0, 0);
        if (sy < 0) DrawBattleQuad(d, edge, RECT{ox, oy + 600 + sy, ox + 800, oy + 600}, 0, static_cast<float>(600 + sy));
        // Drawn last, over the strips. As each strip spans the full height or width, a shake in
        // both directions leaves no bare corner.
        DrawBattleQuad(d, edge, RECT{ox, oy, ox + 800, oy + 600}, static_cast<float>(sx), static_cast<float>(sy));
    });
}

StepResult BattleBGShowStep(CTaskInfo* task) {
    ShowTask(task);
    // Replaces itself with the empty step, so the task is shown once and then has nothing more to
    // do on its move.
    SetTaskProc(task, EmptyTaskStep, nullptr);
    return kStepDone;
}

StepResult DrawBattleLight(CTaskInfo* task) {
    return DrawBattleTask<TWork_CBattle5829Light>(task, [](IDirect3DDevice9* d, const TWork_CBattle5829Light& w) {
        if (!w.texture) return;
        // Additive blending for trail and marks alike. The Tinted stage set for each spot touches
        // neither the blend nor the texture, so setting them once before the loops is enough.
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        d->SetTexture(0, w.texture->GetD3DObject());
        auto spot = [&](const SBattleSpot& s, const SPRANM_T* table, const SSpriteFrame* frames) {
            if (!s.active) return;
            const SSpriteFrame& f = frames[table[s.entry].frame];
            // The alpha travels in the texture factor, so the stage must be set again for each
            // spot.
            SetBattleStage(d, EBattleStage::Tinted, static_cast<DWORD>(table[s.entry].alpha & 0xFF) << 24 | 0xFFFFFF);
            SSpriteFrame g = f;
            g.rotation = 0;
            DrawBattleFrame(d, 512, g, s.x, s.y);
        };
        for (const SBattleSpot& s : w.trail) spot(s, Trail().table, Trail().frames);
        for (LONG i = 0; i < w.markCount; ++i) spot(w.marks[i], kMark, kMarkFrames);
    });
}

StepResult BattleLightShowStep(CTaskInfo* task) {
    auto* w = Light(task);
    if (!w) return kStepDone;
    ShowTask(task);
    // Tells RunBattleLight to go straight to Tick from now on. The first run ticks as well, so no
    // tick is lost to showing the task.
    w->shown = true;
    w->Tick();
    return kStepDone;
}

}  // namespace

// ---- shared drawing ----

void SetBattleBaseStates(IDirect3DDevice9* d) {
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d->SetFVF(kFvfTex);
    // Ends the texture stages after stage 0, so SetBattleStage alone decides colour and alpha.
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
}

void SetBattleStage(IDirect3DDevice9* d, EBattleStage stage, DWORD factor) {
    // The factor is written for every stage, which discards one set earlier; a caller with its own
    // factor passes it here or sets it afterwards.
    d->SetRenderState(D3DRS_TEXTUREFACTOR, factor);
    DWORD colourOp = D3DTOP_SELECTARG1, colourArg = D3DTA_TEXTURE, alphaOp = D3DTOP_SELECTARG1, alphaArg = D3DTA_TEXTURE;
    switch (stage) {
        case EBattleStage::Plain: break;
        // Colour comes from the texture unchanged and just the alpha is multiplied by the
        // factor's. Tinted multiplies both, Flat ignores the texture, and Lines uses the colours
        // of the vertices.
        case EBattleStage::Faded: alphaOp = D3DTOP_MODULATE; break;
        case EBattleStage::Tinted: colourOp = alphaOp = D3DTOP_MODULATE; break;
        case EBattleStage::Flat: colourArg = alphaArg = D3DTA_TFACTOR; break;
        case EBattleStage::Lines: colourArg = alphaArg = D3DTA_DIFFUSE; break;
    }
    d->SetTextureStageState(0, D3DTSS_COLOROP, colourOp);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, colourArg);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, alphaOp);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, alphaArg);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
    // Whoever uses Lines must bind a texture again before drawing a textured quad.
    if (stage == EBattleStage::Lines) d->SetTexture(0, nullptr);
}

void DrawBattleQuad(IDirect3DDevice9* d, int edge, const RECT& s, float x, float y, float pivotX, float pivotY,
                    float scaleX, float scaleY, float rotation) {
    CTransformVertex v[4];
    // The one edge is passed for both texture dimensions, so the texture has to be square. The
    // rectangle's right and bottom are exclusive, as width and height are taken by subtraction.
    BuildSpriteQuad(edge, edge, v, x, y, 0, pivotX, pivotY, scaleX, scaleY, rotation,
                    SQuadSource{s.left, s.top, s.right - s.left, s.bottom - s.top});
    d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(CTransformVertex));
}

void DrawBattleFrame(IDirect3DDevice9* d, int edge, const SSpriteFrame& f, float x, float y) {
    DrawBattleQuad(d, edge, RECT{f.x, f.y, f.x + f.w, f.y + f.h}, x, y, f.pivotX, f.pivotY, f.scaleX, f.scaleY,
                   static_cast<float>(f.rotation));
}

// Each set pairs a table with its entry count and the frames it indexes. The counts are written by
// hand and must follow the arrays above.
SBattleSpriteTables BattleCircleOpening() { return {Circle().opening, 17, Circle().frames}; }
SBattleSpriteTables BattleCircleClosing() { return {Circle().closing, 17, Circle().frames}; }
SBattleSpriteTables BattleTargetSprite() { return {kTarget, 8, kTargetFrames}; }
SBattleSpriteTables BattleCursorSprite() { return {kCursor, 12, kCursorFrames}; }

// ---- the backdrop ----

HRESULT CreateBattleBGTask(CTaskInfo** slot, CTaskInfo* parent, CVTexture* picture, const RECT& rect) {
    auto* w = CreateSceneEffect<TWork_CBattle5829BG>(slot);
    if (!w) return E_FAIL;
    // The picture and its rectangle are stored before the task is registered, so its draw
    // procedure finds them in place.
    w->Init(picture, rect);
    RegisterSceneEffect(*slot, parent, kBGMovePriority, BattleBGShowStep, kBGDrawPriority, DrawBattleBG, true);
    return S_OK;
}

void SetBattleBGShake(CTaskInfo* backdrop, LONG x, LONG y) {
    // Does nothing without a backdrop. The offset stays until it is set again, so a shake has to
    // end with ResetBattleBGShake.
    if (auto* w = BG(backdrop)) {
        w->shakeX = x;
        w->shakeY = y;
    }
}
void ResetBattleBGShake(CTaskInfo* backdrop) { SetBattleBGShake(backdrop, 0, 0); }
void SetBattleBGLevel(CTaskInfo* backdrop, LONG level) {
    if (auto* w = BG(backdrop)) w->level = std::clamp<LONG>(level, 0, 255);
}

// ---- the marks ----

void TWork_CBattle5829Light::Tick() {
    for (SBattleSpot& s : trail) {
        if (!s.active) continue;
        if (++s.ticks >= Trail().table[s.entry].hold) {
            s.ticks = 0;
            // Past the last of the 15 entries the point goes inactive, which frees its slot for
            // AddTrailPoint.
            if (++s.entry > 14) {
                s.entry = 0;
                s.active = false;
            }
        }
        // Each trail point sinks 1.5 pixels a tick while it fades.
        s.y += 1.5f;
    }
    // Counts each Tick, whether or not any spot is active; AddTrailPoint takes its rhythm from it.
    ++tickCounter;
    for (LONG i = 0; i < markCount; ++i) {
        SBattleSpot& s = marks[i];
        if (!s.active) continue;
        if (++s.ticks >= kMark[s.entry].hold) {
            s.ticks = 0;
            // Marks repeat their five entries until cleared, unlike trail points, which play
            // through once.
            if (++s.entry > 4) s.entry = 0;
        }
    }
}

void TWork_CBattle5829Light::AddTrailPoint(float x, float y) {
    // Accepts points on one tick in eight: a count of 16 passes, 17 to 23 do not. A slot still in
    // use is left to finish, and the new point is dropped.
    if ((tickCounter & 7) != 0 || trail[trailIndex].active) return;
    trail[trailIndex] = {true, 0, 0, x, y};
    // The slots are used in a ring, so the next one is the one filled longest ago.
    trailIndex = (trailIndex + 1) % 40;
}

void TWork_CBattle5829Light::AddMark(float x, float y) {
    // A figure has at most six marks; a further one is ignored.
    if (markCount >= 6) return;
    marks[markCount++] = {true, 0, 0, x, y};
}

// Empties the figure from the end and leaves the trail to fade by itself.
void TWork_CBattle5829Light::ClearMarks() {
    while (markCount > 0) marks[--markCount].active = false;
}

HRESULT CreateBattleLightTask(CTaskInfo** slot, CTaskInfo* parent, CVTexture* texture) {
    auto* w = CreateSceneEffect<TWork_CBattle5829Light>(slot);
    if (!w) return E_FAIL;
    w->task = *slot;
    w->texture = texture;
    // The registered step is empty because the battle drives this task through RunBattleLight,
    // which also shows it on the first call.
    RegisterSceneEffect(*slot, parent, kLightMovePriority, EmptyTaskStep, kLightDrawPriority, DrawBattleLight, true);
    return S_OK;
}

void RunBattleLight(CTaskInfo* marks) {
    auto* w = Light(marks);
    if (!w) return;
    if (!w->shown)
        BattleLightShowStep(marks);
    else
        w->Tick();
}
void AddBattleTrailPoint(CTaskInfo* marks, float x, float y) {
    if (auto* w = Light(marks)) w->AddTrailPoint(x, y);
}
void AddBattleMark(CTaskInfo* marks, float x, float y) {
    if (auto* w = Light(marks)) w->AddMark(x, y);
}
void ClearBattleMarks(CTaskInfo* marks) {
    if (auto* w = Light(marks)) w->ClearMarks();
}
bool IsBattleMarkFull(CTaskInfo* marks) {
    auto* w = Light(marks);
    // A missing light task counts as not full, and GetBattleMarkCount likewise reports 0.
    return w && w->markCount == 6;
}
LONG GetBattleMarkCount(CTaskInfo* marks) {
    auto* w = Light(marks);
    return w ? w->markCount : 0;
}
bool GetBattleMarkPos(CTaskInfo* marks, LONG index, float* x, float* y) {
    auto* w = Light(marks);
    // Valid indices run from 0 to markCount - 1. On failure x and y are left as they were, so the
    // caller must check the result.
    if (!w || index < 0 || index >= w->markCount) return false;
    *x = w->marks[index].x;
    *y = w->marks[index].y;
    return true;
}

// ---- the battle task's draw procedures ----

namespace {

// The elements of the battle task's pictures, drawn in this order.
enum : DWORD { kShowSpells = 1, kShowGauge = 2, kShowCircle = 4, kShowTarget = 8, kShowLines = 16, kShowCursor = 32, kShowFlash = 64, kShowEnd = 128 };

// The bits choose what is drawn, while the order of the tests below fixes what lies on top: spells
// at the bottom, the overlays last.
StepResult DrawElements(CTaskInfo* task, DWORD elements) {
    return DrawBattleTask<TWork_CBattle5829>(task, [elements](IDirect3DDevice9* d, const TWork_CBattle5829& w) {
        // The curtain alone draws without a texture.
        if (elements != kShowEnd) SetSheet(d, w);
        if (elements & kShowSpells) DrawSpells(d, w);
        if (elements & kShowGauge) DrawGauge(d, w);
        if (elements & kShowCircle) DrawCircle(d, w);
        if (elements & kShowTarget) DrawTarget(d, w);
        if (elements & kShowLines) {
            DrawFigureLines(d, w);
            // The lines leave additive blending on, so the normal states must return before the
            // cursor is drawn.
            SetBattleBaseStates(d);
        }
        if (elements & kShowCursor) DrawCursor(d, w);
        if (elements & kShowFlash) DrawOverlay(d, FlashColour(w));
        if (elements & kShowEnd) DrawOverlay(d, EndColour(w));
    });
}

}  // namespace

// These procedures differ in their elements alone, so a phase of the battle changes its picture by
// changing its draw procedure.
StepResult DrawBattleAim(CTaskInfo* task) { return DrawElements(task, kShowGauge | kShowCursor); }
StepResult DrawBattleCircle(CTaskInfo* task) { return DrawElements(task, kShowGauge | kShowCircle | kShowTarget | kShowCursor); }
StepResult DrawBattleFigure(CTaskInfo* task) {
    return DrawElements(task, kShowGauge | kShowCircle | kShowTarget | kShowLines | kShowCursor);
}
StepResult DrawBattleClosing(CTaskInfo* task) { return DrawElements(task, kShowGauge | kShowCircle | kShowCursor); }
// The flash comes after the gauge and so covers it together with the spells.
StepResult DrawBattleSpells(CTaskInfo* task) { return DrawElements(task, kShowSpells | kShowGauge | kShowFlash); }
StepResult DrawBattleAttack(CTaskInfo* task) { return DrawElements(task, kShowGauge | kShowCursor | kShowEnd); }
StepResult DrawBattleEnding(CTaskInfo* task) { return DrawElements(task, kShowGauge | kShowEnd); }
// Passing exactly kShowEnd is what makes DrawElements skip binding the sheet; adding another
// element would bind it again.
StepResult DrawBattleCurtain(CTaskInfo* task) { return DrawElements(task, kShowEnd); }
