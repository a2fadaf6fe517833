// The byte sources table files are read from (a Win32 handle, bytes in memory) and the reading
// of one record table and one plain block with its CRC, shared by the current and the older readers.
#pragma once

#include <windows.h>

#include <cstring>
#include <span>

#include "Common/ScenarioControl/SaveStream.h"
#include "Common/ScenarioControl/ScenarioDiag.h"
#include "Common/ScenarioControl/TableFileKeys.h"
#include "Lib/app/Crc16.h"
#include "Lib/app/FileObject.h"
#include "Lib/app/HResult.h"

namespace tq::tablefile {

using scn::GetLe32;
using scn::PutLe32;

// Reads from a Win32 handle; a short read fails like a failed one.
struct HandleSource {
    HANDLE file;
    HRESULT Read(void* out, std::size_t n) {
        DWORD got = 0;
        if (!ReadFile(file, out, static_cast<DWORD>(n), &got, nullptr)) return scn::LastErrorHr();
        return got == n ? S_OK : HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);
    }
    // Bytes from the position to the end of the file (0 when either cannot be read).
    std::uint64_t Remaining() const {
        ULONGLONG size = 0, at = 0;
        if (FAILED(GetFileSize64(file, &size)) || FAILED(GetFilePosition64(file, &at)) || at > size) return 0;
        return size - at;
    }
};

struct MemorySource {
    std::span<const BYTE> bytes;
    std::size_t pos = 0;
    HRESULT Read(void* out, std::size_t n) {
        if (bytes.size() - pos < n) return HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);
        std::memcpy(out, bytes.data() + pos, n);
        pos += n;
        return S_OK;
    }
    std::uint64_t Remaining() const { return bytes.size() - pos; }
};

// Walks count records {value, length, name} of a table read into the block at tableOffset, takes
// their block offsets and runs their plain form through crc; scrambled lengths and names are
// unscrambled in place. Records that would run past the table's size are refused.
inline HRESULT WalkRecords(BYTE* block, std::size_t tableOffset, std::uint32_t size, std::uint32_t count,
                           std::uint32_t* offsets, bool scrambled, WORD* crc) {
    BYTE* table = block + tableOffset;
    std::size_t pos = 0;
    for (std::uint32_t r = 0; r < count; ++r) {
        if (size - pos < 8) return scn::LogHr(kHrBadData, TQ_HERE, 0, "error");
        BYTE* rec = table + pos;
        std::uint32_t length = GetLe32(rec + 4);
        if (scrambled) length ^= cdkeys::kTableLengthKey;
        if (size - pos - 8 < length) return scn::LogHr(kHrBadData, TQ_HERE, 0, "error");
        if (scrambled) {
            PutLe32(rec + 4, length);
            for (std::uint32_t i = 0; i < length; ++i) rec[8 + i] ^= cdkeys::kTableByteKey;
        }
        offsets[r] = static_cast<std::uint32_t>(tableOffset + pos);
        if (crc) *crc = scn::Crc16(rec, 8 + static_cast<std::size_t>(length), *crc);
        pos += 8 + static_cast<std::size_t>(length);
    }
    if (pos != size) return scn::LogHr(kHrBadData, TQ_HERE, 0, "error");
    return S_OK;
}

// Reads one scrambled record table into the block, unscrambles it in place and checks its CRC.
template <typename Source>
HRESULT ReadTable(Source& source, BYTE* block, std::size_t tableOffset, std::uint32_t size, std::uint32_t count,
                  std::uint32_t* offsets) {
    HRESULT hr = source.Read(block + tableOffset, size);
    if (FAILED(hr)) return scn::LogHr(hr, TQ_HERE, 0, "error");
    WORD crc = 0;
    hr = WalkRecords(block, tableOffset, size, count, offsets, true, &crc);
    if (FAILED(hr)) return hr;
    BYTE stored[2];
    hr = source.Read(stored, 2);
    if (FAILED(hr)) return scn::LogHr(hr, TQ_HERE, 0, "error");
    if (Crc16Damaged(scn::Crc16(stored, 2, crc))) return scn::LogHr(kHrBadData, TQ_HERE, 0, "error");
    return S_OK;
}

template <typename Source>
HRESULT ReadBlock(Source& source, BYTE* out, std::uint32_t size) {
    HRESULT hr = source.Read(out, size);
    if (FAILED(hr)) return scn::LogHr(hr, TQ_HERE, 0, "error");
    BYTE stored[2];
    hr = source.Read(stored, 2);
    if (FAILED(hr)) return scn::LogHr(hr, TQ_HERE, 0, "error");
    if (Crc16Damaged(scn::Crc16(stored, 2, scn::Crc16(out, size, 0)))) return scn::LogHr(kHrBadData, TQ_HERE, 0, "error");
    return S_OK;
}

}  // namespace tq::tablefile
