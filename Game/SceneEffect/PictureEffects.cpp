/*
 * Runs two picture effects, each as a chain of task steps that load, wait for the loader and then
 * animate, while a separate draw callback paints from the same work object. The snake fades a
 * turning background in and out between two layers of its main picture and then kills its own
 * task. The scroll slides a picture of two screen-sized panels from one offset to another, then
 * rests in an end step until its owner polls it. A step hands over by replacing the task's
 * procedure, so the current procedure is the effect's state.
 */
#include "Game/SceneEffect/PictureEffects.h"

#include "Game/SceneEffect/EffectAnimation.h"

#include <cmath>
#include <cstdio>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/NativeFade/NativeFade.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/TraceLog.h"

namespace {

constexpr const char* kPictureArchive = "tq5829.bin";

STexVertex TexVertex(float x, float y, float u, float v) { return {x, y, 0, 1, 0xFFFFFFFF, u, v}; }

// ---- snake ----

StepResult SnakeTickStep(CTaskInfo* task) {
    auto* w = StepWork<TWork_CEffectSnake>(task);
    if (!w) return kStepError;
    // The fade-out leaves the work in Idle, and the task ends on the tick that finds it there.
    if (w->state == &TWork_CEffectSnake::Idle) {
        KillTask(task);
        return kStepDone;
    }
    w->Restart(EffectNow(), w->Advance(EffectNow()));
    return kStepDone;
}

// The framework's begin wait, ending in the snake's own tick step.
StepResult SnakeBeginWaitStep(CTaskInfo* task) {
    const StepResult r = EffectBeginWaitStep(task);
    // The shared wait step finishes by installing the general tick step. That is caught here and
    // replaced at once, because the general step would run in place of the one that ends the
    // snake.
    if (task->GetMoveProc() == EffectTickStep) SetTaskProc(task, SnakeTickStep, nullptr);
    return r;
}

StepResult SnakePictureStep(CTaskInfo* task) {
    auto* w = StepWork<TWork_CEffectSnake>(task);
    if (!w) return kStepError;
    // Until the loader is done, this step stays installed and tries again on the next tick.
    // Afterwards both pictures are required.
    if (!w->loader.Poll()) return kStepDone;
    w->picture = LoadedVideo(w->loader.Find(kPictureArchive, w->mainName));
    w->background = LoadedVideo(w->loader.Find(kPictureArchive, w->backName));
    if (!w->picture || !w->background) {
        Trace(TQ_HERE, kLogError, "error : hr=0x%08x", static_cast<unsigned>(E_INVALIDARG));
        return kStepError;
    }
    SetTaskProc(task, SnakeBeginWaitStep, nullptr);
    return kStepDone;
}

StepResult SnakeLoadStep(CTaskInfo* task) {
    auto* w = StepWork<TWork_CEffectSnake>(task);
    if (!w) return kStepError;
    w->loader.Clear();
    // The names are kept in the work because the next step looks the pictures up by them. Number 3
    // gives HEBI3.png and HEBI3BG.png.
    std::snprintf(w->mainName, sizeof w->mainName, "HEBI%u.png", static_cast<unsigned>(w->number));
    std::snprintf(w->backName, sizeof w->backName, "HEBI%uBG.png", static_cast<unsigned>(w->number));
    HRESULT hr = w->loader.AddRequest(kPictureArchive, w->mainName, true);
    if (SUCCEEDED(hr)) hr = w->loader.AddRequest(kPictureArchive, w->backName, true);
    if (SUCCEEDED(hr)) hr = w->loader.Execute();
    if (FAILED(hr)) {
        Trace(TQ_HERE, kLogError, "error : hr=0x%08x", static_cast<unsigned>(hr));
        return kStepError;
    }
    SetTaskProc(task, SnakePictureStep, nullptr);
    return kStepDone;
}

// The top-left 640 x 480 texels of a 1024 page stretched over the screen.
void DrawSnakeMain(IDirect3DDevice9* d, CVTexture* t) {
    const float u = 640.0f / 1024, v = 480.0f / 1024;
    (void)t;
    const STexVertex q[4] = {TexVertex(-0.5f, -0.5f, 0, 0), TexVertex(799.5f, -0.5f, u, 0),
                             TexVertex(-0.5f, 599.5f, 0, v), TexVertex(799.5f, 599.5f, u, v)};
    d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(STexVertex));
}

