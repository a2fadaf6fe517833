/*
 * Plays a numbered sequence of full-screen pictures, each fading in over the one before, with one
 * optional delayed sound. LoadStep reads the frame set, then QueueStep, WaitStep and CollectStep
 * load its pictures and hand over to EffectBeginStep. Update drives two independent state
 * pointers, one for the frames and one for the sound, and FullAnmDraw shows the current picture
 * over the previous one. kEndRequested cuts the work short at whichever stage it is in; kEnded is
 * what PollFullAnmEnd waits for before it gives the last picture's id and deactivates the task.
 */
#include "Game/SceneEffect/FullAnm.h"

#include <algorithm>
#include <cstdio>

#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/NativeFade/NativeFade.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/ScenarioControl/CdReader3.h"
#include "Common/SoundControl/SoundRequest.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Game/SceneEffect/EffectAnimation.h"
#include "Game/SceneEffect/FullAnmFormat.h"
#include "Game/SceneEffect/ImageAnime.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

namespace {

constexpr DWORD kFullAnmDrawPriority = 0x060026FB;  // top band, order 9979: below the other effects
constexpr HRESULT kHrNotFound = static_cast<HRESULT>(0x80070490u);

// Ids count from 1, with 512 to a file: id 512 is file 0, index 511, and id 513 is file 1, index
// 0. The id must be positive, which ReadFullAnmFrameSet checks.
void BackgroundFile(LONG id, char (&name)[MAX_PATH], DWORD* index) {
    std::snprintf(name, sizeof name, "%sbg%04d.4ag", "", static_cast<int>((id - 1) / 512));
    *index = static_cast<DWORD>((id - 1) % 512);
}

// The section values of the units in the order 1, 2, 3, 0, the last unit being the tag-0 one.
HRESULT ReadSections(const CCdReader3Factor& file, LONG (&values)[4]) {
    CCdReader31 cursor;
    cursor.Attach(&file);
    if (file.GetCodeSize() == 0) return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
    for (int i = 0; i < 4; ++i) {
        if (cursor.GetTag() != fullanm::kSectionTags[i]) return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
        values[i] = static_cast<LONG>(cursor.GetDword(1));
        // The wrap must come after the fourth record and not before, so a file with three or five
        // records is refused.
        const bool wrapped = cursor.NextRecord() != 0;
        if (wrapped != (i == 3)) return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
    }
    return S_OK;
}

// ---- steps ----

StepResult EndReportStep(CTaskInfo* task) {
    auto* w = StepWork<TWork_CFullAnm>(task);
    if (!w) return kStepError;
    // Stands in for EffectBeginStep when the end was requested during loading, so that
    // PollFullAnmEnd succeeds without a frame being played.
    w->flags |= TWork_CFullAnm::kEnded;
    return kStepDone;
}

// Declared early because CollectStep goes back to it after a failed load.
StepResult QueueStep(CTaskInfo* task);

StepResult CollectStep(CTaskInfo* task) {
    auto* w = StepWork<TWork_CFullAnm>(task);
    if (!w) return kStepError;
    for (std::size_t i = 0; i < w->set.ids.size(); ++i) {
        char name[MAX_PATH];
        DWORD index;
        BackgroundFile(w->set.ids[i], name, &index);
        w->pictures[i] = LoadedVideo(w->loader.Find(name, index));
        if (w->pictures[i]) continue;
        w->loader.Clear();
        // The first failure falls back to the last picture alone and loads again. CutToLastImage
        // raises kEndRequested, so a second failure is fatal instead of looping; so is a first one
        // if the end was already requested.
        if (w->flags & TWork_CFullAnm::kEndRequested) {
            Trace(TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)", static_cast<unsigned>(kHrNotFound),
                  static_cast<int>(i));
            return FatalEffectStep(kHrNotFound);
        }
        Trace(TQ_HERE, kLogError, "画像の読み込みに失敗しました。処理を省いて続行します。\nID=%d", static_cast<int>(w->number));
        w->CutToLastImage();
        SetTaskProc(task, QueueStep, nullptr);
        return kStepDone;
    }
    SetTaskProc(task, (w->flags & TWork_CFullAnm::kEndRequested) ? EndReportStep : EffectBeginStep, nullptr);
    return kStepDone;
}

