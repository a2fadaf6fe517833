// JPEG reader: decodes a JPEG stream read through caller callbacks, pixel by pixel to a callback or
// scanline by scanline straight into SDecodeTarget memory.
#pragma once

#include <windows.h>

#include "Lib/user/gaf004/Gaf004Result.h"
#include "Lib/user/gaf004/PixelRowConverter.h"

// On entry *count is the buffer's capacity; the callback stores how many bytes it delivered (0 at the
// end of the stream). 0 on success, else a failure.
using JpegReadCallback = DWORD (*)(void* buffer, DWORD* count, DWORD reserved, void* userData);
// Positions the source at the stream's first byte; non-zero is a failure.
using JpegRewindCallback = DWORD (*)(void* userData);

class IJpegLoader {
public:
    virtual ~IJpegLoader() = default;
    virtual DWORD SetSource(JpegReadCallback read, JpegRewindCallback rewind, DWORD reserved1, DWORD reserved2,
                            void* userData) = 0;
    virtual DWORD ReadHeader() = 0;
    virtual DWORD Decode(DecodePixelCallback pixel, void* userData) = 0;
    virtual DWORD DecodeTo(SDecodeTarget* targets, DWORD count, Gaf004CancelCallback cancel, void* cancelData) = 0;
    virtual DWORD GetWidth() const = 0;
    virtual DWORD GetHeight() const = 0;
    virtual BYTE IsProgressive() const = 0;
    // The library's output colour space for the stream: 1 grayscale, 2 RGB, others not decoded.
    virtual DWORD GetColorSpace() const = 0;
};

class CJpegLoader final : public IJpegLoader {
public:
    DWORD SetSource(JpegReadCallback read, JpegRewindCallback rewind, DWORD reserved1, DWORD reserved2,
                    void* userData) override;
    DWORD ReadHeader() override;
    DWORD Decode(DecodePixelCallback pixel, void* userData) override;
    DWORD DecodeTo(SDecodeTarget* targets, DWORD count, Gaf004CancelCallback cancel, void* cancelData) override;
    DWORD GetWidth() const override { return m_width; }
    DWORD GetHeight() const override { return m_height; }
    BYTE IsProgressive() const override { return m_progressive; }
    DWORD GetColorSpace() const override { return m_colorSpace; }

    struct Glue;

private:
    friend struct Glue;
    JpegReadCallback m_read = nullptr;
    JpegRewindCallback m_rewind = nullptr;
    DWORD m_reserved[2] = {0, 0};
    void* m_userData = nullptr;
    DWORD m_width = 0;
    DWORD m_height = 0;
    DWORD m_colorSpace = 0;
    BYTE m_progressive = 0;
};
