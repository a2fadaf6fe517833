// PNG writer: encodes a rectangle of pixels that a caller's pixel source supplies, writing through
// caller callbacks.
#pragma once

#include <windows.h>

#include "Lib/user/gaf004/Gaf004Result.h"
#include "Lib/user/gaf004/PixelRowConverter.h"

// Writes `count` bytes; 0 on success, else the code that ends the write.
using PngWriteCallback = DWORD (*)(const void* data, DWORD count, DWORD phase, void* userData);
using PngFlushCallback = DWORD (*)(void* userData);

class IPngWriter {
public:
    virtual ~IPngWriter() = default;
    virtual DWORD SetOutput(PngWriteCallback write, PngFlushCallback flush, DWORD reserved1, DWORD reserved2,
                            void* userData) = 0;
    // colorType: 0 gray, 2 RGB, 4 gray with alpha, 6 RGBA; rect right and bottom are exclusive.
    virtual DWORD Write(const RECT* rect, EncodePixelCallback source, void* sourceData, DWORD colorType) = 0;
};

class CPngWriter final : public IPngWriter {
public:
    CPngWriter() = default;
    ~CPngWriter() override;
    CPngWriter(const CPngWriter&) = delete;
    CPngWriter& operator=(const CPngWriter&) = delete;

    DWORD SetOutput(PngWriteCallback write, PngFlushCallback flush, DWORD reserved1, DWORD reserved2,
                    void* userData) override;
    DWORD Write(const RECT* rect, EncodePixelCallback source, void* sourceData, DWORD colorType) override;

    struct Glue;

private:
    friend struct Glue;
    DWORD RunWrite(const RECT* rect, EncodePixelCallback source, void* sourceData, DWORD colorType, DWORD step);
    void Destroy();

    PngWriteCallback m_write = nullptr;
    PngFlushCallback m_flush = nullptr;
    DWORD m_reserved[2] = {0, 0};
    void* m_userData = nullptr;
    DWORD m_lastError = 0;
    void* m_png = nullptr;
    void* m_info = nullptr;
    BYTE* m_row = nullptr;
};

// 0 and a new writer, or 3/25 (version), 5 (null out pointer), 2 (no memory, null stored).
DWORD CreatePngWriter(DWORD version, IPngWriter** writer);
void DestroyPngWriter(IPngWriter* writer);