StepResult SnakeDraw(CTaskInfo* task) {
    auto* w = StepWork<TWork_CEffectSnake>(task);
    if (!w) return kStepError;
    if (!w->picture || !w->background) return kStepDone;
    CSceneGuard guard(&g_Graphics);
    if (FAILED(SetSpriteRenderStates(guard))) return kStepDone;
    IDirect3DDevice9* d = g_Graphics.GetDevice();
    // The order matters: main picture, turned background with the fading alpha, then the main
    // picture again on top.
    SetTextureBlendStates(d, w->picture, false, 0xFFFFFFFF);
    DrawSnakeMain(d, w->picture);
    // The background's 640 x 480 texels turned about their centre, scaled to cover the screen.
    SetTextureBlendStates(d, w->background, true, static_cast<DWORD>(w->alpha) << 24 | 0xFFFFFF);
    // The scale makes the background cover the screen at whatever angle. A screen corner lies 500
    // pixels from the centre, and half the picture's height becomes 240 * 2.08334 = 500.0016
    // pixels.
    const float c = std::cos(w->angle), s = std::sin(w->angle), k = 2.08334f;
    const float u = 640.0f / 1024, v = 480.0f / 1024;
    auto at = [&](float px, float py, float tu, float tv) {
        const float dx = (px - 320) * k, dy = (py - 240) * k;
        // Rotates about the picture's middle (320, 240), which lands on the screen's middle. The
        // half pixel lines texels up with pixel centres in Direct3D 9.
        return TexVertex(400 + dx * c - dy * s - 0.5f, 300 + dx * s + dy * c - 0.5f, tu, tv);
    };
    const STexVertex q[4] = {at(0, 0, 0, 0), at(640, 0, u, 0), at(0, 480, 0, v), at(640, 480, u, v)};
    d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(STexVertex));
    SetTextureBlendStates(d, w->picture, true, 0xFFFFFFFF);
    DrawSnakeMain(d, w->picture);
    d->SetTexture(0, nullptr);
    return kStepDone;
}

// ---- scroll ----

StepResult ScrollEndStep(CTaskInfo*) { return kStepDone; }

StepResult ScrollPanStep(CTaskInfo* task) {
    auto* w = StepWork<TWork_CEffectScroll>(task);
    if (!w) return kStepError;
    // The end step does nothing, but its being installed is the sign of arrival that
    // PollScrollEffectEnd looks for. The picture is not taken away here.
    if (w->Pan(EffectNow())) SetTaskProc(task, ScrollEndStep, nullptr);
    return kStepDone;
}

StepResult ScrollPictureStep(CTaskInfo* task) {
    auto* w = StepWork<TWork_CEffectScroll>(task);
    if (!w) return kStepError;
    if (!w->loader.Finish()) return kStepDone;
    w->picture = LoadedVideo(w->loader.Find(w->file, w->index));
    if (!w->picture) {
        Trace(TQ_HERE, kLogError, "error : hr=0x%08x", static_cast<unsigned>(E_INVALIDARG));
        return kStepError;
    }
    // The clock starts when the picture is ready, so loading time does not shorten the pan.
    w->startTime = EffectNow();
    ShowTask(task);
    // The pan step is installed before it is called, because that first call may already replace
    // it with the end step.
    SetTaskProc(task, ScrollPanStep, nullptr);
    return ScrollPanStep(task);
}

