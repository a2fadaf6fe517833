// A stream over a file handle (not owned) that counts its field transfers and keeps a running
// CRC-16; failures throw the HRESULT of the last error, so a whole record goes in one try block.
#pragma once

#include <windows.h>

class CAttachFileCRC {
public:
    explicit CAttachFileCRC(HANDLE file) : file_(file) {}

    void Write(const void* data, DWORD size);
    void Read(void* buffer, DWORD size);
    // Writes the CRC high byte first (outside the CRC).
    bool WriteTrailer();
    // Reads the two stored bytes and tells whether the group checks to zero.
    bool CheckTrailer();

    DWORD Count() const { return count_; }
    WORD Crc() const { return crc_; }

private:
    HANDLE file_;
    DWORD count_ = 0;
    WORD crc_ = 0;
};
