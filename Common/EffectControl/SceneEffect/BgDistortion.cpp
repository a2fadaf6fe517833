/*
 * Bends the background picture by drawing it through a grid whose points Update recomputes. A
 * start function creates the work and registers its steps; the first step fetches the picture and
 * hands over to the wait for the begin flag, and BgDraw draws the grid. The reset functions send a
 * distortion back to rest. The wave's record is saved as bytes, loaded into a global work and
 * turned into a new wave by the restore.
 */
#include "Common/EffectControl/SceneEffect/BgDistortion.h"

#include <cstring>

#include "Common/AdvObject/ImageBuffer.h"
#include "Common/AdvObject/Manager.h"
#include "Common/AdvObject/Object.h"
#include "Common/AdvObject/ObjectCommands.h"
#include "Common/DirectGraphics/Graphics.h"
#include "Common/DirectGraphics/NativeFade/NativeFade.h"
#include "Common/DirectGraphics/Texture.h"
#include "Common/TaskSystem/ExitError.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Lib/app/AttachFileCRC.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

namespace {

StepResult BgDraw(CTaskInfo* task) {
    auto* w = StepWork<TWork_IEffectBG>(task);
    if (!w) return kStepError;
    CSceneGuard guard(&g_Graphics);
    if (FAILED(SetSpriteRenderStates(guard))) return kStepDone;
    IDirect3DDevice9* d = g_Graphics.GetDevice();
    d->SetTexture(0, w->image ? w->image->GetD3DObject() : nullptr);
    const HRESULT hr = DrawGridMesh(d, w->grid, w->colour);
    // Unbinding after the draw drops the device's reference to the page texture.
    d->SetTexture(0, nullptr);
    if (FAILED(hr)) ReportHResult(TQ_HERE, hr);
    return kStepDone;
}

// Fetches the background picture, then waits for the begin flag.
StepResult BgFetchStep(CTaskInfo* task) {
    auto* w = StepWork<TWork_IEffectBG>(task);
    if (!w) return kStepError;
    RECT rect;
    if (FAILED(GetAdvObjectImageForEffect(&w->image, &rect, 1, 1, &w->colour))) {
        ReportFatalHResult(TQ_HERE, TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error"));
        return kStepError;
    }
    SetTaskProc(task, EffectBeginWaitStep, nullptr);
    return kStepDone;
}

// The ten fields of the record as their little-endian bytes.
void PackWave(const TValues_SEffectWave& v, BYTE (&out)[40]) {
    // The order of this list is the saved format, and UnpackWave must keep the same one. Shifting
    // fixes the byte order: a targetX of 1.0 is 0x3F800000 and is stored as 00 00 80 3F.
    const void* fields[10] = {&v.targetX, &v.targetY, &v.phaseSpeedX, &v.phaseSpeedY, &v.divisorX,
                              &v.divisorY, &v.amplitudeX, &v.amplitudeY, &v.phaseX, &v.phaseY};
    for (int i = 0; i < 10; ++i) {
        DWORD word;
        std::memcpy(&word, fields[i], 4);
        for (int b = 0; b < 4; ++b) out[4 * i + b] = static_cast<BYTE>(word >> (8 * b));
    }
}

void UnpackWave(const BYTE (&in)[40], TValues_SEffectWave& v) {
    void* fields[10] = {&v.targetX, &v.targetY, &v.phaseSpeedX, &v.phaseSpeedY, &v.divisorX,
                        &v.divisorY, &v.amplitudeX, &v.amplitudeY, &v.phaseX, &v.phaseY};
    for (int i = 0; i < 10; ++i) {
        DWORD word = 0;
        for (int b = 0; b < 4; ++b) word |= static_cast<DWORD>(in[4 * i + b]) << (8 * b);
        std::memcpy(fields[i], &word, 4);
    }
}

}  // namespace

HRESULT GetAdvObjectImageForEffect(CVTexture** image, RECT* rect, DWORD type, DWORD localId, DWORD* colour) {
    using namespace AdvObject;
    CObject* object = GlobalManager().FindObject(ConvertObjectIdByType(type, localId));
    if (!object) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    CImageBuffer* buffer = object->GetManager() ? object->GetManager()->GetImageBuffer() : nullptr;
    if (!buffer) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    const HRESULT hr = buffer->GetBlockImage(object->GetBlockHandle(), image, rect);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    if (colour) {
        // The object's colour has red in the low byte where ARGB has blue, so the two outer bytes
        // change places: 0x00112233 becomes 0xFF332211.
        const DWORD c = object->GetColor();
        *colour = 0xFF000000 | (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF);
    }
    return S_OK;
}

// Builds the grid before changing the amplitude, so the first tick gives a flat grid. One shift
// per row makes whole rows sway sideways. At 0.1 a tick the amplitude takes about a hundred ticks
// to reach 10, where it is held; rasterDone marks the end of a ramp in either direction.
void TWork_CEffectRaster::Update() {
    for (int i = 0; i < kGridRows; ++i) {
        const float shift = CosLookup(static_cast<float>(i) + phase) * amplitude;
        for (int j = 0; j < kGridColumns; ++j) grid[i][j] = {shift + 20.0f * j, 20.0f * i};
    }
    amplitude += amplitudeSpeed;
    if (amplitude > 10) {
        amplitude = 10;
        rasterDone = 1;
    } else if (amplitude < 0) {
        amplitude = 0;
        rasterDone = 1;
    }
    phase += 0.05f;
}

namespace {
// Moves the amplitude by 0.3 towards the target without passing it: a target of 1 gives 0.3, 0.6,
// 0.9, 1, and the fourth call sets reached. When the two are already equal nothing changes,
// reached included.
void Approach(float& amplitude, float target, DWORD& reached) {
    if (target > amplitude) {
        amplitude += 0.3f;
        if (amplitude >= target) {
            amplitude = target;
            reached = 1;
        }
    } else if (target < amplitude) {
        amplitude -= 0.3f;
        if (amplitude <= target) {
            amplitude = target;
            reached = 1;
        }
    }
}
}  // namespace

void TWork_CEffectWave::Update() {
    // The phases count in whole degrees, since 0.0174 is about pi / 180.
    const float px = static_cast<float>(phaseX) * 0.0174f;
    const float py = static_cast<float>(phaseY) * 0.0174f;
    // A larger divisor means a smaller angle step between cells and so a longer wave; 100 gives
    // about 2.01 per column.
    const float kx = 200.96f / static_cast<float>(divisorX);
    const float ky = 200.96f / static_cast<float>(divisorY);
    for (int i = 0; i < kGridRows; ++i)
        for (int j = 0; j < kGridColumns; ++j) {
            const float g = WavePhase(i, j);
            grid[i][j] = {CosLookup(g + px + static_cast<float>(j) * kx) * amplitudeX + 20.0f * j,
                          SinLookup(g + py + static_cast<float>(i) * ky) * amplitudeY + 20.0f * i};
        }
    // Both axes share one flag, so the first to arrive sets it.
    Approach(amplitudeX, targetX, reached);
    Approach(amplitudeY, targetY, reached);
    phaseX += phaseSpeedX;
    phaseY += phaseSpeedY;
}

HRESULT StartEffectRaster(CTaskInfo** slot, CTaskInfo* task) {
    if (!CreateSceneEffect<TWork_CEffectRaster>(slot)) return E_FAIL;
    FillWaveTables();
    RegisterSceneEffect(*slot, task, kEffectMovePriority, BgFetchStep, kEffectBgDrawPriority, BgDraw);
    return S_OK;
}

HRESULT StartEffectWave(CTaskInfo** slot, CTaskInfo* task, LONG targetX, LONG targetY, LONG phaseSpeedX,
                        LONG phaseSpeedY, LONG divisorX, LONG divisorY) {
    // Refused before the slot is touched, so whatever it holds stays as it is.
    if (divisorX == 0 || divisorY == 0)
        return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)", divisorX, divisorY);
    auto* w = CreateSceneEffect<TWork_CEffectWave>(slot);
    if (!w) return E_FAIL;
    w->targetX = static_cast<float>(targetX);
    w->targetY = static_cast<float>(targetY);
    w->phaseSpeedX = phaseSpeedX;
    w->phaseSpeedY = phaseSpeedY;
    w->divisorX = divisorX;
    w->divisorY = divisorY;
    FillWaveTables();
    RegisterSceneEffect(*slot, task, kEffectMovePriority, BgFetchStep, kEffectBgDrawPriority, BgDraw);
    return S_OK;
}

