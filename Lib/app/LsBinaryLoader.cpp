/*
 * Opens a tagged file at one record: Load checks the header through the virtual tests, reports the
 * remaining size, seeks to the record and leaves the reading to ReadRecord. The file position
 * carries the state between these steps, so the handle must start at the tag.
 */
#include "Lib/app/LsBinaryLoader.h"

#include <cstdint>

#include "Lib/app/HResult.h"
#include "Lib/app/TraceLog.h"

namespace {

// Builds the value from little-endian bytes, so 01 02 00 00 gives 513. ReadFile succeeds even at
// the end of the file, hence the separate check for a short read.
HRESULT ReadU32(HANDLE file, DWORD* value) {
    BYTE bytes[4];
    DWORD read = 0;
    if (!ReadFile(file, bytes, sizeof bytes, &read, nullptr)) return HResultFromLastError();
    if (read != sizeof bytes) return kHrHandleEof;
    *value = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<DWORD>(bytes[3]) << 24;
    return S_OK;
}

// Closes the file on every way out of Load: its callers hand the handle over.
struct SFileCloser {
    HANDLE file;
    ~SFileCloser() {
        if (file && file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
};

}  // namespace

HRESULT ILsBinaryLoader::ReadHeader(HANDLE file) {
    DWORD tag = 0, version = 0;
    if (HRESULT hr = ReadU32(file, &tag); FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    if (!CheckTag(tag)) return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
    if (HRESULT hr = ReadU32(file, &version); FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error");
    if (!CheckVersion(version)) return TraceHr(kHrBadData, TQ_HERE, kLogError, "error");
    // INVALID_SET_FILE_POINTER can also be a genuine position, so the last error decides.
    if (SetFilePointer(file, 8, nullptr, FILE_CURRENT) == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR)
        return TraceHr(HResultFromLastError(), TQ_HERE, kLogError, "error");
    return S_OK;
}

HRESULT ILsBinaryLoader::Load(HANDLE file, DWORD index) {
    const SFileCloser closer{file};
    if (HRESULT hr = ReadHeader(file); FAILED(hr)) return TraceHr(hr, TQ_HERE, kLogError, "error : 0x%08X", static_cast<unsigned>(hr));
    const DWORD size = GetFileSize(file, nullptr);
    const DWORD at = SetFilePointer(file, 0, nullptr, FILE_CURRENT);
    if (size == INVALID_FILE_SIZE || at == INVALID_SET_FILE_POINTER)
        return TraceHr(HResultFromLastError(), TQ_HERE, kLogError, "error");
    // Seeking past the end is allowed, so a truncated header can leave at beyond size; data is
    // then 0 and no index passes.
    const DWORD data = size > at ? size - at : 0;
    SetDataSize(data);
    // In 64 bits: a large index times the record size must not wrap into the data.
    const std::uint64_t offset = static_cast<std::uint64_t>(index) * GetRecordSize();
    // With 16-byte records and 40 data bytes, index 2 starts at 32 and passes, while index 3
    // starts at 48 and is refused.
    if (offset >= data) return TraceHr(E_INVALIDARG, TQ_HERE, kLogError, "error");
    if (SetFilePointer(file, static_cast<LONG>(offset), nullptr, FILE_CURRENT) == INVALID_SET_FILE_POINTER &&
        GetLastError() != NO_ERROR)
        return TraceHr(HResultFromLastError(), TQ_HERE, kLogError, "error");
    return ReadRecord(file);
}
