// CRC-16 (polynomial 0x1021, initial 0, no reflection, no final XOR) and the field-group helpers
// every binary format uses: a group is followed by its CRC stored high byte first, so that the
// group and its stored CRC run through the CRC give 0.
#pragma once

#include <windows.h>

// New CRC over the bytes; with crc given it continues from *crc and stores the result there,
// without it the CRC starts from 0.
WORD Crc16Update(const void* data, DWORD size, WORD* crc);

// True when a group run through the CRC with its stored CRC (or a CRC compared by XOR) does not
// give 0. Fuzzing builds take every CRC as good, so that mutated inputs reach the parsing behind it.
inline bool Crc16Damaged(WORD sum) {
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    (void)sum;
    return false;
#else
    return sum != 0;
#endif
}

// The 16-bit value whose high byte is the first byte.
WORD ReadBigEndian16(const void* bytes);

// One exact transfer of size bytes; the running CRC (if given) is updated over the bytes moved.
// On failure: logged, false, last error set (ERROR_HANDLE_EOF / ERROR_WRITE_FAULT for a short one).
bool WriteFileCrc(HANDLE file, const void* data, DWORD size, WORD* crc);
bool ReadFileCrc(HANDLE file, void* buffer, DWORD size, WORD* crc);

// Memory cursors: copy size bytes to or from *cursor and advance it; remaining (if given) is
// checked and reduced. StreamWrite fails silently on a short remaining size; StreamRead logs.
bool StreamWrite(BYTE** cursor, DWORD* remaining, const void* source, DWORD size, WORD* crc);
bool StreamRead(const BYTE** cursor, DWORD* remaining, void* dest, DWORD size, WORD* crc);

struct SStreamItem {
    void* data;
    DWORD size;
};
bool StreamWriteItems(const SStreamItem* items, DWORD count, BYTE** cursor, DWORD* remaining, WORD* crc);
bool StreamReadItems(const SStreamItem* items, DWORD count, const BYTE** cursor, DWORD* remaining, WORD* crc);
