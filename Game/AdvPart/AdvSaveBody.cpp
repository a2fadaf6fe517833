// The adventure's save body: the chunks of every part of the running game in one fixed order,
// with the adventure's own "ADVs" chunk first and the sound-instance list last. The body has no
// directory: the reader reads exactly what the writer wrote, and "ADVs" says which optional
// chunks follow.
#include <cstring>

#include "Common/AdvObject/Manager.h"
#include "Common/BackLogControl/TextRecord.h"
#include "Common/EffectControl/SceneEffect/EnvironmentTable.h"
#include "Common/ScenarioControl/LocalSceneParam.h"
#include "Common/ScenarioControl/ScenarioVariable.h"
#include "Common/SoundControl/SoundStack.h"
#include "Common/SoundControl/SoundSystem.h"
#include "Common/TaskSystem/TaskUtility.h"
#include "Common/TextControl/AdvTextInfoPack.h"
#include "Game/AdvPart/AdvPartWedObject.h"
#include "Game/AdvPart/AdvPartWork.h"
#include "Game/Text5829/Text5829Task.h"
#include "Lib/app/Crc16.h"
#include "Lib/app/FileObject.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

namespace AdvPart {

namespace {

constexpr char kStateTag[4] = {'A', 'D', 'V', 's'};
constexpr DWORD kStateVersion = 1;
// 565 bytes of fields plus the 2 CRC bytes. The offsets are written out by hand in both
// WriteStateChunk and ReadStateChunk, so moving or adding a field means changing both methods,
// this size and kStateVersion together.
constexpr DWORD kStateChunkSize = 567;  // with its CRC
// Counts the terminator. The two names take bytes 41 to 301 and 303 to 563 of the chunk.
constexpr DWORD kNameBytes = 261;

// Puts the low byte first whatever the machine's own order: 567 (0x237) becomes 37 02 00 00.
void Put32(BYTE* p, DWORD v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}
// The top byte is widened before its shift because as a plain int a value of 0x80 or more would be
// shifted into the sign bit.
DWORD Get32(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<DWORD>(p[3]) << 24; }

HRESULT Logged(const CSrcPos* where, HRESULT hr) {
    return TraceHr(hr, where, kLogError, "error : hr=0x%08x [%s]", static_cast<unsigned>(hr), GetHResultName(hr));
}

// A non-null crc carries a running checksum from one call to the next; null keeps the bytes out of
// it. The last error is picked up straight after the failed write, before another call can replace
// it.
HRESULT WriteBytes(HANDLE file, const void* data, DWORD size, WORD* crc) {
    return WriteFileCrc(file, data, size, crc) ? S_OK : Logged(TQ_HERE, HResultFromLastError());
}
HRESULT ReadBytes(HANDLE file, void* data, DWORD size, WORD* crc) {
    return ReadFileCrc(file, data, size, crc) ? S_OK : Logged(TQ_HERE, HResultFromLastError());
}
// High byte first, unlike Put32. The readers run these two bytes through the same checksum as the
// data and let Crc16Damaged judge the outcome, which depends on this order.
HRESULT WriteCrc(HANDLE file, WORD crc) {
    const BYTE b[2] = {static_cast<BYTE>(crc >> 8), static_cast<BYTE>(crc)};
    return WriteBytes(file, b, 2, nullptr);
}

// Logs the environment kind instead of the HRESULT, so the log tells which effect's handler
// failed.
HRESULT EnvironmentFailure(const CSrcPos* where, HRESULT hr, LONG kind) {
    return TraceHr(hr, where, kLogError, "error : param=0x%08X, (0n%d)", static_cast<unsigned>(kind), static_cast<int>(kind));
}

}  // namespace

// Fills a 565-byte buffer by fixed offsets instead of writing the structures as they lie in
// memory, so padding and byte order stay out of the format. The CRC runs from the tag to byte 564.
HRESULT CTWork_Adventure::WriteStateChunk(HANDLE file) {
    if (!file) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    BYTE b[kStateChunkSize - 2] = {};
    std::memcpy(b, kStateTag, 4);
    Put32(b + 4, kStateVersion);
    b[8] = restartAtStartScene;
    b[9] = startKindB;
    b[10] = plainRebuild;
    b[11] = reserved;
    // SaveStateTail asks SavedEnvironmentKind again to pick the section it writes, and the loader
    // picks its section by the number stored here. The two calls must therefore agree within one
    // save.
    Put32(b + 12, static_cast<DWORD>(SavedEnvironmentKind()));
    // Four records of 5 bytes start here, at 16, 21, 26 and 31: a running flag, then the draw
    // priority. A nonzero flag also promises a parameter block in the tail.
    b[16] = vibrate.running;
    Put32(b + 17, vibrate.drawPriority);
    b[21] = shake.running;
    Put32(b + 22, shake.drawPriority);
    b[26] = focusLines.running;
    Put32(b + 27, focusLines.drawPriority);
    b[31] = smoothing.running;
    Put32(b + 32, smoothing.drawPriority);
    b[36] = object3DPresent;
    Put32(b + 37, object3DDrawPriority);
    std::memcpy(b + 41, object3DName, kNameBytes);
    b[302] = object3DVisible;
    std::memcpy(b + 303, object3DAnimation, kNameBytes);
    b[564] = object3DLoop;
    WORD crc = 0;
    HRESULT hr = WriteBytes(file, b, sizeof b, &crc);
    if (SUCCEEDED(hr)) hr = WriteCrc(file, crc);
    return hr;
}

// Refuses a wrong tag, version, checksum or environment kind in that order, and the members keep
// their old values on each of these failures. The version pointer may be null, as it is in
// LoadAll.
HRESULT CTWork_Adventure::ReadStateChunk(HANDLE file, DWORD* version) {
    if (!file) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    // The whole chunk is checked before any field reaches the work.
    BYTE b[kStateChunkSize];
    WORD crc = 0;
    // Reads all 567 bytes in one go, so the checksum has already taken in the stored CRC when
    // Crc16Damaged looks at it.
    if (HRESULT hr = ReadBytes(file, b, sizeof b, &crc); FAILED(hr)) return hr;
    if (std::memcmp(b, kStateTag, 4) != 0) return TraceHr(kHrSaveDataBroken, TQ_HERE, kLogError, "error");
    const DWORD v = Get32(b + 4);
    if (v != kStateVersion)
        return TraceHr(kHrSaveDataBroken, TQ_HERE, kLogError, "invalid format version : 0x%08x", static_cast<unsigned>(v));
    if (Crc16Damaged(crc)) return TraceHr(kHrSaveDataBroken, TQ_HERE, kLogError, "error");
    const DWORD kind = Get32(b + 12);
    // The comparison is unsigned, so a negative kind is refused too: -1 arrives as 0xFFFFFFFF.
    // Kind 0 passes and means that no environment section follows.
    if (kind > kEnvironmentKinds)
        return TraceHr(kHrSaveDataBroken, TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)", static_cast<unsigned>(kind),
                       static_cast<int>(kind));
    restartAtStartScene = b[8];
    startKindB = b[9];
    plainRebuild = b[10];
    reserved = b[11];
    environmentKind = static_cast<LONG>(kind);
    vibrate.running = b[16];
    vibrate.drawPriority = Get32(b + 17);
    shake.running = b[21];
    shake.drawPriority = Get32(b + 22);
    focusLines.running = b[26];
    focusLines.drawPriority = Get32(b + 27);
    smoothing.running = b[31];
    smoothing.drawPriority = Get32(b + 32);
    object3DPresent = b[36];
    object3DDrawPriority = Get32(b + 37);
    std::memcpy(object3DName, b + 41, kNameBytes);
    // The copy fills the whole buffer from the file, so the last byte is forced to zero to keep
    // the string terminated.
    object3DName[kNameBytes - 1] = 0;
    object3DVisible = b[302];
    std::memcpy(object3DAnimation, b + 303, kNameBytes);
    object3DAnimation[kNameBytes - 1] = 0;
    object3DLoop = b[564];
    if (version) *version = v;
    return S_OK;
}

