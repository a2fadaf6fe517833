/*
 * Plays a looping picture animation as a translucent full-screen overlay and carries its
 * parameters through a save. The task goes through a chain of steps: queue the row's pictures,
 * allocate the entry array, collect what was loaded, wait for the begin flag, then run frames and
 * fade on the effect clock. The begin and fade functions only set fields of the shared work, and
 * the steps act on them at a later turn. Drawing turns the frame number into a picture and one of
 * its three sub-frames. Loading a record and restoring the effect are separate calls joined by a
 * global work entry.
 */
#include "Game/SceneEffect/ImageAnime.h"

#include <new>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/NativeFade/NativeFade.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/SceneEffect/EffectAnimation.h"
#include "Lib/app/AttachFileCRC.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

namespace {

constexpr const char* kAnimeArchive = "am640.bin";

constexpr const char* kRow1[] = {"m_kouka103a.png", "m_kouka103b.png", "m_kouka103c.png", "m_kouka103d.png",
                                 "m_kouka103e.png", "m_kouka103f.png", "m_kouka103g.png", "m_kouka103h.png",
                                 "m_kouka103i.png", "m_kouka103j.png"};
constexpr const char* kRow2[] = {"m_kouka104a.png", "m_kouka104b.png", "m_kouka104c.png", "m_kouka104d.png",
                                 "m_kouka104e.png", "m_kouka104f.png", "m_kouka104g.png", "m_kouka104h.png"};
constexpr const char* kRow3[] = {"m_kouka105a.png"};
constexpr const char* kRow4[] = {"m_kouka105b.png"};
// The frame count may not exceed three times the picture count, since AnimeDraw takes entry frame
// / 3. Row 1 has 28 frames on 10 pictures: frame 27 is sub-frame 0 of the tenth picture, and its
// other two sub-frames are not shown.
constexpr SAnimeRow kRows[kAnimeRowCount] = {
    {kRow1, 10, 28, 64, 33}, {kRow2, 8, 24, 128, 66}, {kRow3, 1, 3, 64, 33}, {kRow4, 1, 3, 64, 33}};

StepResult AnimeRunStep(CTaskInfo* task) {
    auto* w = StepWork<TWork_CEffectAnime>(task);
    if (!w) return kStepError;
    w->Run(EffectNow());
    return kStepDone;
}

// Called straight from the ready step, so the frame clock starts when the begin flag is seen and
// the time spent loading does not count as elapsed frames.
StepResult AnimeBeginStep(CTaskInfo* task) {
    auto* w = StepWork<TWork_CEffectAnime>(task);
    if (!w) return kStepError;
    w->frameStart = EffectNow();
    w->fade.Start(static_cast<DWORD>(w->fadeInMs), true);
    ShowTask(task);
    SetTaskProc(task, AnimeRunStep, nullptr);
    return kStepDone;
}

StepResult AnimeReadyStep(CTaskInfo* task) {
    auto* w = StepWork<TWork_CEffectAnime>(task);
    if (!w) return kStepError;
    return w->begin == 1 ? AnimeBeginStep(task) : kStepDone;
}

StepResult AnimeCollectStep(CTaskInfo* task) {
    auto* w = StepWork<TWork_CEffectAnime>(task);
    if (!w) return kStepError;
    if (!w->loader.Poll()) return kStepDone;
    for (DWORD i = 0; i < w->row->pictureCount; ++i) {
        w->entries[i] = w->loader.Find(kAnimeArchive, w->row->pictures[i]);
        if (!LoadedVideo(w->entries[i])) {
            Trace(TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)", static_cast<unsigned>(E_INVALIDARG),
                  static_cast<int>(i));
            return FatalEffectStep(E_INVALIDARG);
        }
    }
    // AnimeEntryStep already named AnimeReadyStep as the second procedure, so none is given here.
    SetTaskProc(task, nullptr, nullptr);
    return kStepDone;
}

