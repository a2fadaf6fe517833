/*
 * Carries save data through one stream interface, either over a Win32 file handle or over a byte
 * vector that grows as it is written. Both kinds turn a short read into an end-of-file failure, so
 * ReadU32 decodes its four bytes only after a complete read.
 */
#include "Common/ScenarioControl/SaveStream.h"

#include <cstring>

#include "Common/ScenarioControl/ScenarioDiag.h"

namespace tq::scn {

HRESULT CHandleStream::Read(void* out, std::size_t n) {
    DWORD got = 0;
    if (!ReadFile(m_file, out, static_cast<DWORD>(n), &got, nullptr)) return LastErrorHr();
    return got == n ? S_OK : HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);
}

HRESULT CHandleStream::Write(const void* data, std::size_t n) {
    DWORD put = 0;
    if (!WriteFile(m_file, data, static_cast<DWORD>(n), &put, nullptr)) return LastErrorHr();
    return put == n ? S_OK : HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
}

HRESULT CHandleStream::Position(ULONGLONG* out) {
    LARGE_INTEGER zero{};
    LARGE_INTEGER at{};
    // Moving by zero from the current position reports the file pointer without shifting it.
    if (!SetFilePointerEx(m_file, zero, &at, FILE_CURRENT)) return LastErrorHr();
    *out = static_cast<ULONGLONG>(at.QuadPart);
    return S_OK;
}

HRESULT CMemoryStream::Read(void* out, std::size_t n) {
    // Comparing the bytes left avoids an overflow in m_pos + n. With 10 bytes and m_pos 8, asking
    // for 4 finds 2 left, moves to the end and copies nothing.
    if (m_bytes.size() - m_pos < n) {
        m_pos = m_bytes.size();
        return HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);
    }
    std::memcpy(out, m_bytes.data() + m_pos, n);
    m_pos += n;
    return S_OK;
}

HRESULT CMemoryStream::Write(const void* data, std::size_t n) {
    const auto* p = static_cast<const BYTE*>(data);
    if (m_pos == m_bytes.size()) {
        m_bytes.insert(m_bytes.end(), p, p + n);
    } else {
        // After a rewind a write overwrites in place and may run past the end: size 10, m_pos 8
        // and n 4 grow the vector to 12 first.
        if (m_bytes.size() < m_pos + n) m_bytes.resize(m_pos + n);
        std::memcpy(m_bytes.data() + m_pos, p, n);
    }
    m_pos += n;
    return S_OK;
}

HRESULT CMemoryStream::Position(ULONGLONG* out) {
    *out = m_pos;
    return S_OK;
}

HRESULT WriteU32(IByteStream& s, DWORD v) {
    BYTE b[4];
    PutLe32(b, v);
    return s.Write(b, 4);
}

HRESULT ReadU32(IByteStream& s, DWORD* v) {
    BYTE b[4];
    const HRESULT hr = s.Read(b, 4);
    if (FAILED(hr)) return hr;
    *v = GetLe32(b);
    return S_OK;
}

}  // namespace tq::scn