// The order of the calls is the file format, and LoadAll has to mirror it step by step. After the
// first failure the remaining chunks are skipped.
HRESULT CTWork_Adventure::SaveAll(HANDLE file) {
    if (!file) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    HRESULT hr = S_OK;
    // Refreshes object3DState from the running task, as SaveStateTail writes that copy and not the
    // task itself. If the task is gone, the copy from before is written. A failure here comes
    // before the first byte goes out.
    if (object3DPresent && IsTaskAlive(object3DTask) && FAILED(hr = AdvWedObject_GetParams(object3DTask, &object3DState)))
        return Logged(TQ_HERE, hr);
    hr = WriteStateChunk(file);
    if (SUCCEEDED(hr)) hr = LocalSceneParam_Write(file);
    if (SUCCEEDED(hr)) hr = SaveText5829State(textTask, file);
    if (SUCCEEDED(hr)) hr = GetAdvTextInfoPack(0)->Save(file);
    if (SUCCEEDED(hr)) hr = LocalScenarioVariables().Save(file);
    if (SUCCEEDED(hr)) hr = SaveScenarioState(interpreterTask, file);
    if (SUCCEEDED(hr)) hr = TextHistory().Save(file);
    if (SUCCEEDED(hr)) hr = AdvObject::GlobalManager().SaveChunk(file);
    if (SUCCEEDED(hr)) hr = AdvSound::g_SoundManager.SaveChunk(file);
    if (SUCCEEDED(hr)) hr = AdvSound::g_SoundStack.Save(file);
    if (FAILED(hr)) return Logged(TQ_HERE, hr);
    return SaveStateTail(file);
}