StepResult WaitStep(CTaskInfo* task) {
    auto* w = StepWork<TWork_CFullAnm>(task);
    if (!w) return kStepError;
    if (w->loader.Finish()) SetTaskProc(task, nullptr, nullptr);
    return kStepDone;
}

StepResult QueueStep(CTaskInfo* task) {
    auto* w = StepWork<TWork_CFullAnm>(task);
    if (!w) return kStepError;
    // An end requested before this point leaves just one picture to load. On a retry the list is
    // already cut, and cutting it again gives the same id.
    if (w->flags & TWork_CFullAnm::kEndRequested) w->CutToLastImage();
    w->loader.Clear();
    w->loader.Reset();
    for (std::size_t i = 0; i < w->set.ids.size(); ++i) {
        char name[MAX_PATH];
        DWORD index;
        BackgroundFile(w->set.ids[i], name, &index);
        const HRESULT hr = w->loader.AddRequest(name, index, true);
        if (FAILED(hr)) {
            Trace(TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)", static_cast<unsigned>(i), static_cast<int>(i));
            return FatalEffectStep(hr);
        }
    }
    const HRESULT hr = w->loader.Execute();
    if (FAILED(hr)) return FatalEffectStep(TraceHr(hr, TQ_HERE, kLogError, "error"));
    SetTaskProc(task, WaitStep, CollectStep);
    return kStepDone;
}

// Colour from the texture; alpha blending with the texture's alpha times the factor's, or none.
void DrawPicture(IDirect3DDevice9* d, CVTexture* picture, LONG layout, LONG subFrame, bool opaque, DWORD factor) {
    // Binds the picture and sets the vertex format for both layouts; DrawAnimeSubFrame is not
    // given the texture, so this has to come first.
    SetTextureBlendStates(d, picture, !opaque, factor);
    const int edge = static_cast<int>(picture->GetWidth());
    if (layout == 1) {
        DrawAnimeSubFrame(d, edge, subFrame);
        return;
    }
    // The picture takes up 800 by 600 of a square texture: with an edge of 1024, u is 0.78125 and
    // v is 0.5859375. The half-pixel shift of the corners lines texels up with pixels in Direct3D
    // 9.
    const float e = static_cast<float>(edge > 0 ? edge : 1024);
    const float u = 800 / e, v = 600 / e;
    const STexVertex q[4] = {{-0.5f, 599.5f, 0, 1, 0xFFFFFFFF, 0, v},
                             {-0.5f, -0.5f, 0, 1, 0xFFFFFFFF, 0, 0},
                             {799.5f, 599.5f, 0, 1, 0xFFFFFFFF, u, v},
                             {799.5f, -0.5f, 0, 1, 0xFFFFFFFF, u, 0}};
    d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(STexVertex));
}

StepResult FullAnmDraw(CTaskInfo* task) {
    auto* w = StepWork<TWork_CFullAnm>(task);
    if (!w) return kStepError;
    // Stays null until BeginFrame has chosen the first picture.
    if (!w->current) return kStepDone;
    CSceneGuard guard(&g_Graphics);
    if (FAILED(SetSpriteRenderStates(guard))) {
        Trace(TQ_HERE, kLogError, "error");
        return kStepDone;
    }
    IDirect3DDevice9* d = g_Graphics.GetDevice();
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    const LONG last = w->Frames() - 1;
    if (w->previous) {
        // The previous picture belongs to the frame before frameIndex. After the last frame
        // frameIndex equals Frames(): with 5 frames it is 5, and this gives 4.
        const LONG before = w->frameIndex == 0 ? last : std::min(w->frameIndex, w->Frames()) - 1;
        DrawPicture(d, w->previous, w->set.layout, w->set.frames[before].image % 3, true, 0xFFFFFFFF);
    }
    // FadeIn can leave the fade at 256 or more; 256 shifted by 24 would give alpha 0 and hide the
    // picture.
    const DWORD alpha = static_cast<DWORD>(std::min<LONG>(w->fade, 255));
    DrawPicture(d, w->current, w->set.layout, w->Record().image % 3, false, alpha << 24 | 0xFFFFFF);
    d->SetTexture(0, nullptr);
    return kStepDone;
}