StepResult AnimeEntryStep(CTaskInfo* task) {
    auto* w = StepWork<TWork_CEffectAnime>(task);
    if (!w) return kStepError;
    // The array owns its slots, not the requests they point to. The trailing parentheses zero it,
    // so a slot is null until the collect step fills it.
    w->entries.reset(new (std::nothrow) CLoadRequest*[w->row->pictureCount]());
    if (!w->entries) return FatalEffectStep(TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error"));
    SetTaskProc(task, AnimeCollectStep, AnimeReadyStep);
    return kStepDone;
}

StepResult AnimeQueueStep(CTaskInfo* task) {
    auto* w = StepWork<TWork_CEffectAnime>(task);
    if (!w) return kStepError;
    w->loader.Clear();
    for (DWORD i = 0; i < w->row->pictureCount; ++i) {
        const HRESULT hr = w->loader.AddRequest(kAnimeArchive, w->row->pictures[i], true);
        if (FAILED(hr)) {
            Trace(TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)", static_cast<unsigned>(i), static_cast<int>(i));
            return FatalEffectStep(hr);
        }
    }
    const HRESULT hr = w->loader.Execute();
    if (FAILED(hr)) return FatalEffectStep(TraceHr(hr, TQ_HERE, kLogError, "error"));
    SetTaskProc(task, AnimeEntryStep, nullptr);
    return kStepDone;
}

StepResult AnimeDraw(CTaskInfo* task) {
    auto* w = StepWork<TWork_CEffectAnime>(task);
    if (!w) return kStepError;
    if (!w->entries) return kStepDone;
    CVTexture* picture = LoadedVideo(w->entries[w->frame / 3]);
    if (!picture) return kStepDone;
    CSceneGuard guard(&g_Graphics);
    if (FAILED(SetSpriteRenderStates(guard))) return kStepDone;
    IDirect3DDevice9* d = g_Graphics.GetDevice();
    // The cast comes before the shift because a BYTE is promoted to int, and row 2's maximum of
    // 128 shifted by 24 would reach the sign bit.
    SetTextureBlendStates(d, picture, true, static_cast<DWORD>(w->fade.alpha) << 24 | 0xFFFFFF);
    DrawAnimeSubFrame(d, static_cast<int>(picture->GetWidth()), w->frame % 3);
    d->SetTexture(0, nullptr);
    return kStepDone;
}

// ---- the saved record ----

void PutLong(BYTE* out, LONG v) {
    // Lowest byte first, whatever the machine's own order. Shifting the unsigned value keeps the
    // sign out of it, so -1 becomes four bytes of 0xFF.
    for (int b = 0; b < 4; ++b) out[b] = static_cast<BYTE>(static_cast<DWORD>(v) >> (8 * b));
}
LONG GetLong(const BYTE* in) {
    DWORD v = 0;
    for (int b = 0; b < 4; ++b) v |= static_cast<DWORD>(in[b]) << (8 * b);
    return static_cast<LONG>(v);
}

}  // namespace

const SAnimeRow* FindAnimeRow(LONG n) { return n >= 1 && n <= kAnimeRowCount ? &kRows[n - 1] : nullptr; }

// Only arms the fade: the next Run reads the clock, and alpha keeps its value until the Run after
// that. The least duration of 1 keeps the division in Run defined.
void SAnimeFade::Start(DWORD ms, bool in) {
    state = kStarting;
    pending = in ? kFadingIn : kFadingOut;
    duration = ms ? ms : 1;
}

void SAnimeFade::Run(DWORD now) {
    switch (state) {
    case kStarting:
        state = pending;
        start = now;
        return;
    case kFadingIn:
    case kFadingOut: {
        // Unsigned subtraction gives the right span even when the clock wraps around.
        DWORD t = now - start;
        const bool in = state == kFadingIn;
        if (t >= duration) {
            t = duration;
            state = kFinished;
        }
        // The product is taken in 64 bits because a long time multiplied by the maximum can pass
        // 32. With a maximum of 64, 100 of 500 ms gives 12, so alpha is 12 fading in and 52 fading
        // out. A fade-out counts down from the maximum, not from the alpha it finds.
        const DWORD part = static_cast<DWORD>(static_cast<ULONGLONG>(t) * maximum / duration);
        alpha = static_cast<BYTE>(in ? part : maximum - part);
        return;
    }
    default: return;
    }
}

