// JPEG writer: encodes a rectangle of pixels that a caller's pixel source supplies, writing through
// caller callbacks.
#pragma once

#include <windows.h>

#include "Lib/user/gaf004/Gaf004Result.h"
#include "Lib/user/gaf004/PixelRowConverter.h"

using JpegWriteCallback = DWORD (*)(const void* data, DWORD count, DWORD phase, void* userData);
// Called once the last bytes are written; non-zero is a failure.
using JpegCompleteCallback = DWORD (*)(void* userData);

class IJpegWriter {
public:
    virtual ~IJpegWriter() = default;
    virtual DWORD Init(JpegWriteCallback write, JpegCompleteCallback complete, void* userData, DWORD reserved1,
                       DWORD reserved2, DWORD reserved3) = 0;
    // colorSpace: 1 one gray component, 2 red, green and blue; quality as the library reads it (0-100).
    virtual DWORD Write(const RECT* rect, EncodePixelCallback source, void* sourceData, DWORD colorSpace,
                        int quality) = 0;
};

class CJpegWriter final : public IJpegWriter {
public:
    DWORD Init(JpegWriteCallback write, JpegCompleteCallback complete, void* userData, DWORD reserved1,
               DWORD reserved2, DWORD reserved3) override;
    DWORD Write(const RECT* rect, EncodePixelCallback source, void* sourceData, DWORD colorSpace,
                int quality) override;

    struct Glue;

private:
    friend struct Glue;
    DWORD RunWrite(const RECT* rect, EncodePixelCallback source, void* sourceData, DWORD components, int quality,
                   BYTE* row);

    JpegWriteCallback m_write = nullptr;
    JpegCompleteCallback m_complete = nullptr;
    void* m_userData = nullptr;
    DWORD m_reserved[3] = {0, 0, 0};
};