StepResult ScrollLoadStep(CTaskInfo* task) {
    auto* w = StepWork<TWork_CEffectScroll>(task);
    if (!w) return kStepError;
    w->loader.Clear();
    w->loader.Reset();
    // Ids count from 1, with 512 images to a file: id 512 is image 511 of file 0 and id 513 is
    // image 0 of file 1.
    std::snprintf(w->file, sizeof w->file, "%sbg%04d.4ag", "", static_cast<int>((w->id - 1) / 512));
    w->index = static_cast<DWORD>((w->id - 1) % 512);
    if (FAILED(w->loader.AddRequest(w->file, w->index, true))) {
        Trace(TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)", static_cast<unsigned>(w->id), static_cast<int>(w->id));
        return kStepError;
    }
    if (FAILED(w->loader.Execute())) {
        Trace(TQ_HERE, kLogError, "error");
        return kStepError;
    }
    SetTaskProc(task, ScrollPictureStep, nullptr);
    return kStepDone;
}

// One rectangular piece of an 800 x 600 panel: its place and size within the panel, then its
// top-left texel on the page for the first panel (ax, ay) and for the second (bx, by).
struct STile {
    float x, y, w, h;
    float ax, ay, bx, by;
};
// Both panels are cut alike so that they fit on one 1024 page, with neighbouring pieces two texels
// apart. The third piece of the second panel, for example, is read from (805, 365) and drawn at
// (400, 420) of its panel.
constexpr STile kTiles[4] = {{0, 0, 400, 600, 1, 1, 403, 1},
                             {400, 0, 400, 420, 1, 603, 403, 603},
                             {400, 420, 200, 180, 805, 1, 805, 365},
                             {600, 420, 200, 180, 805, 183, 805, 547}};

StepResult ScrollDraw(CTaskInfo* task) {
    auto* w = StepWork<TWork_CEffectScroll>(task);
    if (!w) return kStepError;
    if (!w->picture) return kStepDone;
    CSceneGuard guard(&g_Graphics);
    if (FAILED(SetSpriteRenderStates(guard))) return kStepDone;
    IDirect3DDevice9* d = g_Graphics.GetDevice();
    SetTextureBlendStates(d, w->picture, true, 0xFFFFFFFF);
    const bool vertical = w->Vertical();
    // The second panel follows directly after the first along the moving axis. With a vertical
    // offset of -150 the first covers y from -150 to 450 and the second from 450 to 1050.
    const float ax = vertical ? 0 : w->offset, ay = vertical ? w->offset : 0;
    const float bx = vertical ? 0 : w->offset + 800, by = vertical ? w->offset + 600 : 0;
    STexVertex v[32];
    WORD index[48];
    for (int p = 0; p < 2; ++p)
        for (int t = 0; t < 4; ++t) {
            const STile& tile = kTiles[t];
            const float x = (p ? bx : ax) + tile.x - 0.5f, y = (p ? by : ay) + tile.y - 0.5f;
            const float u = (p ? tile.bx : tile.ax) / 1024, tv = (p ? tile.by : tile.ay) / 1024;
            const float du = tile.w / 1024, dv = tile.h / 1024;
            // Panel 1, tile 2 starts at vertex 24 and index 36. Eight quads fill exactly the 32
            // vertices and 48 indices.
            const int n = 4 * (4 * p + t);
            v[n] = TexVertex(x, y, u, tv);
            v[n + 1] = TexVertex(x + tile.w, y, u + du, tv);
            v[n + 2] = TexVertex(x, y + tile.h, u, tv + dv);
            v[n + 3] = TexVertex(x + tile.w, y + tile.h, u + du, tv + dv);
            const WORD base = static_cast<WORD>(n);
            // The two triangles share the diagonal and run the same way round, so culling treats
            // them alike.
            const WORD quad[6] = {base, WORD(base + 1), WORD(base + 2), WORD(base + 3), WORD(base + 2), WORD(base + 1)};
            for (int i = 0; i < 6; ++i) index[6 * (4 * p + t) + i] = quad[i];
        }
    d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 32, 16, index, D3DFMT_INDEX16, v, sizeof(STexVertex));
    d->SetTexture(0, nullptr);
    return kStepDone;
}

}  // namespace

