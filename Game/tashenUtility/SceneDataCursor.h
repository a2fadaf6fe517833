// Reads the fields of one chunk's data in order, never past its end: a read that does not fit fails
// and leaves the cursor failed, so a loader checks once after a group of fields.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstring>
#include <string>

class CSceneDataCursor {
public:
    CSceneDataCursor(const BYTE* data, std::size_t size) : m_p(data), m_left(data ? size : 0), m_ok(data != nullptr) {}

    bool Ok() const { return m_ok; }
    std::size_t Left() const { return m_left; }
    const BYTE* Here() const { return m_p; }

    bool Bytes(void* out, std::size_t n) {
        if (!Take(n)) return false;
        if (out) std::memcpy(out, m_p - n, n);
        return true;
    }
    bool Skip(std::size_t n) { return Take(n); }
    DWORD U32() {
        BYTE b[4] = {};
        Bytes(b, 4);
        return DWORD(b[0]) | DWORD(b[1]) << 8 | DWORD(b[2]) << 16 | DWORD(b[3]) << 24;
    }
    float Float() {
        const DWORD v = U32();
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    // A text behind its u32 length, cut to max bytes.
    std::string Text(std::size_t max) {
        const DWORD n = U32();
        const BYTE* at = m_p;
        if (!Take(n)) return {};
        return std::string(reinterpret_cast<const char*>(at), n < max ? n : max);
    }

private:
    bool Take(std::size_t n) {
        if (!m_ok || n > m_left) {
            m_ok = false;
            return false;
        }
        m_p += n;
        m_left -= n;
        return true;
    }

    const BYTE* m_p;
    std::size_t m_left;
    bool m_ok;
};