// Writes the sections that carry no presence mark of their own: the flags and the kind in the
// "ADVs" chunk tell the loader which ones to expect. The choice is the exception and has its own
// marker byte.
HRESULT CTWork_Adventure::SaveStateTail(HANDLE file) {
    HRESULT hr = S_OK;
    const LONG kind = SavedEnvironmentKind();
    const SEnvironmentEffect* environment = kind > 0 ? FindEnvironmentEffect(static_cast<DWORD>(kind)) : nullptr;
    if (environment && environment->save && FAILED(hr = environment->save(file, environmentTask)))
        return EnvironmentFailure(TQ_HERE, hr, kind);
    {
        // The block ends the wrapper's life before the code below writes through the bare handle
        // again.
        CRWFile rw(file);
        if (vibrate.running && FAILED(hr = SaveVibrateParams(&rw, &vibrate.param))) return Logged(TQ_HERE, hr);
        if (shake.running && FAILED(hr = SaveShakeParams(&rw, &shake.param))) return Logged(TQ_HERE, hr);
        if (focusLines.running && FAILED(hr = SaveFocusLineParams(&rw, &focusLines.param))) return Logged(TQ_HERE, hr);
        if (smoothing.running && FAILED(hr = SaveSmoothParams(&rw, &smoothing.param))) return Logged(TQ_HERE, hr);
    }
    if (object3DPresent && FAILED(hr = AdvWedObject_Save(file, &object3DState))) return Logged(TQ_HERE, hr);

    // The marker lies outside the checksums of this file: 1 says a choice follows, 0 says none
    // does.
    const BYTE marker = pendingChoice ? 1 : 0;
    if (FAILED(hr = WriteBytes(file, &marker, 1, nullptr))) return hr;
    if (pendingChoice && FAILED(hr = pendingChoice->Save(file))) return Logged(TQ_HERE, hr);

    // The sound-instance list: an instance that has been played comes back without its sound.
    WORD crc = 0;
    BYTE count[4];
    // With two instances the list takes 4 + 2 * 8 + 2 = 22 bytes, and the CRC covers the first 20.
    // An empty list still writes its count and CRC.
    Put32(count, static_cast<DWORD>(soundInstances.size()));
    if (FAILED(hr = WriteBytes(file, count, 4, &crc))) return hr;
    for (const auto& [index, instance] : soundInstances) {
        BYTE entry[8];
        Put32(entry, instance.played ? 0 : instance.soundId);
        Put32(entry + 4, instance.variableIndex);
        if (FAILED(hr = WriteBytes(file, entry, 8, &crc))) return hr;
    }
    return WriteCrc(file, crc);
}

// Reads in SaveAll's order. The state chunk must come first, since LoadStateTail goes by the flags
// and the environment kind it restores.
HRESULT CTWork_Adventure::LoadAll(HANDLE file) {
    if (!file) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    HRESULT hr = ReadStateChunk(file, nullptr);
    if (FAILED(hr)) return hr;
    if (SUCCEEDED(hr)) hr = LocalSceneParam_Read(file);
    if (SUCCEEDED(hr)) hr = LoadText5829State(file);
    if (SUCCEEDED(hr)) hr = GetAdvTextInfoPack(0)->Load(file);
    // Has to precede the tail, which checks its entry count against these variables and stores the
    // instances' tokens in them.
    if (SUCCEEDED(hr)) hr = LocalScenarioVariables().Load(file);
    if (SUCCEEDED(hr)) hr = LoadScenarioState(interpreterTask, file);
    if (SUCCEEDED(hr)) hr = TextHistory().Load(file);
    // Objects and sounds wait in the stored managers until the start sequence moves them.
    if (SUCCEEDED(hr)) hr = storedObjects.LoadChunk(file);
    if (SUCCEEDED(hr)) hr = storedSounds.LoadChunk(file, nullptr, nullptr);
    if (SUCCEEDED(hr)) hr = AdvSound::g_SoundStack.Load(file);
    if (FAILED(hr)) return Logged(TQ_HERE, hr);
    return LoadStateTail(file);
}