// Turns the ramp round from wherever the amplitude stands, so the sway dies away gradually.
// Clearing the flag lets IsRasterEffectDone report the end of the way back.
void ResetRasterEffect(CTaskInfo* task) {
    if (auto* w = EffectWorkOf<TWork_CEffectRaster>(task)) {
        w->rasterDone = 0;
        w->amplitudeSpeed = -0.1f;
    }
}

DWORD IsRasterEffectDone(CTaskInfo* task) {
    auto* w = EffectWorkOf<TWork_CEffectRaster>(task);
    return w ? w->rasterDone : 0;
}

// With targets of 0, Approach shrinks both amplitudes by 0.3 a tick while the phases keep running.
void ResetWaveEffect(CTaskInfo* task) {
    if (auto* w = EffectWorkOf<TWork_CEffectWave>(task)) {
        w->reached = 0;
        w->targetX = w->targetY = 0;
    }
}

DWORD IsWaveEffectDone(CTaskInfo* task) {
    auto* w = EffectWorkOf<TWork_CEffectWave>(task);
    return w ? w->reached : 0;
}

HRESULT SaveWaveEffectParams(HANDLE file, CTaskInfo* task) {
    auto* w = EffectWorkOf<TWork_CEffectWave>(task);
    if (!w) return kHrBadCast;
    BYTE bytes[40];
    PackWave(*w, bytes);
    CAttachFileCRC out(file);
    try {
        for (int i = 0; i < 10; ++i) out.Write(bytes + 4 * i, 4);
        out.WriteTrailer();
    } catch (HRESULT hr) {
        Trace(TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)", out.Count(), out.Count());
        return hr;
    }
    return S_OK;
}

