// PNG reader: decodes a PNG stream read through caller callbacks, pixel by pixel to a callback or row
// by row straight into SDecodeTarget memory. The library's structures live only inside one operation.
#pragma once

#include <windows.h>

#include "Lib/user/gaf004/Gaf004Result.h"
#include "Lib/user/gaf004/PixelRowConverter.h"

// Delivers exactly `count` bytes of the stream; 0 on success, else the code that ends the operation.
using PngReadCallback = DWORD (*)(void* buffer, DWORD count, DWORD phase, void* userData);
// Positions the source at the stream's first byte; the result is not looked at.
using PngRewindCallback = DWORD (*)(void* userData);

class IPngLoader {
public:
    virtual ~IPngLoader() = default;
    virtual DWORD SetSource(PngReadCallback read, PngRewindCallback rewind, DWORD reserved1, DWORD reserved2,
                            void* userData) = 0;
    virtual DWORD ReadInfo() = 0;
    virtual DWORD Decode(DecodePixelCallback pixel, void* userData) = 0;
    virtual DWORD DecodeTo(SDecodeTarget* targets, DWORD count, Gaf004CancelCallback cancel, void* cancelData) = 0;
    virtual DWORD GetWidth() const = 0;
    virtual DWORD GetHeight() const = 0;
    virtual DWORD GetBitDepth() const = 0;
    virtual DWORD GetColorType() const = 0;
    virtual DWORD GetInterlaceType() const = 0;
    virtual DWORD GetCompressionType() const = 0;
    virtual DWORD GetFilterType() const = 0;
    virtual DWORD HasAlpha() const = 0;
};

class CPngLoader final : public IPngLoader {
public:
    CPngLoader() = default;
    ~CPngLoader() override;
    CPngLoader(const CPngLoader&) = delete;
    CPngLoader& operator=(const CPngLoader&) = delete;

    DWORD SetSource(PngReadCallback read, PngRewindCallback rewind, DWORD reserved1, DWORD reserved2,
                    void* userData) override;
    DWORD ReadInfo() override;
    DWORD Decode(DecodePixelCallback pixel, void* userData) override;
    DWORD DecodeTo(SDecodeTarget* targets, DWORD count, Gaf004CancelCallback cancel, void* cancelData) override;
    DWORD GetWidth() const override { return m_width; }
    DWORD GetHeight() const override { return m_height; }
    DWORD GetBitDepth() const override { return m_bitDepth; }
    DWORD GetColorType() const override { return m_colorType; }
    DWORD GetInterlaceType() const override { return m_interlace; }
    DWORD GetCompressionType() const override { return m_compression; }
    DWORD GetFilterType() const override { return m_filter; }
    DWORD HasAlpha() const override { return m_colorType & 4; }

    // Library glue; not for callers.
    struct Glue;

private:
    friend struct Glue;
    DWORD Open();
    void Destroy();
    void TakeHeader();
    DWORD RunDecodeTo(SDecodeTarget* targets, DWORD count, Gaf004CancelCallback cancel, void* cancelData);
    DWORD RunDecode(DecodePixelCallback pixel, void* userData);
    DWORD RunReadInfo();

    PngReadCallback m_read = nullptr;
    PngRewindCallback m_rewind = nullptr;
    DWORD m_reserved[2] = {0, 0};
    void* m_userData = nullptr;
    DWORD m_phase = 0;
    DWORD m_width = 0;
    DWORD m_height = 0;
    DWORD m_bitDepth = 0;
    DWORD m_colorType = 0;
    DWORD m_interlace = 0;
    DWORD m_compression = 0;
    DWORD m_filter = 0;
    DWORD m_lastError = 0;
    // Library state of the running operation (opaque here; the library is seen only by the .cpp).
    void* m_png = nullptr;
    void* m_info = nullptr;
    BYTE* m_row = nullptr;
};

// User data of the handle callbacks: the file handle first, then the stream's start position.
struct SPngHandleSource {
    HANDLE file;
    DWORD start;
};

// Exactly `count` bytes by ReadFile; 10 on a failed or short read.
DWORD PngReadFromHandle(void* buffer, DWORD count, DWORD phase, void* source);
// Moves the handle to the start position; 21 on failure.
DWORD PngRewindHandle(void* source);