// Alpha is a byte, so the last step is set and not added: 254 + 2 would wrap to 0. Counted from 0
// it climbs by twos to 254, then becomes 255 and the fade-out takes over.
void TWork_CEffectSnake::FadeIn() {
    if (alpha < 253) {
        alpha = static_cast<BYTE>(alpha + 2);
    } else {
        alpha = 255;
        state = &TWork_CEffectSnake::FadeOut;
    }
}

// From 255 the values are odd, going down to 1. The test above 2 prevents wrapping below zero and
// makes the last step land on 0.
void TWork_CEffectSnake::FadeOut() {
    if (alpha > 2) {
        alpha = static_cast<BYTE>(alpha - 2);
    } else {
        alpha = 0;
        state = &TWork_CEffectSnake::Idle;
    }
}

void TWork_CEffectSnake::Update() {
    angle += 0.01f;
    (this->*state)();
}

// Sets the offset for the time and reports arrival. Elapsed time is cut to the duration, so the
// pan ends exactly on the end offset. Duration must not be 0, which StartEffectScroll checks.
bool TWork_CEffectScroll::Pan(DWORD now) {
    DWORD elapsed = now - startTime;
    const bool arrived = elapsed >= duration || (flags & kFinishAtOnce);
    if (arrived) elapsed = duration;
    // Working in double keeps the sign for a falling offset. From 0 to -600 over 2000 ms, 500 ms
    // gives -150.
    offset = static_cast<float>(static_cast<double>(elapsed) * (endOffset - startOffset) / duration + startOffset);
    return arrived;
}

// The number is stored before registration because the load step builds the file names from it.
HRESULT StartEffectSnake(CTaskInfo** slot, CTaskInfo* task, DWORD number) {
    auto* w = CreateSceneEffect<TWork_CEffectSnake>(slot);
    if (!w) return E_FAIL;
    w->number = number;
    RegisterSceneEffect(*slot, task, kEffectMovePriority, SnakeLoadStep, kEffectDrawPriority, SnakeDraw);
    return S_OK;
}

// Arguments are checked before the work is created, so a refused call leaves no task behind.
HRESULT StartEffectScroll(CTaskInfo** slot, CTaskInfo* task, DWORD direction, DWORD duration, LONG id) {
    // Id 0 would name image -1 of file 0.
    if (direction == 0 || direction > 4 || duration == 0 || id <= 0) {
        Trace(TQ_HERE, kLogError, "error");
        return E_INVALIDARG;
    }
    auto* w = CreateSceneEffect<TWork_CEffectScroll>(slot);
    if (!w) return E_FAIL;
    // Start and end offset for directions 1 to 4. Rows one and two move by a panel's height, rows
    // three and four by its width, once each way.
    static constexpr LONG kOffsets[4][2] = {{-600, 0}, {0, -600}, {-800, 0}, {0, -800}};
    w->flags = direction - 1;
    w->startOffset = kOffsets[direction - 1][0];
    w->endOffset = kOffsets[direction - 1][1];
    w->offset = static_cast<float>(w->startOffset);
    w->duration = duration;
    w->id = id;
    RegisterSceneEffect(*slot, task, kEffectMovePriority, ScrollLoadStep, kEffectDrawPriority, ScrollDraw, true);
    return S_OK;
}

// The picture does not jump here: the next pan step sees the flag and goes to the end. If set
// while loading, it takes effect on the first pan. Adding the bit with an or keeps the direction
// stored in the same field.
void SkipScrollEffect(CTaskInfo* task) {
    if (auto* w = EffectWorkOf<TWork_CEffectScroll>(task)) w->flags |= TWork_CEffectScroll::kFinishAtOnce;
}

// Returns 0 for a task without scroll work and for a pan still loading or moving. On arrival it
// deactivates the task and returns 1, so a scroll that nobody polls stays in its end step.
int PollScrollEffectEnd(CTaskInfo* task) {
    if (!EffectWorkOf<TWork_CEffectScroll>(task) || task->GetMoveProc() != ScrollEndStep) return 0;
    DeactivateTask(task);
    return 1;
}