StepResult LoadStep(CTaskInfo* task) {
    auto* w = StepWork<TWork_CFullAnm>(task);
    if (!w) return kStepError;
    if (const HRESULT hr = LoadFullAnmFrameSet(w->number, &w->set); FAILED(hr))
        return FatalEffectStep(TraceHr(hr, TQ_HERE, kLogError, "error"));
    w->frameState = &TWork_CFullAnm::BeginFrame;
    w->framesPerPicture = fullanm::FramesPerPicture(w->set.layout);
    w->soundState = w->set.soundNumber > 0 ? &TWork_CFullAnm::DelayedSound : &TWork_CFullAnm::Idle;
    w->pictures.assign(w->set.ids.size(), nullptr);
    // The task is registered with an idle draw step; the real one comes in once the frame set is
    // there.
    SetTaskDrawProc(task, FullAnmDraw, nullptr);
    SetTaskProc(task, QueueStep, nullptr);
    // Starts the loading within this same move; on success QueueStep has already made WaitStep
    // current.
    return QueueStep(task);
}

}  // namespace

// Reads the header, ids and frames in one pass and checks what the later steps rely on. The
// section offsets serve only to count the entries; the data itself is read in sequence. `out` is
// written only when the whole set is valid.
HRESULT ReadFullAnmFrameSet(const CCdReader3Factor& file, SFullAnmFrameSet* out) {
    LONG offsets[4];
    if (const HRESULT hr = ReadSections(file, offsets); FAILED(hr)) return hr;
    // The offsets are any 32-bit values of the file: their distances are taken in 64 bits.
    const long long idCount =
        (static_cast<long long>(offsets[2]) - offsets[1]) / static_cast<long long>(fullanm::kIdBytes);
    const long long frameCount =
        (static_cast<long long>(offsets[3]) - offsets[2]) / static_cast<long long>(fullanm::kFrameBytes);
    if (idCount <= 0 || frameCount <= 0) return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
    // Checked before the vectors are sized, so a huge count in a short file is refused rather than
    // allocated.
    const unsigned long long need = fullanm::kHeaderBytes + static_cast<unsigned long long>(idCount) * fullanm::kIdBytes +
                                    static_cast<unsigned long long>(frameCount) * fullanm::kFrameBytes;
    if (need > file.GetDataSize()) return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
    CCdReader31 data;
    data.Attach(&file);
    SFullAnmFrameSet set;
    set.layout = static_cast<LONG>(data.ReadNext());
    set.soundDelay = static_cast<LONG>(data.ReadNext());
    set.soundNumber = static_cast<LONG>(data.ReadNext());
    if (set.layout < 0 || set.layout > fullanm::kLayoutMax) return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
    set.ids.resize(static_cast<std::size_t>(idCount));
    for (LONG& id : set.ids) {
        id = static_cast<LONG>(data.ReadNext());
        if (id <= 0) return TraceHr(kHrBadData, TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)", id, id);
    }
    set.frames.resize(static_cast<std::size_t>(frameCount));
    const LONG perPicture = fullanm::FramesPerPicture(set.layout);
    for (SFullAnmFrame& f : set.frames) {
        f.image = static_cast<LONG>(data.ReadNext());
        f.hold = static_cast<LONG>(data.ReadNext());
        f.fadeStep = static_cast<LONG>(data.ReadNext());
        // These bounds let BeginFrame and LastImageId index without checks of their own, and a
        // positive step makes sure FadeIn reaches 256. The hold has no limit: Hold treats zero or
        // less like 1.
        if (f.image < 0 || f.image / perPicture >= idCount || f.fadeStep <= 0)
            return TraceHr(kHrBadData, TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)", f.image, f.fadeStep);
    }
    *out = std::move(set);
    return S_OK;
}

HRESULT LoadFullAnmFrameSet(LONG number, SFullAnmFrameSet* out) {
    char name[32];
    std::snprintf(name, sizeof name, fullanm::kNameFormat, static_cast<int>(number));
    CCdReader3Factor file;
    if (const HRESULT hr = LoadArchiveEntry(file, name, fullanm::kArchive); FAILED(hr))
        return TraceHr(hr, TQ_HERE, kLogError, "error");
    return ReadFullAnmFrameSet(file, out);
}

