// A whole picture of 4 bytes per pixel (red, green, blue, alpha in memory order) loaded from and
// saved to PNG files through the loader and the writer. Part of the library for its users; the
// program itself does not create one.
#pragma once

#include <windows.h>

#include "Lib/user/gaf004/PngLoader.h"
#include "Lib/user/gaf004/PngWriter.h"

#include <vector>

// Called at the last pixel of every row; the result is not used.
using PngProgressCallback = int (*)(DWORD row, DWORD height, void* userData);
// Sees every block read from or written to the file before it is used (position from the start).
using PngDataHook = void (*)(BYTE* bytes, DWORD count, DWORD position, void* userData);

// Format codes of the held picture.
enum : DWORD { PNG_FORMAT_GRAY = 0, PNG_FORMAT_GRAY_ALPHA = 1, PNG_FORMAT_RGB = 2, PNG_FORMAT_RGBA = 3 };

class IPng {
public:
    virtual ~IPng() = default;
    virtual void SetReserved(DWORD a, DWORD b, DWORD c) = 0;
    virtual DWORD SetFormat(DWORD format) = 0;
    virtual DWORD LoadFromHandle(HANDLE file, PngProgressCallback progress, void* progressData, PngDataHook hook,
                                 void* hookData, DWORD positionBias) = 0;
    virtual DWORD LoadFromFile(const char* fileName, PngProgressCallback progress, void* progressData, PngDataHook hook,
                               void* hookData) = 0;
    virtual DWORD SaveToHandle(HANDLE file, const RECT* rect, PngProgressCallback progress, void* progressData,
                               PngDataHook hook, void* hookData, DWORD positionBias) = 0;
    virtual DWORD SaveToFile(const char* fileName, const RECT* rect, PngProgressCallback progress, void* progressData,
                             PngDataHook hook, void* hookData) = 0;
    virtual DWORD CreateImage(DWORD width, DWORD height) = 0;
    virtual void ReleaseImage() = 0;
    virtual BYTE* GetPixels() = 0;
    virtual const BYTE* GetPixels() const = 0;
    virtual DWORD GetPitch() const = 0;
    virtual DWORD GetWidth() const = 0;
    virtual DWORD GetHeight() const = 0;
    virtual DWORD GetFormat() const = 0;
};

class CPng final : public IPng {
public:
    void SetReserved(DWORD a, DWORD b, DWORD c) override;
    DWORD SetFormat(DWORD format) override;
    DWORD LoadFromHandle(HANDLE file, PngProgressCallback progress, void* progressData, PngDataHook hook,
                         void* hookData, DWORD positionBias) override;
    DWORD LoadFromFile(const char* fileName, PngProgressCallback progress, void* progressData, PngDataHook hook,
                       void* hookData) override;
    DWORD SaveToHandle(HANDLE file, const RECT* rect, PngProgressCallback progress, void* progressData,
                       PngDataHook hook, void* hookData, DWORD positionBias) override;
    DWORD SaveToFile(const char* fileName, const RECT* rect, PngProgressCallback progress, void* progressData,
                     PngDataHook hook, void* hookData) override;
    DWORD CreateImage(DWORD width, DWORD height) override;
    void ReleaseImage() override;
    BYTE* GetPixels() override { return m_pixels.empty() ? nullptr : m_pixels.data(); }
    const BYTE* GetPixels() const override { return m_pixels.empty() ? nullptr : m_pixels.data(); }
    DWORD GetPitch() const override { return m_width * 4; }
    DWORD GetWidth() const override { return m_width; }
    DWORD GetHeight() const override { return m_height; }
    DWORD GetFormat() const override { return m_format; }

    struct Glue;

private:
    friend struct Glue;
    std::vector<BYTE> m_pixels;
    DWORD m_width = 0;
    DWORD m_height = 0;
    DWORD m_format = PNG_FORMAT_RGBA;
    DWORD m_reserved[3] = {0, 0, 0};
    CPngLoader m_loader;
    CPngWriter m_writer;
};