HRESULT TWork_CEffectAnime::SetupAnimeRow(LONG n) {
    const SAnimeRow* r = FindAnimeRow(n);
    if (!r) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    row = r;
    rowNumber = n;
    begin = 0;
    frame = 0;
    fade.maximum = r->maxAlpha;
    fade.alpha = 0;
    return S_OK;
}

// Needs a row whose period is above 0, or the loop would not end. The remainder is carried over:
// at 33 ms a frame, 80 elapsed ms advance two frames and leave 14, so frameStart becomes now - 14
// and a late tick does not slow the animation.
void TWork_CEffectAnime::Run(DWORD now) {
    fade.Run(now);
    DWORD elapsed = now - frameStart;
    while (elapsed >= row->msPerFrame) {
        elapsed -= row->msPerFrame;
        if (++frame >= static_cast<LONG>(row->frameCount)) frame = 0;
    }
    frameStart = now - elapsed;
}

HRESULT StartEffectAnime(CTaskInfo** slot, CTaskInfo* task, LONG rowNumber) {
    auto* w = CreateSceneEffect<TWork_CEffectAnime>(slot);
    if (!w) return E_FAIL;
    // The row must be set before the steps are registered, because AnimeQueueStep reads its
    // picture list.
    if (const HRESULT hr = w->SetupAnimeRow(rowNumber); FAILED(hr)) {
        DeleteTask(*slot, __FILE__, __LINE__);
        return TraceHr(hr, TQ_HERE, kLogError, "error");
    }
    RegisterSceneEffect(*slot, task, kEffectMovePriority, AnimeQueueStep, kEffectDrawPriority, AnimeDraw);
    return S_OK;
}

// Leaves fadeInMs alone, so a restored effect fades in with its saved time. The flag may be set
// while pictures are still loading; AnimeReadyStep finds it later.
void BeginAnimeEffect(CTaskInfo* task) {
    if (auto* w = EffectWorkOf<TWork_CEffectAnime>(task)) w->begin = 1;
}

void BeginAnimeEffectWithFadeIn(CTaskInfo* task, DWORD ms) {
    if (auto* w = EffectWorkOf<TWork_CEffectAnime>(task)) {
        w->fadeInMs = static_cast<LONG>(ms);
        w->begin = 1;
    }
}

// Has to come after the begin step has run, because that step starts a fade-in of its own and
// would replace this one.
void StartAnimeFadeOut(CTaskInfo* task, DWORD ms) {
    if (auto* w = EffectWorkOf<TWork_CEffectAnime>(task)) w->fade.Start(ms, false);
}

// Also true once a fade-in is complete, so the answer belongs to the fade started last; starting
// another one clears it.
bool IsAnimeFadeFinished(CTaskInfo* task) {
    auto* w = EffectWorkOf<TWork_CEffectAnime>(task);
    return w && w->fade.state == SAnimeFade::kFinished;
}

bool IsAnimeEffectReady(CTaskInfo* task) {
    return EffectWorkOf<TWork_CEffectAnime>(task) && task->GetMoveProc() == AnimeReadyStep;
}

HRESULT SaveEffectAnimeParams(HANDLE file, CTaskInfo* task) {
    auto* w = EffectWorkOf<TWork_CEffectAnime>(task);
    if (!w) return kHrBadCast;
    BYTE bytes[8];
    PutLong(bytes, w->rowNumber);
    PutLong(bytes + 4, w->fadeInMs);
    CAttachFileCRC out(file);
    try {
        out.Write(bytes, 4);
        out.Write(bytes + 4, 4);
        out.WriteTrailer();
    } catch (HRESULT hr) {
        Trace(TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)", out.Count(), out.Count());
        return hr;
    }
    return S_OK;
}

