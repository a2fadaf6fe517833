/*
 * Writes and reads tagged parameter blocks from a list of field descriptors, so one pair of
 * functions serves different effects. Both directions walk the same kind of list, and its order
 * and sizes alone define the layout; nothing in the file describes the fields. Reading collects
 * the bytes first and fills the caller's fields after the CRC has passed.
 */
#include "Common/EffectControl/ScreenEffect/ScreenEffectBlocks.h"

#include <cstring>
#include <vector>

#include "Lib/app/Crc16.h"
#include "Lib/app/FileObject.h"
#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

namespace {

// A size other than 1 is taken as four bytes and copied as raw bits, so floats pass unchanged. The
// value 200 comes out as C8 00 00 00.
void ToLittleEndian(BYTE* out, const void* data, DWORD size) {
    DWORD v = 0;
    if (size == 1) {
        v = *static_cast<const BYTE*>(data);
    } else {
        std::memcpy(&v, data, 4);
    }
    for (DWORD i = 0; i < size; ++i) out[i] = static_cast<BYTE>(v >> (8 * i));
}

void FromLittleEndian(void* data, const BYTE* in, DWORD size) {
    DWORD v = 0;
    for (DWORD i = 0; i < size; ++i) v |= static_cast<DWORD>(in[i]) << (8 * i);
    if (size == 1)
        *static_cast<BYTE*>(data) = static_cast<BYTE>(v);
    else
        std::memcpy(data, &v, 4);
}

}  // namespace

HRESULT WriteEffectBlock(IRWFile* file, const char (&tag)[4], std::span<const SBlockField> fields) {
    if (!file) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    WORD crc = 0;
    HRESULT hr = file->WriteCRC(tag, 4, &crc);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    for (const SBlockField& f : fields) {
        BYTE bytes[4];
        ToLittleEndian(bytes, f.data, f.size);
        if (FAILED(hr = file->WriteCRC(bytes, f.size, &crc))) return ReportHResult(TQ_HERE, hr);
    }
    // Written without going through the CRC. High byte first lets the reader run these two bytes
    // through the same CRC and test the result.
    const BYTE stored[2] = {static_cast<BYTE>(crc >> 8), static_cast<BYTE>(crc)};
    if (FAILED(hr = file->Write(stored, 2))) return ReportHResult(TQ_HERE, hr);
    return S_OK;
}

HRESULT ReadEffectBlock(IRWFile* file, const char (&tag)[4], std::span<const SBlockField> fields) {
    if (!file) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    WORD crc = 0;
    char got[4];
    HRESULT hr = file->ReadCRC(got, 4, &crc);
    if (FAILED(hr)) return ReportHResult(TQ_HERE, hr);
    if (std::memcmp(got, tag, 4) != 0) return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
    // Holds the field bytes back until the check below, so a damaged block cannot leave the caller
    // with half its values.
    std::vector<BYTE> bytes;
    for (const SBlockField& f : fields) {
        BYTE field[4];
        if (FAILED(hr = file->ReadCRC(field, f.size, &crc))) return ReportHResult(TQ_HERE, hr);
        bytes.insert(bytes.end(), field, field + f.size);
    }
    BYTE stored[2];
    if (FAILED(hr = file->ReadCRC(stored, 2, &crc))) return ReportHResult(TQ_HERE, hr);
    if (Crc16Damaged(crc)) return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
    const BYTE* p = bytes.data();
    for (const SBlockField& f : fields) {
        FromLittleEndian(f.data, p, f.size);
        p += f.size;
    }
    return S_OK;
}
