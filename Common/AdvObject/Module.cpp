/*
 * Reads and writes the save record of a module and the little-endian fields it is made of, and
 * gives modules their default behaviour. Save writes the tag, lets SaveBody add key, orders and
 * the derived class's parameters, and closes with a CRC; Load goes the same way back. One running
 * CRC is handed through all these calls, so fields must be read in exactly the order they were
 * written.
 */
#include "Common/AdvObject/Module.h"

#include <cstring>

#include "Common/AdvObject/Object.h"
#include "Common/AdvObject/SaveFormat.h"
#include "Lib/app/Crc16.h"
#include "Lib/app/TraceLog.h"

namespace AdvObject {

bool WriteU8(BYTE** cursor, DWORD* remaining, BYTE value, WORD* crc) {
    return StreamWrite(cursor, remaining, &value, 1, crc);
}
// The low byte goes first whatever the machine's own order: 0x1234 is stored as 34 12.
bool WriteU16(BYTE** cursor, DWORD* remaining, WORD value, WORD* crc) {
    const BYTE b[2] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8)};
    return StreamWrite(cursor, remaining, b, 2, crc);
}
bool WriteU32(BYTE** cursor, DWORD* remaining, DWORD value, WORD* crc) {
    const BYTE b[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
                       static_cast<BYTE>(value >> 24)};
    return StreamWrite(cursor, remaining, b, 4, crc);
}
bool ReadU8(const BYTE** cursor, DWORD* remaining, BYTE* value, WORD* crc) {
    return StreamRead(cursor, remaining, value, 1, crc);
}
bool ReadU16(const BYTE** cursor, DWORD* remaining, WORD* value, WORD* crc) {
    BYTE b[2];
    // On a short stream the caller's value stays untouched.
    if (!StreamRead(cursor, remaining, b, 2, crc)) return false;
    *value = static_cast<WORD>(b[0] | b[1] << 8);
    return true;
}
bool ReadU32(const BYTE** cursor, DWORD* remaining, DWORD* value, WORD* crc) {
    BYTE b[4];
    if (!StreamRead(cursor, remaining, b, 4, crc)) return false;
    *value = static_cast<DWORD>(b[0]) | static_cast<DWORD>(b[1]) << 8 | static_cast<DWORD>(b[2]) << 16 |
             static_cast<DWORD>(b[3]) << 24;
    return true;
}
bool WriteCrc(BYTE** cursor, DWORD* remaining, WORD crc) {
    // High byte first, unlike the other fields: 0x1234 is stored as 12 34. The readers run the CRC
    // on over these two bytes and test what is left, which depends on this order.
    const BYTE b[2] = {static_cast<BYTE>(crc >> 8), static_cast<BYTE>(crc)};
    return StreamWrite(cursor, remaining, b, 2, nullptr);
}

// Defaults for a module that overrides none of these: the calls succeed without doing anything,
// and the module reports itself as not active.
bool CModule::Render(CTexture*, void*, const RECT*, const SDirtyInfo*) { return true; }
bool CModule::Update(DWORD) { return true; }
bool CModule::IsActive() { return false; }
bool CModule::Finish() { return true; }

bool CModule::CheckParamBlock(const void* block, DWORD size, DWORD expected) {
    if (!block || size != expected) {
        Trace(TQ_HERE, kLogError, "error");
        return false;
    }
    return true;
}

HRESULT CModule::SaveBody(BYTE** cursor, DWORD* remaining, WORD* crc) {
    if (!WriteU32(cursor, remaining, key_, crc) || !WriteU32(cursor, remaining, renderOrder_, crc) ||
        !WriteU32(cursor, remaining, updateOrder_, crc)) {
        Trace(TQ_HERE, kLogError, "error");
        return E_FAIL;
    }
    // SaveParams must write exactly GetParamSize bytes. The record is 4 (tag) + 12 (three fields)
    // + 2 (CRC) = 18 bytes plus parameters, which is what GetSavedSize promises.
    const HRESULT hr = SaveParams(cursor, remaining, crc);
    return FAILED(hr) ? ReportHResult(TQ_HERE, hr) : S_OK;
}

HRESULT CModule::Save(BYTE** cursor, DWORD* remaining) {
    WORD crc = 0;
    if (!StreamWrite(cursor, remaining, kTagModl, 4, &crc)) {
        Trace(TQ_HERE, kLogError, "error");
        return E_FAIL;
    }
    const HRESULT hr = SaveBody(cursor, remaining, &crc);
    if (FAILED(hr)) return hr;
    if (!WriteCrc(cursor, remaining, crc)) {
        Trace(TQ_HERE, kLogError, "error");
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CModule::LoadBody(const BYTE** cursor, DWORD* remaining, WORD* crc) {
    // The fields go straight into the module before any CRC is checked, so after a failed load its
    // contents must not be relied on.
    if (!ReadU32(cursor, remaining, &key_, crc) || !ReadU32(cursor, remaining, &renderOrder_, crc) ||
        !ReadU32(cursor, remaining, &updateOrder_, crc)) {
        Trace(TQ_HERE, kLogError, "error");
        return E_FAIL;
    }
    const HRESULT hr = LoadParams(cursor, remaining, crc);
    return FAILED(hr) ? ReportHResult(TQ_HERE, hr) : S_OK;
}

HRESULT CModule::Load(const BYTE** cursor, DWORD* remaining) {
    WORD crc = 0;
    char tag[4];
    if (!StreamRead(cursor, remaining, tag, 4, &crc)) {
        Trace(TQ_HERE, kLogError, "error");
        return E_FAIL;
    }
    // A record that ends too early gives E_FAIL, while a wrong tag or CRC gives kHrBadSaveData.
    if (std::memcmp(tag, kTagModl, 4) != 0) {
        Trace(TQ_HERE, kLogError, "error");
        return kHrBadSaveData;
    }
    const HRESULT hr = LoadBody(cursor, remaining, &crc);
    if (FAILED(hr)) return hr;
    BYTE stored[2];
    if (!StreamRead(cursor, remaining, stored, 2, &crc)) {
        Trace(TQ_HERE, kLogError, "error");
        return E_FAIL;
    }
    if (Crc16Damaged(crc)) {
        Trace(TQ_HERE, kLogError, "error");
        return kHrBadSaveData;
    }
    return S_OK;
}

void CModule::DestroyThroughCreator() {
    ModuleCreator creator = creator_;
    if (!creator) return;
    // Cleared before the call, so a second request during destruction does nothing. The creator
    // deletes this module, and no member may be touched afterwards.
    creator_ = nullptr;
    creator(this);
}

// A module without an owner has no task to stop and answers false.
bool CModule::StopOwnerTask() { return owner_ && owner_->StopTask(); }

}  // namespace AdvObject