HRESULT LoadEffectAnimeParams(HANDLE file) {
    auto entry = std::unique_ptr<CGW_EffectAnime>(new (std::nothrow) CGW_EffectAnime);
    // Only one entry of this type may wait for its restore; a second load is refused before
    // anything is read from the file.
    if (!entry || FindGlobalWork(CGW_EffectAnime::kType)) return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
    BYTE bytes[8];
    CAttachFileCRC in(file);
    try {
        in.Read(bytes, 4);
        in.Read(bytes + 4, 4);
        if (!in.CheckTrailer()) return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
    } catch (HRESULT hr) {
        Trace(TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)", in.Count(), in.Count());
        return hr;
    }
    // The row number is taken as read; SetupAnimeRow checks its range when the effect is restored.
    entry->values.rowNumber = GetLong(bytes);
    entry->values.fadeInMs = GetLong(bytes + 4);
    InsertGlobalWork(std::move(entry));
    return S_OK;
}

HRESULT RestoreEffectAnime(CTaskInfo** slot, CTaskInfo* task) {
    auto* entry = dynamic_cast<CGW_EffectAnime*>(FindGlobalWork(CGW_EffectAnime::kType));
    if (!entry) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    // If the start fails, the global work entry stays in place; it is erased only after its values
    // have been copied.
    const HRESULT hr = StartEffectAnime(slot, task, entry->values.rowNumber);
    if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    auto* w = dynamic_cast<TWork_CEffectAnime*>((*slot)->GetWork());
    // Assigns the saved base part alone, which brings in the fade-in time and leaves the row set
    // up above untouched. It must come before the erase, since the entry belongs to the global
    // work.
    static_cast<TValues_SEffectAnime&>(*w) = entry->values;
    EraseGlobalWork(CGW_EffectAnime::kType);
    return S_OK;
}

HRESULT DrawAnimeSubFrame(IDirect3DDevice9* d, int edge, LONG subFrame) {
    struct SPart {
        float x, w, u, v, uw;
    };
    // Screen x and width, source x, y and width of each quad; every source is 480 rows high.
    const SPart whole[2] = {{0, 800, 0, 0, 640}, {0, 800, 0, 480, 640}};
    const SPart halves[2] = {{0, 400, 640, 0, 320}, {400, 400, 640, 480, 320}};
    // Sub-frames 0 and 1 lie one above the other in the left 640 columns. Sub-frame 2 uses columns
    // 640 to 959, its left half above its right half. A value other than 1 or 2 is drawn as 0.
    const SPart* parts = subFrame == 2 ? halves : &whole[subFrame == 1 ? 1 : 0];
    const int count = subFrame == 2 ? 2 : 1;
    const float e = static_cast<float>(edge > 0 ? edge : 1024);
    STexVertex v[8];
    for (int q = 0; q < count; ++q) {
        const SPart& p = parts[q];
        // Direct3D 9 puts pixel centres on whole coordinates, so the edges move by half a pixel to
        // meet the pixel borders.
        const float l = p.x - 0.5f, r = p.x + p.w - 0.5f, t = -0.5f, b = 599.5f;
        // Source positions are texels, divided by the texture's real edge: at 1024, column 640
        // becomes 0.625 and row 480 becomes 0.46875.
        const float u0 = p.u / e, u1 = (p.u + p.uw) / e, v0 = p.v / e, v1 = (p.v + 480) / e;
        v[4 * q + 0] = {l, b, 0, 1, 0xFFFFFFFF, u0, v1};
        v[4 * q + 1] = {l, t, 0, 1, 0xFFFFFFFF, u0, v0};
        v[4 * q + 2] = {r, b, 0, 1, 0xFFFFFFFF, u1, v1};
        v[4 * q + 3] = {r, t, 0, 1, 0xFFFFFFFF, u1, v0};
    }
    // Both triangles of a quad run clockwise, so culling treats them alike. A single quad uses
    // just the first six indices.
    static constexpr WORD kIndex[12] = {0, 1, 2, 3, 2, 1, 4, 5, 6, 7, 6, 5};
    return d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4 * count, 2 * count, kIndex, D3DFMT_INDEX16, v,
                                     sizeof(STexVertex));
}