// Relies on the members set by ReadStateChunk. A flag that differed from the one at saving time
// would shift the reading of everything after it.
HRESULT CTWork_Adventure::LoadStateTail(HANDLE file) {
    if (!file) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    HRESULT hr = S_OK;
    const SEnvironmentEffect* environment =
        environmentKind > 0 ? FindEnvironmentEffect(static_cast<DWORD>(environmentKind)) : nullptr;
    // Unlike save, load is given no task, just the file.
    if (environment && environment->load && FAILED(hr = environment->load(file)))
        return EnvironmentFailure(TQ_HERE, hr, environmentKind);
    {
        CRWFile rw(file);
        if (vibrate.running && FAILED(hr = LoadVibrateParams(&rw, &vibrate.param))) return Logged(TQ_HERE, hr);
        if (shake.running && FAILED(hr = LoadShakeParams(&rw, &shake.param))) return Logged(TQ_HERE, hr);
        if (focusLines.running && FAILED(hr = LoadFocusLineParams(&rw, &focusLines.param))) return Logged(TQ_HERE, hr);
        if (smoothing.running && FAILED(hr = LoadSmoothParams(&rw, &smoothing.param))) return Logged(TQ_HERE, hr);
    }
    if (object3DPresent && FAILED(hr = AdvWedObject_LoadState(file, &object3DState))) return Logged(TQ_HERE, hr);

    BYTE marker = 0;
    if (FAILED(hr = ReadBytes(file, &marker, 1, nullptr))) return hr;
    // Values other than 1 count as no choice and drop one left from before. An existing object is
    // reused for loading, and one that fails to load is discarded.
    if (marker == 1) {
        if (!pendingChoice) pendingChoice.reset(new (std::nothrow) CVeskDest_Values);
        if (!pendingChoice) return TraceHr(E_OUTOFMEMORY, TQ_HERE, kLogError, "error");
        if (FAILED(hr = pendingChoice->Load(file))) {
            pendingChoice.reset();
            return hr;
        }
    } else {
        pendingChoice.reset();
    }

    // The old instances go before the new entries are read, so none of them survives a load that
    // stops further on.
    soundInstances.clear();
    WORD crc = 0;
    BYTE count[4];
    if (FAILED(hr = ReadBytes(file, count, 4, &crc))) return hr;
    const DWORD n = Get32(count);
    // Each entry names its own local variable: more entries than variables cannot be.
    if (n > LocalScenarioVariables().Count())
        return TraceHr(kHrBadData, TQ_HERE, kLogError, "error : param=0x%08X, (0n%d)", static_cast<unsigned>(n),
                       static_cast<int>(n));
    for (DWORD i = 0; i < n; ++i) {
        BYTE entry[8];
        if (FAILED(hr = ReadBytes(file, entry, 8, &crc))) {
            soundInstances.clear();
            return hr;
        }
        SSoundInstance instance;
        instance.soundId = Get32(entry);
        instance.variableIndex = Get32(entry + 4);
        LONG* variable = LocalScenarioVariables().GetByIndex(instance.variableIndex);
        // The entry's 8 bytes are already read and counted in the checksum, so skipping it leaves
        // the next entry in place.
        if (!variable) continue;
        // A failed open is logged; the variable then holds no instance.
        if (static_cast<LONG>(instance.soundId) > 0 && IsSoundReady()) OpenSoundInstance(&instance);
        *variable = instance.token;
        // The token is copied to the variable above, before the instance is moved away. A second
        // entry for the same variable replaces the first.
        soundInstances[instance.variableIndex] = std::move(instance);
    }
    BYTE stored[2];
    if (FAILED(hr = ReadBytes(file, stored, 2, &crc))) return hr;
    // The checksum can be judged only after the last entry, when instances have already been
    // opened, so a mismatch has to drop them again.
    if (Crc16Damaged(crc)) {
        soundInstances.clear();
        return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
    }
    return S_OK;
}

}  // namespace AdvPart