// Only one record can wait at a time; a second is refused before any field is read. The record
// becomes a global work only after its trailer has checked, and until then entry owns it, so each
// early return frees it.
HRESULT LoadWaveEffectParams(HANDLE file) {
    auto entry = std::make_unique<CGW_EffectWave>();
    if (FindGlobalWork(CGW_EffectWave::kType)) return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
    BYTE bytes[40];
    CAttachFileCRC in(file);
    try {
        for (int i = 0; i < 10; ++i) in.Read(bytes + 4 * i, 4);
        if (!in.CheckTrailer()) return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
    } catch (HRESULT hr) {
        Trace(TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)", in.Count(), in.Count());
        return hr;
    }
    UnpackWave(bytes, entry->values);
    InsertGlobalWork(std::move(entry));
    return S_OK;
}

HRESULT RestoreWaveEffect(CTaskInfo** slot, CTaskInfo* task) {
    auto* entry = dynamic_cast<CGW_EffectWave*>(FindGlobalWork(CGW_EffectWave::kType));
    if (!entry) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    const TValues_SEffectWave& v = entry->values;
    const HRESULT hr = StartEffectWave(slot, task, static_cast<LONG>(v.targetX), static_cast<LONG>(v.targetY),
                                       v.phaseSpeedX, v.phaseSpeedY, v.divisorX, v.divisorY);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    // Erased only after a successful start, so a failed one keeps the record. It must also come
    // last, because v refers into this entry. Until then LoadWaveEffectParams refuses another
    // record.
    EraseGlobalWork(CGW_EffectWave::kType);
    return S_OK;
}