// Once the end is requested, no frame or sound method does any more work, and a sound still
// waiting is not played. This also keeps BeginFrame from indexing `pictures` after CutToLastImage
// has shrunk it to one entry.
void TWork_CFullAnm::Update() {
    if (flags & kEndRequested) {
        frameState = soundState = &TWork_CFullAnm::Idle;
        flags |= kEnded;
        return;
    }
    (this->*frameState)();
    (this->*soundState)();
}

void TWork_CFullAnm::BeginFrame() {
    const SFullAnmFrame& r = Record();
    fade = 0;
    hold = r.hold;
    current = pictures[static_cast<std::size_t>(r.image / framesPerPicture)];
    frameState = &TWork_CFullAnm::FadeIn;
    // The first fade step belongs to the tick that begins the frame, so a new picture does not
    // start at alpha 0.
    FadeIn();
}

// A step of 64 reaches 256 in 4 ticks; with a hold of 3 the next frame then begins 6 ticks after
// this one began.
void TWork_CFullAnm::FadeIn() {
    fade += Record().fadeStep;
    if (fade >= 256) frameState = &TWork_CFullAnm::Hold;
}

void TWork_CFullAnm::Hold() {
    if (--hold > 0) return;
    // Must be kept before BeginFrame replaces `current`, as the next picture fades in over it.
    previous = current;
    if (++frameIndex < Frames()) {
        BeginFrame();
        return;
    }
    // `current` stays set, so FullAnmDraw goes on showing the last picture.
    frameState = &TWork_CFullAnm::Idle;
    flags |= kEnded;
}

// Counts down in the loaded set itself: a delay of 30 plays on the 30th update, 0 or 1 on the
// first. A failed request is logged and the animation goes on.
void TWork_CFullAnm::DelayedSound() {
    if (--set.soundDelay > 0) return;
    soundState = &TWork_CFullAnm::Idle;
    if (FAILED(RequestSe(1, set.soundNumber, false, 0, 256)))
        Trace(TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)", static_cast<unsigned>(set.soundNumber),
              static_cast<int>(set.soundNumber));
}

// Gives the id behind the last frame, however far playback has come. The frame set must be loaded.
LONG TWork_CFullAnm::LastImageId() const {
    if (set.ids.size() == 1) return set.ids[0];  // one picture, or cut short to the last one
    return set.ids[static_cast<std::size_t>(set.frames.back().image / framesPerPicture)];
}

// The id is taken before the list is overwritten. The frames keep their old image numbers and no
// longer match `pictures`, so kEndRequested must stay set from here on.
void TWork_CFullAnm::CutToLastImage() {
    flags |= kEndRequested;
    const LONG last = LastImageId();
    set.ids.assign(1, last);
    pictures.assign(1, nullptr);
}

HRESULT StartFullAnm(CTaskInfo** slot, CTaskInfo* parent, LONG number) {
    auto* w = CreateSceneEffect<TWork_CFullAnm>(slot);
    if (!w) return E_FAIL;
    // Set before the task is registered, because LoadStep picks the frame set by it.
    w->number = number;
    RegisterSceneEffect(*slot, parent, kEffectMovePriority, LoadStep, kFullAnmDrawPriority, EffectIdleStep, true);
    return S_OK;
}

// Only raises the flag; QueueStep, CollectStep or Update acts on it when next run, and the caller
// still has to poll for the end.
void RequestFullAnmEnd(CTaskInfo* task) {
    if (auto* w = EffectWorkOf<TWork_CFullAnm>(task)) w->flags |= TWork_CFullAnm::kEndRequested;
}

int PollFullAnmEnd(CTaskInfo* task, LONG* imageId) {
    auto* w = EffectWorkOf<TWork_CFullAnm>(task);
    if (!w || !(w->flags & TWork_CFullAnm::kEnded)) return 0;
    // Read before the task is deactivated, while its work can still be used.
    if (imageId) *imageId = w->LastImageId();
    DeactivateTask(task);
    return 1;
}

// Nothing is checked here: the work must not be null and its frame set must be loaded.
LONG GetFullAnmLastImageId(const TWork_CFullAnm* work) { return work->LastImageId(); }
