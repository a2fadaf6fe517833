// Byte streams the save chunks of the scenario layer are written to and read from (an open
// Win32 file handle, or memory), and the little-endian field helpers its readers share.
#pragma once

#include <windows.h>

#include <cstddef>
#include <span>
#include <vector>

#include "Lib/app/HResult.h"

namespace tq::scn {

class IByteStream {
public:
    virtual ~IByteStream() = default;
    // Exactly n bytes or a failure (a short read fails).
    virtual HRESULT Read(void* out, std::size_t n) = 0;
    virtual HRESULT Write(const void* data, std::size_t n) = 0;
    // Current position, for byte counts.
    virtual HRESULT Position(ULONGLONG* out) = 0;
};

class CHandleStream final : public IByteStream {
public:
    explicit CHandleStream(HANDLE file) : m_file(file) {}
    HRESULT Read(void* out, std::size_t n) override;
    HRESULT Write(const void* data, std::size_t n) override;
    HRESULT Position(ULONGLONG* out) override;

private:
    HANDLE m_file;
};

class CMemoryStream final : public IByteStream {
public:
    CMemoryStream() = default;
    explicit CMemoryStream(std::span<const BYTE> bytes) : m_bytes(bytes.begin(), bytes.end()) {}
    HRESULT Read(void* out, std::size_t n) override;
    HRESULT Write(const void* data, std::size_t n) override;
    HRESULT Position(ULONGLONG* out) override;
    std::vector<BYTE>& Bytes() { return m_bytes; }
    void Rewind() { m_pos = 0; }

private:
    std::vector<BYTE> m_bytes;
    std::size_t m_pos = 0;
};

// Little-endian 32-bit fields in memory.
inline DWORD GetLe32(const BYTE* p) {
    return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
           static_cast<DWORD>(p[3]) << 24;
}
inline void PutLe32(BYTE* p, DWORD v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

// The same over a stream.
HRESULT WriteU32(IByteStream& s, DWORD v);
HRESULT ReadU32(IByteStream& s, DWORD* v);

inline constexpr HRESULT kHrBadData = ::kHrBadData;
inline constexpr HRESULT kHrSaveBroken = ::kHrSaveDataBroken;
inline constexpr HRESULT kHrNoWork = ::kHrNoWorkOrBusy;
inline constexpr HRESULT kHrInvalidData = ::kHrInvalidData;
inline constexpr HRESULT kHrFileNotFound = ::kHrFileNotFound;
inline constexpr HRESULT kHrNoMoreItems = HRESULT_FROM_WIN32(ERROR_NO_MORE_ITEMS);      // 0x80070103
inline constexpr HRESULT kHrAlreadyExists = HRESULT_FROM_WIN32(ERROR_OBJECT_ALREADY_EXISTS);  // 0x80071392

}  // namespace tq::scn
