/*
 * Saves and loads a sound module's "Modl" record and runs the volume fade. Save and Load handle
 * the common head and the CRC and leave the middle to the virtual SaveParams and LoadParams,
 * passing one running CRC through both. A fade is begun with Start, which needs an owner, and
 * moved on by Update until it marks itself for removal.
 */
#include "Common/SoundControl/Module/SndModule.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Lib/app/Crc16.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

namespace AdvSound {

namespace {

// High byte first, and with a null CRC argument so that the check value isn't counted into itself.
bool PutCrc(BYTE** cursor, DWORD* remaining, WORD crc) {
    const BYTE bytes[2] = {static_cast<BYTE>(crc >> 8), static_cast<BYTE>(crc)};
    return StreamWrite(cursor, remaining, bytes, 2, nullptr);
}

}  // namespace

HRESULT CSndModule::Save(BYTE** cursor, DWORD* remaining) const {
    WORD crc = 0;
    const DWORD key = m_key, order = m_updateOrder;
    if (!StreamWrite(cursor, remaining, "Modl", 4, &crc) || !StreamWrite(cursor, remaining, &key, 4, &crc) ||
        !StreamWrite(cursor, remaining, &order, 4, &crc))
        return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    const HRESULT hr = SaveParams(cursor, remaining, &crc);
    if (FAILED(hr)) return hr;
    if (!PutCrc(cursor, remaining, crc)) return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    return S_OK;
}

HRESULT CSndModule::Load(const BYTE** cursor, DWORD* remaining) {
    WORD crc = 0;
    char tag[4];
    DWORD key = 0, order = 0;
    if (!StreamRead(cursor, remaining, tag, 4, &crc) || !StreamRead(cursor, remaining, &key, 4, &crc) ||
        !StreamRead(cursor, remaining, &order, 4, &crc))
        return TraceHr(kHrInvalidData, TQ_HERE, kLogError, "error");
    if (std::memcmp(tag, "Modl", 4) != 0) return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
    const HRESULT hr = LoadParams(cursor, remaining, &crc);
    if (FAILED(hr)) return hr;
    BYTE stored[2];
    // The stored bytes run through the same CRC, so Crc16Damaged judges the record and its check
    // value together.
    if (!StreamRead(cursor, remaining, stored, 2, &crc)) return TraceHr(kHrInvalidData, TQ_HERE, kLogError, "error");
    if (Crc16Damaged(crc)) return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
    // Key and order are taken over only after the check, so a record that fails leaves both as
    // they were.
    m_key = key;
    m_updateOrder = order;
    return S_OK;
}

void CSndModule::DestroyThroughCreator(CSndModule* module) {
    if (!module) return;
    SndModuleFactory creator = module->m_creator;
    // Cleared before the call because the module no longer exists once the creator returns.
    module->m_creator = nullptr;
    if (creator)
        creator(module);
    else
        delete module;
}

HRESULT CSndModule_FX_Fade::LoadParams(const BYTE** cursor, DWORD* remaining, WORD* crc) {
    LONG begin = 0, end = 0;
    DWORD time = 0, flags = 0;
    // Sixteen bytes in the order SaveParams writes them, read into locals so that a short block
    // changes no field.
    if (!StreamRead(cursor, remaining, &begin, 4, crc) || !StreamRead(cursor, remaining, &end, 4, crc) ||
        !StreamRead(cursor, remaining, &time, 4, crc) || !StreamRead(cursor, remaining, &flags, 4, crc))
        return TraceHr(kHrInvalidData, TQ_HERE, kLogError, "error");
    Begin = begin;
    End = end;
    Time = time;
    Flags = flags;
    return S_OK;
}

HRESULT CSndModule_FX_Fade::SaveParams(BYTE** cursor, DWORD* remaining, WORD* crc) const {
    if (!StreamWrite(cursor, remaining, &Begin, 4, crc) || !StreamWrite(cursor, remaining, &End, 4, crc) ||
        !StreamWrite(cursor, remaining, &Time, 4, crc) || !StreamWrite(cursor, remaining, &Flags, 4, crc))
        return TraceHr(E_FAIL, TQ_HERE, kLogError, "error");
    return S_OK;
}

HRESULT CSndModule_FX_Fade::Start() {
    if (!m_owner) return TraceHr(kHrNoWorkOrBusy, TQ_HERE, kLogError, "error");
    Progress = 0;
    // Also drops an earlier removal mark, so a finished fade can be started again.
    m_flags = 0;
    m_owner->SetVolume(Begin);
    return S_OK;
}

bool CSndModule_FX_Fade::Describe(char* text, DWORD size) const {
    if (!text || size == 0) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    std::snprintf(text, size, "Begin=%d, End=%d, Time=%u, Progress=%u", static_cast<int>(Begin), static_cast<int>(End),
                  static_cast<unsigned>(Time), static_cast<unsigned>(Progress));
    return true;
}

bool CSndModule_FX_Fade::Update(DWORD elapsedMs) {
    if (!m_owner) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    const DWORD t = Progress + elapsedMs;
    // A Time of 0 fails this test and goes straight to End, so the division below never meets a
    // zero divisor.
    if (t < Time) {
        Progress = t;
        // f is the elapsed share in steps of 1/256. With Begin 0, End -1000, Time 1000 and t 250
        // it is 64, and the volume becomes (64 * -1000) >> 8 = -250.
        const LONG f = static_cast<LONG>((t * 256u) / Time);
        m_owner->SetVolume(Begin + ((f * (End - Begin)) >> 8));
        return true;
    }
    m_owner->SetVolume(End);
    MarkForRemoval();
    if (Flags & 1) m_owner->Stop(false);
    return true;
}

CSndModule* NullModuleFactory(CSndModule* module) {
    if (module) {
        delete module;
        return nullptr;
    }
    return new (std::nothrow) CSndModule_Null;
}

CSndModule* FadeModuleFactory(CSndModule* module) {
    if (module) {
        delete module;
        return nullptr;
    }
    return new (std::nothrow) CSndModule_FX_Fade;
}

}  // namespace AdvSound
