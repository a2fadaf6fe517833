/*
 * Lets the adventure drive a 3D scene through its task handle: a call looks up the work object
 * attached to the task, then changes or queries it. Camera changes go through a copy of the
 * parameter block and SetParams, which clamps it and updates the renderer. An animation must be
 * loaded before it can be played; after Play the task's move step advances it. Save and LoadState
 * need no task, just a stream and a block, so a restored block can go into the creation record of
 * a new scene.
 */
#include "Game/AdvPart/AdvPartWedObject.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/ArchiveContent.h"
#include "Lib/app/Crc16.h"
#include "Lib/app/FileObject.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

namespace AdvPart {

namespace {

constexpr HRESULT kHrNameTooLong = static_cast<HRESULT>(0x8007007Au);

HRESULT Locate(CTaskInfo* task, CTWork_AdvWedObject** work) {
    const HRESULT hr = GetTaskWork<CTWork_AdvWedObject>(task, work);
    if (FAILED(hr)) ReportHResult(TQ_HERE, hr);
    return hr;
}

// Edits a copy and hands it to SetParams, so clamping and the renderer update are not skipped. A
// loaded animation with a track for the same parameter overwrites the value at its next
// evaluation, even when not playing.
template <class Change>
HRESULT ChangeParams(CTaskInfo* task, Change change) {
    CTWork_AdvWedObject* work = nullptr;
    if (HRESULT hr = Locate(task, &work); FAILED(hr)) return hr;
    SWedSceneParams block = work->params;
    change(block);
    work->SetParams(block);
    return S_OK;
}

// Low byte first whatever the host's byte order: 0x11223344 is stored as 44 33 22 11.
void Put32(BYTE* p, DWORD v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}
// The top byte is widened before its shift; as a promoted int, 0x80 or more would run into the
// sign bit.
DWORD Get32(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<DWORD>(p[3]) << 24; }
DWORD FloatBits(float f) {
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}
float BitsFloat(DWORD d) {
    float f;
    std::memcpy(&f, &d, 4);
    return f;
}

// The 17 words of the block in their saved order.
struct SBlockWords {
    DWORD w[17];
};
// This order is the file format: LoadState picks the words by index (0 background, 1 to 3
// position, 4 to 6 target, 7 field of view and so on), so both must change together.
SBlockWords ToWords(const SWedSceneParams& p) {
    return {{p.backgroundColor, FloatBits(p.cameraPosition[0]), FloatBits(p.cameraPosition[1]),
             FloatBits(p.cameraPosition[2]), FloatBits(p.cameraTarget[0]), FloatBits(p.cameraTarget[1]),
             FloatBits(p.cameraTarget[2]), FloatBits(p.fieldOfView), FloatBits(p.nearPlane), FloatBits(p.farPlane),
             p.fogColor, FloatBits(p.fogStart), FloatBits(p.fogEnd), static_cast<DWORD>(p.bloomBlur),
             static_cast<DWORD>(p.bloomPower), static_cast<DWORD>(p.bloomShade), p.fadeColor}};
}

}  // namespace

// A failure before registration deletes the task directly; after it, the task is deactivated and
// Setup's HRESULT returned.
HRESULT AdvWedObject_Create(CTaskInfo** slot, CTaskInfo* parent, const SWedObjectCreate* record) {
    if (!record) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    CTaskInfo* task = CreateTask(TQ_HERE, slot, "");
    auto* work = task ? dynamic_cast<CTWork_AdvWedObject*>(
                            AttachTaskWork(task, ReleaseWorkCallback, CTaskWorkAlloc<CTWork_AdvWedObject>()))
                      : nullptr;
    if (!work) {
        Trace(TQ_HERE, kLogError, "error");
        if (task) DeleteTask(task, __FILE__, __LINE__);
        return E_FAIL;
    }
    // Placeholder steps, which Setup replaces once its arguments have passed the check.
    SetTaskProc(task, EmptyTaskStep, nullptr);
    SetTaskDrawProc(task, EmptyTaskStep, nullptr);
    SetTaskMovePriority(task, record->movePriority);
    SetTaskDrawPriority(task, record->drawPriority);
    RegisterTask(parent, task);
    const HRESULT hr = work->Setup(task, record);
    if (FAILED(hr)) {
        ReportHResult(TQ_HERE, hr);
        DeactivateTask(task);
        return hr;
    }
    return S_OK;
}

HRESULT AdvWedObject_SetVisible(CTaskInfo* task, bool show) {
    if (show)
        ShowTask(task);
    else
        HideTask(task);
    return S_OK;
}

HRESULT AdvWedObject_SetCameraPosition(CTaskInfo* task, float x, float y, float z) {
    return ChangeParams(task, [&](SWedSceneParams& b) {
        b.cameraPosition[0] = x;
        b.cameraPosition[1] = y;
        b.cameraPosition[2] = z;
    });
}

HRESULT AdvWedObject_SetCameraTarget(CTaskInfo* task, float x, float y, float z) {
    return ChangeParams(task, [&](SWedSceneParams& b) {
        b.cameraTarget[0] = x;
        b.cameraTarget[1] = y;
        b.cameraTarget[2] = z;
    });
}

HRESULT AdvWedObject_SetCameraFov(CTaskInfo* task, float fov) {
    return ChangeParams(task, [&](SWedSceneParams& b) { b.fieldOfView = fov; });
}

HRESULT AdvWedObject_GetParams(CTaskInfo* task, SWedSceneParams* out) {
    if (!out) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    CTWork_AdvWedObject* work = nullptr;
    if (HRESULT hr = Locate(task, &work); FAILED(hr)) return hr;
    *out = work->params;
    return S_OK;
}

// Prefers the compiled definition and falls back to the text form when the archive has no compiled
// one. The playing flag is left as it is; Play sets it.
HRESULT AdvWedObject_LoadAnimation(CTaskInfo* task, const char* name, bool loop) {
    if (!name) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    CTWork_AdvWedObject* work = nullptr;
    if (HRESULT hr = Locate(task, &work); FAILED(hr)) return hr;
    char content[kObject3DMaxContentName + 1];
    const auto form = [&](const char* extension) {
        // snprintf returns the length the whole name needs, so a truncated name is detected and
        // refused; the extra byte in the buffer is for the terminator.
        const int n = std::snprintf(content, sizeof content, "%s%s%s", kObject3DAnimFolder, name, extension);
        return n >= 0 && static_cast<DWORD>(n) <= kObject3DMaxContentName;
    };
    work->compiledAnimation = 1;
    if (!form(kObject3DAnimCompiled)) return TraceHr(kHrNameTooLong, TQ_HERE, kLogError, "error");
    HRESULT hr = ContentExists(kObject3DArchive, content);
    if (hr == kHrNotFound) {
        work->compiledAnimation = 0;
        if (!form(kObject3DAnimText)) return TraceHr(kHrNameTooLong, TQ_HERE, kLogError, "error");
        hr = ContentExists(kObject3DArchive, content);
    }
    if (FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error : %s", content);
    CArchiveReader reader;  // closed on every path
    if (FAILED(hr = OpenArchiveContent(&reader, kObject3DArchive, content))) return ReportHResult(TQ_HERE, hr);
    ULONGLONG size = 0;
    if (FAILED(hr = reader.GetSize64(&size))) return ReportHResult(TQ_HERE, hr);
    if (reader.Handle() == INVALID_HANDLE_VALUE || size > 0xFFFFFFFFull)
        return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    // Set before loading, because a changed loop value rebuilds the tracks, and afterwards that
    // would hit the keys just read.
    if (FAILED(hr = work->animation.SetLoop(loop))) return ReportHResult(TQ_HERE, hr);
    hr = work->animation.Load(reader.Handle(), static_cast<DWORD>(size), work->compiledAnimation != 0);
    if (FAILED(hr)) {
        work->animation.Clear();
        return TraceHr(hr, TQ_HERE, kLogError, "error : %s", content);
    }
    return S_OK;
}

HRESULT AdvWedObject_Play(CTaskInfo* task) {
    CTWork_AdvWedObject* work = nullptr;
    if (HRESULT hr = Locate(task, &work); FAILED(hr)) return hr;
    if (work->animation.GetLength() == 0) return TraceHr(E_ABORT, TQ_HERE, kLogError, "error");
    work->playing = 1;
    // Applied at once, so the parameters match the current animation time before the next move
    // step. Nothing here rewinds the tracks.
    return work->ApplyAnimation();
}

// Goes to the end rather than freezing midway: with a length of 1000 and a stop at 400, the tracks
// are moved to 1000 and evaluated there.
HRESULT AdvWedObject_Stop(CTaskInfo* task) {
    CTWork_AdvWedObject* work = nullptr;
    HRESULT hr = Locate(task, &work);
    if (FAILED(hr)) return hr;
    work->playing = 0;
    if (FAILED(hr = work->ApplyAnimation())) return hr;
    if (FAILED(hr = work->animation.Seek(work->animation.GetLength()))) return hr;
    return work->ApplyAnimation();
}

// The flag also drops by itself when an animation without loop reaches its end.
bool AdvWedObject_IsPlaying(CTaskInfo* task) {
    CTWork_AdvWedObject* work = nullptr;
    return SUCCEEDED(Locate(task, &work)) && work->playing != 0;
}

bool AdvWedObject_IsLooping(CTaskInfo* task) {
    CTWork_AdvWedObject* work = nullptr;
    return SUCCEEDED(Locate(task, &work)) && work->animation.GetLoop();
}

HRESULT AdvWedObject_ClearAnimation(CTaskInfo* task) {
    CTWork_AdvWedObject* work = nullptr;
    if (HRESULT hr = Locate(task, &work); FAILED(hr)) return hr;
    work->animation.Clear();
    return S_OK;
}

// A pure query: PollLoading, run by the move step, updates the textures and sets loaded, so S_OK
// can come slightly before the scene is drawn.
HRESULT AdvWedObject_IsLoading(CTaskInfo* task) {
    CTWork_AdvWedObject* work = nullptr;
    if (HRESULT hr = Locate(task, &work); FAILED(hr)) return hr;
    if (work->loaded) return S_OK;
    HRESULT result = S_OK;
    if (!work->renderer.IsTextureLoadingFinished(&result)) return FAILED(result) ? result : S_FALSE;
    return FAILED(result) ? result : S_OK;
}

// One slice of a caller's wait loop, sleeping 10 ms at most once. A failure is logged but S_OK
// returned, so the caller learns of it from IsLoading.
HRESULT AdvWedObject_WaitLoadingSlice(CTaskInfo* task) {
    const HRESULT hr = AdvWedObject_IsLoading(task);
    if (FAILED(hr))
        ReportHResult(TQ_HERE, hr);
    else if (hr == S_FALSE)
        Sleep(10);
    return S_OK;
}

HRESULT AdvWedObject_ReleaseTextures(CTaskInfo* task) {
    CTWork_AdvWedObject* work = nullptr;
    if (SUCCEEDED(Locate(task, &work))) work->renderer.SuspendTextures();
    return S_OK;
}

// Does nothing before loading has finished, since PollLoading then updates the textures itself. A
// failure is logged, not returned.
HRESULT AdvWedObject_RestoreTextures(CTaskInfo* task) {
    CTWork_AdvWedObject* work = nullptr;
    if (SUCCEEDED(Locate(task, &work)) && work->loaded) {
        if (HRESULT hr = work->renderer.UpdateTexture(); FAILED(hr)) ReportHResult(TQ_HERE, hr);
    }
    return S_OK;
}

HRESULT AdvWedObject_Save(HANDLE stream, const SWedSceneParams* block) {
    if (!stream || !block) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    // 73 bytes: 4 of tag, 17 words of 4, and the alpha at offset 4 + 68 = 72. The two CRC bytes
    // follow separately, as they are computed from these.
    BYTE b[kWedObjectChunkSize - 2];
    std::memcpy(b, kWedObjectChunkTag, 4);
    const SBlockWords words = ToWords(*block);
    for (int i = 0; i < 17; ++i) Put32(b + 4 + 4 * i, words.w[i]);
    b[72] = block->fadeAlpha;
    WORD crc = 0;
    if (!WriteFileCrc(stream, b, sizeof b, &crc)) return ReportHResult(TQ_HERE, HResultFromLastError());
    // High byte first, unlike the words. LoadState runs its CRC over these bytes as well and
    // judges the final value.
    const BYTE tail[2] = {static_cast<BYTE>(crc >> 8), static_cast<BYTE>(crc)};
    if (!WriteFileCrc(stream, tail, 2, nullptr)) return ReportHResult(TQ_HERE, HResultFromLastError());
    return S_OK;
}

// The caller's block is written only after all checks have passed, so a refused chunk leaves it
// unchanged.
HRESULT AdvWedObject_LoadState(HANDLE stream, SWedSceneParams* out) {
    if (!stream || !out) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    BYTE b[kWedObjectChunkSize];
    WORD crc = 0;
    // The tag is compared before the rest is read, so a foreign chunk is refused after 4 bytes;
    // the tag still counts towards the CRC.
    if (!ReadFileCrc(stream, b, 4, &crc)) return ReportHResult(TQ_HERE, HResultFromLastError());
    if (std::memcmp(b, kWedObjectChunkTag, 4) != 0) return TraceHr(kHrBadData, TQ_HERE, kLogError, "error : tag");
    if (!ReadFileCrc(stream, b + 4, kWedObjectChunkSize - 4, &crc)) return ReportHResult(TQ_HERE, HResultFromLastError());
    if (Crc16Damaged(crc)) return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
    DWORD w[17];
    for (int i = 0; i < 17; ++i) w[i] = Get32(b + 4 + 4 * i);
    SWedSceneParams p;
    p.backgroundColor = w[0];
    for (int i = 0; i < 3; ++i) {
        p.cameraPosition[i] = BitsFloat(w[1 + i]);
        p.cameraTarget[i] = BitsFloat(w[4 + i]);
    }
    p.fieldOfView = BitsFloat(w[7]);
    p.nearPlane = BitsFloat(w[8]);
    p.farPlane = BitsFloat(w[9]);
    p.fogColor = w[10];
    p.fogStart = BitsFloat(w[11]);
    p.fogEnd = BitsFloat(w[12]);
    p.bloomBlur = static_cast<LONG>(w[13]);
    p.bloomPower = static_cast<LONG>(w[14]);
    p.bloomShade = static_cast<LONG>(w[15]);
    p.fadeColor = w[16];
    p.fadeAlpha = b[72];
    // A saved camera must give a regular projection: non-finite numbers are refused, the rest kept
    // inside what the animation allows.
    for (float f : {p.cameraPosition[0], p.cameraPosition[1], p.cameraPosition[2], p.cameraTarget[0], p.cameraTarget[1],
                    p.cameraTarget[2], p.fieldOfView, p.nearPlane, p.farPlane, p.fogStart, p.fogEnd})
        if (!std::isfinite(f)) return TraceHr(kHrBadData, TQ_HERE, kLogError, "error : not a number");
    // Comes after the finiteness test, because clamping would turn NaN and infinity into ordinary
    // limits and hide the damage. The camera vectors are not clamped at all.
    ClampSceneParams(&p);
    *out = p;
    return S_OK;
}

}  // namespace AdvPart
