// MD5 digests of whole files and data blocks (the algorithm of RFC 1321, unchanged).
#pragma once

#include <windows.h>

class CMD5 {
public:
    CMD5();
    virtual ~CMD5() = default;

    bool Init();
    // With tail given, the bytes after the last whole block are not kept: their count goes to
    // *tail and the caller presents them again in its next call.
    bool Update(const void* data, DWORD size, DWORD* tail = nullptr);
    // Digest of what was hashed so far; the object itself is left unchanged.
    bool Final(BYTE digest[16]);
    // 32 lower-case hex digits of Final.
    const char* GetHexString();

private:
    DWORD state_[4];
    BYTE buffer_[64];
    DWORD buffered_ = 0;
    DWORD total_ = 0;
    char hex_[33];
};

// Parses 32 hex digits into 16 bytes: S_OK, E_INVALIDARG, or 0x8007000D for a non-digit.
HRESULT ParseMD5Hex(BYTE digest[16], const char* text);
